// The ticket data upload on both kinds of store.

#include "stock_prepaid/stock_world.h"
#include "stock_prepaid/stock_prepaid_senders.h"

#include <gtest/gtest.h>

#include <memory>

namespace tpt::stock_prepaid {
namespace {

// Converts UTF-8 literals, so the Japanese table and column names keep their characters.
QString S(const char* t) { return QString::fromUtf8(t); }
const QString kSale = QStringLiteral("チケット売上テーブル");
const QString kLine = QStringLiteral("チケット売上明細テーブル");
const QString kBuy = QStringLiteral("チケット購入履歴テーブル");
const QString kUse = QStringLiteral("チケット回収履歴テーブル");
const QString kRefund = QStringLiteral("チケット返金履歴テーブル");

// Each test runs once per StoreKind, seeding the store of that kind and checking the head office
// connection.
class Tickets : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override { w = std::make_unique<World>(GetParam()); }
  // Seeds one store day: one sale slip with two lines (N1, N2), one purchase of N1, two uses of N1
  // and N2 under one collection slip, and one refund of N1.
  void StoreDay() {
    // 入金種別 is written as the literal 'O''K', so the store holds O'K.
    w->Insert(w->Store(), kSale,
              {{S("チケット売上伝票コード"), Lit("202404010001")}, {S("売上日"), Lit("2024/04/01")},
               {S("合計"), S("10000")}, {S("現金"), S("10000")}, {S("販売者コード"), Lit("S01")},
               {S("内金"), S("500")}, {S("入金種別"), Lit("O''K")}, {S("媒体"), Lit("web")}});
    for (int no : {1, 2})
      w->Insert(w->Store(), kLine,
                {{S("チケット売上伝票コード"), Lit("202404010001")}, {S("行No"), QString::number(no)},
                 {S("チケットコード"), Lit("T1")}, {S("チケット発行No"), Lit(no == 1 ? "N1" : "N2")},
                 {S("価格"), S("5000")}, {S("チケット名"), Lit("Ten cuts")}});
    w->Insert(w->Store(), kBuy,
              {{S("チケット売上伝票コード"), Lit("202404010001")}, {S("行No"), S("1")}, {S("チケット発行No"), Lit("N1")},
               {S("購入日"), Lit("2024/04/01")}, {S("金額"), S("5000")}});
    // The empty 伝票コード text is what the first test expects to arrive as Null.
    for (const char* n : {"N1", "N2"})
      w->Insert(w->Store(), kUse,
                {{S("チケット回収伝票コード"), Lit("202404010007")}, {S("チケット発行No"), Lit(n)},
                 {S("伝票コード"), Lit("")}, {S("金額"), S("500")}, {S("使用日"), Lit("2024/04/01")}});
    w->Insert(w->Store(), kRefund,
              {{S("チケット返金伝票コード"), Lit("202404010009")}, {S("チケット発行No"), Lit("N1")},
               {S("顧客コード"), Lit(" C1 ")}, {S("返金日"), Lit("2024/04/01")}, {S("金額"), S("100")},
               {S("支払区分"), Lit("1")}, {S("返金者コード"), Lit("S01")}});
  }
  // Returns the operation's result code; the tests expect 0 on success and -1 after a failure.
  int Run() { return ::stock_prepaid::TicketDataCollect(w->c(), kRunDay); }
  std::string Cell(const QString& table, const char* where, const char* column) {
    db::Recordset rs = w->One(w->head, table, S(where));
    if (rs.Eof()) return "<none>";
    const db::Value& v = rs.Fields(S(column));
    return v.IsNull() ? "<null>" : v.ToString().toStdString();
  }
  std::string Log() const { return w->Log().join(QLatin1Char('\n')).toStdString(); }
  std::unique_ptr<World> w;
};

// The second run must replace rows rather than add them, so each head count equals the store
// count.
TEST_P(Tickets, DayUploadedTwiceWithoutDuplicates) {
  w->c().Hensu90001 = S("1");
  StoreDay();
  ASSERT_EQ(Run(), 0) << Log();
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(w->Count(w->head, kSale), 1);
  EXPECT_EQ(w->Count(w->head, kLine), 2);
  EXPECT_EQ(w->Count(w->head, kBuy), 1);
  EXPECT_EQ(w->Count(w->head, kUse), 2);
  EXPECT_EQ(w->Count(w->head, kRefund), 1);
  // The store wrote seller S01; the head office expects E01.
  EXPECT_EQ(Cell(kSale, "1=1", "販売者コード"), "E01");
  EXPECT_EQ(Cell(kSale, "1=1", "会計者コード"), "<null>");
  EXPECT_EQ(Cell(kSale, "1=1", "内金"), "<null>");  // Hensu90004 not "1"
  EXPECT_EQ(Cell(kSale, "1=1", "媒体"), "web");
  // Empty text in the store arrives as Null.
  EXPECT_EQ(Cell(kUse, "チケット発行No = 'N1'", "伝票コード"), "<null>");
  EXPECT_EQ(Cell(kRefund, "1=1", "返金者コード"), "E01");
  EXPECT_EQ(Cell(kRefund, "1=1", "支払区分"), "1");
  EXPECT_EQ(Cell(kLine, "行No = 2", "チケット名"), "Ten cuts");
  // With Hensu90001 at "1" the last status is the refund step, so refunds were collected.
  EXPECT_EQ(w->c().TreatName, S("チケット返金履歴テーブル収集開始(2024/04/01)"));
}

// Only the run day is cleared: after the run, one row per table (the 202403310001 one) remains.
TEST_P(Tickets, DayWithoutTicketDataClearsTheHeadOfficeDay) {
  w->c().Hensu90001 = S("2");
  for (const char* code : {"202404010001", "202403310001"}) {
    w->Head(kSale, {{S("チケット売上伝票コード"), Lit(code)}});
    w->Head(kLine, {{S("チケット売上伝票コード"), Lit(code)}, {S("行No"), S("1")}});
    w->Head(kBuy, {{S("チケット売上伝票コード"), Lit(code)}, {S("行No"), S("1")}, {S("チケット発行No"), Lit("N1")}});
    w->Head(kUse, {{S("チケット回収伝票コード"), Lit(code)}, {S("チケット発行No"), Lit("N1")}});
    w->Head(kRefund, {{S("チケット返金伝票コード"), Lit(code)}, {S("チケット発行No"), Lit("N1")}});
  }
  ASSERT_EQ(Run(), 0) << Log();
  for (const QString& t : {kSale, kLine, kBuy, kUse, kRefund}) EXPECT_EQ(w->Count(w->head, t), 1) << t.toStdString();
  EXPECT_EQ(w->c().TreatName, S("チケット返金履歴テーブル収集開始(2024/04/01)"));
}

// Without Hensu90001 set, the refund step does not run: the head's N9 stays, no store refund is
// added, and the last status is the collection step.
TEST_P(Tickets, RefundsTakePartOnlyWithTheSettingAndNotForKalden) {
  StoreDay();
  w->Head(kRefund, {{S("チケット返金伝票コード"), Lit("202404010555")}, {S("チケット発行No"), Lit("N9")}});
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(w->Count(w->head, kRefund), 1);
  EXPECT_EQ(w->c().TreatName, S("チケット回収履歴テーブル収集開始(2024/04/01)"));
  w->c().Hensu90001 = S("1");
  // With Hensu90001 at "1" but CompanyTag KALDEN, refunds are still left alone and N9 survives.
  w->c().CompanyTag = S("KALDEN");
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(w->Count(w->head, kRefund, S("チケット発行No = 'N9'")), 1);
  // Once the tag is cleared, the refund step removes the head's N9 row and uploads the store's
  // refund.
  w->c().CompanyTag.clear();
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(w->Count(w->head, kRefund, S("チケット発行No = 'N9'")), 0);
  EXPECT_EQ(Cell(kRefund, "1=1", "顧客コード"), "C1");
}

// Hensu90004 at "1" makes the deposit column take part in the upload.
TEST_P(Tickets, DepositColumnsWithTheSettingAndQuotedReceiptKind) {
  w->c().Hensu90004 = S("1");
  StoreDay();
  ASSERT_EQ(Run(), 0) << Log();
  // The quote in O'K survives the statement built for the upload.
  EXPECT_EQ(Cell(kSale, "1=1", "入金種別"), "O'K");
  EXPECT_EQ(Cell(kSale, "1=1", "内金"), "500");
  w->Store().Execute(S("update チケット売上テーブル set 入金種別 = 'A''B', 内金 = NULL"));
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(Cell(kSale, "1=1", "入金種別"), "A'B");
  // On update a Null 内金 in the store arrives as 0.
  EXPECT_EQ(Cell(kSale, "1=1", "内金"), "0");
}

TEST_P(Tickets, NullCardColumnsKeepTheHeadOfficeValuesOnUpdate) {
  StoreDay();
  ASSERT_EQ(Run(), 0) << Log();
  // The store has no card values, so the insert gives a payment of 0 and a Null kind.
  EXPECT_EQ(Cell(kSale, "1=1", "カード支払額"), "0");
  EXPECT_EQ(Cell(kSale, "1=1", "カード種別"), "<null>");
  w->head.Execute(S("update チケット売上テーブル set カード種別 = 'VISA', カード支払額 = 300, 現金 = 9"));
  // 現金 is made Null in the store, while the head gets values in the card columns.
  w->Store().Execute(S("update チケット売上テーブル set 現金 = NULL"));
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(Cell(kSale, "1=1", "カード種別"), "VISA");
  EXPECT_EQ(Cell(kSale, "1=1", "カード支払額"), "300");
  // 現金 is updated from Null to 0, while the card columns keep the head's VISA and 300.
  EXPECT_EQ(Cell(kSale, "1=1", "現金"), "0");
}

// A ticket without an expiry (a sale without a time) arrives as Null, not as
// the empty text a server reads as 1900/01/01, so it does not look expired.
TEST_P(Tickets, NullExpiryAndSaleTimeArriveAsNull) {
  StoreDay();
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(Cell(kSale, "1=1", "売上時間"), "<null>");
  EXPECT_EQ(Cell(kLine, "行No = 1", "有効期限"), "<null>");
  EXPECT_EQ(Cell(kBuy, "1=1", "有効期限"), "<null>");
  // The update form too.
  w->head.Execute(S("update チケット売上テーブル set 売上時間 = '2024/04/01 10:00:00'"));
  for (const QString& t : {kLine, kBuy}) w->head.Execute(S("update ") + t + S(" set 有効期限 = '2025/03/31'"));
  ASSERT_EQ(Run(), 0) << Log();
  // The update writes Null over the head's values, too.
  EXPECT_EQ(Cell(kSale, "1=1", "売上時間"), "<null>");
  EXPECT_EQ(Cell(kLine, "行No = 1", "有効期限"), "<null>");
  EXPECT_EQ(Cell(kBuy, "1=1", "有効期限"), "<null>");
  w->Store().Execute(S("update チケット売上テーブル set 売上時間 = '10:23:00'"));
  w->Store().Execute(S("update チケット購入履歴テーブル set 有効期限 = '2025/03/31'"));
  ASSERT_EQ(Run(), 0) << Log();
  // A store time alone arrives as a date-time whose time part is 10:23.
  EXPECT_EQ(w->One(w->head, kSale, S("1=1")).Fields(S("売上時間")).ToDateTime().time(), QTime(10, 23));
  EXPECT_EQ(Cell(kBuy, "1=1", "有効期限"), "2025/03/31");
}

// Columns found on only one side are left out, so neither run fails.
TEST_P(Tickets, OptionalColumnsOnOneSideAreLeftOut) {
  w->c().Hensu90001 = S("1");
  w->DropColumn(w->head, kLine, S("チケット名"));
  w->DropColumn(w->Store(), kSale, S("媒体"));
  w->DropColumn(w->Store(), kRefund, S("チケット売上伝票コード"));  // the payment probe fails
  w->Insert(w->Store(), kLine, {{S("チケット売上伝票コード"), Lit("202404010001")}, {S("行No"), S("1")}});
  w->Insert(w->Store(), kSale, {{S("チケット売上伝票コード"), Lit("202404010001")}, {S("売上日"), Lit("2024/04/01")}});
  w->Insert(w->Store(), kRefund, {{S("チケット返金伝票コード"), Lit("202404010009")}, {S("返金日"), Lit("2024/04/01")},
                                  {S("支払区分"), Lit("1")}});
  ASSERT_EQ(Run(), 0) << Log();
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(w->Count(w->head, kLine), 1);
  // With the probe failing, 支払区分 is not sent and stays Null.
  EXPECT_EQ(Cell(kRefund, "1=1", "支払区分"), "<null>");
}

// The fault fires only on the exact WHERE text, so the test passes when the statement has the form
// expected for that kind.
TEST_P(Tickets, LineNumberIsQuotedOnTheServerAndBareInTheFile) {
  w->Head(kLine, {{S("チケット売上伝票コード"), Lit("202404010001")}, {S("行No"), S("3")}});
  const bool server = GetParam() == StoreKind::Server;
  const QString form = server ? S("[行No] = '3'") : S("[行No] = 3");
  w->c().StoreDb().InjectFault(form, 1, 1, db::FaultKind::GeneralFailure);
  // The failing select stops the run with -1 and logs one line.
  EXPECT_EQ(Run(), -1);
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  // In the logged text the quotes of the server form are doubled.
  const QString shown = server ? S("[行No] = ''3''") : S("[行No] = 3");
  EXPECT_EQ(log[0], S("TidepostPro(TicketDataCollect):[injected] general failureSelect * FROM チケット売上明細テーブル WHERE "
                      "[チケット売上伝票コード] = ''202404010001'' AND ") + shown);
}

// Under BELIS, seller and cashier codes are mapped through 店舗従業者テーブル using each row's own store
// code.
TEST_P(Tickets, BelisRewritesSellerAndCashierPerStore) {
  w->c().CompanyTag = S("BELIS");
  w->Store().Execute(S("insert into 従業者マスタ (従業者コード, 従業者名) values ('S05', 'Ken')"));
  w->Insert(w->Store(), kSale, {{S("チケット売上伝票コード"), Lit("202404010001")}, {S("売上日"), Lit("2024/04/01")},
                                {S("販売者コード"), Lit("S05")}, {S("会計者コード"), Lit("S05")}});
  // A head row of another store is rewritten too, with that store's mapping (F05 and not E05).
  w->Insert(w->head, kSale, {{S("店舗コード"), Lit(kOtherStore)}, {S("チケット売上伝票コード"), Lit("X")},
                             {S("販売者コード"), Lit("S05")}, {S("会計者コード"), Lit("S05")}});
  w->Head(S("店舗従業者テーブル"), {{S("従業者コード"), Lit("S05")}, {S("社員番号"), Lit("E05")}});
  w->Head(S("店舗従業者テーブル"), {{S("店舗コード"), Lit(kOtherStore)}, {S("従業者コード"), Lit("S05")}, {S("社員番号"), Lit("F05")}});
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(Cell(kSale, "チケット売上伝票コード = '202404010001'", "販売者コード"), "E05");
  EXPECT_EQ(Cell(kSale, "チケット売上伝票コード = '202404010001'", "会計者コード"), "E05");
  EXPECT_EQ(Cell(kSale, "チケット売上伝票コード = 'X'", "販売者コード"), "F05");
  EXPECT_EQ(Cell(kSale, "チケット売上伝票コード = 'X'", "会計者コード"), "F05");
}

// The triggers record every 名称 written to 処理中テーブル, so both the order and the count of statuses are
// checked.
TEST_P(Tickets, ProgressTextsInTheirOrder) {
  w->c().Hensu90001 = S("1");
  StoreDay();
  // Every status written to the run-status row, in order.
  ApplySql(w->head, S("CREATE TABLE status_seen (名称 TEXT);\n"
                      "CREATE TRIGGER status_insert AFTER INSERT ON 処理中テーブル BEGIN "
                      "INSERT INTO status_seen VALUES (NEW.名称); END;\n"
                      "CREATE TRIGGER status_update AFTER UPDATE ON 処理中テーブル BEGIN "
                      "INSERT INTO status_seen VALUES (NEW.名称); END;\n"));
  ASSERT_EQ(Run(), 0) << Log();
  QStringList seen;
  for (db::Recordset rs = w->head.Execute(S("SELECT 名称 FROM status_seen")); !rs.Eof(); rs.MoveNext())
    seen << rs.Fields(0).ToString();
  QStringList expected;
  // First the five clearing steps run, then the five collecting steps, each ending with the run
  // day.
  for (const char* t : {"チケット関連テーブル消込み(", "チケット売上明細テーブル消込み(", "チケット購入履歴テーブル消込み(",
                        "チケット回収履歴テーブル消込み(", "チケット返金履歴テーブル消込み(", "チケット売上テーブル収集開始(",
                        "チケット売上明細テーブル(", "チケット購入履歴テーブル収集開始(", "チケット回収履歴テーブル収集開始(",
                        "チケット返金履歴テーブル収集開始("})
    expected << S(t) + S("2024/04/01)");
  EXPECT_EQ(seen, expected);
}

// Runs every test for both store kinds, named after KindName.
INSTANTIATE_TEST_SUITE_P(Kinds, Tickets, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
}  // namespace tpt::stock_prepaid
