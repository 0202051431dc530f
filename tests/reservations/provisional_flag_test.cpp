// The repair of the provisional-sale flag (KariYoyakuChk) on both kinds of
// store.

#include "platform/db/connection.h"
#include "reservations/res_world.h"
#include "reservations/reservations_senders.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::reservations;

// S turns a UTF-8 literal into a QString, so the Japanese table and column names below stay
// readable in the source.
QString S(const char* t) { return QString::fromUtf8(t); }
const QString kRes = S("予約テーブル");

class ProvisionalFlag : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override { w = std::make_unique<ResWorld>(GetParam()); }
  // The flag is inserted as given, so a caller wraps text in Lit and passes S("NULL") unquoted for
  // a null column, as the fifth reservation does.
  void Reservation(const QString& code, const QString& flag) {
    w->Insert(w->Store(), kRes, {{S("予約コード"), Lit(code)}, {S("仮売上_FLG"), flag}});
  }
  void Sale(const char* slip, const QString& code, const char* day) {
    w->Insert(w->Store(), S("売上テーブル"), {{S("伝票コード"), Lit(slip)}, {S("予約コード"), Lit(code)}, {S("売上日"), Lit(day)}});
  }
  // Three outcomes are kept apart (no row, a null column, a text value) so that a cleared flag
  // reads "<null>" and not an empty string.
  std::string Flag(const QString& code) {
    const auto row = w->StoreRow(kRes, S("予約コード"), code);
    if (!row) return "<none>";
    return IsNull(row, "仮売上_FLG") ? "<null>" : Text(row, "仮売上_FLG").toStdString();
  }
  std::unique_ptr<ResWorld> w;
};

TEST_P(ProvisionalFlag, ClearsTheFlagOfReservationsSoldThatDay) {
  const QDate other(2024, 3, 31);
  Reservation(Code(1), Lit("1"));   // sold today, twice: cleared
  Reservation(Code(2), Lit("1"));   // sold another day: kept
  Reservation(Code(3), Lit("1"));   // no sale: kept
  Reservation(Code(4), Lit("0"));   // not flagged
  Reservation(Code(5), S("NULL"));  // not flagged
  Reservation(Code(other, 1), Lit("1"));  // another day's reservation, sold today: kept
  Sale("U1", Code(1), "2024/04/01");
  Sale("U2", Code(1), "2024/04/01");
  Sale("U3", Code(2), "2024/03/31");
  Sale("U4", Code(other, 1), "2024/04/01");
  // The sales on 2024/04/01 are the run day's sales; the other-day code still keeps its flag, so
  // only reservations of the run day are touched.
  reservations::KariYoyakuChk(w->c(), kRunDay);
  EXPECT_TRUE(w->env.LogTexts().isEmpty()) << w->env.LogTexts().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Flag(Code(1)), "<null>");
  EXPECT_EQ(Flag(Code(2)), "1");
  EXPECT_EQ(Flag(Code(3)), "1");
  EXPECT_EQ(Flag(Code(4)), "0");
  EXPECT_EQ(Flag(Code(5)), "<null>");
  EXPECT_EQ(Flag(Code(other, 1)), "1");
}

// Four flagged reservations, each sold on the run day, so the step issues one UPDATE per
// reservation in code order.
TEST_P(ProvisionalFlag, ErrorOnTheThirdReservationKeepsTheFirstTwo) {
  for (int n = 1; n <= 4; ++n) {
    Reservation(Code(n), Lit("1"));
    Sale(QString::number(n).toUtf8().constData(), Code(n), "2024/04/01");
  }
  db::Connection& stepStore = w->c().StoreDb();
  // The third matching UPDATE fails; the expectations show the two earlier updates stay applied
  // and the fourth reservation is never reached, so the error ends the step.
  stepStore.InjectFault(S(" UPDATE 予約テーブル SET"), 3, 1, db::FaultKind::GeneralFailure);
  reservations::KariYoyakuChk(w->c(), kRunDay);
  EXPECT_EQ(Flag(Code(1)), "<null>");
  EXPECT_EQ(Flag(Code(2)), "<null>");
  EXPECT_EQ(Flag(Code(3)), "1");
  EXPECT_EQ(Flag(Code(4)), "1");
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(KariYoyakuChk):"))) << log[0].toStdString();
  // The logged statement doubles its quotes; Code(3) renders as 202404010003, which shows kRunDay
  // is 2024-04-01.
  EXPECT_TRUE(log[0].endsWith(S(" UPDATE 予約テーブル SET 仮売上_FLG = Null WHERE 予約コード = ''202404010003''")))
      << log[0].toStdString();
}

// Only a flag of "0" is present, so there is nothing to clear: no log line and the flag stays.
TEST_P(ProvisionalFlag, DayWithoutFlaggedReservations) {
  Reservation(Code(1), Lit("0"));
  Sale("U1", Code(1), "2024/04/01");
  reservations::KariYoyakuChk(w->c(), kRunDay);
  EXPECT_TRUE(w->env.LogTexts().isEmpty());
  EXPECT_EQ(Flag(Code(1)), "0");
}

// The name generator gives each instantiation a readable suffix, File or Server, in the test
// names.
INSTANTIATE_TEST_SUITE_P(Stores, ProvisionalFlag, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& i) { return i.param == StoreKind::File ? "File" : "Server"; });

}  // namespace
