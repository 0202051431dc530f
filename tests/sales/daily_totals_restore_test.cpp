// Restore of the daily totals (NichijiCollect2) on both kinds of store
// database, checked column by column against the layout.

#include "platform/db/connection.h"
#include "sales/detail/daily_total_columns.h"
#include "sales/sales_restores.h"
#include "sales/store_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::sales;
using sales::DailyKind;
using sales::DailyTotalColumn;
using sales::DailyTotalColumns;
using Side = StoreWorld::Side;

// The store-side table is the restore's target, and the table with the trailing 2 is the
// head-office source. The month key sorts after every day key of its month, so it comes last in
// the ordered dump of the first test.
const QString kStoreTable = QStringLiteral("日次集計テーブル");
const QString kHeadTable = QStringLiteral("日次集計テーブル2");
const QString kDay = QStringLiteral("20240401");
const QString kMonth = QStringLiteral("20240499");
const QString kApproved = QStringLiteral("2024/04/01 12:34:56");

// This helper converts a column's store-side name from UTF-8. Inside DailyWorld the unqualified
// name finds the inherited Store() first, so this overload is only called from the free functions.
QString Store(const DailyTotalColumn& c) { return QString::fromUtf8(c.store); }

// The value a full head-office row gives each column, as the store reads it.
QString Expected(const DailyTotalColumn& c, int order, const QString& key) {
  // The result depends on the column's kind and its 1-based position in the layout. For example,
  // the column at position 5 gives "5" as a Number, "5.25" as Money, "t5" as Text and "c5" as
  // TextZero. Staff columns read back as S01, although HeadRow writes E01 into them.
  switch (c.kind) {
    case DailyKind::Key: return key;
    case DailyKind::Number: return QString::number(order);
    case DailyKind::Money: return QString::number(order) + QStringLiteral(".25");
    // The approval time is the only Text column that gets a fixed timestamp instead of the
    // t-pattern. ExpectFull compares it as a date-time, not as this string.
    case DailyKind::Text: return Store(c) == QLatin1String("承認日時") ? kApproved : QStringLiteral("t%1").arg(order);
    case DailyKind::TextZero: return QStringLiteral("c%1").arg(order);
    case DailyKind::Staff: return QStringLiteral("S01");
  }
  // This is reached only for a kind that the switch does not list; it returns an empty string.
  return {};
}

class DailyWorld : public StoreWorld {
 public:
  using StoreWorld::StoreWorld;
  // The tests expect 0 after a completed restore, -1 after a logged failure, and nullopt when the
  // head-office table is missing.
  std::optional<int> Run() { return ::sales::NichijiCollect2(c(), kRunDay); }

  // A head-office row with every column set (values by their order), or
  // with none but the key.
  void HeadRow(const QString& key, bool full = true, const Row& over = {}, const QString& store = kStoreCode) {
    Row r{{QStringLiteral("店舗コード"), Lit(store)}, {QStringLiteral("日付"), Lit(key)}};
    int order = 0;
    for (const DailyTotalColumn& c : DailyTotalColumns()) {
      // The position is counted before the skip, so key columns use up positions too. This keeps
      // the values in step with Expected and ExpectFull, which count every column.
      ++order;
      if (!full || c.kind == DailyKind::Key) continue;
      QString v;
      // Number and Money values go in unquoted. Staff gets E01, and the Text and TextZero kinds
      // get their quoted Expected value.
      switch (c.kind) {
        case DailyKind::Number: v = QString::number(order); break;
        case DailyKind::Money: v = QString::number(order) + QStringLiteral(".25"); break;
        case DailyKind::Staff: v = Lit("E01"); break;
        default: v = Lit(Expected(c, order, key)); break;
      }
      // The value is stored under the column's head-office name, which Head2Name gives and which
      // can differ from the store name.
      r.insert(sales::Head2Name(c), v);
    }
    // The over entries are applied after the generated values, so a test can replace one column's
    // value. The type-mismatch test puts a non-number into 総客数 this way.
    for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
    Insert(head, kHeadTable, r);
  }
  void LocalRow(const QString& key) {
    // Each pre-existing store row is marked "local" with 技術税抜 7, so a row the restore did not
    // touch dumps as key|local|7.
    Insert(Store(), kStoreTable, {{QStringLiteral("日付"), Lit(key)}, {QStringLiteral("曜日"), Lit("local")},
                                  {QStringLiteral("技術税抜"), QStringLiteral("7")}});
  }
  std::optional<db::Recordset> DayRow(const QString& key) {
    // This returns nullopt when the store has no row for the key.
    return Find(Store(), kStoreTable, QStringLiteral("日付 = ") + Lit(key));
  }
  QStringList Rows() {
    // Each row dumps as "日付|曜日|技術税抜" in key order. A restored row shows "t2|3", because 曜日 is
    // layout position 2 (Text) and 技術税抜 is position 3 (Number).
    return Dump(Store(), kStoreTable, {QStringLiteral("日付"), QStringLiteral("曜日"), QStringLiteral("技術税抜")},
                QStringLiteral("日付"));
  }
};

