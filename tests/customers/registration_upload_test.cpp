// Upload of membership registrations (KariMemMstCollect) on both kinds of
// store database.

#include "customers/customers_senders.h"
#include "customers/sync_helpers.h"
#include "platform/db/connection.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::customers;

class RegistrationUpload : public ::testing::TestWithParam<StoreKind> {};

// day defaults to kRunDay. The tests expect 0 for a finished send and -1 when a head office
// statement fails.
int Send(World& w, const QDate& day = kRunDay) { return ::customers::KariMemMstCollect(w.c(), day); }

// The defaults describe a registration of 2024/04/01. over adds to them or sets columns, and the
// row goes into cn, which may be the store or the head office.
void Registration(World& w, db::Connection& cn, const char* code, const Row& over = {}) {
  Row r{{S("顧客コード"), Lit(code)},  {S("登録日"), Lit("2024/04/01")}, {S("支払期日"), Lit("2024/04/30")},
        {S("入会金"), S("5000")},      {S("入会金支払日"), Lit("2024/04/01")}, {S("月会費1_単価"), S("300")},
        {S("担当者コード"), Lit("S01")}};
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  w.Insert(cn, S("会員登録マスタ"), r);
}

std::optional<db::Recordset> HeadRegistration(World& w, const char* code) {
  db::Recordset rs = w.head.Execute(S("SELECT * FROM 会員登録マスタ WHERE 顧客コード = ") + Lit(code));
  if (rs.RecordCount() == 0) return std::nullopt;
  return rs;
}

TEST_P(RegistrationUpload, SendsTheDaysPendingRegistrationsOnce) {
  World w(GetParam());
  // R1 leaves 入会金, 担当者コード and 支払期日 Null and puts a time on 登録日. All three must reach the head
  // office as Null and the time must be kept.
  Registration(w, w.Store(), "R1", {{S("入会金"), S("NULL")}, {S("担当者コード"), S("NULL")}, {S("登録日"), Lit("2024/04/01 18:30:00")},
                                     {S("支払期日"), S("NULL")}});
  // R2 already has a WEB送信日 and R3 is dated another day, so neither is sent.
  Registration(w, w.Store(), "R2", {{S("WEB送信日"), Lit("2024/04/01")}});
  Registration(w, w.Store(), "R3", {{S("登録日"), Lit("2024/03/31")}});
  Registration(w, w.Store(), "O'4", {{S("月会費2"), S("700")}});
  // The head office already holds O'4 with other values. After the send it carries the store's
  // 5000 and 700, and the table ends with just two rows, R1 and O'4.
  Registration(w, w.head, "O'4", {{S("入会金"), S("1")}, {S("月会費2"), S("1")}, {S("担当者コード"), Lit("X")}});

  ASSERT_EQ(Send(w), 0) << w.env.LogTexts().join(S("\n")).toStdString();

  const auto r1 = HeadRegistration(w, "R1");
  ASSERT_TRUE(r1);
  EXPECT_TRUE(IsNull(r1, "入会金"));
  EXPECT_TRUE(IsNull(r1, "担当者コード"));
  EXPECT_TRUE(IsNull(r1, "支払期日"));  // not '' (a server reads that as 1900/01/01)
  EXPECT_EQ(r1->Fields(S("月会費1_単価")).ToInt64(), 300);
  EXPECT_EQ(r1->Fields(S("登録日")).ToDateTime(), QDateTime(kRunDay, QTime(18, 30)));
  EXPECT_FALSE(HeadRegistration(w, "R2"));
  EXPECT_FALSE(HeadRegistration(w, "R3"));
  const auto r4 = HeadRegistration(w, "O'4");
  EXPECT_EQ(r4->Fields(S("入会金")).ToInt64(), 5000);
  EXPECT_EQ(r4->Fields(S("月会費2")).ToInt64(), 700);
  EXPECT_EQ(Text(r4, "担当者コード"), S("E01"));
  EXPECT_EQ(w.head.Execute(S("SELECT * FROM 会員登録マスタ")).RecordCount(), 2);
  db::Recordset marked = w.Store().Execute(S("SELECT * FROM 会員登録マスタ WHERE WEB送信日 IS NULL"));
  EXPECT_EQ(marked.RecordCount(), 1);  // R3, of another day
  EXPECT_TRUE(w.env.LogTexts().isEmpty());

  // A second run the same day sends nothing.
  w.head.Execute(S("DELETE FROM 会員登録マスタ"));
  // The first run set WEB送信日 on R1 and O'4, so this run finds nothing pending and inserts nothing.
  ASSERT_EQ(Send(w), 0);
  EXPECT_EQ(w.head.Execute(S("SELECT * FROM 会員登録マスタ")).RecordCount(), 0);
}

TEST_P(RegistrationUpload, NothingPendingTouchesNoHeadOffice) {
  World w(GetParam());
  Registration(w, w.Store(), "R3", {{S("登録日"), Lit("2024/03/31")}});
  // Every head office statement would fail, yet the call returns 0, because the only registration
  // is of another day.
  w.c().cnHead.InjectFault(QString(), 1, 100, db::FaultKind::GeneralFailure);
  EXPECT_EQ(Send(w), 0);
}

TEST_P(RegistrationUpload, AFailureStopsWithTheRowsBeforeItSent) {
  World w(GetParam());
  Registration(w, w.Store(), "R1");
  Registration(w, w.Store(), "R2");
  // The fault falls on the insert of R2, the second statement that names it. R1 is already sent
  // and marked, and R2 stays unmarked, which is the single Null WEB送信日 checked below.
  w.c().cnHead.InjectFault(S("'R2'"), 2, 1, db::FaultKind::GeneralFailure);  // the insert of R2

  EXPECT_EQ(Send(w), -1);

  EXPECT_TRUE(HeadRegistration(w, "R1"));
  EXPECT_EQ(w.Store().Execute(S("SELECT * FROM 会員登録マスタ WHERE WEB送信日 IS NULL")).RecordCount(), 1);
  const QStringList log = w.env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(KariMemMstCollect):")));
  EXPECT_TRUE(log[0].contains(S("insert into 会員登録マスタ (   顧客コード,   登録日,")));
}

INSTANTIATE_TEST_SUITE_P(BothStores, RegistrationUpload, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return info.param == StoreKind::File ? "File" : "Server"; });

}  // namespace
