#include "sales/store_world.h"

#include <QStringList>

namespace tpt::sales {

QString Lit(const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }
QString Lit(const char* text) { return Lit(QString::fromUtf8(text)); }

std::string KindName(StoreKind kind) { return kind == StoreKind::File ? "File" : "Server"; }

StoreWorld::StoreWorld(StoreKind kind) : kind_(kind) {
  env.SetNow(QDateTime(kRunDay, QTime(10, 0)));
  env.CreateStoreFile();
  env.CreateHead();
  env.OpenLocal();
  env.OpenHead();
  c().StoreCode = kStoreCode;
  if (kind == StoreKind::Server) {
    CreateServerDatabase(env.ServerFolder(), QStringLiteral("STORE"), QStringLiteral("store"));
    c().cnStore.Open(ServerConnectionString(env.ServerFolder(), QStringLiteral("STORE")));
    c().StoreSqlAddress = env.ServerAddress();
    server = env.OpenServer(QStringLiteral("STORE"));
  }
  head = env.OpenServer(QStringLiteral("TESTHQ"));
  file = env.OpenStoreFile();
  // The store's staff: the head office's E01 is the store's S01.
  Store().Execute(QStringLiteral(
      "insert into 従業者マスタ (従業者コード, 従業者名, 社員番号) values ('S01', 'Hanako', 'E01')"));
}

db::Connection& StoreWorld::Store() { return kind_ == StoreKind::Server ? server : file; }

void StoreWorld::Insert(db::Connection& cn, const QString& table, const Row& row) {
  QStringList names, values;
  for (auto it = row.begin(); it != row.end(); ++it) {
    names << it.key();
    values << it.value();
  }
  cn.Execute(QStringLiteral("insert into ") + table + QStringLiteral(" (") +
             names.join(QLatin1Char(',')) + QStringLiteral(") values (") +
             values.join(QLatin1Char(',')) + QLatin1Char(')'));
}

long StoreWorld::Count(const QString& table, const QString& where) { return Count(Store(), table, where); }

long StoreWorld::Count(db::Connection& cn, const QString& table, const QString& where) {
  return cn.Execute(QStringLiteral("SELECT * FROM ") + table +
                    (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
      .RecordCount();
}

std::optional<db::Recordset> StoreWorld::Find(db::Connection& cn, const QString& table, const QString& where) {
  db::Recordset rs = cn.Execute(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + where);
  if (rs.RecordCount() == 0) return std::nullopt;
  return rs;
}

QStringList StoreWorld::Dump(db::Connection& cn, const QString& table, const QStringList& columns,
                             const QString& orderBy) {
  db::Recordset rs = cn.Execute(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY ") + orderBy);
  QStringList out;
  for (; !rs.Eof(); rs.MoveNext()) {
    QStringList row;
    for (const QString& col : columns) {
      const db::Value& v = rs.Fields(col);
      row << (v.IsNull() ? QStringLiteral("<null>") : v.ToString());
    }
    out << row.join(QLatin1Char('|'));
  }
  return out;
}

db::Connection& StoreWorld::On(Side side) {
  return side == Side::Head ? head : side == Side::File ? file : Store();
}

void StoreWorld::Drop(Side side, const QString& table, const QString& column) {
  On(side).Execute(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP COLUMN ") + column);
}

void StoreWorld::DropTable(Side side, const QString& table) {
  On(side).Execute(QStringLiteral("DROP TABLE ") + table);
}

QString Text(const std::optional<db::Recordset>& rs, const char* field) {
  return rs->Fields(QString::fromUtf8(field)).ToString();
}

bool IsNull(const std::optional<db::Recordset>& rs, const char* field) {
  return rs->Fields(QString::fromUtf8(field)).IsNull();
}

}  // namespace tpt::sales
