// The purchase-order exchange on both kinds of store.

#include "stock_prepaid/stock_prepaid_senders.h"
#include "stock_prepaid/stock_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tpt::stock_prepaid {
namespace {

// Tests, per store kind, for HacyuTblCollect, which exchanges purchase orders and their lines
// between the store and the head office for kRunDay. Head-office approvals and changed quantities
// flow down to the store. Store orders not yet decided at the head office flow up and replace the
// head office's copy. Head-office orders the store has lost are removed unless approved or
// web-registered. A seven-character store code appears at the head office zero-padded to eleven
// characters, and the tests check that both forms are matched.
QString S(const char* t) { return QString::fromUtf8(t); }

class Orders : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    w = std::make_unique<World>(GetParam());
    // Two catalogue items with 7 in stock; sent lines are expected to carry this 在庫数.
    for (const char* item : {"G1", "G2"})
      w->Insert(w->Store(), S("技術商品マスタ"), {{S("技術商品コード"), Lit(item)}, {S("在庫数"), S("7")}});
  }
  Row Order(const QString& code, const QString& day = S("2024/04/01")) {
    return {{S("年度"), Lit("2024")}, {S("発注伝票コード"), Lit(code)}, {S("仕入先コード"), Lit("P1")},
            {S("発注日"), Lit(day)}, {S("スタッフコード"), Lit("S01")}, {S("重要区分"), Lit("A")},
            {S("摘要"), Lit("memo")}};
  }
  Row Line(const QString& code, int no, int qty, const char* item = "G1") {
    return {{S("年度"), Lit("2024")}, {S("発注伝票コード"), Lit(code)}, {S("No"), QString::number(no)},
            {S("商品コード"), Lit(item)}, {S("発注数"), QString::number(qty)}, {S("発注金額"), S("1200")}};
  }
  // One header plus a line for each number, every line with quantity 3.
  void StoreOrder(const QString& code, std::initializer_list<int> lines, const QString& day = S("2024/04/01")) {
    w->Insert(w->Store(), S("発注テーブル"), Order(code, day));
    for (int no : lines) w->Insert(w->Store(), S("発注明細テーブル"), Line(code, no, 3));
  }
  // Extra columns overwrite the standard header before it is written; each line gets quantity 3.
  void HeadOrder(const QString& code, std::initializer_list<int> lines, Row extra = {}) {
    Row r = Order(code);
    for (auto it = extra.begin(); it != extra.end(); ++it) r[it.key()] = it.value();
    w->Head(S("発注テーブル"), r);
    for (int no : lines) w->Head(S("発注明細テーブル"), Line(code, no, 3));
  }
  int Run() { return ::stock_prepaid::HacyuTblCollect(w->c(), kRunDay); }
  std::string Log() const { return w->Log().join(QLatin1Char('\n')).toStdString(); }
  // Cell separates a missing row, a Null and a value rendered as text.
  std::string Cell(db::Connection& cn, const char* table, const char* where, const char* column) {
    db::Recordset rs = w->One(cn, S(table), S(where));
    if (rs.Eof()) return "<none>";
    const db::Value& v = rs.Fields(S(column));
    return v.IsNull() ? "<null>" : v.ToString().toStdString();
  }
  std::unique_ptr<World> w;
};

TEST_P(Orders, ApprovalsAndQuantitiesReachTheStore) {
  StoreOrder(S("H1"), {1, 2}, S("2024/03/20"));
  StoreOrder(S("1234567"), {1}, S("2024/03/20"));
  for (const char* code : {"H1", "00001234567"}) {
    HeadOrder(S(code), {}, {{S("承認FLG"), Lit("1")}, {S("承認日付"), Lit("2024/03/30")}});
    Row line = Line(S(code), 1, 5);
    line[S("発注数_old")] = S("3");
    w->Head(S("発注明細テーブル"), line);
  }
  w->Head(S("発注明細テーブル"), Line(S("H1"), 2, 9));  // 発注数_old Null
  HeadOrder(S("T1"), {1}, {{S("承認FLG"), Lit("1")}, {S("承認日付"), Lit("2024/03/30")},
                          {S("店舗取得日付"), Lit("2024/03/31")}});  // already taken
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(Cell(w->Store(), "発注テーブル", "発注伝票コード = 'H1'", "確認FLG"), "1");
  EXPECT_EQ(Cell(w->Store(), "発注テーブル", "発注伝票コード = '1234567'", "確認FLG"), "1");
  EXPECT_EQ(Cell(w->Store(), "発注明細テーブル", "発注伝票コード = 'H1' and No = 1", "発注数"), "5");
  EXPECT_EQ(Cell(w->Store(), "発注明細テーブル", "発注伝票コード = 'H1' and No = 1", "発注数_old"), "3");
  EXPECT_EQ(Cell(w->Store(), "発注明細テーブル", "発注伝票コード = 'H1' and No = 2", "発注数"), "9");
  EXPECT_EQ(Cell(w->Store(), "発注明細テーブル", "発注伝票コード = 'H1' and No = 2", "発注数_old"), "<null>");
  EXPECT_EQ(Cell(w->Store(), "発注明細テーブル", "発注伝票コード = '1234567'", "発注数"), "5");
  EXPECT_EQ(Cell(w->head, "発注テーブル", "発注伝票コード = 'H1'", "店舗取得日付"), "2024/04/01 10:00:00");
  EXPECT_EQ(Cell(w->head, "発注テーブル", "発注伝票コード = 'T1'", "店舗取得日付"), "2024/03/31");
}

