// The one-off store corrections, on both kinds of store database.

#include "corrections/correction_world.h"
#include "corrections/corrections_senders.h"

#include <gtest/gtest.h>

namespace {

using namespace tpt::corrections;

// Each test runs for both StoreKind values, with a fresh CorrectionWorld from SetUp.
class StoreFixes : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override { w = std::make_unique<CorrectionWorld>(GetParam()); }

  // Adds an item. Every field except the code may be nullptr, which writes a bare NULL, and flg
  // fills both FLG and 棚卸区分.
  void Item(const char* code, const char* kind, const char* refused, const char* retail, const char* flg = "1") {
    auto lit = [](const char* v) { return v ? Lit(v) : QStringLiteral("NULL"); };
    w->Insert(w->Store(), QStringLiteral("技術商品マスタ"),
              {{"技術商品コード", Lit(code)}, {"商品区分", lit(kind)}, {"発注拒否", lit(refused)},
               {"店販商品区分", lit(retail)}, {"FLG", lit(flg)}, {"棚卸区分", lit(flg)}});
  }
  // Returns item rows as 'code|cols…' in text order of the code, so '30036' < '300399' < '30041'.
  QStringList Items(const QStringList& cols) {
    return w->Dump(w->Store(), QStringLiteral("技術商品マスタ"), QStringList{QStringLiteral("技術商品コード")} + cols,
                   QStringLiteral("技術商品コード"));
  }
  // Adds a payout slip with 科目コード '100'. Balance and amount are written as bare numbers, and a
  // nullptr balance writes NULL.
  void Payout(const char* code, const char* day, const char* drawer, const char* balance,
              const char* amount = "100") {
    w->Insert(w->Store(), QStringLiteral("払出テーブル"),
              {{"伝票コード", Lit(code)}, {"日付", Lit(day)}, {"ドロアFLG", Lit(drawer)},
               {"残高", balance ? QString::fromUtf8(balance) : QStringLiteral("NULL")}, {"金額", amount},
               {"科目コード", Lit("100")}});
  }
  // Lists only rows with 科目コード '408'. Payout always writes '100', so these are only the rows the
  // correction itself books.
  QStringList Payouts() {
    return w->Dump(w->Store(), QStringLiteral("払出テーブル"),
                   {QStringLiteral("伝票コード"), QStringLiteral("金額"), QStringLiteral("担当者コード"),
                    QStringLiteral("残高")},
                   QStringLiteral("伝票コード"), QStringLiteral("科目コード = '408'"));
  }
  // Returns every request's 最終金額 in store order, joined by commas: '5000.5,<null>' means kStore
  // was reported and kOther was not.
  QString Reported() {
    return w->Dump(w->head, QStringLiteral("ZOL払出クリア"), {QStringLiteral("最終金額")}, QStringLiteral("店舗コード"))
        .join(',');
  }

  std::unique_ptr<CorrectionWorld> w;
};

TEST_P(StoreFixes, HachuKinshiBarsUnclassedRetailGoodsOncePerStore) {
  Item("A1", nullptr, nullptr, "1");  // barred
  Item("A2", "1", nullptr, "1");      // has a product class
  Item("A3", nullptr, "0", "1");      // already decided
  Item("A4", nullptr, nullptr, nullptr);  // no retail class
  // A row of the store without 更新日 does not hold the guard.
  w->Insert(w->head, QStringLiteral("発注禁止確認テーブル"), {{"店舗コード", Lit(kStore)}});
  // A1 alone has no 商品区分, no 発注拒否 decision and a retail class, so only A1 gets 発注拒否 1. The undated
  // head row does not stop the run, and the run leaves exactly one dated row for the store.
  corrections::HachuKinshi_DORBI(w->c());
  EXPECT_TRUE(w->Lines(QStringLiteral("(HachuKinshi_DORBI):")).isEmpty());
  EXPECT_EQ(Items({QStringLiteral("発注拒否")}), (QStringList{"A1|1", "A2|<null>", "A3|0", "A4|<null>"}));
  EXPECT_EQ(w->Count(w->head, QStringLiteral("発注禁止確認テーブル"), QStringLiteral("更新日 is not null")), 1);

  // The guard now holds: nothing more is done.
  Item("A5", nullptr, nullptr, "1");
  corrections::HachuKinshi_DORBI(w->c());
  EXPECT_EQ(Items({QStringLiteral("発注拒否")}).last(), QStringLiteral("A5|<null>"));
  // There are two rows in all: the undated one inserted above and the dated one written by the
  // first call. The second call neither bars A5 nor adds a row.
  EXPECT_EQ(w->Count(w->head, QStringLiteral("発注禁止確認テーブル")), 2);
}

