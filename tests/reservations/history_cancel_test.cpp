// Restore of the reservation history (YoyakuKoushinCollect) and of the
// cancelled reservations (YoyakuCancelCollect) on both kinds of store.

#include "platform/db/connection.h"
#include "reservations/res_world.h"
#include "reservations/reservations_restores.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::reservations;
using Side = ResWorld::Side;

// The head office keeps the history under the table name with suffix 2, and the store under the
// plain name.
const QString kHistory = QStringLiteral("予約更新履歴テーブル");
const QString kHeadHistory = QStringLiteral("予約更新履歴テーブル2");
const QString kCancel = QStringLiteral("予約キャンセルテーブル");
// The history is keyed by 更新予約コード and the cancellations by 予約コード.
const QString kUpdateKey = QStringLiteral("更新予約コード");
const QString kKey = QStringLiteral("予約コード");

QString Day(const QDate& d) { return Lit(d.toString(QStringLiteral("yyyy/MM/dd"))); }

class HistoryCancel : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override { w = std::make_unique<ResWorld>(GetParam()); }
  // Both helpers run a step for kRunDay on the current world and return its 0 or -1.
  int History() { return ::reservations::YoyakuKoushinCollect(w->c(), kRunDay); }
  int Cancel() { return ::reservations::YoyakuCancelCollect(w->c(), kRunDay); }
  std::unique_ptr<ResWorld> w;
};

// History rows are chosen by their send day and matched by 更新予約コード, so two entries of one
// reservation stay separate rows.
TEST_P(HistoryCancel, HistoryMergesEntriesByTheirOwnCode) {
  // With this head-office name, QKサイクル is left out: Null on insert, kept on update.
  w->c().HeadDbName = QStringLiteral("ノルヴァ本社");
  const QString code = Code(kRunDay.addDays(-30), 1);
  // Two entries of one reservation sent on the run day, dated weeks back.
  w->HeadRow(kHeadHistory, code, {{kUpdateKey, Lit("U1")}, {QStringLiteral("予約日"), Day(kRunDay.addDays(-30))},
                                  {QStringLiteral("QKサイクル"), Lit("Q")}, {QStringLiteral("誕生年"), Lit("")}});
  w->HeadRow(kHeadHistory, code, {{kUpdateKey, Lit("U2")}, {QStringLiteral("顧客名"), Lit("second")}});
  // Sent the day before: not copied, though dated in the future.
  w->HeadRow(kHeadHistory, Code(kRunDay.addDays(3), 1),
             {{kUpdateKey, Lit("U3")}, {QStringLiteral("WEB送信日"), Day(kRunDay.addDays(-1))}});
  // Known to the store: overwritten, its reservation code included.
  w->Insert(w->Store(), kHistory, {{kUpdateKey, Lit("U2")}, {kKey, Lit("OLD")}, {QStringLiteral("マス目_sub2"), Lit("7")},
                                   {QStringLiteral("QKサイクル"), Lit("keep")}});
  // U9 has no head-office entry; it is expected to stay, since the merge deletes nothing.
  w->Insert(w->Store(), kHistory, {{kUpdateKey, Lit("U9")}, {kKey, Lit("other")}});

  EXPECT_EQ(History(), 0);

  const auto u1 = w->StoreRow(kHistory, kUpdateKey, QStringLiteral("U1"));
  ASSERT_TRUE(u1);
  // The reservation code is taken from the head office, here 30 days old.
  EXPECT_EQ(Text(u1, "予約コード"), code);
  EXPECT_EQ(Text(u1, "技術者コード"), QStringLiteral("S01"));
  EXPECT_TRUE(IsNull(u1, "QKサイクル"));
  EXPECT_TRUE(IsNull(u1, "誕生年"));  // an empty birth value is NULL outside DORBI
  // The insert writes マス目_sub2 while the update below keeps the store's 7.
  EXPECT_EQ(Text(u1, "マス目_sub2"), QStringLiteral("2"));
  const auto u2 = w->StoreRow(kHistory, kUpdateKey, QStringLiteral("U2"));
  EXPECT_EQ(Text(u2, "予約コード"), code);
  EXPECT_EQ(Text(u2, "顧客名"), QStringLiteral("second"));
  EXPECT_EQ(Text(u2, "マス目_sub2"), QStringLiteral("7"));
  EXPECT_EQ(Text(u2, "QKサイクル"), QStringLiteral("keep"));
  EXPECT_FALSE(w->StoreRow(kHistory, kUpdateKey, QStringLiteral("U3")));
  EXPECT_TRUE(w->StoreRow(kHistory, kUpdateKey, QStringLiteral("U9")));
  EXPECT_EQ(w->env.LogTexts(), QStringList{QStringLiteral("　→予約更新の復元終了")});
}

