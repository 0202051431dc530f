#include "corrections/correction_world.h"

namespace tpt::corrections {

std::string KindName(StoreKind kind) { return kind == StoreKind::File ? "File" : "Server"; }

QString Lit(const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }
QString Lit(const char* text) { return Lit(QString::fromUtf8(text)); }

CorrectionWorld::CorrectionWorld(StoreKind kind) : kind_(kind) {
  env.SetNow(QDateTime(QDate(2024, 4, 1), QTime(10, 0)));
  env.CreateStoreFile();
  env.CreateHead();
  env.OpenLocal();
  env.OpenHead();
  c().StoreCode = kStore;
  if (kind == StoreKind::Server) {
    CreateServerDatabase(env.ServerFolder(), QStringLiteral("STORE"), QStringLiteral("store"));
    c().cnStore.Open(ServerConnectionString(env.ServerFolder(), QStringLiteral("STORE")));
    c().StoreSqlAddress = env.ServerAddress();
    server = env.OpenServer(QStringLiteral("STORE"));
  }
  head = env.OpenServer(QStringLiteral("TESTHQ"));
  file = env.OpenStoreFile();
}

db::Connection& CorrectionWorld::Store() { return kind_ == StoreKind::Server ? server : file; }

void CorrectionWorld::Insert(db::Connection& cn, const QString& table, const Row& row) {
  QStringList names, values;
  for (auto it = row.begin(); it != row.end(); ++it) {
    names << it.key();
    values << it.value();
  }
  cn.Execute(QStringLiteral("insert into ") + table + QStringLiteral(" (") + names.join(QLatin1Char(',')) +
             QStringLiteral(") values (") + values.join(QLatin1Char(',')) + QLatin1Char(')'));
}

long CorrectionWorld::Count(db::Connection& cn, const QString& table, const QString& where) {
  return cn.Execute(QStringLiteral("SELECT * FROM ") + table +
                    (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
      .RecordCount();
}

std::optional<db::Recordset> CorrectionWorld::Find(db::Connection& cn, const QString& table,
                                                   const QString& where) {
  db::Recordset rs = cn.Execute(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + where);
  if (rs.RecordCount() == 0) return std::nullopt;
  return rs;
}

QStringList CorrectionWorld::Dump(db::Connection& cn, const QString& table, const QStringList& columns,
                                  const QString& orderBy, const QString& where) {
  db::Recordset rs = cn.Execute(QStringLiteral("SELECT * FROM ") + table +
                                (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) +
                                QStringLiteral(" ORDER BY ") + orderBy);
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

QStringList CorrectionWorld::Lines(const QString& containing) {
  QStringList out;
  for (const QString& t : env.LogTexts())
    if (t.contains(containing)) out << t;
  return out;
}

QString Text(const std::optional<db::Recordset>& rs, const char* field) {
  return rs->Fields(QString::fromUtf8(field)).ToString();
}

bool IsNull(const std::optional<db::Recordset>& rs, const char* field) {
  return rs->Fields(QString::fromUtf8(field)).IsNull();
}

}  // namespace tpt::corrections