// Without 店舗取得日付 at the head office, an approved order is taken only when its 更新日付 falls on the
// run day: U1 gets 8 and U2 keeps 3.
TEST_P(Orders, WithoutTheTakenColumnOrdersChangedThatDayAreTaken) {
  w->DropColumn(w->head, S("発注テーブル"), S("店舗取得日付"));
  StoreOrder(S("U1"), {1}, S("2024/03/20"));
  StoreOrder(S("U2"), {1}, S("2024/03/20"));
  HeadOrder(S("U1"), {}, {{S("承認FLG"), Lit("1")}, {S("更新日付"), Lit("2024/04/01 09:12:00")}});
  HeadOrder(S("U2"), {}, {{S("承認FLG"), Lit("1")}, {S("更新日付"), Lit("2024/03/31 09:12:00")}});
  w->Head(S("発注明細テーブル"), Line(S("U1"), 1, 8));
  w->Head(S("発注明細テーブル"), Line(S("U2"), 1, 8));
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(Cell(w->Store(), "発注明細テーブル", "発注伝票コード = 'U1'", "発注数"), "8");
  EXPECT_EQ(Cell(w->Store(), "発注明細テーブル", "発注伝票コード = 'U2'", "発注数"), "3");
}

// If the store lacks 確認FLG, approvals are skipped: C1 keeps 3 and gets no stamp. C2 is still sent
// up.
TEST_P(Orders, StoreWithoutTheConfirmColumnSkipsApprovals) {
  w->DropColumn(w->Store(), S("発注テーブル"), S("確認FLG"));
  StoreOrder(S("C1"), {1}, S("2024/03/20"));
  HeadOrder(S("C1"), {}, {{S("承認FLG"), Lit("1")}, {S("承認日付"), Lit("2024/03/30")}});
  w->Head(S("発注明細テーブル"), Line(S("C1"), 1, 8));
  StoreOrder(S("C2"), {1});
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(Cell(w->Store(), "発注明細テーブル", "発注伝票コード = 'C1'", "発注数"), "3");
  EXPECT_EQ(Cell(w->head, "発注テーブル", "発注伝票コード = 'C1'", "店舗取得日付"), "<null>");
  EXPECT_EQ(w->Count(w->head, S("発注明細テーブル"), S("発注伝票コード = 'C2'")), 1);
}

