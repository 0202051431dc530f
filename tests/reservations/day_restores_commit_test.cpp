// A store commit that fails at the end of a replacing restore step: the
// store keeps its rows, the step gives -1 and its line, and the next step's
// writes land where another connection sees them.

#include "platform/db/connection.h"
#include "reservations/res_world.h"
#include "reservations/reservations_restores.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::reservations;

const QString kClosed = QStringLiteral("定休日登録テーブル");
const QString kBlocked = QStringLiteral("WEB予約禁止日テーブル");

QString Day(const QDate& d) { return Lit(d.toString(QStringLiteral("yyyy/MM/dd"))); }

class FailedCommit : public ::testing::TestWithParam<StoreKind> {};

TEST_P(FailedCommit, ClosedDaysStayAndTheNextStepLands) {
  ResWorld w(GetParam());
  for (int d : {-1, 0, 4}) w.Insert(w.Store(), kClosed, {{QStringLiteral("定休日"), Day(kRunDay.addDays(d))}});
  for (int d : {0, 2})
    w.Insert(w.head, kClosed, {{QStringLiteral("店舗コード"), Lit(kStoreCode)}, {QStringLiteral("定休日"), Day(kRunDay.addDays(d))}});
  w.Insert(w.head, kBlocked, {{QStringLiteral("店舗コード"), Lit(kStoreCode)}, {QStringLiteral("従業者コード"), Lit("E55")},
                              {QStringLiteral("禁止日"), Day(kRunDay)}});
  w.c().StoreDb().InjectFault(QStringLiteral("CommitTrans"), 1, 1, db::FaultKind::GeneralFailure);

  EXPECT_EQ(::reservations::TeikyuCollect(w.c(), kRunDay), -1);
  EXPECT_EQ(w.Count(kClosed), 3);
  EXPECT_TRUE(w.StoreRow(kClosed, QStringLiteral("定休日"), kRunDay.addDays(4).toString(QStringLiteral("yyyy/MM/dd"))));
  ASSERT_EQ(w.env.LogTexts().size(), 1);
  EXPECT_TRUE(w.env.LogTexts()[0].startsWith(QStringLiteral("TidepostPro(TeikyuCollect):[injected] general failure")))
      << w.env.LogTexts()[0].toStdString();
  // The line shows the refused commit as its last statement, after the last
  // look-up; not the last insert, which ran.
  EXPECT_TRUE(w.env.LogTexts()[0].endsWith(QStringLiteral("SELECT 定休日 FROM 定休日登録テーブル where 定休日=''2024/04/03''COMMIT")))
      << w.env.LogTexts()[0].toStdString();
  EXPECT_EQ(w.c().StoreDb().TransactionLevel(), 0);

  // The next step's rows: a store left inside the failed transaction would
  // keep them from every other connection.
  EXPECT_EQ(::reservations::WebNGDayollect(w.c(), kRunDay), 0);
  EXPECT_EQ(w.Count(kBlocked), 1);
  EXPECT_EQ(::reservations::TeikyuCollect(w.c(), kRunDay), 0);
  EXPECT_EQ(w.Count(kClosed), 3);  // 03/31, 04/01, 04/03
  EXPECT_FALSE(w.StoreRow(kClosed, QStringLiteral("定休日"), kRunDay.addDays(4).toString(QStringLiteral("yyyy/MM/dd"))));
}

INSTANTIATE_TEST_SUITE_P(BothStores, FailedCommit, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return info.param == StoreKind::File ? "File" : "Server"; });

}  // namespace