TEST_P(StoreFixes, BeforeGicdClearsTheFlagsOfTheTwoRanges) {
  Item("30036", "1", nullptr, nullptr, "0");
  Item("300399", nullptr, nullptr, nullptr, "1");  // sorts between the bounds as text
  Item("30041", "1", nullptr, nullptr, "1");
  Item("60040", "2", nullptr, nullptr, "2");  // no flag "1": untouched
  Item("60037", "2", nullptr, nullptr, "1");
  // Expected: 30036, 300399 and 60037 get FLG, 棚卸区分 and 商品区分 set Null, while 30041 and 60040 keep
  // theirs. 30036 is cleared even though its flags are '0'.
  corrections::BeforeGicdUpdate_DORBI(w->c());
  EXPECT_TRUE(w->Lines(QStringLiteral("(BeforeGicdUpdate_DORBI):")).isEmpty());
  EXPECT_EQ(Items({QStringLiteral("FLG"), QStringLiteral("棚卸区分"), QStringLiteral("商品区分")}),
            (QStringList{"30036|<null>|<null>|<null>", "300399|<null>|<null>|<null>", "30041|1|1|1",
                         "60037|<null>|<null>|<null>", "60040|2|2|2"}));
}

TEST_P(StoreFixes, HaraidashiWithoutPayoutsThatDay) {
  w->Insert(w->head, QStringLiteral("ZOL払出クリア"), {{"店舗コード", Lit(kStore)}});
  corrections::ZOL_Haraidashi_Up(w->c());
  EXPECT_TRUE(w->Lines(QStringLiteral("(ZOL_Haraidashi_Up):")).isEmpty());
  // With no payout on the request's day, the booked slip takes the day's code ending 0001 with
  // amount 0, 担当者コード kStore followed by '999', and 残高 0. The reported amount is 0.
  EXPECT_EQ(Payouts(), QStringList{"201210310001|0|" + kStore + "999|0"});
  EXPECT_EQ(Reported(), QStringLiteral("0"));
  // The request is done: a second call books nothing.
  corrections::ZOL_Haraidashi_Up(w->c());
  EXPECT_EQ(Payouts().size(), 1);
}

// Of the day's two payouts the greatest code ends 0007, so the booked slip ends 0008 and carries
// 5000.5. Payouts of the days before and after are ignored, and kOther's request is left
// unreported.
TEST_P(StoreFixes, HaraidashiTakesTheGreatestCodeOfTheDayAndTheLastBalance) {
  w->Insert(w->head, QStringLiteral("ZOL払出クリア"), {{"店舗コード", Lit(kStore)}});
  w->Insert(w->head, QStringLiteral("ZOL払出クリア"), {{"店舗コード", Lit(kOther)}});
  Payout("201210310001", "2012/10/31", "1", "10");
  Payout("201210310007", "2012/10/31", "2", "5000.5");
  Payout("201211010001", "2012/11/01", "1", "99");
  Payout("201210300001", "2012/10/30", "2", "1");
  corrections::ZOL_Haraidashi_Up(w->c());
  EXPECT_TRUE(w->Lines(QStringLiteral("(ZOL_Haraidashi_Up):")).isEmpty());
  EXPECT_EQ(Payouts(), QStringList{"201210310008|5000.5|" + kStore + "999|0"});
  EXPECT_EQ(Reported(), QStringLiteral("5000.5,<null>"));
}

// The greatest code is taken over rows with and without a time part and over both drawer flags:
// the code ending 0005 gives 0006. The booked amount 300 is the balance of the drawer-2 row ending
// 0004, not of the one ending 0005.
TEST_P(StoreFixes, HaraidashiTakesTheGreatestCodeOverEveryGroupOfTheDay) {
  w->Insert(w->head, QStringLiteral("ZOL払出クリア"), {{"店舗コード", Lit(kStore)}});
  Payout("201210310005", "2012/10/31 15:00:00", "1", "10");
  Payout("201210310003", "2012/10/31", "1", "20");
  Payout("201210310004", "2012/10/31 09:30:00", "2", "300");
  corrections::ZOL_Haraidashi_Up(w->c());
  EXPECT_TRUE(w->Lines(QStringLiteral("(ZOL_Haraidashi_Up):")).isEmpty());
  EXPECT_EQ(Payouts(), QStringList{"201210310006|300|" + kStore + "999|0"});
  EXPECT_EQ(Reported(), QStringLiteral("300"));
}

