/*
 * Builds quoted SQL literals and timestamp text for the customer restore tests, and sets up a
 * store world whose constructor adds the store's staff and then a 管理テーブル row for the store at the
 * head office. The Head* builders add head-office rows by splicing already-quoted values into SQL.
 * StoreCustomer, Select and Status then read results back from the store database or the head
 * office.
 */
#include "customers/customer_world.h"

namespace tpt::customers {

// Doubles each apostrophe, then wraps the text in single quotes, so O'Hara becomes 'O''Hara'.
QString Lit(const QString& text) {
  QString doubled = text;
  doubled.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}
QString Lit(const char* text) { return Lit(QString::fromUtf8(text)); }

QString At(int h, int m, int s, const QDate& day) {
  return QDateTime(day, QTime(h, m, s)).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

World::World(StoreKind kind) : TestWorld(kind, kStoreCode, QStringLiteral("本店")) {
  AddStoreStaff();
  head.Execute(QStringLiteral("insert into 管理テーブル (店舗コード, 店舗名) values ('") + kStoreCode +
               QStringLiteral("', '本店')"));
}

void World::HeadSystem(const QString& cipherFlag, const QString& wexumFlag) {
  // A null QString, which is the default for wexumFlag, becomes the bare NULL keyword, while an
  // empty but non-null string becomes ''.
  auto lit = [](const QString& v) { return v.isNull() ? QStringLiteral("NULL") : Lit(v); };
  Insert(head, QStringLiteral("システム管理テーブル"),
         {{QStringLiteral("暗号コード"), QStringLiteral("3")},
          {QStringLiteral("暗号FLG"), lit(cipherFlag)},
          {QStringLiteral("WEXUMFLG"), lit(wexumFlag)}});
}

void World::HeadCustomer(const QString& code, const QString& webSent, const Row& over,
                         const QString& store) {
  // webSent goes in unquoted, so callers pass Lit(...) or NULL themselves.
  Row r{{QStringLiteral("店舗コード"), Lit(store)},
        {QStringLiteral("顧客コード"), Lit(code)},
        {QStringLiteral("顧客名"), Lit(QStringLiteral("顧客") + code)},
        {QStringLiteral("WEB送信日"), webSent},
        {QStringLiteral("来店回数"), QStringLiteral("3")},
        {QStringLiteral("売上累計額"), QStringLiteral("12345.5")},
        {QStringLiteral("暗号コード"), QStringLiteral("7")}};
  // over's entries are inserted after the defaults, so a key in both takes over's value.
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  Insert(head, QStringLiteral("顧客マスタ2"), r);
}

std::optional<db::Recordset> World::StoreCustomer(const QString& code) {
  return Find(Store(), QStringLiteral("顧客マスタ"), QStringLiteral("顧客コード = ") + Lit(code));
}

db::Recordset World::Select(const QString& sql) { return Store().Execute(sql); }

QString World::Status() {
  // Reads the row keyed by the store code; an empty recordset yields a null QString.
  db::Recordset rs = head.Execute(QStringLiteral("SELECT 名称 FROM 処理中テーブル WHERE [ID] = ") + Lit(kStoreCode));
  return rs.Eof() ? QString() : rs.Fields(QStringLiteral("名称")).ToString();
}

}  // namespace tpt::customers
