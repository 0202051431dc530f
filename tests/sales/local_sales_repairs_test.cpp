// The store's sales repairs (OldUriTaxEdit, TantoshaTbl_Check) on both
// kinds of store database.

#include "platform/db/connection.h"
#include "sales/sales_senders.h"
#include "sales/store_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::sales;

// A store world with fixed tax settings: 10 from 2019/10/01 and 8 before, so the 2024 slips here
// take the 10 rate.
class RepairWorld : public StoreWorld {
 public:
  explicit RepairWorld(StoreKind kind) : StoreWorld(kind) {
    c().NewTaxRate = 10;
    c().OldTaxRate = 8;
    c().NewTaxStart = QDate(2019, 10, 1);
    c().MarumeKbn = 0;
    c().HasuKbn = QString();
  }
  // Each slip starts marked sent on 2024/04/02, so a test can see whether the repair clears that
  // mark.
  void Slip(const QString& code, const QString& rounding = QStringLiteral("0"), const QString& sold = QStringLiteral("2024/04/01")) {
    Insert(Store(), QStringLiteral("売上テーブル"),
           {{QStringLiteral("伝票コード"), Lit(code)}, {QStringLiteral("売上日"), Lit(sold)}, {QStringLiteral("端数処理額"), rounding},
            {QStringLiteral("WEB送信日"), Lit("2024/04/02")}});
  }
  // A line: 行No, class code, 金額, 税区分, amount without tax (main share), 消費税.
  void Line(const QString& slip, int no, const char* goods, const char* amount, const char* kind, const char* net = "0",
            const char* tax = "NULL") {
    // 消費税 defaults to NULL, and a line with a Null tax is what makes its slip a candidate; 明細者分配額
    // is always 0.
    Insert(Store(), QStringLiteral("売上明細テーブル"),
           {{QStringLiteral("伝票コード"), Lit(slip)}, {QStringLiteral("行No"), QString::number(no)},
            {QStringLiteral("技術商品コード"), Lit(goods)}, {QStringLiteral("金額"), QString::fromUtf8(amount)},
            {QStringLiteral("税区分"), QString::fromUtf8(kind)}, {QStringLiteral("主技術者分配額"), QString::fromUtf8(net)},
            {QStringLiteral("明細者分配額"), QStringLiteral("0")}, {QStringLiteral("消費税"), QString::fromUtf8(tax)}});
  }
  // One tax per line, in 行No order.
  QStringList Taxes(const QString& slip) {
    return Dump(Store(), QStringLiteral("売上明細テーブル WHERE 伝票コード = ") + Lit(slip), {QStringLiteral("消費税")},
                QStringLiteral("行No"));
  }
  // The header's five g counts, two s counts and the sent mark, joined with '|'.
  QString Header(const QString& slip) {
    return Dump(Store(), QStringLiteral("売上テーブル WHERE 伝票コード = ") + Lit(slip),
                {QStringLiteral("g1"), QStringLiteral("g2"), QStringLiteral("g3"), QStringLiteral("g4"), QStringLiteral("g5"),
                 QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("WEB送信日")},
                QStringLiteral("伝票コード"))
        .join(',');
  }
  QStringList Lines(const char* tag) {
    QStringList out;
    for (const QString& t : env.LogTexts())
      if (t.contains(QString::fromUtf8(tag))) out << t;
    return out;
  }
};

class LocalRepairs : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override { w = std::make_unique<RepairWorld>(GetParam()); }
  std::unique_ptr<RepairWorld> w;
};

const QString kSlip = QStringLiteral("202404010001");