TEST_P(StoreFixes, HaraidashiReportsABookedSlipInsteadOfPayingTwice) {
  w->Insert(w->head, QStringLiteral("ZOL払出クリア"), {{"店舗コード", Lit(kStore)}});
  Payout("201210310001", "2012/10/31", "2", "700");
  // The report update fails after the slip has been booked, and the log ends with that statement
  // with its quotes doubled.
  w->c().cnHead.InjectFault(QStringLiteral("Update ZOL払出クリア"), 1, 1, db::FaultKind::GeneralFailure);
  corrections::ZOL_Haraidashi_Up(w->c());
  w->c().cnHead.ClearFaults();
  const QStringList lines = w->Lines(QStringLiteral("(ZOL_Haraidashi_Up):"));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("Update ZOL払出クリア SET 最終金額 = 700 where 店舗コード = ''") + kStore +
                                QStringLiteral("''")))
      << lines[0].toStdString();
  EXPECT_EQ(Reported(), QStringLiteral("<null>"));
  // The retry finds the booked slip ending 0002 instead of booking one ending 0003, and reports
  // its 700.
  corrections::ZOL_Haraidashi_Up(w->c());
  EXPECT_EQ(Payouts(), QStringList{"201210310002|700|" + kStore + "999|0"});
  EXPECT_EQ(Reported(), QStringLiteral("700"));
}

TEST_P(StoreFixes, PriJituFillsTheSaleAmounts) {
  // Adds a history row. A nullptr slip writes NULL, and the amount is bare SQL text, so 'NULL'
  // leaves it unset.
  auto history = [&](const char* code, const char* kind, const char* slip, const char* amount) {
    w->Insert(w->Store(), QStringLiteral("プリペイド履歴テーブル"),
              {{"プリペイド履歴コード", Lit(code)}, {"プリペイド入出金区分", Lit(kind)},
               {"伝票コード", slip ? Lit(slip) : QStringLiteral("NULL")}, {"実売上金額", amount}});
  };
  history("H1", "1", "S1", "NULL");  // slip in 売上テーブル
  history("H2", "1", "S2", "0");     // slip only in the history
  history("H3", "3", "S1", "NULL");  // kind 3: never looked up in 売上テーブル
  history("H4", "3", "S2", "NULL");
  history("H5", "1", "S9", "NULL");  // no slip anywhere
  history("H6", "1", "S1", "12");    // already filled
  history("H7", "2", "S1", "NULL");  // another kind
  w->Insert(w->Store(), QStringLiteral("売上テーブル"), {{"伝票コード", Lit("S1")}, {"プリペイド", "3000"}});
  w->Insert(w->Store(), QStringLiteral("売上更新履歴テーブル"),
            {{"更新伝票コード", Lit("U1")}, {"伝票コード", Lit("S1")}, {"プリペイド", "100"}});
  w->Insert(w->Store(), QStringLiteral("売上更新履歴テーブル"),
            {{"更新伝票コード", Lit("U2")}, {"伝票コード", Lit("S2")}, {"プリペイド", "2500.25"}});
  corrections::PriJituUpdate_DORBI(w->c());
  EXPECT_TRUE(w->Lines(QStringLiteral("(PriJituUpdate_DORBI):")).isEmpty());
  // Traced: H1 (kind 1, S1 in 売上テーブル with 3000) gets -3000. H2 (kind 1, S2 only in 売上更新履歴テーブル with
  // 2500.25) has its 0 replaced by -2500.25. Kind 3 reads 売上更新履歴テーブル, giving H3 100 and H4
  // 2500.25. H5 finds no slip and gets 0, H6 keeps its 12, and H7 of kind 2 stays Null.
  EXPECT_EQ(w->Dump(w->Store(), QStringLiteral("プリペイド履歴テーブル"), {QStringLiteral("実売上金額")},
                    QStringLiteral("プリペイド履歴コード")),
            (QStringList{"-3000", "-2500.25", "100", "2500.25", "0", "12", "<null>"}));
}

TEST_P(StoreFixes, PriJituWithoutTheColumnDoesNothing) {
  w->Store().Execute(QStringLiteral("ALTER TABLE プリペイド履歴テーブル DROP COLUMN 実売上金額"));
  // With 実売上金額 dropped from the store, the call writes no log line, so the missing column is not
  // treated as a failure.
  corrections::PriJituUpdate_DORBI(w->c());
  EXPECT_TRUE(w->Lines(QStringLiteral("(PriJituUpdate_DORBI):")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoreFixes, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