class DailyTotals : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Each test gets a fresh world of the parameter's kind, either a file store or a server store.
  std::unique_ptr<DailyWorld> NewWorld() { return std::make_unique<DailyWorld>(GetParam()); }
};

void ExpectFull(const std::optional<db::Recordset>& row, const QString& key) {
  // An ASSERT in a helper returns only from the helper, so the calling test keeps running after a
  // missing row.
  ASSERT_TRUE(row) << key.toStdString();
  int order = 0;
  for (const DailyTotalColumn& c : DailyTotalColumns()) {
    ++order;
    const db::Value& v = row->Fields(Store(c));
    EXPECT_FALSE(v.IsNull()) << c.store;
    if (Store(c) == QLatin1String("承認日時")) {
      EXPECT_EQ(v.ToDateTime(), QDateTime(kRunDay, QTime(12, 34, 56)));
      continue;
    }
    EXPECT_EQ(v.ToString(), Expected(c, order, key)) << c.store;
  }
}

// Only the run day and its month row are restored. The local rows for the day before and the day
// after are expected to stay, even though the head office also has a row for the later day. The
// head row of the other store must not replace the day's values.
TEST_P(DailyTotals, RestoresTheDayAndMonthRowsColumnByColumn) {
  auto w = NewWorld();
  for (const QString& key : {kDay, kMonth, QStringLiteral("20240331"), QStringLiteral("20240402")}) w->LocalRow(key);
  w->HeadRow(kDay);
  w->HeadRow(kMonth);
  w->HeadRow(QStringLiteral("20240402"));
  w->HeadRow(kDay, true, {}, kOtherStore);

  EXPECT_EQ(w->Run(), std::optional<int>(0));

  ExpectFull(w->DayRow(kDay), kDay);
  ExpectFull(w->DayRow(kMonth), kMonth);
  EXPECT_EQ(w->Rows(), (QStringList{QStringLiteral("20240331|local|7"), QStringLiteral("20240401|t2|3"),
                                    QStringLiteral("20240402|local|7"), QStringLiteral("20240499|t2|3")}));
  EXPECT_EQ(w->env.LogTexts(), QStringList{QStringLiteral("　→日次データの復元終了")});
  // On a server store, the restore is expected to write no daily rows into the store file.
  if (GetParam() == StoreKind::Server) {
    EXPECT_EQ(w->Count(w->file, kStoreTable), 0);
  }
}

// When the head row holds only its keys, Number and Money columns must become 0 rather than null,
// and TextZero columns must become the text "0". Text and Staff columns stay null.
TEST_P(DailyTotals, NullValuesAreWrittenByKind) {
  auto w = NewWorld();
  w->HeadRow(kDay, false);
  ASSERT_EQ(w->Run(), std::optional<int>(0));
  const auto row = w->DayRow(kDay);
  ASSERT_TRUE(row);
  for (const DailyTotalColumn& c : DailyTotalColumns()) {
    const db::Value& v = row->Fields(Store(c));
    switch (c.kind) {
      case DailyKind::Key: EXPECT_EQ(v.ToString(), kDay); break;
      case DailyKind::Number:
      case DailyKind::Money:
        EXPECT_FALSE(v.IsNull()) << c.store;
        EXPECT_EQ(v.ToDouble(), 0) << c.store;
        break;
      case DailyKind::TextZero: EXPECT_EQ(v.ToString(), QStringLiteral("0")) << c.store; break;
      case DailyKind::Text:
      case DailyKind::Staff: EXPECT_TRUE(v.IsNull()) << c.store; break;
    }
  }
}

// The store's day row goes even though the head office has nothing to put back. The restore is
// expected to delete the store's rows for both keys before it inserts what the head office holds.
TEST_P(DailyTotals, ADayWithoutAHeadOfficeRowIsDeletedAndTheMonthStillRestored) {
  auto w = NewWorld();
  w->LocalRow(kDay);
  w->LocalRow(kMonth);
  w->HeadRow(kMonth);
  EXPECT_EQ(w->Run(), std::optional<int>(0));
  EXPECT_FALSE(w->DayRow(kDay));
  ExpectFull(w->DayRow(kMonth), kMonth);
}

// With the head-office table dropped, the run gives nullopt, writes no log line and leaves the
// local row as it was.
TEST_P(DailyTotals, AHeadOfficeWithoutTheTableLeavesTheStoreAlone) {
  auto w = NewWorld();
  w->LocalRow(kDay);
  w->DropTable(Side::Head, kHeadTable);
  EXPECT_EQ(w->Run(), std::nullopt);
  EXPECT_EQ(w->Rows(), QStringList{QStringLiteral("20240401|local|7")});
  EXPECT_TRUE(w->env.LogTexts().isEmpty());
}