// 税区分 '0' gives amount minus net (1080 - 1000 = 80); '1' gives a tenth of the amount (1000 gives
// 100), and HasuKbn "1" turns the 123 from 1230 into 120.
TEST_P(LocalRepairs, TaxOfEachLine) {
  struct LineCase { int no; const char* amount; const char* kind; const char* net; };
  struct Case {
    const char* name;
    const char* company;
    const char* hasu;
    const char* rounding;  // 端数処理額
    std::vector<LineCase> lines;
    QStringList taxes;     // by 行No
  } cases[] = {
      {"tax included", "X", "", "0", {{1, "1080", "'0'", "1000"}}, {"80"}},
      {"rounding unit", "X", "1", "0", {{1, "1230", "'1'", "0"}}, {"120"}},
      {"DORBI remainder 16", "DORBI", "", "0", {{1, "1234", "'1'", "0"}, {2, "1567", "'1'", "0"}, {3, "1068", "'1'", "0"}},
       {"130", "150", "100"}},
      {"DORBI remainder 9", "DORBI", "", "0", {{1, "1090", "'1'", "0"}, {2, "500", "'0'", "450"}}, {"100", "50"}},
      {"slip rounding", "X", "", "5", {{1, "1000", "'1'", "0"}, {2, "1080", "'0'", "1000"}}, {"95", "80"}},
      {"slip rounding on an included line", "X", "", "5", {{1, "1080", "'0'", "1000"}, {2, "1000", "'1'", "0"}}, {"75", "100"}},
  };
  // 端数処理額 5 comes off the first line's tax, 100 to 95 or 80 to 75; the DORBI cases expect other
  // results (1234 gives 130), so CompanyTag changes how line taxes are worked out.
  for (const Case& k : cases) {
    RepairWorld world(GetParam());
    world.c().CompanyTag = QString::fromUtf8(k.company);
    world.c().HasuKbn = QString::fromUtf8(k.hasu);
    world.Slip(kSlip, QString::fromUtf8(k.rounding));
    for (const LineCase& l : k.lines) world.Line(kSlip, l.no, "1101", l.amount, l.kind, l.net, l.no == 1 ? "NULL" : "999");
    EXPECT_EQ(::sales::OldUriTaxEdit(world.c()), std::optional<bool>(true)) << k.name;
    EXPECT_EQ(world.Taxes(kSlip), k.taxes) << k.name;
    // A repaired slip has its sent mark cleared.
    EXPECT_TRUE(world.Header(kSlip).endsWith(QStringLiteral("|<null>"))) << k.name;
  }
}

TEST_P(LocalRepairs, ClassCountsInTheHeader) {
  w->Slip(kSlip);
  int no = 0;
  // Five lines with different goods codes give the header counts "2|0|0|0|1|0|1".
  for (const char* goods : {"1101", "1102", "1601", "2501", "9001"}) w->Line(kSlip, ++no, goods, "1100", "'1'");
  // A slip whose lines all have a tax keeps Null counts and its sent mark.
  w->Slip(QStringLiteral("202404010002"));  // every line taxed: not chosen
  w->Line(QStringLiteral("202404010002"), 1, "1101", "1100", "'1'", "0", "100");
  EXPECT_EQ(::sales::OldUriTaxEdit(w->c()), std::optional<bool>(true));
  EXPECT_EQ(w->Header(kSlip), QStringLiteral("2|0|0|0|1|0|1|<null>"));
  EXPECT_EQ(w->Header(QStringLiteral("202404010002")), QStringLiteral("<null>|<null>|<null>|<null>|<null>|<null>|<null>|2024/04/02"));
}

// One call repairs at most 100 slips, taken in slip-code order: after the first call the 50 left
// are exactly those from 202404010100 on.
TEST_P(LocalRepairs, AHundredSlipsACall) {
  for (int i = 0; i < 150; ++i) {
    // Codes 202404010000 to 202404010149.
    const QString slip = QStringLiteral("20240401%1").arg(i, 4, 10, QLatin1Char('0'));
    w->Slip(slip);
    w->Line(slip, 1, "1101", "1100", "'1'");
  }
  const QString nullTaxes = QStringLiteral("売上明細テーブル WHERE 消費税 IS NULL");
  EXPECT_EQ(::sales::OldUriTaxEdit(w->c()), std::optional<bool>(true));
  EXPECT_EQ(w->Count(nullTaxes), 50);
  EXPECT_EQ(w->Count(QStringLiteral("売上明細テーブル WHERE 伝票コード >= '202404010100' AND 消費税 IS NULL")), 50);
  EXPECT_EQ(::sales::OldUriTaxEdit(w->c()), std::optional<bool>(true));
  EXPECT_EQ(w->Count(nullTaxes), 0);
  // With nothing left to repair the call still returns true.
  EXPECT_EQ(::sales::OldUriTaxEdit(w->c()), std::optional<bool>(true));  // nothing left
}

