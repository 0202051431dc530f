// The daily ledger uploads: petty cash (KoguchiCollect), advance money
// (MaekinCollect) and credit sales (KakeuriCollect), on both kinds of store.
// Petty cash and advance money are always read from the store database file.

#include "platform/db/connection.h"
#include "staff_cash/staff_cash_senders.h"
#include "staff_cash/staff_cash_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::staff_cash;

// Builds a QString from UTF-8 bytes, so the Japanese table and column names keep their characters
// on the way from char literals to QString.
QString S(const char* t) { return QString::fromUtf8(t); }
// The three tables used here. Each is read on the store side and written on the head-office side,
// and each also serves in Count and Snapshot checks.
const QString kPetty = S("小口管理テーブル");
const QString kAdvance = S("前金入出金履歴テーブル");
const QString kCredit = S("掛売登録テーブル");
// The run day of most tests: rows dated 2024/04/01 belong to it and rows of any other date do not.
const QDate kDay(2024, 4, 1);

// Renders a value as text with "<null>" for a null, so an assertion can tell a null cell from an
// empty string.
std::string Text(const db::Value& v) { return v.IsNull() ? "<null>" : v.ToString().toStdString(); }

// Parameterised on StoreKind, so each test runs once against a File store and once against a
// Server store.
class Ledgers : public ::testing::TestWithParam<StoreKind> {
 protected:
  // A fresh World per test, so no rows, clock or injected faults carry over from one test to the
  // next.
  void SetUp() override { w = std::make_unique<World>(GetParam()); }
  // Every log line joined by newlines, printed as the failure message when an upload unexpectedly
  // returns non-zero.
  std::string LogText() { return w->Log().join(QLatin1Char('\n')).toStdString(); }
  // Reads one column of the single head-office row matching where, rendered through Text.
  std::string HeadCell(const QString& table, const QString& where, const char* col) {
    return Text(w->One(w->head, table, where).Fields(S(col)));
  }
  std::unique_ptr<World> w;
};

// --- KoguchiCollect ---------------------------------------------------------------

Row Petty(const char* day, const char* amount, const Row& over = {}) {
  // Default petty-cash row. The day and registrar code go in through Lit, while the amount and
  // counts go in as raw SQL text, so passing "NULL" as amount stores a null. The 5000 count is
  // never set.
  Row r{{S("[登録日]"), Lit(day)}, {S("[登録金額]"), S(amount)}, {S("[10000枚]"), S("2")},
        {S("[1円]"), S("7")},     {S("[500円]"), S("3")},        {S("[登録者コード]"), Lit("S01")}};
  // Each entry of over replaces the default of the same key or adds a further column.
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  return r;
}

// Only one store row of the run day is uploaded. Store rows of other days are ignored, and the
// head's row of another day is kept.
TEST_P(Ledgers, PettyCashOfTheDayFromTheStoreFile) {
  w->Insert(w->file, kPetty, Petty("2024/04/01", "25000.5"));
  // The second store row of the same day stays at the store; only the first one's values reach the
  // head, as the amount check below shows.
  w->Insert(w->file, kPetty, Petty("2024/04/01", "1"));  // a second row of the day: not sent
  w->Insert(w->file, kPetty, Petty("2024/04/03", "NULL"));
  w->Insert(w->file, kPetty, Petty("2024/04/02", "2"));
  // The head's existing row of the day, amount 9, ends up holding the store's 25000.5 instead.
  w->Head(kPetty, Petty("2024/04/01", "9"));
  w->Head(kPetty, Petty("2024/03/31", "8"));
  ASSERT_EQ(staff_cash::KoguchiCollect(w->c(), kDay), 0) << LogText();
  // The count is two: the replaced 4/1 row and the untouched 3/31 row. The store rows of 4/2 and
  // 4/3 are not sent.
  EXPECT_EQ(w->Count(w->head, kPetty), 2);
  const QString today = S("登録日 = '2024/04/01'");
  EXPECT_EQ(HeadCell(kPetty, today, "登録金額"), "25000.5");
  EXPECT_EQ(HeadCell(kPetty, today, "10000枚"), "2");
  EXPECT_EQ(HeadCell(kPetty, today, "500円"), "3");
  EXPECT_EQ(HeadCell(kPetty, today, "1円"), "7");
  EXPECT_EQ(HeadCell(kPetty, today, "5000枚"), "<null>");  // a Null count arrives as NULL
  EXPECT_EQ(HeadCell(kPetty, today, "登録者コード"), "S01");
  // The store row carries no store code; the head row gets kStoreCode.
  EXPECT_EQ(HeadCell(kPetty, today, "店舗コード"), kStoreCode.toStdString());
}

