/*
 * Builds the world the reservation tests run in: a store with its head office, seeded with the
 * head office's system row and the store's staff. It makes reservation codes from a day and a
 * number, head-office reservation rows from defaults that the caller may override, look-ups of one
 * store row by one key, and values enciphered under the connection's keys. SetCipher writes the
 * system row and also sets the key number on the connection, so the two agree.
 */
#include "reservations/res_world.h"

#include "shell/ango.h"

namespace tpt::reservations {

QString Code(const QDate& day, int n) {
  // For 2024-04-01 and 3 this gives "20240401" plus "0003", that is "202404010003"; arg pads the
  // number with zeros to four digits.
  return day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}
QString Code(int n) { return Code(kRunDay, n); }

ResWorld::ResWorld(StoreKind kind) : TestWorld(kind, kStoreCode, QStringLiteral("本店")) {
  // Flag "0" with the default key number 1.
  SetCipher(QStringLiteral("0"));
  AddStoreStaff();
}

void ResWorld::HeadRow(const QString& table, const QString& code, const Row& over) {
  Row r{{QStringLiteral("店舗コード"), Lit(kStoreCode)},
        {QStringLiteral("予約コード"), Lit(code)},
        {QStringLiteral("顧客コード"), Lit("C001")},
        {QStringLiteral("顧客名"), Lit("山田花子")},
        {QStringLiteral("予約日"), Lit(kRunDay.toString(QStringLiteral("yyyy/MM/dd")))},
        {QStringLiteral("WEB送信日"), Lit(kRunDay.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" 09:00:00"))},
        {QStringLiteral("技術者コード"), Lit("E01")},
        {QStringLiteral("マス目_sub2"), Lit("2")},
        {QStringLiteral("暗号コード"), QStringLiteral("1")}};
  // Only the history table has 更新予約コード; it gets the code with "-1" appended.
  if (table == QStringLiteral("予約更新履歴テーブル2")) r.insert(QStringLiteral("更新予約コード"), Lit(code + QStringLiteral("-1")));
  // over is applied last, so its entries replace the defaults above or add columns.
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  Insert(head, table, r);
}

std::optional<db::Recordset> ResWorld::StoreRow(const QString& table, const QString& key, const QString& value) {
  // The value is quoted with Lit; the key column name goes in bare.
  return Find(Store(), table, key + QStringLiteral(" = ") + Lit(value));
}

void ResWorld::SetCipher(const QString& flag, int angoCode) {
  // Deleting first leaves exactly one system row, whatever an earlier call wrote.
  head.Execute(QStringLiteral("DELETE FROM システム管理テーブル"));
  head.Execute(QStringLiteral("INSERT INTO システム管理テーブル (暗号コード, 暗号FLG) VALUES (%1, %2)")
                   .arg(angoCode)
                   .arg(Lit(flag)));
  c().AngoCode = static_cast<std::int16_t>(angoCode);
}

QString ResWorld::Encipher(int key, const QString& value) {
  shell::Ango ango;
  // key indexes AngoKey directly, so it must be a valid index.
  ango.KeySet(c().AngoKey[static_cast<size_t>(key)]);
  return ango.Encrypt(value);
}

}  // namespace tpt::reservations
