// Flyer distributions (HaifuCollect) on both kinds of store.

#include "platform/db/connection.h"
#include "staff_cash/staff_cash_restores.h"
#include "staff_cash/staff_cash_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::staff_cash;

const QString kTable = QStringLiteral("配布登録テーブル");
const QString kSent = QStringLiteral("WEB送信日");
const QString kEndLine = QStringLiteral("　→配布の復元終了");

Row Handout(const char* day, const QString& staffNo, const QString& motive, const QString& sent,
            const QString& count) {
  return {{QStringLiteral("日付"), Lit(day)}, {QStringLiteral("社員番号"), staffNo},
          {QStringLiteral("来店動機コード"), motive}, {kSent, sent}, {QStringLiteral("枚数"), count}};
}

Row StoreHandout(const char* day, const char* staff, const char* motive, const QString& sent, int count) {
  return {{QStringLiteral("日付"), Lit(day)}, {QStringLiteral("従業者コード"), Lit(staff)},
          {QStringLiteral("来店動機コード"), Lit(motive)}, {kSent, sent},
          {QStringLiteral("枚数"), QString::number(count)}};
}

class Distributions : public ::testing::TestWithParam<StoreKind> {
 protected:
  std::unique_ptr<World> NewWorld() { return std::make_unique<World>(GetParam()); }

  // The store's row of 4/1 for S01 and M1 (sent on 3/31), one of the day
  // before for the same staff member and motive, and head-office rows:
  //  h1  4/1, E01, M1, sent 4/1, no count     the store's 4/1 row
  //  h2  3/30, E01, M2, sent 4/2, 3           sent in the window, dated before it
  //  h3  4/2, E99, M1, not sent, 4            dated in the window, not sent
  //  h4  4/1, E01, M3, sent 3/31, 5           sent before the window
  //  h5  4/1, E01, M1, sent 4/1, 6            another store's
  static void Seed(World& w) {
    w.Insert(w.Store(), kTable, StoreHandout("2024/04/01", "S01", "M1", Lit("2024/03/31"), 5));
    w.Insert(w.Store(), kTable, StoreHandout("2024/03/31", "S01", "M1", kNullLit, 7));
    w.Head(kTable, Handout("2024/04/01", Lit("E01"), Lit("M1"), Lit("2024/04/01 12:00:00"), kNullLit));
    w.Head(kTable, Handout("2024/03/30", Lit("E01"), Lit("M2"), Lit("2024/04/02"), QStringLiteral("3")));
    w.Head(kTable, Handout("2024/04/02", Lit("E99"), Lit("M1"), kNullLit, QStringLiteral("4")));
    w.Head(kTable, Handout("2024/04/01", Lit("E01"), Lit("M3"), Lit("2024/03/31"), QStringLiteral("5")));
    Row other = Handout("2024/04/01", Lit("E01"), Lit("M1"), Lit("2024/04/01"), QStringLiteral("6"));
    other.insert(QStringLiteral("店舗コード"), Lit(kOtherStore));
    w.Head(kTable, other);
  }

  // "day staff motive count" of every store row, sorted.
  static QStringList Rows(World& w) {
    QStringList rows;
    db::Recordset rs = w.Store().Execute(QStringLiteral("SELECT * FROM ") + kTable);
    for (; !rs.Eof(); rs.MoveNext()) {
      QStringList cells;
      for (const char* f : {"日付", "従業者コード", "来店動機コード", "枚数"}) {
        const db::Value& v = rs.Fields(QString::fromUtf8(f));
        cells << (v.IsNull() ? QStringLiteral("<null>") : v.ToString());
      }
      rows << cells.join(QLatin1Char(' '));
    }
    rows.sort();
    return rows;
  }

  static db::Value SentOf(World& w, const char* day, const char* staff, const char* motive) {
    return w.One(w.Store(), kTable,
                 QStringLiteral("日付 = ") + Lit(day) + QStringLiteral(" AND 従業者コード = ") + Lit(staff) +
                     QStringLiteral(" AND 来店動機コード = ") + Lit(motive))
        .Fields(kSent);
  }
};

TEST_P(Distributions, MergeTheRowsSentFromTheRunDayOn) {
  auto w = NewWorld();
  Seed(*w);
  staff_cash::HaifuCollect(w->c(), kRunDay);
  EXPECT_EQ(Rows(*w), (QStringList{"2024/03/30 S01 M2 3", "2024/03/31 S01 M1 7", "2024/04/01 S01 M1 0"}));
  EXPECT_EQ(SentOf(*w, "2024/04/01", "S01", "M1").ToDateTime(), QDateTime(kRunDay, QTime(12, 0)));
  EXPECT_EQ(SentOf(*w, "2024/03/30", "S01", "M2").ToDateTime(), QDateTime(QDate(2024, 4, 2), QTime(0, 0)));
  EXPECT_TRUE(SentOf(*w, "2024/03/31", "S01", "M1").IsNull());
  EXPECT_EQ(w->env.ui.events, 0);
  EXPECT_EQ(w->Log(), QStringList{kEndLine});
}