TEST_P(Orders, StoreOrdersAreSentUnlessApproved) {
  StoreOrder(S("N1"), {1, 2});
  w->Insert(w->Store(), S("発注明細テーブル"), Line(S("N1"), 3, 4, "MISSING"));  // not in the catalogue
  StoreOrder(S("A1"), {1});  // approved at the head office
  HeadOrder(S("A1"), {1, 2}, {{S("承認FLG"), Lit("1")}, {S("仕入先コード"), Lit("P9")}});
  StoreOrder(S("Z1"), {1});  // approval refused ('0'): not overwritten either
  HeadOrder(S("Z1"), {1, 2}, {{S("承認FLG"), Lit("0")}, {S("仕入先コード"), Lit("P9")}});
  StoreOrder(S("R1"), {1});  // unapproved: rewritten
  HeadOrder(S("R1"), {1, 2, 3});
  // The rows of the approved and refused orders, as they stand.
  auto decided = [&](const char* table) {
    std::vector<std::string> rows;
    for (const std::string& row : w->Snapshot(w->head, S(table)))
      for (const char* code : {"発注伝票コード=A1", "発注伝票コード=Z1"})
        if ((row + "|").find(std::string(code) + "|") != std::string::npos) rows.push_back(row);
    return rows;
  };
  const auto approved = decided("発注テーブル");
  const auto approvedLines = decided("発注明細テーブル");
  ASSERT_EQ(approved.size(), 2u);
  ASSERT_EQ(approvedLines.size(), 4u);
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(w->Count(w->head, S("発注明細テーブル"), S("発注伝票コード = 'N1'")), 2);
  // 在庫数 comes from the store catalogue. Staff S01 arrives as E01, WEB受信日 takes the run time, and
  // 入荷予定日, never set, stays Null.
  EXPECT_EQ(Cell(w->head, "発注明細テーブル", "発注伝票コード = 'N1' and No = 1", "在庫数"), "7");
  EXPECT_EQ(Cell(w->head, "発注明細テーブル", "発注伝票コード = 'N1' and No = 1", "発注金額"), "1200");
  EXPECT_EQ(Cell(w->head, "発注テーブル", "発注伝票コード = 'N1'", "スタッフコード"), "E01");
  EXPECT_EQ(Cell(w->head, "発注テーブル", "発注伝票コード = 'N1'", "WEB受信日"), "2024/04/01 10:00:00");
  EXPECT_EQ(Cell(w->head, "発注テーブル", "発注伝票コード = 'N1'", "入荷予定日"), "<null>");
  EXPECT_EQ(w->Count(w->head, S("発注明細テーブル"), S("発注伝票コード in ('A1', 'Z1')")), 4);
  EXPECT_EQ(w->Count(w->head, S("発注明細テーブル"), S("発注伝票コード = 'R1'")), 1);
  EXPECT_EQ(decided("発注テーブル"), approved);
  EXPECT_EQ(decided("発注明細テーブル"), approvedLines);
}

// None of these exist at the store: unapproved L1 and refused L2 go with their lines, while web
// order W1 and approved P1 stay.
TEST_P(Orders, LostUnapprovedOrdersAreRemovedWebOrdersKept) {
  HeadOrder(S("L1"), {1});                                  // unapproved, lost
  HeadOrder(S("L2"), {1}, {{S("承認FLG"), Lit("0")}});      // refused, lost
  HeadOrder(S("W1"), {1}, {{S("web登録FLG"), Lit("1")}});   // a web order
  HeadOrder(S("P1"), {1}, {{S("承認FLG"), Lit("1")}});      // approved
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(w->Count(w->head, S("発注テーブル"), S("発注伝票コード in ('L1', 'L2')")), 0);
  EXPECT_EQ(w->Count(w->head, S("発注明細テーブル"), S("発注伝票コード in ('L1', 'L2')")), 0);
  EXPECT_EQ(w->Count(w->head, S("発注テーブル"), S("発注伝票コード in ('W1', 'P1')")), 2);
}

// E1 and E3, without lines or a store copy, are removed even though E3 has another order date. E2
// and 00007654321 (7654321 at the store) stay.
TEST_P(Orders, HeadOrdersWithoutLinesGoUnlessTheStoreHasThem) {
  HeadOrder(S("E1"), {});
  HeadOrder(S("E2"), {});
  HeadOrder(S("00007654321"), {});
  w->Head(S("発注テーブル"), Order(S("E3"), S("2024/02/01")));
  StoreOrder(S("E2"), {}, S("2024/02/01"));
  StoreOrder(S("7654321"), {}, S("2024/02/01"));
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(w->Count(w->head, S("発注テーブル"), S("発注伝票コード in ('E1', 'E3')")), 0);
  EXPECT_EQ(w->Count(w->head, S("発注テーブル"), S("発注伝票コード in ('E2', '00007654321')")), 2);
}

TEST_P(Orders, SevenCharacterOrderIsNotRemovedAndSentAgain) {
  StoreOrder(S("7777777"), {1});
  ASSERT_EQ(Run(), 0) << Log();
  // The first run stores 7777777 at the head office padded to eleven characters.
  EXPECT_EQ(w->Count(w->head, S("発注明細テーブル"), S("発注伝票コード = '00007777777'")), 1);
  // The second call finds the order under its store code: step 3 removes
  // nothing (any such delete would fail).
  w->c().cnHead.InjectFault(S("delete from 発注テーブル"), 1, 100, db::FaultKind::GeneralFailure);
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(w->Count(w->head, S("発注テーブル"), S("発注伝票コード = '00007777777'")), 1);
}