// Under this company tag, 誕生年 and 電話番号 are deciphered with the row's 暗号コード 6, an empty 誕生月 stays
// empty, and a Null 誕生日 stays Null.
TEST_P(HistoryCancel, HistoryUnderDorbiDeciphersBirthValuesAndKeepsEmptyOnes) {
  w->c().CompanyTag = QStringLiteral("DORBI");
  w->SetCipher(QStringLiteral("1"), 1);
  w->HeadRow(kHeadHistory, Code(1), {{QStringLiteral("暗号コード"), QStringLiteral("6")},
                                     {QStringLiteral("誕生年"), Lit(w->Encipher(6, QStringLiteral("1975")))},
                                     {QStringLiteral("誕生月"), Lit("")},
                                     {QStringLiteral("誕生日"), QStringLiteral("NULL")},
                                     {QStringLiteral("電話番号"), Lit(w->Encipher(6, QStringLiteral("0120-00")))}});
  EXPECT_EQ(History(), 0);
  // The update key of a HeadRow without an override is looked up as the reservation code plus
  // "-1".
  const auto r = w->StoreRow(kHistory, kUpdateKey, Code(1) + QStringLiteral("-1"));
  ASSERT_TRUE(r);
  EXPECT_EQ(Text(r, "誕生年"), QStringLiteral("1975"));
  EXPECT_FALSE(IsNull(r, "誕生月"));
  EXPECT_EQ(Text(r, "誕生月"), QString());
  EXPECT_TRUE(IsNull(r, "誕生日"));
  EXPECT_EQ(Text(r, "電話番号"), QStringLiteral("0120-00"));
}

// Without the head-office 暗号コード column, or without the head tables, neither step copies a row or
// logs anything, with the cipher flag off or on.
TEST_P(HistoryCancel, MissingHeadTableOrKeyColumnCopiesNothing) {
  for (const bool cipher : {false, true}) {
    SetUp();
    if (cipher) w->SetCipher(QStringLiteral("1"));
    w->HeadRow(kHeadHistory, Code(1));
    w->HeadRow(kCancel, Code(1));
    // Only the key column is dropped. The tables still hold one row each.
    w->Drop(Side::Head, kHeadHistory, QStringLiteral("暗号コード"));
    w->Drop(Side::Head, kCancel, QStringLiteral("暗号コード"));
    EXPECT_EQ(History(), 0);
    EXPECT_EQ(Cancel(), 0);
    EXPECT_EQ(w->Count(kHistory), 0);
    EXPECT_EQ(w->Count(kCancel), 0);
    EXPECT_TRUE(w->env.LogTexts().isEmpty());
  }
  // Second case: the head-office tables themselves are missing.
  SetUp();
  w->head.Execute(QStringLiteral("DROP TABLE ") + kHeadHistory);
  w->head.Execute(QStringLiteral("DROP TABLE ") + kCancel);
  EXPECT_EQ(History(), 0);
  EXPECT_EQ(Cancel(), 0);
  EXPECT_TRUE(w->env.LogTexts().isEmpty());
}