// An untaxed line with a Null 税区分 keeps the slip from being chosen: its Null tax, the other line's
// 5 and the sent mark all stay.
TEST_P(LocalRepairs, ASlipWhoseUntaxedLineHasNoTaxClassIsNotChosen) {
  w->Slip(kSlip);
  w->Line(kSlip, 1, "1101", "1100", "NULL");
  w->Line(kSlip, 2, "1101", "1100", "'1'", "0", "5");
  EXPECT_EQ(::sales::OldUriTaxEdit(w->c()), std::optional<bool>(true));
  EXPECT_EQ(w->Taxes(kSlip), (QStringList{QStringLiteral("<null>"), QStringLiteral("5")}));
  EXPECT_TRUE(w->Header(kSlip).endsWith(QStringLiteral("|2024/04/02")));
}

// When the header update fails, the call returns false, neither line tax is kept and one log line
// is written.
TEST_P(LocalRepairs, AFailedHeaderUpdateLeavesTheLines) {
  w->Slip(kSlip);
  w->Line(kSlip, 1, "1101", "1100", "'1'");
  w->Line(kSlip, 2, "1101", "1100", "'1'", "0", "7");
  w->c().StoreDb().InjectFault(QStringLiteral("update 売上テーブル set"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(::sales::OldUriTaxEdit(w->c()), std::optional<bool>(false));
  EXPECT_EQ(w->Taxes(kSlip), (QStringList{QStringLiteral("<null>"), QStringLiteral("7")}));
  EXPECT_EQ(w->Lines("(OldUriTaxEdit):"), QStringList{QStringLiteral("TidepostPro(OldUriTaxEdit):[injected] general failure")});
  // The next call mends it.
  EXPECT_EQ(::sales::OldUriTaxEdit(w->c()), std::optional<bool>(true));
  // The next call recomputes both 1100 lines to 110.
  EXPECT_EQ(w->Taxes(kSlip), (QStringList{QStringLiteral("110"), QStringLiteral("110")}));
}

// A slip without a day of sale has no tax rate: invalid use of Null, and the
// slip stays as it was (its lines untaxed, its sent mark kept).
TEST_P(LocalRepairs, ASlipWithoutADayOfSaleIsLeftAsItWas) {
  w->Insert(w->Store(), QStringLiteral("売上テーブル"),
            {{QStringLiteral("伝票コード"), Lit(kSlip)}, {QStringLiteral("売上日"), QStringLiteral("NULL")},
             {QStringLiteral("端数処理額"), QStringLiteral("0")}, {QStringLiteral("WEB送信日"), Lit("2024/04/02")}});
  w->Line(kSlip, 1, "1101", "1100", "'1'");
  // The logged text is the tag followed by the error message.
  EXPECT_EQ(::sales::OldUriTaxEdit(w->c()), std::optional<bool>(false));
  EXPECT_EQ(w->Taxes(kSlip), QStringList{QStringLiteral("<null>")});
  EXPECT_TRUE(w->Header(kSlip).endsWith(QStringLiteral("|2024/04/02")));
  EXPECT_EQ(w->Lines("(OldUriTaxEdit):"), QStringList{QStringLiteral("TidepostPro(OldUriTaxEdit):Null の使い方が不正です。")});
}

// A store without the detail table gives std::nullopt and logs nothing; true and false are kept
// for a finished run and a logged error.
TEST_P(LocalRepairs, AnUnreadableStoreGivesNoValue) {
  w->DropTable(StoreWorld::Side::StoreDb, QStringLiteral("売上明細テーブル"));
  EXPECT_EQ(::sales::OldUriTaxEdit(w->c()), std::nullopt);
  EXPECT_TRUE(w->Lines("OldUriTaxEdit").isEmpty());
}

// --- work steps dated 1900/01/01 -------------------------------------------------

class StepDays : public LocalRepairs {
 protected:
  // A work step row for a slip and 行No, dated with day as given.
  void Step(const char* slip, int no, const char* day) {
    w->Insert(w->Store(), QStringLiteral("担当者テーブル"),
              {{QStringLiteral("伝票コード"), Lit(slip)}, {QStringLiteral("行No"), QString::number(no)},
               {QStringLiteral("日付"), Lit(day)}, {QStringLiteral("担当者コード"), Lit("S01")}});
  }
  QStringList Days() {
    return w->Dump(w->Store(), QStringLiteral("担当者テーブル"), {QStringLiteral("伝票コード"), QStringLiteral("日付")},
                   QStringLiteral("伝票コード, 行No"));
  }
  QStringList Marks() {
    return w->Dump(w->Store(), QStringLiteral("売上テーブル"), {QStringLiteral("伝票コード"), QStringLiteral("WEB送信日")},
                   QStringLiteral("伝票コード"));
  }
};

// Steps dated 1900/01/01 take their slip's 売上日, and every slip of that day, even one without steps
// such as 202404010009, loses its sent mark; the slip of 2024/04/02 keeps its mark.
TEST_P(StepDays, StepsGetTheirSlipsDayAndTheDaysSlipsAreSentAgain) {
  Step("202404010001", 1, "1900/01/01");
  Step("202404010001", 2, "1900/01/01");
  Step("202404020001", 1, "2024/04/02");
  w->Slip(kSlip);
  w->Slip(QStringLiteral("202404010009"));
  w->Slip(QStringLiteral("202404020001"), QStringLiteral("0"), QStringLiteral("2024/04/02"));
  ::sales::TantoshaTbl_Check(w->c());
  EXPECT_EQ(Days(), (QStringList{QStringLiteral("202404010001|2024/04/01"), QStringLiteral("202404010001|2024/04/01"),
                                 QStringLiteral("202404020001|2024/04/02")}));
  EXPECT_EQ(Marks(), (QStringList{QStringLiteral("202404010001|<null>"), QStringLiteral("202404010009|<null>"),
                                  QStringLiteral("202404020001|2024/04/02")}));
  EXPECT_TRUE(w->Lines("TantoshaTbl_Check").isEmpty());
}

// Each pass rebuilds the world so its fault and rows do not carry over.
TEST_P(StepDays, AFailureOrABadSlipCodeChangesNothing) {
  for (bool badCode : {false, true}) {
    w = std::make_unique<RepairWorld>(GetParam());
    // A slip code that is not all digits, or a failing slip update, must leave the step's date and
    // the sent mark as they were and log the failing statement once.
    Step(badCode ? "2024AB010001" : "202404010001", 1, "1900/01/01");
    w->Slip(kSlip);
    if (!badCode)
      w->c().StoreDb().InjectFault(QStringLiteral("Update 売上テーブル SET"), 1, 1, db::FaultKind::GeneralFailure);
    ::sales::TantoshaTbl_Check(w->c());
    // Field 1 of "code|date" is the step's date.
    EXPECT_EQ(Days()[0].section(QLatin1Char('|'), 1), QStringLiteral("1900/01/01")) << badCode;
    EXPECT_EQ(Marks(), QStringList{QStringLiteral("202404010001|2024/04/02")}) << badCode;
    const QStringList lines = w->Lines("(TantoshaTbl_Check):");
    ASSERT_EQ(lines.size(), 1) << badCode;
    EXPECT_TRUE(lines[0].contains(badCode ? QStringLiteral("Update 担当者テーブル SET 日付")
                                          : QStringLiteral("Update 売上テーブル SET WEB送信日 = Null")))
        << lines[0].toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LocalRepairs, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });
// StepDays reuses the LocalRepairs fixture, so it needs its own instantiation.
INSTANTIATE_TEST_SUITE_P(Kinds, StepDays, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
