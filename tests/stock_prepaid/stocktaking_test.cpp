// Stocktaking and stock-level uploads on both kinds of store.

#include "stock_prepaid/stock_prepaid_senders.h"
#include "stock_prepaid/stock_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace tpt::stock_prepaid {
namespace {

// Turns a UTF-8 literal into a QString for the Japanese table and column names.
QString S(const char* t) { return QString::fromUtf8(t); }

// A fresh World per store kind. The helpers write the stocktaking day header, count lines and item
// stock at the store, plus count rows and daily total rows at the head office.
class Stock : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override { w = std::make_unique<World>(GetParam()); }
  // The default Null WEB送信日 marks the day as not yet sent, which is what TanaoroshiSaiso looks
  // for.
  void StoreDay(const char* day, const QString& sent = kNullLit) {
    w->Insert(w->Store(), S("棚卸実施日テーブル"),
              {{S("棚卸日"), Lit(day)}, {S("棚卸完了chk"), Lit("1")}, {S("登録区分"), Lit("A")}, {S("WEB送信日"), sent}});
  }
  // A kNullLit cost is uploaded as 0, as LinesAreMergedAndTheFirstUploadTimeKept checks for G2.
  void StoreCount(const char* day, const char* item, int qty, const QString& cost = S("150")) {
    w->Insert(w->Store(), S("棚卸テーブル"),
              {{S("棚卸日"), Lit(day)}, {S("商品コード"), Lit(item)}, {S("棚卸数"), QString::number(qty)},
               {S("区分"), Lit("1")}, {S("棚卸コード"), Lit("T1")}, {S("システム在庫"), S("4")}, {S("仕入価格"), cost}});
  }
  void HeadCount(const char* day, const char* item) {
    w->Head(S("棚卸テーブル"), {{S("棚卸日"), Lit(day)}, {S("商品コード"), Lit(item)}, {S("棚卸数"), S("1")}});
  }
  void DailyRow(const char* day) { w->Head(S("日次集計テーブル"), {{S("日付"), Lit(day)}}); }
  std::string Cell(db::Connection& cn, const char* table, const char* where, const char* column) {
    db::Recordset rs = w->One(cn, S(table), S(where));
    if (rs.Eof()) return "<none>";
    const db::Value& v = rs.Fields(S(column));
    return v.IsNull() ? "<null>" : v.ToString().toStdString();
  }
  std::string Log() const { return w->Log().join(QLatin1Char('\n')).toStdString(); }
  // Codes are zero-padded to three digits: i = 7 gives I007, i = 249 gives I249. The stock equals
  // i, except I000 gets Null when nullStock is set.
  void Items(int n, bool nullStock = false) {
    for (int i = 0; i < n; ++i)
      w->Insert(w->Store(), S("技術商品マスタ"),
                {{S("技術商品コード"), Lit(QStringLiteral("I%1").arg(i, 3, 10, QLatin1Char('0')))},
                 {S("在庫数"), nullStock && i == 0 ? kNullLit : QString::number(i)}});
  }
  std::unique_ptr<World> w;
};

// The day's header is sent even without lines. The head office's lines for that day are cleared,
// so G1 on 04/01 goes while G1 on 04/02 stays, and that day's 棚卸件数 becomes 0. The other day's 9 is
// untouched.
TEST_P(Stock, DayWithoutLinesSendsTheHeaderAndClearsTheHeadOfficeLines) {
  StoreDay("2024/04/01");
  DailyRow("2024/04/01");
  w->Head(S("日次集計テーブル"), {{S("日付"), Lit("2024/04/02")}, {S("棚卸件数"), S("9")}});
  HeadCount("2024/04/01", "G1");
  HeadCount("2024/04/02", "G1");
  ASSERT_EQ(::stock_prepaid::TanaTblCollect(w->c(), kRunDay), 0) << Log();
  EXPECT_EQ(Cell(w->head, "棚卸実施日テーブル", "棚卸日 = '2024/04/01'", "登録区分"), "A");
  EXPECT_EQ(Cell(w->head, "日次集計テーブル", "日付 = '2024/04/01'", "棚卸件数"), "0");
  EXPECT_EQ(Cell(w->head, "日次集計テーブル", "日付 = '2024/04/02'", "棚卸件数"), "9");
  EXPECT_EQ(w->Count(w->head, S("棚卸テーブル")), 1);
}

