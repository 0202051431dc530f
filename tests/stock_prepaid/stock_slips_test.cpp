// The stock slip uploads on both kinds of store.

#include "stock_prepaid/stock_prepaid_senders.h"
#include "stock_prepaid/stock_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tpt::stock_prepaid {
namespace {

// Turns a UTF-8 literal into a QString. Every Japanese table and column name in this file is
// written as such a literal and goes through S.
QString S(const char* t) { return QString::fromUtf8(t); }

// One row of the parameter table: the sender to run and the table and column names it reads and
// writes. With it, one test body covers each slip kind.
struct Kind {
  const char* name;
  // Called by Slips::Run with the world's c() and a day. The tests expect 0 on success and -1
  // after an injected failure.
  std::function<int(shell::Common&, const QDate&)> run;
  const char* header;
  const char* lines;
  const char* date;
  const char* code;
  const char* partner;
  const char* quantity;
  const char* amount;
  // True where the upload deletes head-office lines that have no header, whatever the day.
  // DayWithoutSlipsWritesNothing then expects 1 line left instead of 2.
  bool orphanLines;
};

// The row order matters. StockSlips takes its parameter as an index into this array (0 to 3),
// Arrivals() and Returns() pick indices 0 and 3, and the StockSlipsOne tests compare addresses
// such as &kKinds[0]. Reordering the rows changes which kind each test covers.
const Kind kKinds[] = {
    {"Nyuka", ::stock_prepaid::NyukaTblCollect, "入荷テーブル", "入荷明細テーブル", "入荷日", "入荷伝票コード",
     "仕入先コード", "入荷数", "入荷金額", true},
    {"Nyuko", ::stock_prepaid::NyukoTblCollect, "入庫テーブル", "入庫明細テーブル", "入庫日", "入庫伝票コード",
     "入庫元コード", "入庫数", "入庫金額", true},
    {"Syuko", ::stock_prepaid::SyukoTblCollect, "出庫テーブル", "出庫明細テーブル", "出庫日", "出庫伝票コード",
     "出庫先コード", "出庫数", "出庫金額", false},
    {"Henpin", ::stock_prepaid::HenpinTblCollect, "返品管理テーブル", "返品管理明細テーブル", "返品日",
     "返品伝票コード", "仕入先コード", "返品数", "返品金額", false},
};
const Kind& Arrivals() { return kKinds[0]; }
const Kind& Returns() { return kKinds[3]; }

// Holds a World and one Kind. Rows built with the kind's column names are written either to the
// store, as input to the sender, or straight into the head office, as an earlier upload would have
// left them. After Run, the results are read back from w->head. The Kind is held by reference and
// must outlive the Slips, which kKinds, a namespace-level array, does.
class Slips {
 public:
  Slips(StoreKind kind, const Kind& k) : w(std::make_unique<World>(kind)), k(k) {}

  // The default day is the one the tests treat as the run day;
  // SlipsAndLinesTheStoreDeletedAreRemoved calls 2024/04/02 another day. Staff S01 is the store
  // code that NullAmountsAndStaffCodes expects to come out as E01.
  Row Header(const QString& code, const QString& day = S("2024/04/01"), const QString& staff = Lit("S01")) {
    return {{S("年度"), Lit("2024")}, {S(k.code), Lit(code)}, {S(k.partner), Lit("P1")},
            {S(k.date), Lit(day)}, {S("スタッフコード"), staff}, {S("摘要"), Lit("memo")}};
  }
  // The amount is passed through S rather than Lit, so a caller can hand in kNullLit unchanged.
  // The quantity is always 3 and the item always G1.
  Row Line(const QString& code, int no, const QString& amount = S("500")) {
    return {{S("年度"), Lit("2024")}, {S(k.code), Lit(code)}, {S("No"), QString::number(no)},
            {S("商品コード"), Lit("G1")}, {S(k.quantity), S("3")}, {S(k.amount), amount}, {S("備考"), Lit("n")}};
  }
  // The header goes in before its lines, all at the store, so the next Run uploads them.
  void StoreSlip(const QString& code, std::initializer_list<int> lines) {
    w->Insert(w->Store(), S(k.header), Header(code));
    for (int no : lines) w->Insert(w->Store(), S(k.lines), Line(code, no));
  }
  // Writes the same rows straight into the head office, standing for a slip that an earlier upload
  // left there.
  void HeadSlip(const QString& code, std::initializer_list<int> lines) {
    w->Head(S(k.header), Header(code));
    for (int no : lines) w->Head(S(k.lines), Line(code, no));
  }
  int Run(const QDate& day = kRunDay) { return k.run(w->c(), day); }
  // Counts head-office rows, optionally filtered by a condition such as "code = 'X1'". Lines
  // counts the detail table the same way.
  long Heads(const QString& where = {}) { return w->Count(w->head, S(k.header), where); }
  long Lines(const QString& where = {}) { return w->Count(w->head, S(k.lines), where); }
  std::string Log() const { return w->Log().join(QLatin1Char('\n')).toStdString(); }
  std::string HeadCell(const char* table, const QString& where, const char* column) {
    db::Recordset rs = w->One(w->head, S(table), where);
    if (rs.Eof()) return "<none>";
    const db::Value& v = rs.Fields(S(column));
    return v.IsNull() ? "<null>" : v.ToString().toStdString();
  }

