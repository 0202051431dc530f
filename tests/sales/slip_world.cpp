/*
 * Seeds head-office slips and lines and reads the store's copies back, all against either the
 * plain or the provisional slip tables, as fixed at construction. Slips and Lines name those
 * tables for every seeding, lookup and Run. So a world built provisional both fills and checks the
 * _仮 tables, and runs the provisional collect step.
 */
#include "sales/slip_world.h"

#include "sales/sales_restores.h"

#include <QStringList>

namespace tpt::sales {

// The number is padded to four digits after the run-day prefix: Code(7) is "202404010007"; numbers
// above 9999 just make a longer code.
QString Code(int n) { return QStringLiteral("20240401%1").arg(n, 4, 10, QLatin1Char('0')); }

SlipWorld::SlipWorld(StoreKind kind, bool provisional) : StoreWorld(kind), provisional_(provisional) {}

QString SlipWorld::Slips() const {
  return provisional_ ? QStringLiteral("売上テーブル_仮") : QStringLiteral("売上テーブル");
}
QString SlipWorld::Lines() const {
  return provisional_ ? QStringLiteral("売上明細テーブル_仮") : QStringLiteral("売上明細テーブル");
}

void SlipWorld::HeadSlip(const QString& code, const QDateTime& sold, const Row& over,
                         const QString& store) {
  // Column values are SQL text: strings go through Lit, while numbers and chk_flg stay bare. The
  // money columns get 100, the g and s columns 1, and over is applied last so its entries take
  // precedence.
  Row r{{QStringLiteral("店舗コード"), Lit(store)},
        {QStringLiteral("伝票コード"), Lit(code)},
        {QStringLiteral("売上日時"), Lit(sold.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")))},
        {QStringLiteral("顧客コード"), Lit("C001")},
        {QStringLiteral("主担当者コード"), Lit("E01")},
        {QStringLiteral("chk_flg"), QStringLiteral("0")},
        {QStringLiteral("予約コード"), Lit("R1")}};
  for (const char* money : {"小計", "消費税", "合計", "金額計", "値引額計", "現金", "カード",
                            "プリペイド", "端数処理額", "カード支払額", "カード支払額_2",
                            "消費税_総額", "内金"})
    r.insert(QString::fromUtf8(money), QStringLiteral("100"));
  for (const char* g : {"g1", "g2", "g3", "g4", "g5", "s1", "s2"})
    r.insert(QString::fromUtf8(g), QStringLiteral("1"));
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  Insert(head, Slips(), r);
}

void SlipWorld::HeadLine(const QString& code, int no, const Row& over) {
  // Lines always belong to kStoreCode, unlike slips, whose store is a parameter.
  Row r{{QStringLiteral("店舗コード"), Lit(kStoreCode)},
        {QStringLiteral("伝票コード"), Lit(code)},
        {QStringLiteral("行No"), QString::number(no)},
        {QStringLiteral("技術商品コード"), Lit("T01")},
        {QStringLiteral("数量"), QStringLiteral("1")},
        {QStringLiteral("単価"), QStringLiteral("1000")},
        {QStringLiteral("金額"), QStringLiteral("1000")},
        {QStringLiteral("主技術者分配額"), QStringLiteral("0")},
        {QStringLiteral("明細担当者コード"), Lit("E01")}};
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  Insert(head, Lines(), r);
}

std::optional<db::Recordset> SlipWorld::StoreSlip(const QString& code) {
  return Find(Store(), Slips(), QStringLiteral("伝票コード = ") + Lit(code));
}

std::optional<db::Recordset> SlipWorld::StoreLine(const QString& code, int no) {
  return Find(Store(), Lines(),
              QStringLiteral("伝票コード = ") + Lit(code) + QStringLiteral(" AND 行No = ") + QString::number(no));
}

// The flag picks UriDataCollect_Kari or UriDataCollect; both run for kRunDay on this world's
// connection.
std::optional<int> SlipWorld::Run() {
  if (provisional_) return ::sales::UriDataCollect_Kari(c(), kRunDay);
  return ::sales::UriDataCollect(c(), kRunDay);
}

}  // namespace tpt::sales