// The second run updates G1, removes G2 and adds G4. G1 keeps the 更新日 of its first upload while G4
// gets 11:30 from SetNow. The duplicate store header still leaves one head-office header, carrying
// 登録区分 B.
TEST_P(Stock, LinesAreMergedAndTheFirstUploadTimeKept) {
  StoreDay("2024/04/01");
  StoreCount("2024/04/01", "G1", 5);
  StoreCount("2024/04/01", "G2", 6, kNullLit);
  StoreCount("2024/04/02", "G3", 6);
  ASSERT_EQ(::stock_prepaid::TanaTblCollect(w->c(), kRunDay), 0) << Log();  // no daily-total row: no error
  EXPECT_EQ(Cell(w->head, "棚卸テーブル", "商品コード = 'G2'", "仕入価格"), "0");
  EXPECT_EQ(Cell(w->head, "棚卸テーブル", "商品コード = 'G1'", "仕入価格"), "150");
  w->env.SetNow(QDateTime(kRunDay, QTime(11, 30)));
  w->Store().Execute(S("update 棚卸テーブル set 棚卸数 = 8 where 商品コード = 'G1'"));
  w->Store().Execute(S("delete from 棚卸テーブル where 商品コード = 'G2'"));
  StoreCount("2024/04/01", "G4", 1);
  StoreDay("2024/04/01");  // the header changed: updated in place
  w->Store().Execute(S("update 棚卸実施日テーブル set 登録区分 = 'B'"));
  ASSERT_EQ(::stock_prepaid::TanaTblCollect(w->c(), kRunDay), 0) << Log();
  EXPECT_EQ(w->Count(w->head, S("棚卸テーブル")), 2);
  EXPECT_EQ(Cell(w->head, "棚卸テーブル", "商品コード = 'G1'", "棚卸数"), "8");
  EXPECT_EQ(Cell(w->head, "棚卸テーブル", "商品コード = 'G1'", "更新日"), "2024/04/01 10:00:00");
  EXPECT_EQ(Cell(w->head, "棚卸テーブル", "商品コード = 'G4'", "更新日"), "2024/04/01 11:30:00");
  EXPECT_EQ(w->Count(w->head, S("棚卸実施日テーブル")), 1);
  EXPECT_EQ(Cell(w->head, "棚卸実施日テーブル", "棚卸日 = '2024/04/01'", "登録区分"), "B");
}

// With 仕入価格 dropped at the head office, both the insert run and the update run succeed and the
// count arrives.
TEST_P(Stock, CostIsLeftOutWhenEitherSideLacksIt) {
  w->DropColumn(w->head, S("棚卸テーブル"), S("仕入価格"));
  StoreCount("2024/04/01", "G1", 5);
  ASSERT_EQ(::stock_prepaid::TanaTblCollect(w->c(), kRunDay), 0) << Log();
  ASSERT_EQ(::stock_prepaid::TanaTblCollect(w->c(), kRunDay), 0) << Log();
  EXPECT_EQ(Cell(w->head, "棚卸テーブル", "商品コード = 'G1'", "棚卸数"), "5");
}

