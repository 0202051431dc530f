#include "customers/customer_world.h"

#include <QStringList>

namespace tpt::customers {

QString Lit(const QString& text) {
  QString doubled = text;
  doubled.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}
QString Lit(const char* text) { return Lit(QString::fromUtf8(text)); }

QString At(int h, int m, int s, const QDate& day) {
  return QDateTime(day, QTime(h, m, s)).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

World::World(StoreKind kind) : kind_(kind) {
  env.SetNow(QDateTime(kRunDay, QTime(10, 0)));
  env.CreateStoreFile();
  env.CreateHead();
  env.OpenLocal();
  env.OpenHead();
  c().StoreCode = kStoreCode;
  c().StoreName = QStringLiteral("本店");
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
  head.Execute(QStringLiteral("insert into 管理テーブル (店舗コード, 店舗名) values ('") + kStoreCode +
               QStringLiteral("', '本店')"));
}

db::Connection& World::Store() { return kind_ == StoreKind::Server ? server : file; }

void World::Insert(db::Connection& cn, const QString& table, const Row& row) {
  QStringList names, values;
  for (auto it = row.begin(); it != row.end(); ++it) {
    names << it.key();
    values << it.value();
  }
  cn.Execute(QStringLiteral("insert into ") + table + QStringLiteral(" (") + names.join(QLatin1Char(',')) +
             QStringLiteral(") values (") + values.join(QLatin1Char(',')) + QLatin1Char(')'));
}

void World::HeadSystem(const QString& cipherFlag, const QString& wexumFlag) {
  auto lit = [](const QString& v) { return v.isNull() ? QStringLiteral("NULL") : Lit(v); };
  Insert(head, QStringLiteral("システム管理テーブル"),
         {{QStringLiteral("暗号コード"), QStringLiteral("3")},
          {QStringLiteral("暗号FLG"), lit(cipherFlag)},
          {QStringLiteral("WEXUMFLG"), lit(wexumFlag)}});
}

void World::HeadCustomer(const QString& code, const QString& webSent, const Row& over,
                         const QString& store) {
  Row r{{QStringLiteral("店舗コード"), Lit(store)},
        {QStringLiteral("顧客コード"), Lit(code)},
        {QStringLiteral("顧客名"), Lit(QStringLiteral("顧客") + code)},
        {QStringLiteral("WEB送信日"), webSent},
        {QStringLiteral("来店回数"), QStringLiteral("3")},
        {QStringLiteral("売上累計額"), QStringLiteral("12345.5")},
        {QStringLiteral("暗号コード"), QStringLiteral("7")}};
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  Insert(head, QStringLiteral("顧客マスタ2"), r);
}

std::optional<db::Recordset> World::StoreCustomer(const QString& code) {
  db::Recordset rs =
      Store().Execute(QStringLiteral("SELECT * FROM 顧客マスタ WHERE 顧客コード = ") + Lit(code));
  if (rs.RecordCount() == 0) return std::nullopt;
  return rs;
}

db::Recordset World::Select(const QString& sql) { return Store().Execute(sql); }

long World::Count(const QString& table) {
  return Store().Execute(QStringLiteral("SELECT * FROM ") + table).RecordCount();
}

QString World::Status() {
  db::Recordset rs = head.Execute(QStringLiteral("SELECT 名称 FROM 処理中テーブル WHERE [ID] = ") + Lit(kStoreCode));
  return rs.Eof() ? QString() : rs.Fields(QStringLiteral("名称")).ToString();
}

void World::Drop(Side side, const QString& table, const QString& column) {
  db::Connection& cn = side == Side::Head ? head : Store();
  cn.Execute(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP COLUMN ") + column);
}

QString Text(const std::optional<db::Recordset>& rs, const char* field) {
  return rs->Fields(QString::fromUtf8(field)).ToString();
}

bool IsNull(const std::optional<db::Recordset>& rs, const char* field) {
  return rs->Fields(QString::fromUtf8(field)).IsNull();
}

}  // namespace tpt::customers