  std::unique_ptr<World> w;
  const Kind& k;
};

// Runs each TEST_P once per store kind and per kKinds index, 2 × 4 = 8 times. SetUp builds a fresh
// Slips for every run, so no rows carry over.
class StockSlips : public ::testing::TestWithParam<std::tuple<StoreKind, int>> {
 protected:
  void SetUp() override { t = std::make_unique<Slips>(std::get<0>(GetParam()), kKinds[std::get<1>(GetParam())]); }
  std::unique_ptr<Slips> t;
};

// The only header is dated 2024/03/01, not the run day. Nothing is uploaded, the run returns 0,
// the header stays and the log stays empty.
TEST_P(StockSlips, DayWithoutSlipsWritesNothing) {
  t->w->Head(S(t->k.header), t->Header(S("H1"), S("2024/03/01")));
  t->w->Head(S(t->k.lines), t->Line(S("H1"), 1));
  t->w->Head(S(t->k.lines), t->Line(S("GONE"), 1));  // no header anywhere
  ASSERT_EQ(t->Run(), 0) << t->Log();
  EXPECT_EQ(t->Heads(), 1);
  // Lines without a header are removed by the arrivals and stock-in uploads
  // whatever the day.
  EXPECT_EQ(t->Lines(), t->k.orphanLines ? 1 : 2);
  EXPECT_TRUE(t->w->Log().isEmpty()) << t->Log();
}

// A 7-character code is stored at the head office with four zeros in front: "1234567" becomes
// "00001234567". The 8- and 6-character codes keep their own form. A second Run with the store
// unchanged must leave the lines exactly as the first one did.
TEST_P(StockSlips, SevenCharacterCodeIsPrefixedAndNotSentAgain) {
  t->StoreSlip(S("1234567"), {1, 2});
  t->StoreSlip(S("12345678"), {1});
  t->StoreSlip(S("123456"), {1});
  ASSERT_EQ(t->Run(), 0) << t->Log();
  EXPECT_EQ(t->Heads(S(t->k.code) + S(" = '00001234567'")), 1);
  EXPECT_EQ(t->Lines(S(t->k.code) + S(" = '00001234567'")), 2);
  EXPECT_EQ(t->Heads(S(t->k.code) + S(" in ('12345678', '123456')")), 2);
  EXPECT_EQ(t->Heads(S(t->k.code) + S(" = '1234567'")), 0);
  const auto before = t->w->Snapshot(t->w->head, S(t->k.lines));
  // Returns are left out of the fault. Their upload rewrites the day's head-office rows with
  // deletes, as ReturnsFailureAfterEachDeleteKeepsTheHeadOffice shows.
  if (QString::fromUtf8(t->k.name) != S("Henpin")) {
    // A second call finds the slips under their head-office codes: nothing is
    // deleted (every delete would fail).
    t->w->c().cnHead.InjectFault(S("delete from"), 1, 1000, db::FaultKind::GeneralFailure);
  }
  ASSERT_EQ(t->Run(), 0) << t->Log();
  EXPECT_EQ(t->Heads(), 3);
  EXPECT_EQ(t->w->Snapshot(t->w->head, S(t->k.lines)), before);
}

TEST_P(StockSlips, SlipsAndLinesTheStoreDeletedAreRemoved) {
  t->HeadSlip(S("X1"), {1, 2});   // the store deleted the slip
  t->HeadSlip(S("Y1"), {1, 2});   // the store deleted line 2
  t->HeadSlip(S("0007654321"), {1});  // 10 characters: kept under its own code
  t->StoreSlip(S("Y1"), {1});
  t->StoreSlip(S("0007654321"), {1});
  t->w->Head(S(t->k.header), t->Header(S("Z1"), S("2024/04/02")));  // another day
  ASSERT_EQ(t->Run(), 0) << t->Log();
  EXPECT_EQ(t->Heads(S(t->k.code) + S(" = 'X1'")), 0);
  EXPECT_EQ(t->Lines(S(t->k.code) + S(" = 'X1'")), 0);
  EXPECT_EQ(t->Lines(S(t->k.code) + S(" = 'Y1'")), 1);
  EXPECT_EQ(t->Lines(S(t->k.code) + S(" = 'Y1' and No = 1")), 1);
  EXPECT_EQ(t->Lines(S(t->k.code) + S(" = '0007654321'")), 1);
  EXPECT_EQ(t->Heads(S(t->k.code) + S(" = 'Z1'")), 1);
}

// A Null staff code is uploaded as an empty string. S01 comes out as E01 through the store staff
// the World adds, while S77 passes unchanged. A Null line amount is sent as 0.
TEST_P(StockSlips, NullAmountsAndStaffCodes) {
  t->w->Insert(t->w->Store(), S(t->k.header), t->Header(S("A1"), S("2024/04/01"), kNullLit));
  t->w->Insert(t->w->Store(), S(t->k.header), t->Header(S("A2"), S("2024/04/01"), Lit("S01")));
  t->w->Insert(t->w->Store(), S(t->k.header), t->Header(S("A3"), S("2024/04/01"), Lit("S77")));
  t->w->Insert(t->w->Store(), S(t->k.lines), t->Line(S("A1"), 1, kNullLit));
  ASSERT_EQ(t->Run(), 0) << t->Log();
  EXPECT_EQ(t->HeadCell(t->k.header, S(t->k.code) + S(" = 'A1'"), "スタッフコード"), "");
  EXPECT_EQ(t->HeadCell(t->k.header, S(t->k.code) + S(" = 'A2'"), "スタッフコード"), "E01");
  EXPECT_EQ(t->HeadCell(t->k.header, S(t->k.code) + S(" = 'A3'"), "スタッフコード"), "S77");
  EXPECT_EQ(t->HeadCell(t->k.lines, S(t->k.code) + S(" = 'A1'"), t->k.amount), "0");
  // The update path writes a Null amount as 0 as well.
  t->w->Store().Execute(S("update ") + S(t->k.lines) + S(" set 商品コード = 'G2'"));
  ASSERT_EQ(t->Run(), 0) << t->Log();
  EXPECT_EQ(t->HeadCell(t->k.lines, S(t->k.code) + S(" = 'A1'"), t->k.amount), "0");
  EXPECT_EQ(t->HeadCell(t->k.lines, S(t->k.code) + S(" = 'A1'"), "商品コード"), "G2");
}

// With CompanyTag BELIS, the staff code becomes the 社員番号 of the matching 店舗従業者テーブル row for the
// slip's store. B1 at this store gets E05 and B9, a head-office slip of another store and day,
// gets F05. The row written without 店舗コード counts as this store's, as the E05 result shows.
TEST_P(StockSlips, BelisRewritesStaffCodesPerStore) {
  t->w->c().CompanyTag = S("BELIS");
  t->w->Store().Execute(S("insert into 従業者マスタ (従業者コード, 従業者名) values ('S05', 'Ken')"));
  t->w->Insert(t->w->Store(), S(t->k.header), t->Header(S("B1"), S("2024/04/01"), Lit("S05")));
  Row other = t->Header(S("B9"), S("2024/03/01"), Lit("S05"));
  other.insert(S("店舗コード"), Lit(kOtherStore));
  t->w->Head(S(t->k.header), other);
  t->w->Head(S("店舗従業者テーブル"), {{S("従業者コード"), Lit("S05")}, {S("社員番号"), Lit("E05")}});
  t->w->Head(S("店舗従業者テーブル"),
             {{S("店舗コード"), Lit(kOtherStore)}, {S("従業者コード"), Lit("S05")}, {S("社員番号"), Lit("F05")}});
  ASSERT_EQ(t->Run(), 0) << t->Log();
  EXPECT_EQ(t->HeadCell(t->k.header, S(t->k.code) + S(" = 'B1'"), "スタッフコード"), "E05");
  EXPECT_EQ(t->HeadCell(t->k.header, S(t->k.code) + S(" = 'B9'"), "スタッフコード"), "F05");
}

// Each test name is KindName of the store kind followed by the Kind's name field.
INSTANTIATE_TEST_SUITE_P(All, StockSlips,
                         ::testing::Combine(::testing::Values(StoreKind::File, StoreKind::Server),
                                            ::testing::Values(0, 1, 2, 3)),
                         [](const auto& info) {
                           return KindName(std::get<0>(info.param)) + kKinds[std::get<1>(info.param)].name;
                         });

// --- single operations --------------------------------------------------------

class StockSlipsOne : public ::testing::TestWithParam<StoreKind> {};

// Covers arrivals and stock-in only. A head-office line without a header stays while the store
// still has that line, matching 00001234567 to the store's 1234567 by the same zero prefix.
// Otherwise it is deleted, here on 2024/05/01, away from the slips' day. Of the three lines, only
// No = 2 goes.
TEST_P(StockSlipsOne, OrphanLinesStayWhileTheStoreHasThem) {
  for (const Kind* k : {&kKinds[0], &kKinds[1]}) {
    Slips t(GetParam(), *k);
    t.w->Head(S(k->lines), t.Line(S("00001234567"), 1));  // the store keeps 1234567 / 1
    t.w->Head(S(k->lines), t.Line(S("00001234567"), 2));  // gone at the store
    t.w->Head(S(k->lines), t.Line(S("K1"), 1));           // kept at the store
    t.w->Insert(t.w->Store(), S(k->lines), t.Line(S("1234567"), 1));
    t.w->Insert(t.w->Store(), S(k->lines), t.Line(S("K1"), 1));
    ASSERT_EQ(t.Run(QDate(2024, 5, 1)), 0) << t.Log();
    EXPECT_EQ(t.Lines(), 2) << k->name;
    EXPECT_EQ(t.Lines(S("No = 2")), 0) << k->name;
  }
}

// With CompanyTag QUILLOR, stock-in and stock-out send the partner's last two characters: ABCDE
// becomes DE, and Z, being shorter, stays Z. The update path does the same, turning XYZ into YZ.
// Arrivals are kept last in the loop and detected by address.
TEST_P(StockSlipsOne, QuillorSendsTheLastTwoCharactersOfThePartner) {
  for (const Kind* k : {&kKinds[1], &kKinds[2], &kKinds[0]}) {
    Slips t(GetParam(), *k);
    t.w->c().CompanyTag = S("QUILLOR");
    Row a = t.Header(S("Q1"));
    a[S(k->partner)] = Lit("ABCDE");
    Row b = t.Header(S("Q2"));
    b[S(k->partner)] = Lit("Z");
    t.w->Insert(t.w->Store(), S(k->header), a);
    t.w->Insert(t.w->Store(), S(k->header), b);
    ASSERT_EQ(t.Run(), 0) << t.Log();
    const bool cut = k != &kKinds[0];  // arrivals send their supplier unchanged
    EXPECT_EQ(t.HeadCell(k->header, S(k->code) + S(" = 'Q1'"), k->partner), cut ? "DE" : "ABCDE") << k->name;
    EXPECT_EQ(t.HeadCell(k->header, S(k->code) + S(" = 'Q2'"), k->partner), "Z") << k->name;
    // The update path too.
    t.w->Store().Execute(S("update ") + S(k->header) + S(" set ") + S(k->partner) + S(" = 'XYZ' where ") + S(k->code) +
                         S(" = 'Q1'"));
    ASSERT_EQ(t.Run(), 0) << t.Log();
    EXPECT_EQ(t.HeadCell(k->header, S(k->code) + S(" = 'Q1'"), k->partner), cut ? "YZ" : "XYZ") << k->name;
  }
}

// The order code is given with a doubled apostrophe and arrives at the head office as O'1, so the
// apostrophe survives the upload's quoting. A Null memo is written as "" on insert. The update
// path then carries the changed FLG and memo.
TEST_P(StockSlipsOne, ArrivalsCarryTheOrderColumnsAndUpdateThem) {
  Slips t(GetParam(), Arrivals());
  Row h = t.Header(S("N1"));
  h[S("発注年度")] = Lit("2023");
  h[S("発注伝票コード")] = Lit("O''1");
  h[S("FLG")] = Lit("1");
  h[S("摘要")] = kNullLit;
  t.w->Insert(t.w->Store(), S("入荷テーブル"), h);
  ASSERT_EQ(t.Run(), 0) << t.Log();
  EXPECT_EQ(t.HeadCell("入荷テーブル", S("入荷伝票コード = 'N1'"), "発注伝票コード"), "O'1");
  EXPECT_EQ(t.HeadCell("入荷テーブル", S("入荷伝票コード = 'N1'"), "摘要"), "");
  t.w->Store().Execute(S("update 入荷テーブル set FLG = '2', 摘要 = 'late'"));
  ASSERT_EQ(t.Run(), 0) << t.Log();
  EXPECT_EQ(t.HeadCell("入荷テーブル", S("入荷伝票コード = 'N1'"), "FLG"), "2");
  EXPECT_EQ(t.HeadCell("入荷テーブル", S("入荷伝票コード = 'N1'"), "摘要"), "late");
}

TEST_P(StockSlipsOne, ReturnsDayIsRewritten) {
  Slips t(GetParam(), Returns());
  t.HeadSlip(S("R0"), {1, 2});  // no longer at the store
  t.HeadSlip(S("R1"), {1, 2});
  t.w->Head(S("返品管理明細テーブル"), t.Line(S("R1"), 3));
  Row r1 = t.Header(S("R1"));
  r1[S("摘要")] = kNullLit;
  t.w->Insert(t.w->Store(), S("返品管理テーブル"), r1);
  Row line = t.Line(S("R1"), 1, S("700"));
  line[S("備考")] = kNullLit;
  t.w->Insert(t.w->Store(), S("返品管理明細テーブル"), line);
  ASSERT_EQ(t.Run(), 0) << t.Log();
  EXPECT_EQ(t.Heads(), 1);
  EXPECT_EQ(t.Lines(), 1);
  EXPECT_EQ(t.HeadCell("返品管理テーブル", S("返品伝票コード = 'R1'"), "摘要"), "<null>");
  EXPECT_EQ(t.HeadCell("返品管理明細テーブル", S("返品伝票コード = 'R1'"), "備考"), "<null>");
  EXPECT_EQ(t.HeadCell("返品管理明細テーブル", S("返品伝票コード = 'R1'"), "返品金額"), "700");
}

// Each case makes one statement fail: the second header delete, the second or third line delete,
// or the first header insert. Every time, Run returns -1, both head-office tables equal their
// snapshots, so deletes already done in that run do not remain, and exactly one log line names
// HenpinTblCollect.
TEST_P(StockSlipsOne, ReturnsFailureAfterEachDeleteKeepsTheHeadOffice) {
  // After the first header delete, after the lines' deletes of the old day
  // and of the store's line, and at the first insert.
  const std::pair<const char*, int> faults[] = {{"delete from 返品管理テーブル", 2},
                                                {"delete from 返品管理明細テーブル", 2},
                                                {"delete from 返品管理明細テーブル", 3},
                                                {"insert into 返品管理テーブル", 1}};
  for (const auto& [pattern, k] : faults) {
    Slips t(GetParam(), Returns());
    t.HeadSlip(S("R0"), {1});
    t.HeadSlip(S("R1"), {1, 2});
    t.StoreSlip(S("R1"), {1});
    const auto heads = t.w->Snapshot(t.w->head, S("返品管理テーブル"));
    const auto lines = t.w->Snapshot(t.w->head, S("返品管理明細テーブル"));
    t.w->c().cnHead.InjectFault(S(pattern), k, 1, db::FaultKind::GeneralFailure);
    EXPECT_EQ(t.Run(), -1) << pattern;
    EXPECT_EQ(t.w->Snapshot(t.w->head, S("返品管理テーブル")), heads) << pattern;
    EXPECT_EQ(t.w->Snapshot(t.w->head, S("返品管理明細テーブル")), lines) << pattern;
    const QStringList log = t.w->Log();
    ASSERT_EQ(log.size(), 1) << pattern;
    EXPECT_TRUE(log[0].startsWith(S("TidepostPro(HenpinTblCollect):"))) << log[0].toStdString();
  }
}

// The logged line names the sender and holds the failing statement pair: the lookup select of the
// line, then its insert, with the amount as CAST(500 as money).
TEST_P(StockSlipsOne, ErrorLineNamesTheOperationAndStatements) {
  Slips t(GetParam(), Arrivals());
  t.StoreSlip(S("E1"), {1});
  t.w->c().cnHead.InjectFault(S("insert into 入荷明細テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(t.Run(), -1);
  const QStringList log = t.w->Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(NyukaTblCollect):"))) << log[0].toStdString();
  // The line as logged has its apostrophes doubled.
  EXPECT_TRUE(log[0].contains(S("select * from 入荷明細テーブル where 店舗コード = ''0000123456'' and 年度 = ''2024'' and "
                                "入荷伝票コード = ''E1'' and No = ''1''insert into 入荷明細テーブル (店舗コード, 年度, "
                                "入荷伝票コード, No, 商品コード, 入荷数, 入荷金額, 備考) values (''0000123456'', ''2024'', "
                                "''E1'', ''1'', ''G1'', ''3'', CAST(500 as money), ''n'')")))
      << log[0].toStdString();
}

TEST_P(StockSlipsOne, StockInAndOutKeepSlipCodesOfAnotherFiscalYearApart) {
  // Slip codes start again with each fiscal year: the head office holds the
  // same code for two years, and only the year tells the slips apart.
  for (const Kind* k : {&kKinds[1], &kKinds[2]}) {
    Slips t(GetParam(), *k);
    // Builds the row as usual and then overrides 年度, since Header and Line always write 2024.
    auto header = [&](const char* code, const char* year, const char* day) {
      Row h = t.Header(S(code), S(day));
      h[S("年度")] = Lit(year);
      return h;
    };
    auto line = [&](const char* code, const char* year, int no) {
      Row l = t.Line(S(code), no);
      l[S("年度")] = Lit(year);
      return l;
    };
    // X1: last year's slip stays; this year's, deleted at the store, goes.
    t.w->Head(S(k->header), header("X1", "2023", "2023/06/01"));
    t.w->Head(S(k->lines), line("X1", "2023", 1));
    t.w->Head(S(k->lines), line("X1", "2023", 2));
    t.w->Head(S(k->header), header("X1", "2024", "2024/04/01"));
    t.w->Head(S(k->lines), line("X1", "2024", 1));
    // Y1: last year's lines (no longer at the store) are not this year's lost lines.
    t.w->Head(S(k->header), header("Y1", "2023", "2023/06/01"));
    t.w->Head(S(k->lines), line("Y1", "2023", 1));
    t.w->Head(S(k->lines), line("Y1", "2023", 2));
    t.w->Insert(t.w->Store(), S(k->header), header("Y1", "2024", "2024/04/01"));
    t.w->Insert(t.w->Store(), S(k->lines), line("Y1", "2024", 1));
    // Z1: one code of two years on the same day is two slips.
    t.w->Head(S(k->header), header("Z1", "2023", "2024/04/01"));
    t.w->Head(S(k->lines), line("Z1", "2023", 1));
    t.w->Insert(t.w->Store(), S(k->header), header("Z1", "2023", "2024/04/01"));
    t.w->Insert(t.w->Store(), S(k->lines), line("Z1", "2023", 1));
    Row z = header("Z1", "2024", "2024/04/01");
    z[S(k->partner)] = Lit("P2");
    t.w->Insert(t.w->Store(), S(k->header), z);
    t.w->Insert(t.w->Store(), S(k->lines), line("Z1", "2024", 1));
    ASSERT_EQ(t.Run(), 0) << t.Log();
    const QString code = S(k->code);
    EXPECT_EQ(t.Heads(code + S(" = 'X1'")), 1) << k->name;
    EXPECT_EQ(t.Lines(code + S(" = 'X1' and 年度 = '2023'")), 2) << k->name;
    EXPECT_EQ(t.Lines(code + S(" = 'X1' and 年度 = '2024'")), 0) << k->name;
    EXPECT_EQ(t.Lines(code + S(" = 'Y1' and 年度 = '2023'")), 2) << k->name;
    EXPECT_EQ(t.Lines(code + S(" = 'Y1' and 年度 = '2024'")), 1) << k->name;
    // Same code, same day, different year: each year's header keeps its own partner, and both
    // lines stay.
    EXPECT_EQ(t.HeadCell(k->header, code + S(" = 'Z1' and 年度 = '2023'"), k->partner), "P1") << k->name;
    EXPECT_EQ(t.HeadCell(k->header, code + S(" = 'Z1' and 年度 = '2024'"), k->partner), "P2") << k->name;
    EXPECT_EQ(t.Lines(code + S(" = 'Z1'")), 2) << k->name;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StockSlipsOne, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
}  // namespace tpt::stock_prepaid