// Each case drops one column of a group on one side and names another column of that group. That
// other column must then come back null.
struct GroupCase {
  const char* what;
  Side side;
  const char* dropped;
  const char* companion;  // a column of the group that stays unwritten
};

TEST_P(DailyTotals, AGroupIsWrittenOnlyWhenBothSidesHaveIt) {
  const GroupCase cases[] = {
      {"approval, head office", Side::Head, "承認日時", "承認者"},
      {"approval, store", Side::StoreDb, "承認日時", "承認者"},
      {"refund, head office", Side::Head, "他店チェック返金", "残金登録"},
      {"refund, store", Side::StoreDb, "他店チェック返金", "調整金"},
  };
  for (const GroupCase& g : cases) {
    SCOPED_TRACE(g.what);
    auto w = NewWorld();
    w->HeadRow(kDay);
    // The column is dropped from the head-office table or from the store table, depending on the
    // case's side.
    w->Drop(g.side, g.side == Side::Head ? kHeadTable : kStoreTable, QString::fromUtf8(g.dropped));
    ASSERT_EQ(w->Run(), std::optional<int>(0));
    const auto row = w->DayRow(kDay);
    ASSERT_TRUE(row);
    EXPECT_TRUE(IsNull(row, g.companion));
    // The check on 実ドロア残金 shows that the rest of the row is still written. The value 104.25 is
    // layout position 104 in the Money pattern.
    EXPECT_EQ(Text(row, "実ドロア残金"), QStringLiteral("104.25"));
  }
}

// The store's rows before the run, for the failure cases.
void Seed(DailyWorld& w) {
  // This seeds three local rows and head rows for the day and the month, so both head-office reads
  // of a run find data.
  w.LocalRow(kDay);
  w.LocalRow(kMonth);
  w.LocalRow(QStringLiteral("20240331"));
  w.HeadRow(kDay);
  w.HeadRow(kMonth);
}

TEST_P(DailyTotals, AFailedHeadOfficeReadAfterTheDeleteKeepsTheStoreRows) {
  // The first matching head-office read fetches the day row and the second fetches the month row,
  // so each pass fails a different one.
  for (int failing : {1, 2}) {
    SCOPED_TRACE(failing == 1 ? "day row" : "month row");
    auto w = NewWorld();
    Seed(*w);
    const QStringList before = w->Rows();
    w->c().cnHead.InjectFault(QStringLiteral("SELECT * FROM 日次集計テーブル2"), failing, 1,
                              db::FaultKind::GeneralFailure);

    EXPECT_EQ(w->Run(), std::optional<int>(-1));

    // The dump must equal the one taken before the run. The deletion done before the failing read
    // must therefore not persist.
    EXPECT_EQ(w->Rows(), before);
    const QStringList log = w->env.LogTexts();
    ASSERT_EQ(log.size(), 1);
    const QString key = failing == 1 ? kDay : kMonth;
    // The logged SQL doubles each apostrophe. When the month read fails, the logged text also
    // carries the day row's insert statement that was built before it.
    QString expected = w->c().ProgramName + QStringLiteral("(NichijiCollect2):[injected] general failure") +
                       QStringLiteral("SELECT * FROM 日次集計テーブル2 WHERE 店舗コード=''0000123456'' AND 日付=''") +
                       key + QStringLiteral("''");
    if (failing == 2) {
      EXPECT_TRUE(log[0].startsWith(expected + QStringLiteral("insert into 日次集計テーブル ( [日付], [曜日],")))
          << log[0].toStdString();
    } else {
      EXPECT_EQ(log[0], expected);
    }
  }
}

TEST_P(DailyTotals, AValueThatCannotBeWrittenKeepsTheStoreRows) {
  auto w = NewWorld();
  w->LocalRow(kDay);
  w->LocalRow(kMonth);
  w->HeadRow(kDay);
  // Only the month row carries the bad value, so the day row has already been handled when the
  // failure happens.
  w->HeadRow(kMonth, true, {{QStringLiteral("総客数"), Lit("many")}});
  const QStringList before = w->Rows();

  EXPECT_EQ(w->Run(), std::optional<int>(-1));

  EXPECT_EQ(w->Rows(), before);
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(w->c().ProgramName + QStringLiteral("(NichijiCollect2):型が一致しません。")));
  // As far as it was built: the month row's values up to 新規客数's predecessor.
  EXPECT_TRUE(log[0].contains(QStringLiteral(") Values( ''20240499'', ''t2'', 3, 4,"))) << log[0].toStdString();
  // The logged insert stops after position 26's value, which shows it was built column by column
  // up to the one that failed.
  EXPECT_TRUE(log[0].endsWith(QStringLiteral(" 26,"))) << log[0].toStdString();
}

// Each instance is named with KindName, so a failure shows which kind of store was used.
INSTANTIATE_TEST_SUITE_P(StoreKinds, DailyTotals, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