// The log line holds the sender name, the fault message, the lookup select with doubled
// apostrophes, then a ';' and the insert.
TEST_P(Stock, StocktakingErrorLine) {
  StoreCount("2024/04/01", "G1", 5);
  w->c().cnHead.InjectFault(S("insert into 棚卸テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(::stock_prepaid::TanaTblCollect(w->c(), kRunDay), -1);
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(TanaTblCollect):[injected] general failure select * from 棚卸テーブル  "
                                  "WHERE 棚卸日 = ''2024/04/01'' AND 店舗コード = ''0000123456'' AND 商品コード = ''G1'' ;"
                                  "insert into 棚卸テーブル (店舗コード, 棚卸日, 商品コード,")))
      << log[0].toStdString();
}

// The first call, with no days pending, leaves TreatName empty. The fault hits the first insert,
// which belongs to 03/30, so 03/30 stays unsent while 03/31 is marked 2024/04/01 and TreatName
// shows 03/31.
TEST_P(Stock, UnsentDaysAreSentAndOnlySuccessesMarked) {
  ::stock_prepaid::TanaoroshiSaiso(w->c());
  EXPECT_TRUE(w->c().TreatName.isEmpty());
  StoreDay("2024/03/30");
  StoreDay("2024/03/31");
  StoreDay("2024/03/01", Lit("2024/03/02"));  // sent before
  StoreCount("2024/03/30", "G1", 1);
  StoreCount("2024/03/31", "G1", 2);
  w->c().cnHead.InjectFault(S("insert into 棚卸テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  ::stock_prepaid::TanaoroshiSaiso(w->c());
  EXPECT_EQ(Cell(w->Store(), "棚卸実施日テーブル", "棚卸日 = '2024/03/30'", "WEB送信日"), "<null>");
  EXPECT_EQ(Cell(w->Store(), "棚卸実施日テーブル", "棚卸日 = '2024/03/31'", "WEB送信日"), "2024/04/01");
  EXPECT_EQ(w->c().TreatName, S("棚卸送信(2024/03/31)"));
  // The failed day is offered again.
  ::stock_prepaid::TanaoroshiSaiso(w->c());
  EXPECT_EQ(Cell(w->Store(), "棚卸実施日テーブル", "棚卸日 = '2024/03/30'", "WEB送信日"), "2024/04/01");
  EXPECT_EQ(w->Count(w->head, S("棚卸テーブル")), 2);
  EXPECT_EQ(w->c().TreatName, S("棚卸送信(2024/03/30)"));
}

TEST_P(Stock, UnsentDaysErrorLine) {
  StoreDay("2024/03/30");
  w->StepStore().InjectFault(S("Update 棚卸実施日テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  ::stock_prepaid::TanaoroshiSaiso(w->c());
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  // The file store writes the date as #…#, the server as a quoted string that the log shows with
  // doubled apostrophes.
  const QString day = GetParam() == StoreKind::Server ? S("''2024/03/30''") : S("#2024/03/30#");
  EXPECT_EQ(log[0], S("TidepostPro(TanaoroshiSaiso):[injected] general failureUpdate 棚卸実施日テーブル SET WEB送信日 = "
                      "''2024/04/01'' Where 棚卸日 = ") + day);
}

// Without the 更新FLG column, an empty mode sends nothing, and ALL sends all three items with the
// Null stock as 0. The daily 在庫件数 and TreatName stay untouched.
TEST_P(Stock, StockSendWithoutTheFlagColumn) {
  w->DropColumn(w->Store(), S("技術商品マスタ"), S("更新FLG"));
  Items(3, true);
  DailyRow("2024/04/01");
  ASSERT_EQ(::stock_prepaid::ZaikoSend(w->c(), QString()), 0) << Log();
  EXPECT_EQ(w->Count(w->head, S("在庫管理テーブル")), 0);
  QString mode = S("ALL");
  ASSERT_EQ(::stock_prepaid::ZaikoSend(w->c(), mode), 0) << Log();
  EXPECT_EQ(w->Count(w->head, S("在庫管理テーブル")), 3);
  EXPECT_EQ(Cell(w->head, "在庫管理テーブル", "技術商品コード = 'I000'", "在庫数"), "0");
  EXPECT_EQ(Cell(w->head, "日次集計テーブル", "日付 = '2024/04/01'", "在庫件数"), "<null>");
  EXPECT_TRUE(w->c().TreatName.isEmpty());
}

// INIT replaces the existing I001 row, writes the Null stock back as 0 at the store too, sets the
// day's count to 250 and clears every flag. TreatName is left at the progress text for 200 of 250.
// Afterwards an empty mode sends I002, which is flagged, but not I003.
TEST_P(Stock, StockSendInitSendsEveryItemWithProgress) {
  Items(250, true);
  DailyRow("2024/04/01");
  w->Head(S("在庫管理テーブル"), {{S("技術商品コード"), Lit("I001")}, {S("在庫数"), S("99")}});
  ASSERT_EQ(::stock_prepaid::ZaikoSend(w->c(), S("INIT")), 0) << Log();
  EXPECT_EQ(w->Count(w->head, S("在庫管理テーブル")), 250);
  EXPECT_EQ(Cell(w->head, "在庫管理テーブル", "技術商品コード = 'I001'", "在庫数"), "1");
  EXPECT_EQ(Cell(w->head, "在庫管理テーブル", "技術商品コード = 'I000'", "在庫数"), "0");
  EXPECT_EQ(Cell(w->Store(), "技術商品マスタ", "技術商品コード = 'I000'", "在庫数"), "0");
  EXPECT_EQ(Cell(w->head, "日次集計テーブル", "日付 = '2024/04/01'", "在庫件数"), "250");
  EXPECT_EQ(w->Count(w->Store(), S("技術商品マスタ"), S("更新FLG is not null")), 0);
  EXPECT_EQ(w->c().TreatName, S("在庫送信処理(200/250件)"));
  // An empty mode sends the flagged items only.
  w->Store().Execute(S("update 技術商品マスタ set 在庫数 = 42, 更新FLG = '1' where 技術商品コード = 'I002'"));
  w->Store().Execute(S("update 技術商品マスタ set 在庫数 = 42 where 技術商品コード = 'I003'"));
  ASSERT_EQ(::stock_prepaid::ZaikoSend(w->c(), QString()), 0) << Log();
  EXPECT_EQ(Cell(w->head, "在庫管理テーブル", "技術商品コード = 'I002'", "在庫数"), "42");
  EXPECT_EQ(Cell(w->head, "在庫管理テーブル", "技術商品コード = 'I003'", "在庫数"), "3");
}

// The update sets 在庫件数 to 3 for both stores. The failure at the third insert then shows this
// store's count reset to Null, the other store's kept, three items still flagged and -1 returned.
TEST_P(Stock, StockSendFailureLeavesTheCountOpenAndTheFlags) {
  Items(5);
  DailyRow("2024/04/01");
  w->Head(S("日次集計テーブル"), {{S("日付"), Lit("2024/04/01")}, {S("店舗コード"), Lit(kOtherStore)}, {S("在庫件数"), S("7")}});
  w->head.Execute(S("update 日次集計テーブル set 在庫件数 = 3"));
  w->c().cnHead.InjectFault(S("insert into 在庫管理テーブル"), 3, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(::stock_prepaid::ZaikoSend(w->c(), S("INIT")), -1);
  EXPECT_EQ(Cell(w->head, "日次集計テーブル", "日付 = '2024/04/01' and 店舗コード = '0000123456'", "在庫件数"), "<null>");
  EXPECT_EQ(Cell(w->head, "日次集計テーブル", "店舗コード = '0000999999'", "在庫件数"), "3");
  EXPECT_EQ(w->Count(w->Store(), S("技術商品マスタ"), S("更新FLG = '1'")), 3);
  EXPECT_EQ(w->c().TreatName, S("在庫送信処理(5件)"));
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(ZaikoSend):[injected] general failureSELECT * FROM 在庫管理テーブル")))
      << log[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, Stock, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
}  // namespace tpt::stock_prepaid