TEST_P(Distributions, AHeadOfficeWithoutTheSentDateWindowsOnTheDay) {
  auto w = NewWorld();
  Seed(*w);
  w->DropColumn(w->head, kTable, kSent);
  staff_cash::HaifuCollect(w->c(), kRunDay);
  // h1, h3 (a staff number the store does not know, written as it stands) and h4.
  EXPECT_EQ(Rows(*w), (QStringList{"2024/03/31 S01 M1 7", "2024/04/01 S01 M1 0", "2024/04/01 S01 M3 5",
                                   "2024/04/02 E99 M1 4"}));
  // The sent date is neither updated nor inserted.
  EXPECT_EQ(SentOf(*w, "2024/04/01", "S01", "M1").ToDateTime().date(), QDate(2024, 3, 31));
  EXPECT_TRUE(SentOf(*w, "2024/04/01", "S01", "M3").IsNull());
  EXPECT_EQ(w->Log(), QStringList{kEndLine});
}

TEST_P(Distributions, AStoreWithoutTheSentDateGetsTheRowsWithoutIt) {
  auto w = NewWorld();
  Seed(*w);
  w->DropColumn(w->Store(), kTable, kSent);
  staff_cash::HaifuCollect(w->c(), kRunDay);
  EXPECT_EQ(Rows(*w), (QStringList{"2024/03/30 S01 M2 3", "2024/03/31 S01 M1 7", "2024/04/01 S01 M1 0"}));
  EXPECT_EQ(w->Log(), QStringList{kEndLine});
}

TEST_P(Distributions, ATableMissingOnEitherSideDoesNothing) {
  for (bool headSide : {false, true}) {
    SCOPED_TRACE(headSide ? "head office" : "store");
    auto w = NewWorld();
    Seed(*w);
    if (headSide)
      w->DropTable(w->head, kTable);
    else
      w->DropColumn(w->Store(), kTable, QStringLiteral("日付"));
    const auto before = w->Snapshot(w->Store(), kTable);
    staff_cash::HaifuCollect(w->c(), kRunDay);
    EXPECT_EQ(w->Snapshot(w->Store(), kTable), before);
    EXPECT_EQ(w->Log(), QStringList());
  }
}

// A row without a staff number or a motive is found again by the next run.
TEST_P(Distributions, RowsWithANullKeyAreNotAddedTwice) {
  auto w = NewWorld();
  w->Head(kTable, Handout("2024/04/01", kNullLit, Lit("M1"), Lit("2024/04/01"), QStringLiteral("2")));
  w->Head(kTable, Handout("2024/04/01", Lit("E01"), kNullLit, Lit("2024/04/01"), QStringLiteral("3")));
  staff_cash::HaifuCollect(w->c(), kRunDay);
  staff_cash::HaifuCollect(w->c(), kRunDay);
  EXPECT_EQ(Rows(*w), (QStringList{"2024/04/01 <null> M1 2", "2024/04/01 S01 <null> 3"}));
  EXPECT_EQ(w->Log(), (QStringList{kEndLine, kEndLine}));
}

// The head office's day carries a time of day: the next run finds the row the
// first one wrote, and a store row of the next day's midnight is not that day.
TEST_P(Distributions, RowsWhoseDayHasATimeAreNotAddedTwice) {
  auto w = NewWorld();
  w->Insert(w->Store(), kTable, StoreHandout("2024/04/02", "S01", "M1", kNullLit, 7));
  w->Head(kTable, Handout("2024/04/01 12:34:00", Lit("E01"), Lit("M1"), Lit("2024/04/01"), QStringLiteral("2")));
  w->Head(kTable, Handout("2024/04/02 09:00:00", Lit("E01"), Lit("M1"), Lit("2024/04/02"), QStringLiteral("4")));
  staff_cash::HaifuCollect(w->c(), kRunDay);
  EXPECT_EQ(Rows(*w), (QStringList{"2024/04/01 12:34:00 S01 M1 2", "2024/04/02 S01 M1 4"}));
  w->head.Execute(QStringLiteral("UPDATE 配布登録テーブル SET 枚数 = 9 WHERE 枚数 = 2"));
  staff_cash::HaifuCollect(w->c(), kRunDay);
  EXPECT_EQ(Rows(*w), (QStringList{"2024/04/01 12:34:00 S01 M1 9", "2024/04/02 S01 M1 4"}));
  EXPECT_EQ(w->Log(), (QStringList{kEndLine, kEndLine}));
}

TEST_P(Distributions, AnErrorIsLoggedAndEndsTheStep) {
  auto w = NewWorld();
  Seed(*w);
  w->StepStore().InjectFault(QStringLiteral("Insert Into"), 1, 1, db::FaultKind::GeneralFailure);
  staff_cash::HaifuCollect(w->c(), kRunDay);
  // h1 was updated before h2's insert failed.
  EXPECT_EQ(Rows(*w), (QStringList{"2024/03/31 S01 M1 7", "2024/04/01 S01 M1 0"}));
  EXPECT_EQ(w->Log(), QStringList{QStringLiteral(
                          "TidepostPro(HaifuCollect):[injected] general failureInsert Into 配布登録テーブル( 日付, "
                          "従業者コード, 来店動機コード, WEB送信日, 枚数) VALUES( ''2024/03/30'', ''S01'', ''M2'', "
                          "''2024/04/02'', 3)")});
}

INSTANTIATE_TEST_SUITE_P(StoreKinds, Distributions, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