// Cancellations are chosen by the day in their reservation code from the run day on, not by
// cancellation or send date. The update replaces 予約キャンセルテーブル columns with the head-office values,
// Nulls included.
TEST_P(HistoryCancel, CancellationsByTheDayOfTheirCode) {
  w->c().CompanyTag = QStringLiteral("DORBI");
  w->SetCipher(QStringLiteral("1"), 1);
  // Cancelled on the run day, but of a reservation of the day before.
  w->HeadRow(kCancel, Code(kRunDay.addDays(-1), 1), {{QStringLiteral("キャンセル日"), Day(kRunDay)}});
  // A reservation of a later day, sent long ago.
  w->HeadRow(kCancel, Code(kRunDay.addDays(2), 1),
             {{QStringLiteral("WEB送信日"), Day(kRunDay.addDays(-40))},
              {QStringLiteral("暗号コード"), QStringLiteral("7")},
              {QStringLiteral("電話番号"), Lit(w->Encipher(7, QStringLiteral("06-1234")))},
              {QStringLiteral("カナ名"), Lit("カナ")},
              {QStringLiteral("紹介者"), Lit("佐藤")},
              {QStringLiteral("キャンセル日"), Day(kRunDay)},
              {QStringLiteral("キャンセル時間"), Lit("10:15")}});
  // Known to the store: overwritten, Null cancellation values included.
  w->Insert(w->Store(), kCancel, {{kKey, Lit(Code(3))}, {QStringLiteral("キャンセル日"), Day(kRunDay)},
                                  {QStringLiteral("キャンセル時間"), Lit("09:00")}, {QStringLiteral("マス目_sub2"), Lit("5")}});
  w->HeadRow(kCancel, Code(3), {{QStringLiteral("顧客名"), Lit("new")}});
  // A store row before the window is left untouched.
  w->Insert(w->Store(), kCancel, {{kKey, Lit(Code(kRunDay.addDays(-2), 1))}});

  EXPECT_EQ(Cancel(), 0);

  EXPECT_FALSE(w->StoreRow(kCancel, kKey, Code(kRunDay.addDays(-1), 1)));
  const auto later = w->StoreRow(kCancel, kKey, Code(kRunDay.addDays(2), 1));
  ASSERT_TRUE(later);
  // Deciphered with the row's own 暗号コード 7.
  EXPECT_EQ(Text(later, "電話番号"), QStringLiteral("06-1234"));
  EXPECT_EQ(Text(later, "カナ名"), QStringLiteral("カナ"));
  // The customer name is HeadRow's default.
  EXPECT_EQ(Text(later, "顧客名"), QStringLiteral("山田花子"));
  EXPECT_TRUE(IsNull(later, "紹介者"));  // cancellations carry no introducer columns
  // The send day is not copied, so the store column stays Null.
  EXPECT_TRUE(IsNull(later, "WEB送信日"));
  EXPECT_EQ(later->Fields(QStringLiteral("キャンセル日")).ToDateTime().date(), kRunDay);
  EXPECT_EQ(Text(later, "キャンセル時間"), QStringLiteral("10:15"));
  EXPECT_EQ(Text(later, "マス目_sub2"), QStringLiteral("2"));
  const auto known = w->StoreRow(kCancel, kKey, Code(3));
  EXPECT_EQ(Text(known, "顧客名"), QStringLiteral("new"));
  // The head-office row has no cancellation date or time, so the update writes Null over the
  // store's values.
  EXPECT_TRUE(IsNull(known, "キャンセル日"));
  EXPECT_TRUE(IsNull(known, "キャンセル時間"));
  EXPECT_EQ(Text(known, "マス目_sub2"), QStringLiteral("5"));
  EXPECT_TRUE(w->StoreRow(kCancel, kKey, Code(kRunDay.addDays(-2), 1)));
  EXPECT_EQ(w->env.LogTexts(), QStringList{QStringLiteral("　→予約キャンセルの復元終了")});
}