// Only the amount arrives null; the counts of the same row still arrive, here 2.
TEST_P(Ledgers, PettyCashNullAmountArrivesAsNull) {
  w->Insert(w->file, kPetty, Petty("2024/04/03", "NULL"));
  ASSERT_EQ(staff_cash::KoguchiCollect(w->c(), QDate(2024, 4, 3)), 0) << LogText();
  EXPECT_EQ(HeadCell(kPetty, S("登録日 = '2024/04/03'"), "登録金額"), "<null>");
  EXPECT_EQ(HeadCell(kPetty, S("登録日 = '2024/04/03'"), "10000枚"), "2");
}

// A day with no store row still returns 0 and leaves the head without a row of that day.
TEST_P(Ledgers, PettyCashDayWithoutRowsDeletesTheHeadOfficeRow) {
  w->Head(kPetty, Petty("2024/04/01", "9"));
  ASSERT_EQ(staff_cash::KoguchiCollect(w->c(), kDay), 0) << LogText();
  EXPECT_EQ(w->Count(w->head, kPetty), 0);
}

TEST_P(Ledgers, PettyCashFailureKeepsTheHeadOffice) {
  w->Insert(w->file, kPetty, Petty("2024/04/01", "25000"));
  w->Head(kPetty, Petty("2024/04/01", "9"));
  const auto before = w->Snapshot(w->head, kPetty);
  // Makes the head connection's insert into the petty table fail.
  w->c().cnHead.InjectFault(S("insert into 小口管理テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(staff_cash::KoguchiCollect(w->c(), kDay), -1);
  // The head table equals its earlier snapshot, so the row of the day that was there before the
  // upload survives the failed insert.
  EXPECT_EQ(w->Snapshot(w->head, kPetty), before);
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(KoguchiCollect):"))) << log[0].toStdString();
  // The single log line holds the store select, with the date between # signs, run straight into
  // the failing insert text with no separator.
  EXPECT_TRUE(log[0].contains(S("SELECT * FROM 小口管理テーブル WHERE 登録日 = #2024/04/01#insert into 小口管理テーブル ([店舗コード], [登録日], [登録金額], [10000枚],")))
      << log[0].toStdString();
}

// --- MaekinCollect ----------------------------------------------------------------

Row Advance(const char* slip, const char* day, const Row& over = {}) {
  // Default advance row. 備考 is given as it''s, the doubled quote standing for one quote inside the
  // literal.
  Row r{{S("入出金伝票コード"), Lit(slip)}, {S("顧客コード"), Lit("C1")}, {S("入出金日"), Lit(day)},
        {S("入出金種別"), Lit("1")},        {S("金額"), S("5000")},     {S("現金"), S("3000")},
        {S("カード種別"), Lit("VISA")},      {S("入金者コード"), Lit("S01")}, {S("備考"), Lit("it''s")}};
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  return r;
}

// Upload of the day's advance rows, checking how the store code maps to a staff number and how
// each kind of null arrives.
TEST_P(Ledgers, AdvanceMoneyOfTheDayFromTheStoreFile) {
  w->Insert(w->file, kAdvance, Advance("A1", "2024/04/01"));
  // A2 lacks a card type, a payer code and an amount, to show how each of those nulls is sent.
  w->Insert(w->file, kAdvance, Advance("A2", "2024/04/01", {{S("カード種別"), kNullLit}, {S("入金者コード"), kNullLit},
                                                            {S("金額"), kNullLit}}));
  w->Insert(w->file, kAdvance, Advance("A3", "2024/04/02"));
  // OLD is this store's head row of the day; it is gone afterwards.
  w->Head(kAdvance, Advance("OLD", "2024/04/01"));
  // KEEP belongs to kOtherStore and survives although its day matches the run day.
  w->Head(kAdvance, Advance("KEEP", "2024/04/01", {{S("店舗コード"), Lit(kOtherStore)}}));
  ASSERT_EQ(staff_cash::MaekinCollect(w->c(), kDay), 0) << LogText();
  // The count is two, A1 and A2: OLD is removed and A3 is of another day.
  EXPECT_EQ(w->Count(w->head, kAdvance, S("店舗コード = '") + kStoreCode + S("'")), 2);
  EXPECT_EQ(w->Count(w->head, kAdvance, S("入出金伝票コード = 'KEEP'")), 1);
  const QString a1 = S("入出金伝票コード = 'A1'"), a2 = S("入出金伝票コード = 'A2'");
  // The store's payer code S01 arrives as the staff number E01.
  EXPECT_EQ(HeadCell(kAdvance, a1, "入金者コード"), "E01");
  // Columns absent from the store row arrive as 0 for the amounts and as null for the second card
  // type.
  EXPECT_EQ(HeadCell(kAdvance, a1, "預金"), "0");
  EXPECT_EQ(HeadCell(kAdvance, a1, "カード支払額_2"), "0");
  EXPECT_EQ(HeadCell(kAdvance, a1, "カード種別_2"), "<null>");
  // The stored value it's is sent with a single quote, not doubled.
  EXPECT_EQ(HeadCell(kAdvance, a1, "備考"), "it's");
  EXPECT_EQ(HeadCell(kAdvance, a2, "カード種別"), "<null>");
  // A null payer code arrives as an empty string, unlike the null card type and amount.
  EXPECT_EQ(HeadCell(kAdvance, a2, "入金者コード"), "");
  EXPECT_EQ(HeadCell(kAdvance, a2, "金額"), "<null>");
  // A row without a time of day arrives without one (not as '', which a
  // server reads as 1900/01/01 00:00).
  EXPECT_EQ(HeadCell(kAdvance, a2, "入出金時間"), "<null>");
}

// A time of day goes to the head office as the time alone, which a server
// reads on its own zero day, not with the store engine's 1899/12/30 (a
// server reads that as another date-time).
TEST_P(Ledgers, AdvanceMoneyTimeOfDayIsSentAsATimeOfDay) {
  w->Insert(w->file, kAdvance, Advance("A1", "2024/04/01", {{S("入出金時間"), Lit("10:23:00")}}));
  w->c().cnHead.InjectFault(S("insert into 前金入出金履歴テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(staff_cash::MaekinCollect(w->c(), kDay), -1);
  ASSERT_EQ(w->Log().size(), 1);
  // The log doubles every quote, so ''10:23:00'' is the literal '10:23:00', holding the time alone
  // with no date part.
  EXPECT_TRUE(w->Log()[0].contains(S("''A1'', ''C1'', ''2024/04/01'', ''10:23:00'', ''1'',"))) << LogText();
  w->c().cnHead.ClearFaults();
  // With the fault cleared the same upload succeeds, and the time read back from the head is
  // 10:23.
  ASSERT_EQ(staff_cash::MaekinCollect(w->c(), kDay), 0) << LogText();
  EXPECT_EQ(w->One(w->head, kAdvance, S("入出金伝票コード = 'A1'")).Fields(S("入出金時間")).ToDateTime().time(),
            QTime(10, 23));
}

TEST_P(Ledgers, AdvanceMoneyFailureKeepsTheHeadOfficeAndFixupRuns) {
  w->Insert(w->file, kAdvance, Advance("A1", "2024/04/01"));
  w->Insert(w->file, kAdvance, Advance("A2", "2024/04/01"));
  w->Head(kAdvance, Advance("OLD", "2024/04/01"));
  const auto before = w->Snapshot(w->head, kAdvance);
  // Arms an insert fault on the head's advance table for this run.
  w->c().cnHead.InjectFault(S("insert into 前金入出金履歴テーブル"), 2, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(staff_cash::MaekinCollect(w->c(), kDay), -1);
  // The head still equals the snapshot, so nothing of the failed run is kept, not even the removal
  // of OLD.
  EXPECT_EQ(w->Snapshot(w->head, kAdvance), before);
  ASSERT_EQ(w->Log().size(), 1);
  EXPECT_TRUE(w->Log()[0].startsWith(S("TidepostPro(MaekinCollect):"))) << LogText();
  EXPECT_TRUE(w->Log()[0].contains(S("SELECT * FROM 前金入出金履歴テーブル WHERE 入出金日 = #2024/04/01#insert into "
                                     "前金入出金履歴テーブル (店舗コード, 入出金伝票コード,")))
      << LogText();
  // BELIS: a store code the link maps elsewhere is renamed after the upload.
  w->c().cnHead.ClearFaults();
  // CompanyTag BELIS turns on the renaming done after the upload.
  w->c().CompanyTag = S("BELIS");
  // With the store's staff numbers cleared, only the head link row added next maps S01 to E01.
  w->file.Execute(S("update 従業者マスタ set 社員番号 = NULL"));
  w->Head(S("店舗従業者テーブル"), {{S("従業者コード"), Lit("S01")}, {S("社員番号"), Lit("E01")}});
  ASSERT_EQ(staff_cash::MaekinCollect(w->c(), kDay), 0) << LogText();
  // Both A1 and A2 end with E01, taken from the link.
  EXPECT_EQ(w->Count(w->head, kAdvance, S("入金者コード = 'E01'")), 2);
}

// --- KakeuriCollect ---------------------------------------------------------------

Row Credit(const char* code, const char* day, const Row& over = {}) {
  // Default credit row. 種別 is an empty literal, and the head receives it as null.
  Row r{{S("掛売登録コード"), Lit(code)}, {S("顧客コード"), Lit("C1")}, {S("登録日"), Lit(day)},
        {S("種別"), Lit("")},             {S("契約者コード"), Lit("S01")}, {S("金額"), S("1200")},
        {S("チケット売上伝票コード"), Lit("T1")}, {S("支払完了FLG"), Lit("0")}};
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  return r;
}

TEST_P(Ledgers, CreditSalesSentMarkedOverwrittenAndReconciled) {
  // Fixes the clock; this moment becomes the WEB送信日 stamped on each store row that is sent.
  w->env.SetNow(QDateTime(kDay, QTime(11, 22, 33)));
  w->Insert(w->Store(), kCredit, Credit("K1", "2024/04/01"));
  w->Insert(w->Store(), kCredit, Credit("K2", "2024/04/01", {{S("金額"), kNullLit}, {S("種別"), Lit("A")}}));
  // K3 carries a sent date, so it is not sent again; its head copy stays and its stamp is kept.
  w->Insert(w->Store(), kCredit, Credit("K3", "2024/04/01", {{S("WEB送信日"), Lit("2024/03/31")}}));  // sent before
  // The head's K2 of another day, with its own 種別 and 入力者コード, is overwritten as a whole row by the
  // store's K2.
  w->Head(kCredit, Credit("K2", "2024/03/01", {{S("種別"), Lit("old")}, {S("入力者コード"), Lit("X")}}));
  w->Head(kCredit, Credit("K3", "2024/04/01"));
  w->Head(kCredit, Credit("GONE", "2024/04/01"));                                        // dropped at the store
  w->Head(kCredit, Credit("GONE", "2024/04/01", {{S("店舗コード"), Lit(kOtherStore)}}));  // another store's
  w->Head(kCredit, Credit("OLD", "2024/03/31"));                                         // another day
  // One call inserts K1, overwrites K2, deletes this store's GONE and stamps the sent rows.
  ASSERT_EQ(staff_cash::KakeuriCollect(w->c(), kDay), 0) << LogText();
  const QString mine = S(" and 店舗コード = '") + kStoreCode + S("'");
  // The empty 種別 arrives as null, and the contract code S01 arrives as E01.
  EXPECT_EQ(HeadCell(kCredit, S("掛売登録コード = 'K1'") + mine, "種別"), "<null>");
  EXPECT_EQ(HeadCell(kCredit, S("掛売登録コード = 'K1'") + mine, "契約者コード"), "E01");
  EXPECT_EQ(HeadCell(kCredit, S("掛売登録コード = 'K1'") + mine, "チケット売上伝票コード"), "T1");
  EXPECT_EQ(HeadCell(kCredit, S("掛売登録コード = 'K2'") + mine, "種別"), "A");
  EXPECT_EQ(HeadCell(kCredit, S("掛売登録コード = 'K2'") + mine, "登録日"), "2024/04/01");
  // X is gone: the store's K2 has no such value, and the whole row is written.
  EXPECT_EQ(HeadCell(kCredit, S("掛売登録コード = 'K2'") + mine, "入力者コード"), "<null>");
  EXPECT_EQ(HeadCell(kCredit, S("掛売登録コード = 'K2'") + mine, "金額"), "<null>");
  // This store's GONE is deleted; only the other store's GONE row remains.
  EXPECT_EQ(w->Count(w->head, kCredit, S("掛売登録コード = 'GONE'") + mine), 0);
  EXPECT_EQ(w->Count(w->head, kCredit, S("掛売登録コード = 'GONE'")), 1);
  EXPECT_EQ(w->Count(w->head, kCredit, S("掛売登録コード = 'OLD'")), 1);
  // K1 is stamped with the fixed clock, while K3 keeps 2024/03/31.
  EXPECT_EQ(Text(w->One(w->Store(), kCredit, S("掛売登録コード = 'K1'")).Fields(S("WEB送信日"))), "2024/04/01 11:22:33");
  EXPECT_EQ(Text(w->One(w->Store(), kCredit, S("掛売登録コード = 'K3'")).Fields(S("WEB送信日"))), "2024/03/31");
  // A second call sends nothing.
  w->head.Execute(S("update 掛売登録テーブル set 種別 = 'hand'"));
  ASSERT_EQ(staff_cash::KakeuriCollect(w->c(), kDay), 0) << LogText();
  // All five head rows (K1, K2, K3, the other store's GONE and OLD) still hold 'hand', so none was
  // rewritten.
  EXPECT_EQ(w->Count(w->head, kCredit, S("種別 = 'hand'")), 5);
}

// A credit sale without its registration day arrives without one, on insert
// and on update, not with '' (a server reads that as 1900/01/01).
TEST_P(Ledgers, CreditSaleWithoutARegistrationDaySendsNull) {
  // K1 is inserted and K2 updates an existing head row; neither store row has a day.
  w->Insert(w->Store(), kCredit, Credit("K1", "2024/04/01", {{S("登録日"), kNullLit}}));
  w->Insert(w->Store(), kCredit, Credit("K2", "2024/04/01", {{S("登録日"), kNullLit}}));
  w->Head(kCredit, Credit("K2", "2024/03/01"));
  ASSERT_EQ(staff_cash::KakeuriCollect(w->c(), kDay), 0) << LogText();
  const QString mine = S(" and 店舗コード = '") + kStoreCode + S("'");
  EXPECT_EQ(HeadCell(kCredit, S("掛売登録コード = 'K1'") + mine, "登録日"), "<null>");
  EXPECT_EQ(HeadCell(kCredit, S("掛売登録コード = 'K2'") + mine, "登録日"), "<null>");
}

TEST_P(Ledgers, CreditSalesWithoutTheTicketGroupOrTheTable) {
  // Without the ticket slip column, the store row written next holds only its code, its day and
  // 区分.
  w->DropColumn(w->Store(), kCredit, S("チケット売上伝票コード"));
  w->Insert(w->Store(), kCredit,
            {{S("掛売登録コード"), Lit("K1")}, {S("登録日"), Lit("2024/04/01")}, {S("区分"), Lit("new")}});
  w->Head(kCredit, Credit("K1", "2024/04/01", {{S("区分"), Lit("head")}}));
  ASSERT_EQ(staff_cash::KakeuriCollect(w->c(), kDay), 0) << LogText();
  // The head keeps its own 区分 and T1 after the upload.
  EXPECT_EQ(HeadCell(kCredit, S("掛売登録コード = 'K1'"), "区分"), "head");
  EXPECT_EQ(HeadCell(kCredit, S("掛売登録コード = 'K1'"), "チケット売上伝票コード"), "T1");
  // With the head table gone, the upload still returns 0.
  w->DropTable(w->head, kCredit);
  w->Insert(w->Store(), kCredit, {{S("掛売登録コード"), Lit("K2")}});
  ASSERT_EQ(staff_cash::KakeuriCollect(w->c(), kDay), 0) << LogText();
  // K2 is not stamped, since nothing was sent.
  EXPECT_EQ(Text(w->One(w->Store(), kCredit, S("掛売登録コード = 'K2'")).Fields(S("WEB送信日"))), "<null>");
}

TEST_P(Ledgers, CreditSaleErrorLeavesTheRowUnsent) {
  w->Insert(w->Store(), kCredit, Credit("K1", "2024/04/01"));
  w->c().cnHead.InjectFault(S("insert into 掛売登録テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(staff_cash::KakeuriCollect(w->c(), kDay), -1);
  // The failed insert leaves WEB送信日 null, the state in which the first credit test's K1 was sent.
  EXPECT_EQ(Text(w->One(w->Store(), kCredit, S("掛売登録コード = 'K1'")).Fields(S("WEB送信日"))), "<null>");
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(KakeuriCollect):"))) << log[0].toStdString();
  // Here the select looks the row up by code and store code, with quotes doubled in the log, again
  // run straight into the insert.
  EXPECT_TRUE(log[0].contains(S("SELECT * FROM 掛売登録テーブル Where 掛売登録コード = ''K1'' AND 店舗コード = ''0000123456''insert into 掛売登録テーブル (")))
      << log[0].toStdString();
}

// Each test runs for both store kinds and is named by KindName of the kind.
INSTANTIATE_TEST_SUITE_P(Stores, Ledgers, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& i) { return KindName(i.param); });

}  // namespace
