#include "stock_prepaid/stock_world.h"

#include <gtest/gtest.h>

namespace tpt::stock_prepaid {

QString Lit(const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }
QString Lit(const char* text) { return Lit(QString::fromUtf8(text)); }

World::World(StoreKind kind) : kind_(kind) {
  env.SetNow(QDateTime(kRunDay, QTime(10, 0)));
  env.CreateStoreFile();
  env.CreateHead();
  env.OpenLocal();
  env.OpenHead();
  c().StoreCode = kStoreCode;
  c().StoreName = QStringLiteral("Store");
  if (kind == StoreKind::Server) {
    CreateServerDatabase(env.ServerFolder(), QStringLiteral("STORE"), QStringLiteral("store")).Close();
    c().cnStore.Open(ServerConnectionString(env.ServerFolder(), QStringLiteral("STORE")));
    c().StoreSqlAddress = env.ServerAddress();
    server = env.OpenServer(QStringLiteral("STORE"));
  }
  head = env.OpenServer(QStringLiteral("TESTHQ"));
  file = env.OpenStoreFile();
  file.Execute(QStringLiteral(
      "insert into 管理テーブル (会員番号, 処理日, 年度, 年度開始日, 年度終了日) "
      "values ('0000123456', '2024/04/01', '2024', '2024/04/01', '2025/03/31')"));
  Store().Execute(QStringLiteral(
      "insert into 従業者マスタ (従業者コード, 従業者名, 社員番号) values ('S01', 'Hanako', 'E01')"));
}

db::Connection& World::Store() { return kind_ == StoreKind::Server ? server : file; }
db::Connection& World::StepStore() { return c().StoreDb(); }

void World::Insert(db::Connection& cn, const QString& table, const Row& row) {
  QStringList names, values;
  for (auto it = row.begin(); it != row.end(); ++it) {
    names << it.key();
    values << it.value();
  }
  cn.Execute(QStringLiteral("insert into ") + table + QStringLiteral(" (") + names.join(QLatin1Char(',')) +
             QStringLiteral(") values (") + values.join(QLatin1Char(',')) + QLatin1Char(')'));
}

void World::Head(const QString& table, const Row& row) {
  Row r = row;
  if (!r.contains(QStringLiteral("店舗コード"))) r.insert(QStringLiteral("店舗コード"), Lit(kStoreCode));
  Insert(head, table, r);
}

std::vector<std::string> World::Snapshot(db::Connection& cn, const QString& table) {
  db::Recordset rs = cn.Execute(QStringLiteral("SELECT * FROM ") + table);
  QStringList rows;
  for (; !rs.Eof(); rs.MoveNext()) {
    QStringList cells;
    for (int i = 0; i < rs.FieldCount(); ++i)
      cells << rs.FieldNames()[i] + QLatin1Char('=') +
                   (rs.Fields(i).IsNull() ? QStringLiteral("<null>") : rs.Fields(i).ToString());
    rows << cells.join(QLatin1Char('|'));
  }
  rows.sort();
  std::vector<std::string> out;
  for (const QString& r : rows) out.push_back(r.toStdString());
  return out;
}

long World::Count(db::Connection& cn, const QString& table, const QString& where) {
  return cn.Execute(QStringLiteral("SELECT * FROM ") + table + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
      .RecordCount();
}

db::Recordset World::One(db::Connection& cn, const QString& table, const QString& where) {
  db::Recordset rs = cn.Execute(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + where);
  EXPECT_EQ(rs.RecordCount(), 1) << table.toStdString() << " WHERE " << where.toStdString();
  return rs;
}

void World::DropColumn(db::Connection& cn, const QString& table, const QString& column) {
  cn.Execute(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP COLUMN ") + column);
}

void World::DropTable(db::Connection& cn, const QString& table) {
  cn.Execute(QStringLiteral("DROP TABLE ") + table);
}

std::string KindName(StoreKind kind) { return kind == StoreKind::File ? "File" : "Server"; }

}  // namespace tpt::stock_prepaid