// Dropping one column of a group on either side leaves the whole group out. コメント is dropped on
// neither side; its Null in both tables follows from the company tag set here.
TEST_P(HistoryCancel, GroupsOffFromEitherSideAndQuillor) {
  w->c().CompanyTag = QStringLiteral("QUILLOR");
  // The store cancellation table loses 付箋内容, so 付箋FLG is not sent either.
  w->Drop(Side::StoreDb, kCancel, QStringLiteral("付箋内容"));
  w->Drop(Side::Head, kCancel, QStringLiteral("WEB予約表示日時"));
  // The store history loses 予約施術1, so 予約施術2 is not sent to the history, while the cancellation
  // still gets it.
  w->Drop(Side::StoreDb, kHistory, QStringLiteral("予約施術1"));
  const Row values{{QStringLiteral("付箋FLG"), Lit("1")}, {QStringLiteral("予約施術2"), Lit("T")},
                   {QStringLiteral("コメント"), Lit("c")}, {QStringLiteral("カナ名"), Lit("カナ")}};
  w->HeadRow(kCancel, Code(1), values);
  w->HeadRow(kHeadHistory, Code(1), values);
  EXPECT_EQ(Cancel(), 0);
  EXPECT_EQ(History(), 0);
  const auto cancel = w->StoreRow(kCancel, kKey, Code(1));
  EXPECT_TRUE(IsNull(cancel, "付箋FLG"));
  EXPECT_TRUE(IsNull(cancel, "WEB予約表示日時"));
  EXPECT_TRUE(IsNull(cancel, "コメント"));
  EXPECT_EQ(Text(cancel, "予約施術2"), QStringLiteral("T"));
  const auto history = w->StoreRow(kHistory, kUpdateKey, Code(1) + QStringLiteral("-1"));
  EXPECT_TRUE(IsNull(history, "予約施術2"));
  EXPECT_TRUE(IsNull(history, "コメント"));
  // The history keeps 付箋FLG, because its 付箋 group is complete on both sides.
  EXPECT_EQ(Text(history, "付箋FLG"), QStringLiteral("1"));
  EXPECT_EQ(Text(history, "カナ名"), QStringLiteral("カナ"));
}

// A failed insert returns -1 and logs only the log prefix with the error number. The rows inserted
// before it stay.
TEST_P(HistoryCancel, ErrorsWriteTheNumberLineOnlyAndKeepEarlierRows) {
  for (int n = 1; n <= 5; ++n) {
    w->HeadRow(kCancel, Code(n));
    w->HeadRow(kHeadHistory, Code(n), {{kUpdateKey, Lit(QStringLiteral("U%1").arg(n))}});
  }
  // The fifth of five inserts fails in each table.
  w->c().StoreDb().InjectFault(QStringLiteral("insert into 予約キャンセルテーブル"), 5, 1, db::FaultKind::GeneralFailure);
  w->c().StoreDb().InjectFault(QStringLiteral("insert into 予約更新履歴テーブル"), 5, 1, db::FaultKind::LostConnection);
  EXPECT_EQ(Cancel(), -1);
  EXPECT_EQ(w->Count(kCancel), 4);
  // Both steps log under (YoyakuCollect), not under their own function names.
  EXPECT_EQ(w->env.LogTexts(), QStringList{QStringLiteral("TidepostPro(YoyakuCollect):%1").arg(db::kGeneralFailure)});
  EXPECT_EQ(History(), -1);
  EXPECT_EQ(w->Count(kHistory), 4);
  // The history failure adds one more line.
  EXPECT_EQ(w->env.LogTexts().size(), 2);
}

// Each call reruns head-office reads that time out, up to four times. A fifth time-out ends the
// step with -1.
TEST_P(HistoryCancel, TimeOutsAreRerunFourTimesAPerCall) {
  w->HeadRow(kCancel, Code(1));
  w->HeadRow(kHeadHistory, Code(1));
  // Four time-outs in a row, then the read succeeds and the row is copied.
  w->c().cnHead.InjectFault(QStringLiteral(" FROM 予約キャンセルテーブル WHERE"), 1, 4, db::FaultKind::Timeout);
  // Five in a row: the step returns -1, copies nothing, and logs the time-out number.
  w->c().cnHead.InjectFault(QStringLiteral(" FROM 予約更新履歴テーブル2 WHERE"), 1, 5, db::FaultKind::Timeout);
  EXPECT_EQ(Cancel(), 0);
  EXPECT_EQ(w->Count(kCancel), 1);
  EXPECT_EQ(History(), -1);
  EXPECT_EQ(w->Count(kHistory), 0);
  EXPECT_EQ(w->env.LogTexts().last(), QStringLiteral("TidepostPro(YoyakuCollect):%1").arg(db::kCommandTimeout));
}

// Without the head-office system table, both steps throw db::DbError instead of returning -1, and
// nothing is logged.
TEST_P(HistoryCancel, CipherFlagErrorsLeaveBothSteps) {
  w->head.Execute(QStringLiteral("DROP TABLE システム管理テーブル"));
  EXPECT_THROW(History(), db::DbError);
  EXPECT_THROW(Cancel(), db::DbError);
  EXPECT_TRUE(w->env.LogTexts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothStores, HistoryCancel, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return info.param == StoreKind::File ? "File" : "Server"; });

}  // namespace
