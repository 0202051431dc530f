// Uploads of responses (HankyoCollect), chart entries (Mirone_Karute) and
// customer categories (Mirone_Brimwell) on both kinds of store database.

#include "customers/customers_senders.h"
#include "customers/sync_helpers.h"
#include "platform/db/connection.h"

#include <gtest/gtest.h>

namespace {

using namespace tpt::customers;

// Each test below runs once per StoreKind (the file store and the server store), as set up by the
// instantiation at the end.
class ChartUpload : public ::testing::TestWithParam<StoreKind> {};

// Counts the rows a query returns on the head-office connection, so a test can check a table's
// size or the presence of a key in one line.
long HeadCount(World& w, const QString& sql) { return w.head.Execute(sql).RecordCount(); }

// Rows written to the head office also carry the store code, which the store's own rows do not
// have; count is passed unquoted so it lands as a number.
void Response(World& w, db::Connection& cn, const char* day, const char* motive, const char* count, bool head = false) {
  Row r{{S("日付"), Lit(day)}, {S("来店動機コード"), Lit(motive)}, {S("件数"), S(count)}};
  if (head) r.insert(S("店舗コード"), Lit(kStoreCode));
  w.Insert(cn, S("反響入力テーブル"), r);
}

// Only the head office's rows for 2024/04/01 are swapped for the store's rows of that day: OLD
// goes, KEEP (another day) stays, and the store's M3 of another day is not sent, which leaves two
// rows for the day.
TEST_P(ChartUpload, ResponsesOfTheDayReplaceTheHeadOfficesFromTheStoreFile) {
  World w(GetParam());
  Response(w, w.head, "2024/04/01", "OLD", "9", true);
  Response(w, w.head, "2024/03/31", "KEEP", "9", true);
  Response(w, w.file, "2024/04/01", "M1", "3");
  Response(w, w.file, "2024/04/01", "M'2", "4");
  Response(w, w.file, "2024/03/31", "M3", "5");

  // On failure the collected log lines are printed, so the reason for a nonzero return is visible.
  ASSERT_EQ(::customers::HankyoCollect(w.c(), kRunDay), 0) << w.env.LogTexts().join(S("\n")).toStdString();

  db::Recordset day = w.head.Execute(S("SELECT * FROM 反響入力テーブル WHERE 日付 = '2024/04/01' ORDER BY 来店動機コード"));
  ASSERT_EQ(day.RecordCount(), 2);
  // M'2 sorts before M1 here, so the first record checks that a code holding a quote survives the
  // upload intact, with its count of 4.
  EXPECT_EQ(day.Fields(S("来店動機コード")).ToString(), S("M'2"));
  EXPECT_EQ(day.Fields(S("件数")).ToInt64(), 4);
  EXPECT_EQ(HeadCount(w, S("SELECT * FROM 反響入力テーブル WHERE 来店動機コード = 'KEEP'")), 1);
}

// With no store rows the day's head-office rows are still deleted; in the second half a failed
// insert returns -1 and the delete does not stand either.
TEST_P(ChartUpload, ResponsesWithoutStoreRowsStillDeleteAndAFailureLeavesTheHeadOffice) {
  World w(GetParam());
  Response(w, w.head, "2024/04/01", "OLD", "9", true);
  ASSERT_EQ(::customers::HankyoCollect(w.c(), kRunDay), 0);
  EXPECT_EQ(HeadCount(w, S("SELECT * FROM 反響入力テーブル")), 0);

  Response(w, w.head, "2024/04/01", "OLD", "9", true);
  Response(w, w.file, "2024/04/01", "M1", "3");
  Response(w, w.file, "2024/04/01", "M2", "3");
  // The fault is matched on the head-office insert text into the response table, so the delete
  // before it has already run when the failure comes.
  w.c().cnHead.InjectFault(S("insert into 反響入力テーブル"), 2, 1, db::FaultKind::GeneralFailure);

  EXPECT_EQ(::customers::HankyoCollect(w.c(), kRunDay), -1);

  db::Recordset rows = w.head.Execute(S("SELECT * FROM 反響入力テーブル"));
  // OLD being the only row shows that the earlier delete was undone along with the failed inserts,
  // and M1 was not kept either.
  ASSERT_EQ(rows.RecordCount(), 1);
  EXPECT_EQ(rows.Fields(S("来店動機コード")).ToString(), S("OLD"));
  const QStringList log = w.env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(HankyoCollect):")));
}

// Entries in over are applied after the base columns, so a key given there replaces the default
// stylist or nailist value or adds a column.
void Chart(World& w, db::Connection& cn, const char* code, const char* day, const Row& over = {}, bool head = false) {
  Row r{{S("顧客コード"), Lit(code)}, {S("予約日"), Lit(day)}, {S("スタイリスト"), Lit("S")}, {S("ネイリスト"), Lit("N")}};
  if (head) r.insert(S("店舗コード"), Lit(kStoreCode));
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  w.Insert(cn, S("mironeカルテテーブル"), r);
}

// The store's C01 of the day overwrites the head office's C01: an empty nailist is stored as NULL,
// and エステ, absent from the store row, ends up NULL. C02, from another day, is not sent when no
// mode is given.
TEST_P(ChartUpload, ChartEntriesOfTheDayOrAllAreInsertedOrUpdated) {
  World w(GetParam());
  Chart(w, w.Store(), "C01", "2024/04/01", {{S("カルテ_こだわり"), Lit("it's short")}, {S("ネイリスト"), Lit("")}});
  Chart(w, w.Store(), "C02", "2024/03/20");
  Chart(w, w.head, "C01", "2024/04/01", {{S("ネイリスト"), Lit("old")}, {S("エステ"), Lit("old")}}, true);

  ::customers::Mirone_Karute(w.c(), kRunDay, QString());

  EXPECT_TRUE(w.env.LogTexts().isEmpty()) << w.env.LogTexts().join(S("\n")).toStdString();
  db::Recordset c01 = w.head.Execute(S("SELECT * FROM mironeカルテテーブル WHERE 顧客コード = 'C01'"));
  ASSERT_EQ(c01.RecordCount(), 1);
  EXPECT_EQ(c01.Fields(S("カルテ_こだわり")).ToString(), S("it's short"));
  EXPECT_TRUE(c01.Fields(S("ネイリスト")).IsNull());
  EXPECT_TRUE(c01.Fields(S("エステ")).IsNull());
  EXPECT_EQ(HeadCount(w, S("SELECT * FROM mironeカルテテーブル WHERE 顧客コード = 'C02'")), 0);

  // Every entry, twice: a timed reservation day is found again by its day.
  Chart(w, w.Store(), "C03", "2024/03/21 14:30:00");
  // Running the ALL mode twice must update rather than add: C03's reservation day carries a time,
  // and the second run still finds the row it inserted, so the total stays at three.
  for (int run = 0; run < 2; ++run) ::customers::Mirone_Karute(w.c(), kRunDay, S("ALL"));
  EXPECT_TRUE(w.env.LogTexts().isEmpty()) << w.env.LogTexts().join(S("\n")).toStdString();
  EXPECT_EQ(HeadCount(w, S("SELECT * FROM mironeカルテテーブル")), 3);
  db::Recordset c03 = w.head.Execute(S("SELECT * FROM mironeカルテテーブル WHERE 顧客コード = 'C03'"));
  ASSERT_EQ(c03.RecordCount(), 1);
  EXPECT_EQ(c03.Fields(S("予約日")).ToDateTime(), QDateTime(QDate(2024, 3, 21), QTime(14, 30)));
  // The store code is filled in on the head-office row even though the store's chart row has none.
  EXPECT_EQ(c03.Fields(S("店舗コード")).ToString(), kStoreCode);
}

TEST_P(ChartUpload, ACategoryGoesToKnownHeadOfficeCustomersOnly) {
  World w(GetParam());
  auto store = [&](const char* code, const QString& category, const QString& since) {
    // category and since go in as raw SQL text, so callers pass Lit for a quoted value or
    // S("NULL") for a real NULL.
    w.Insert(w.Store(), S("顧客マスタ"), {{S("顧客コード"), Lit(code)}, {S("顧客区分"), category}, {S("顧客区分登録日"), since}});
  };
  store("C01", Lit("VIP"), Lit("2024/03/01"));
  // C02 shows that an empty category clears both the head office's category and its date; C03
  // shows that a NULL category leaves the head office's OLD value untouched.
  store("C02", Lit(""), S("NULL"));  // an empty category clears the head office's
  store("C03", S("NULL"), Lit("2024/03/01"));
  store("C04", Lit("VIP"), S("NULL"));  // unknown at the head office
  for (const char* code : {"C01", "C02", "C03"})
    HeadCust(w, S(code), {{S("顧客区分"), Lit("OLD")}, {S("顧客区分登録日"), Lit("2020/01/01")}});

  ::customers::Mirone_Brimwell(w.c());

  EXPECT_TRUE(w.env.LogTexts().isEmpty()) << w.env.LogTexts().join(S("\n")).toStdString();
  EXPECT_EQ(Text(HeadRow(w, S("C01")), "顧客区分"), S("VIP"));
  EXPECT_EQ(HeadRow(w, S("C01"))->Fields(S("顧客区分登録日")).ToDateTime().date(), QDate(2024, 3, 1));
  EXPECT_TRUE(IsNull(HeadRow(w, S("C02")), "顧客区分"));
  EXPECT_TRUE(IsNull(HeadRow(w, S("C02")), "顧客区分登録日"));
  EXPECT_EQ(Text(HeadRow(w, S("C03")), "顧客区分"), S("OLD"));
  // C04 has no head-office row, and the upload must not create one.
  EXPECT_FALSE(HeadRow(w, S("C04")));
}

TEST_P(ChartUpload, AChartFailureIsLoggedAndEndsTheUpload) {
  World w(GetParam());
  Chart(w, w.Store(), "C01", "2024/04/01");
  Chart(w, w.Store(), "C02", "2024/04/01");
  // The fault sits on the first chart insert; with C02 also absent, the failure ends the whole
  // upload after one log line.
  w.c().cnHead.InjectFault(S("Insert Into mironeカルテテーブル"), 1, 1, db::FaultKind::GeneralFailure);
  ::customers::Mirone_Karute(w.c(), kRunDay, QString());
  EXPECT_EQ(HeadCount(w, S("SELECT * FROM mironeカルテテーブル")), 0);
  const QStringList log = w.env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(Mirone_Karute):")));
}

// The name function makes the test names end in File or Server instead of an index.
INSTANTIATE_TEST_SUITE_P(BothStores, ChartUpload, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return info.param == StoreKind::File ? "File" : "Server"; });

}  // namespace