// The head office lacks 重要区分 and the store lacks 摘要. Both the insert and, on the second run, the
// update must leave these columns out.
TEST_P(Orders, OptionalColumnOnOneSideIsNotCopied) {
  w->DropColumn(w->head, S("発注テーブル"), S("重要区分"));
  w->DropColumn(w->Store(), S("発注テーブル"), S("摘要"));
  Row o = Order(S("O1"));
  o.remove(S("摘要"));
  o[S("入荷予定日")] = Lit("2024/04/05");
  w->Insert(w->Store(), S("発注テーブル"), o);
  w->Insert(w->Store(), S("発注明細テーブル"), Line(S("O1"), 1, 2));
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(Cell(w->head, "発注テーブル", "発注伝票コード = 'O1'", "摘要"), "<null>");
  EXPECT_EQ(Cell(w->head, "発注テーブル", "発注伝票コード = 'O1'", "入荷予定日"), "2024/04/05");
  ASSERT_EQ(Run(), 0) << Log();  // the update form as well
  EXPECT_EQ(Cell(w->head, "発注テーブル", "発注伝票コード = 'O1'", "摘要"), "<null>");
}

// A Null staff code arrives as empty text, not Null.
TEST_P(Orders, NullStaffCodeIsSentAsEmptyText) {
  Row o = Order(S("S1"));
  o[S("スタッフコード")] = kNullLit;
  w->Insert(w->Store(), S("発注テーブル"), o);
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(Cell(w->head, "発注テーブル", "発注伝票コード = 'S1'", "スタッフコード"), "");
}

TEST_P(Orders, BelisRewritesStaffCodes) {
  // With this company tag, the staff code sent up is the 社員番号 from 店舗従業者テーブル.
  w->c().CompanyTag = S("BELIS");
  w->Store().Execute(S("insert into 従業者マスタ (従業者コード, 従業者名) values ('S05', 'Ken')"));
  Row o = Order(S("B1"));
  o[S("スタッフコード")] = Lit("S05");
  w->Insert(w->Store(), S("発注テーブル"), o);
  w->Head(S("店舗従業者テーブル"), {{S("従業者コード"), Lit("S05")}, {S("社員番号"), Lit("E05")}});
  ASSERT_EQ(Run(), 0) << Log();
  EXPECT_EQ(Cell(w->head, "発注テーブル", "発注伝票コード = 'B1'", "スタッフコード"), "E05");
}

TEST_P(Orders, FailureInAnOrdersRewriteKeepsItsHeadOfficeRows) {
  StoreOrder(S("F1"), {1, 2});
  HeadOrder(S("F1"), {1, 2, 3});
  const auto orders = w->Snapshot(w->head, S("発注テーブル"));
  const auto lines = w->Snapshot(w->head, S("発注明細テーブル"));
  // First the header update fails, then the second line insert; each round clears the previous
  // fault. Both times orders and lines match their snapshots, so one order's rewrite is undone as
  // a whole.
  for (const auto& [pattern, k] : {std::pair{"update 発注テーブル", 1}, std::pair{"insert into 発注明細テーブル", 2}}) {
    w->c().cnHead.ClearFaults();
    w->c().cnHead.InjectFault(S(pattern), k, 1, db::FaultKind::GeneralFailure);
    EXPECT_EQ(Run(), -1) << pattern;
    EXPECT_EQ(w->Snapshot(w->head, S("発注テーブル")), orders) << pattern;
    EXPECT_EQ(w->Snapshot(w->head, S("発注明細テーブル")), lines) << pattern;
  }
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 2);
  // The first line holds the order's select, then the update of its header.
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(HacyuTblCollect):[injected] general failureselect * from 発注テーブル "
                                  "where 発注伝票コード = ''F1'' and 店舗コード = ''0000123456'' and 年度 = ''2024''"
                                  "update 発注テーブル set 店舗コード = ''0000123456'', 年度 = ''2024''")))
      << log[0].toStdString();
}

// The delete of a head-office order without lines stands first in the
// failure line, the last change of the day's orders second.
TEST_P(Orders, EmptyOrderDeleteStandsFirstInTheFailureLine) {
  // N1 gives the day's change; E1 is an old head-office order without lines, and its delete is
  // made to fail.
  StoreOrder(S("N1"), {1});
  w->Head(S("発注テーブル"), Order(S("E1"), S("2024/02/01")));
  w->c().cnHead.InjectFault(S("delete from 発注テーブル where 店舗コード"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(Run(), -1);
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(HacyuTblCollect):[injected] general failuredelete from 発注テーブル "
                                  "where 店舗コード = ''0000123456'' and 発注伝票コード = ''E1'' and 年度 = ''2024''"
                                  "insert into 発注明細テーブル (")))
      << log[0].toStdString();
}

// KindName gives each instance a readable suffix.
INSTANTIATE_TEST_SUITE_P(Kinds, Orders, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
}  // namespace tpt::stock_prepaid
