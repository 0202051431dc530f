// Restore of sales slips (UriDataCollect) on both kinds of store database.

#include "platform/db/connection.h"
#include "sales/slip_world.h"

#include <gtest/gtest.h>

#include <QTime>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace tpt::sales;

class SalesRestore : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Same as the provisional suite, but the world is built with false.
  std::unique_ptr<SlipWorld> NewWorld() { return std::make_unique<SlipWorld>(GetParam(), false); }
};

// Seconds are optional so the last second of the run day can be given.
QDateTime At(int h, int m, int s = 0) { return QDateTime(kRunDay, QTime(h, m, s)); }

TEST_P(SalesRestore, RestoresSlipsOfTheRunDayWithTheirLines) {
  auto w = NewWorld();
  // 00:00 and 23:59:59 both count as the run day. The slip at 23:59:59 on the day before does not.
  w->HeadSlip(Code(1), At(0, 0));
  w->HeadLine(Code(1), 1);
  w->HeadLine(Code(1), 2, {{QStringLiteral("明細担当者コード"), QStringLiteral("NULL")}});
  w->HeadSlip(Code(2), At(23, 59, 59));
  w->HeadLine(Code(2), 1, {{QStringLiteral("明細担当者コード"), Lit("E99")}});
  const QString dayBefore = QStringLiteral("202403310001");
  w->HeadSlip(dayBefore, QDateTime(kRunDay.addDays(-1), QTime(23, 59, 59)));
  w->HeadLine(dayBefore, 1);
  // A slip without lines is not restored (checked below).
  w->HeadSlip(Code(3), At(12, 0));  // no lines
  const QString otherStore = QStringLiteral("0000999999");
  // Slip 4 and its line belong to another store and are not read. That leaves 2 slips and 3 lines.
  w->HeadSlip(Code(4), At(12, 0), {}, otherStore);
  w->Insert(w->head, w->Lines(), {{QStringLiteral("店舗コード"), Lit(otherStore)},
                                  {QStringLiteral("伝票コード"), Lit(Code(4))},
                                  {QStringLiteral("行No"), QStringLiteral("1")}});

  EXPECT_EQ(w->Run(), 0);

  const auto first = w->StoreSlip(Code(1));
  ASSERT_TRUE(first);
  EXPECT_EQ(Text(first, "売上日"), QStringLiteral("2024/04/01"));
  EXPECT_EQ(first->Fields(QStringLiteral("売上時間")).ToDateTime(), At(0, 0));
  EXPECT_EQ(Text(first, "顧客コード"), QStringLiteral("C001"));
  EXPECT_EQ(Text(first, "主担当者コード"), QStringLiteral("S01"));
  EXPECT_EQ(first->Fields(QStringLiteral("小計")).ToDouble(), 100);
  EXPECT_EQ(w->StoreSlip(Code(2))->Fields(QStringLiteral("売上時間")).ToDateTime(), At(23, 59, 59));
  EXPECT_FALSE(w->StoreSlip(dayBefore));
  EXPECT_FALSE(w->StoreSlip(Code(3)));
  EXPECT_EQ(w->Count(w->Slips()), 2);
  EXPECT_EQ(w->Count(w->Lines()), 3);
  EXPECT_EQ(Text(w->StoreLine(Code(1), 1), "明細担当者コード"), QStringLiteral("S01"));
  EXPECT_TRUE(IsNull(w->StoreLine(Code(1), 2), "明細担当者コード"));
  EXPECT_EQ(Text(w->StoreLine(Code(2), 1), "明細担当者コード"), QStringLiteral("E99"));
  EXPECT_EQ(w->StoreLine(Code(1), 1)->Fields(QStringLiteral("単価")).ToDouble(), 1000);
  // The window gets its events after every line and every slip.
  EXPECT_EQ(w->env.ui.events, 3 + 3);
  const QStringList log = w->env.LogLines();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log.last().endsWith(QStringLiteral(") - 　→売上関連の復元終了")));
}

TEST_P(SalesRestore, UpdatesKnownSlipsAndLinesAndInsertsNewLines) {
  auto w = NewWorld();
  const QString code = Lit(Code(1));
  w->Insert(w->Store(), w->Slips(), {{QStringLiteral("伝票コード"), code},
                                     {QStringLiteral("顧客コード"), Lit("OLD")},
                                     {QStringLiteral("小計"), QStringLiteral("1")}});
  for (int no : {1, 3})
    w->Insert(w->Store(), w->Lines(), {{QStringLiteral("伝票コード"), code},
                                       {QStringLiteral("行No"), QString::number(no)},
                                       {QStringLiteral("技術商品コード"), Lit("OLD")}});
  w->HeadSlip(Code(1), At(9, 5));
  w->HeadLine(Code(1), 1);
  w->HeadLine(Code(1), 2, {{QStringLiteral("技術商品コード"), Lit("T02")}});

  EXPECT_EQ(w->Run(), 0);

  const auto slip = w->StoreSlip(Code(1));
  EXPECT_EQ(Text(slip, "顧客コード"), QStringLiteral("C001"));
  EXPECT_EQ(slip->Fields(QStringLiteral("小計")).ToDouble(), 100);
  EXPECT_EQ(Text(w->StoreLine(Code(1), 1), "技術商品コード"), QStringLiteral("T01"));
  EXPECT_EQ(w->StoreLine(Code(1), 1)->Fields(QStringLiteral("金額")).ToDouble(), 1000);
  EXPECT_EQ(Text(w->StoreLine(Code(1), 2), "技術商品コード"), QStringLiteral("T02"));
  EXPECT_EQ(Text(w->StoreLine(Code(1), 3), "技術商品コード"), QStringLiteral("OLD"));
  EXPECT_EQ(w->Count(w->Slips()), 1);
}

TEST_P(SalesRestore, WritesEachValueInItsForm) {
  auto w = NewWorld();
  // The values are written as SQL literals. Traced: the quoted メモ with CR LF is stored as
  // it'sfine, and O''Hara is stored as O'Hara. chk_flg NULL becomes "1" and 預金 NULL becomes 0. A
  // 1900 次回予定日 is stored as Null. An empty 新規区分 comes back Null, while a NULL 予約区分 comes back as
  // an empty string. 指名担当者 is Null although the head office has Hanako.
  w->HeadSlip(Code(1), At(9, 5),
              {{QStringLiteral("メモ"), QStringLiteral("'it''s\r\nfine'")},
               {QStringLiteral("顧客名"), Lit("O''Hara")},
               {QStringLiteral("chk_flg"), QStringLiteral("NULL")},
               {QStringLiteral("預金"), QStringLiteral("NULL")},
               {QStringLiteral("次回予定日"), Lit("1900/01/01")},
               {QStringLiteral("今回予定日"), Lit("2024/05/01")},
               {QStringLiteral("新規区分"), Lit("")},
               {QStringLiteral("予約区分"), QStringLiteral("NULL")},
               {QStringLiteral("指名担当者コード"), QStringLiteral("NULL")},
               {QStringLiteral("指名担当者"), Lit("Hanako")}});
  // A NULL unit price on the line is stored as 0, not Null.
  w->HeadLine(Code(1), 1, {{QStringLiteral("単価"), QStringLiteral("NULL")}});

  EXPECT_EQ(w->Run(), 0);

  const auto slip = w->StoreSlip(Code(1));
  ASSERT_TRUE(slip);
  EXPECT_EQ(Text(slip, "メモ"), QStringLiteral("it'sfine"));
  EXPECT_EQ(Text(slip, "顧客名"), QStringLiteral("O'Hara"));
  EXPECT_EQ(Text(slip, "chk_flg"), QStringLiteral("1"));
  EXPECT_FALSE(IsNull(slip, "預金"));
  EXPECT_EQ(slip->Fields(QStringLiteral("預金")).ToDouble(), 0);
  EXPECT_TRUE(IsNull(slip, "次回予定日"));
  EXPECT_EQ(slip->Fields(QStringLiteral("今回予定日")).ToDateTime().date(), QDate(2024, 5, 1));
  EXPECT_TRUE(IsNull(slip, "新規区分"));
  EXPECT_FALSE(IsNull(slip, "予約区分"));
  EXPECT_EQ(Text(slip, "予約区分"), QString());
  EXPECT_TRUE(IsNull(slip, "指名担当者"));
  EXPECT_EQ(slip->Fields(QStringLiteral("売上時間")).ToDateTime(), At(9, 5));
  const auto line = w->StoreLine(Code(1), 1);
  EXPECT_FALSE(IsNull(line, "単価"));
  EXPECT_EQ(line->Fields(QStringLiteral("単価")).ToDouble(), 0);
}

// One optional group: a column dropped on one side, and a column of the same
// group that the head office fills, which must then stay unwritten.
struct GroupCase {
  // Each case names where to drop a column and which column, in slips or lines, must then come
  // back Null. In some cases the companion is the dropped column itself.
  const char* what;
  SlipWorld::Side side;
  bool droppedInLines;
  const char* dropped;
  bool companionInLines;
  const char* companion;
};

using Side = SlipWorld::Side;

const std::vector<GroupCase> kGroups = {
    {"nominated staff, head office", Side::Head, false, "指名担当者コード", false, "指名担当者"},
    {"figures, store", Side::StoreDb, false, "g1", false, "g2"},
    {"prepaid discount sum, store", Side::StoreDb, false, "プリ値引額計", false, "プリ値引額計"},
    {"notes, store file", Side::File, false, "付箋内容", false, "付箋FLG"},
    {"billing, head office", Side::Head, false, "請求先_1", false, "請求先＿２"},
    {"multiplier, head office", Side::Head, false, "倍数", false, "倍数"},
    {"visit reason, store file", Side::File, false, "来店動機", false, "店舗"},
    {"promotion flag, head office", Side::Head, true, "販促品FLG", true, "販促品FLG"},
    {"privilege cards, store file", Side::File, false, "優待カード1", false, "優待カード2"},
    {"third card, head office", Side::Head, false, "カード種別_3", false, "カード支払額_4"},
    {"source slip, store", Side::StoreDb, false, "先伝票区分", false, "元伝票コード"},
    {"automatic settlement, head office", Side::Head, true, "自動値引ポイント", true, "自動精算無しFLG"},
    {"second discounts, store file", Side::File, false, "値引額計_2", true, "値引理由_2"},
    {"line tax, store", Side::StoreDb, true, "消費税", true, "消費税"},
    {"prepaid discount, head office", Side::Head, true, "プリ値引額", true, "プリ値引額"},
    {"points before multiplying, store", Side::StoreDb, false, "元ポイント", false, "元ポイント"},
    {"cancelling slip, store file", Side::File, false, "赤伝票コード", false, "赤伝票コード"},
    {"source slip class, head office", Side::Head, false, "元伝票区分", false, "元伝票区分"},
    {"not to be changed, store", Side::StoreDb, true, "変更不可", true, "変更不可"},
};

void FillGroups(SlipWorld& w) {
  // Every companion column gets a head office value, so a Null after the run points only to its
  // group being off.
  w.HeadSlip(Code(1), At(9, 0),
             {{QStringLiteral("指名担当者コード"), Lit("E01")}, {QStringLiteral("指名担当者"), Lit("Hanako")},
              {QStringLiteral("プリ値引額計"), QStringLiteral("9")},
              {QStringLiteral("付箋FLG"), Lit("1")}, {QStringLiteral("付箋内容"), Lit("note")},
              {QStringLiteral("請求先_1"), Lit("B1")}, {QStringLiteral("請求先_2"), Lit("B2")},
              {QStringLiteral("倍数"), QStringLiteral("2")},
              {QStringLiteral("来店動機"), Lit("M")}, {QStringLiteral("店舗"), Lit("SHOP")},
              {QStringLiteral("優待カード1"), Lit("P1")}, {QStringLiteral("優待カード2"), Lit("P2")},
              {QStringLiteral("カード種別_3"), Lit("K3")}, {QStringLiteral("カード種別_4"), Lit("K4")},
              {QStringLiteral("カード支払額_3"), QStringLiteral("5")},
              {QStringLiteral("カード支払額_4"), QStringLiteral("6")},
              {QStringLiteral("元伝票コード"), Lit("SRC")}, {QStringLiteral("先伝票区分"), Lit("1")},
              {QStringLiteral("値引額計_2"), QStringLiteral("7")}, {QStringLiteral("顧客名"), Lit("Name")},
              {QStringLiteral("元ポイント"), QStringLiteral("10")}, {QStringLiteral("赤伝票コード"), Lit("RED")},
              {QStringLiteral("元伝票区分"), Lit("2")}});
  w.HeadLine(Code(1), 1,
             {{QStringLiteral("販促品FLG"), Lit("1")}, {QStringLiteral("自動精算無しFLG"), Lit("1")},
              {QStringLiteral("自動値引ポイント"), QStringLiteral("3")},
              {QStringLiteral("値引理由_2"), Lit("R2")}, {QStringLiteral("消費税"), QStringLiteral("48")},
              {QStringLiteral("プリ値引額"), QStringLiteral("5")}, {QStringLiteral("変更不可"), Lit("1")}});
}

std::optional<db::Recordset> Companion(SlipWorld& w, const GroupCase& g) {
  // Picks the store line or the store slip holding the case's companion column.
  return g.companionInLines ? w.StoreLine(Code(1), 1) : w.StoreSlip(Code(1));
}

TEST_P(SalesRestore, WritesEveryOptionalGroupThatBothSidesHave) {
  auto w = NewWorld();
  FillGroups(*w);
  ASSERT_EQ(w->Run(), 0);
  // With no column dropped, every group's companion is written.
  for (const GroupCase& g : kGroups) EXPECT_FALSE(IsNull(Companion(*w, g), g.companion)) << g.what;
}

TEST_P(SalesRestore, AMissingColumnOnEitherSideSwitchesItsGroupOff) {
  for (const GroupCase& g : kGroups) {
    SCOPED_TRACE(g.what);
    // Each case uses a fresh world, so only one group is off at a time.
    auto w = NewWorld();
    FillGroups(*w);
    w->Drop(g.side, g.droppedInLines ? w->Lines() : w->Slips(), QString::fromUtf8(g.dropped));
    ASSERT_EQ(w->Run(), 0);
    const auto row = Companion(*w, g);
    ASSERT_TRUE(row);
    // When the dropped column is the companion itself, the store row may lack it, so Null is only
    // checked when the field exists.
    if (row->HasField(QString::fromUtf8(g.companion))) {
      EXPECT_TRUE(IsNull(row, g.companion));
    }
    // Switching a group off never stops the rest of the slip from being restored.
    EXPECT_EQ(Text(w->StoreSlip(Code(1)), "顧客コード"), QStringLiteral("C001"));
  }
}

TEST_P(SalesRestore, TheStoreFileDecidesSomeGroupsEvenForAStoreServer) {
  auto w = NewWorld();
  FillGroups(*w);
  // Dropping 来店動機 from the store file switches off 店舗 even in a Server run, while the notes group
  // still writes 付箋FLG.
  w->Drop(Side::File, w->Slips(), QStringLiteral("来店動機"));
  ASSERT_EQ(w->Run(), 0);
  // The store server (when there is one) keeps the column, yet it is not written.
  const auto slip = w->StoreSlip(Code(1));
  EXPECT_TRUE(IsNull(slip, "店舗"));
  EXPECT_EQ(Text(slip, "付箋FLG"), QStringLiteral("1"));
}

struct SettingCase {
  const char* what;
  // arrange runs before Run on the world and check runs after it.
  std::function<void(SlipWorld&)> arrange;
  std::function<void(SlipWorld&)> check;
};

TEST_P(SalesRestore, SettingsSwitchTheirColumns) {
  const Row slipValues{{QStringLiteral("スタイルコード"), Lit("ST")}, {QStringLiteral("性別"), Lit("F")},
                       {QStringLiteral("プリペイド支払額"), QStringLiteral("30")},
                       {QStringLiteral("シーケンス番号"), Lit("SEQ")}, {QStringLiteral("決済PC名"), Lit("PC1")}};
  const Row lineValues{{QStringLiteral("セットコード"), Lit("SET")}, {QStringLiteral("セット管理番号"), QStringLiteral("2")}};
  const std::vector<SettingCase> cases = {
      {"no settings", [](SlipWorld&) {},
       [](SlipWorld& w) {
         const auto s = w.StoreSlip(Code(1));
         // With no setting on, every switched column is Null, including 内金, which slipValues never
         // sets.
         for (const char* f : {"スタイルコード", "性別", "プリペイド支払額", "内金", "シーケンス番号", "決済PC名"})
           EXPECT_TRUE(IsNull(s, f)) << f;
         EXPECT_TRUE(IsNull(w.StoreLine(Code(1), 1), "セットコード"));
       }},
      {"QUILLOR with the head office's sex", [](SlipWorld& w) { w.c().CompanyTag = QStringLiteral("QUILLOR"); },
       [](SlipWorld& w) {
         EXPECT_EQ(Text(w.StoreSlip(Code(1)), "スタイルコード"), QStringLiteral("ST"));
         EXPECT_EQ(Text(w.StoreSlip(Code(1)), "性別"), QStringLiteral("F"));
       }},
      {"QUILLOR, head office without sex",
       [](SlipWorld& w) {
         w.c().CompanyTag = QStringLiteral("QUILLOR");
         w.Drop(Side::Head, w.Slips(), QStringLiteral("性別"));
       },
       [](SlipWorld& w) {
         EXPECT_EQ(Text(w.StoreSlip(Code(1)), "スタイルコード"), QStringLiteral("ST"));
         EXPECT_TRUE(IsNull(w.StoreSlip(Code(1)), "性別"));
       }},
      {"prepaid", [](SlipWorld& w) { w.c().Hensu90004 = QStringLiteral("1"); },
       [](SlipWorld& w) {
         EXPECT_EQ(w.StoreSlip(Code(1))->Fields(QStringLiteral("プリペイド支払額")).ToDouble(), 30);
         EXPECT_EQ(w.StoreSlip(Code(1))->Fields(QStringLiteral("プリペイド支払額_2")).ToDouble(), 0);
         EXPECT_EQ(w.StoreSlip(Code(1))->Fields(QStringLiteral("内金")).ToDouble(), 100);
       }},
      {"set menus", [](SlipWorld& w) { w.c().Hensu90027 = QStringLiteral("1"); },
       [](SlipWorld& w) {
         EXPECT_EQ(Text(w.StoreLine(Code(1), 1), "セットコード"), QStringLiteral("SET"));
         EXPECT_EQ(w.StoreLine(Code(1), 1)->Fields(QStringLiteral("セット管理番号")).ToInt64(), 2);
       }},
      {"card terminal", [](SlipWorld& w) { w.c().Hensu90028 = QStringLiteral("1"); },
       [](SlipWorld& w) {
         EXPECT_EQ(Text(w.StoreSlip(Code(1)), "シーケンス番号"), QStringLiteral("SEQ"));
         EXPECT_EQ(Text(w.StoreSlip(Code(1)), "決済PC名"), QStringLiteral("PC1"));
       }},
      {"card terminal, store without the paying computer",
       [](SlipWorld& w) {
         w.c().Hensu90028 = QStringLiteral("1");
         w.Drop(Side::StoreDb, w.Slips(), QStringLiteral("決済PC名"));
       },
       [](SlipWorld& w) { EXPECT_EQ(Text(w.StoreSlip(Code(1)), "シーケンス番号"), QStringLiteral("SEQ")); }},
  };
  for (const SettingCase& sc : cases) {
    SCOPED_TRACE(sc.what);
    auto w = NewWorld();
    w->HeadSlip(Code(1), At(9, 0), slipValues);
    w->HeadLine(Code(1), 1, lineValues);
    sc.arrange(*w);
    ASSERT_EQ(w->Run(), 0);
    sc.check(*w);
  }
}

TEST_P(SalesRestore, AsksForThePayingComputerColumnForEverySlip) {
  auto w = NewWorld();
  w->c().Hensu90028 = QStringLiteral("1");
  for (int n : {1, 2}) {
    w->HeadSlip(Code(n), At(9, n), {{QStringLiteral("決済PC名"), Lit("PC1")}});
    w->HeadLine(Code(n), 1);
  }
  // The second slip's probe of the column fails (the first slip's probe and
  // insert are the first two statements naming it): a probe that fails, not
  // one that finds no column, ends the step with its line.
  w->c().StoreDb().InjectFault(QStringLiteral("決済PC名"), 3, 1, db::FaultKind::GeneralFailure);
  // Slip 1 and its line stay in the store. Slip 2 and its line are never written, so a single line
  // remains.
  ASSERT_EQ(w->Run(), -1);
  EXPECT_EQ(Text(w->StoreSlip(Code(1)), "決済PC名"), QStringLiteral("PC1"));
  EXPECT_FALSE(w->StoreSlip(Code(2)));
  EXPECT_EQ(w->Count(w->Lines()), 1);
  const QStringList log = w->env.LogLines();
  ASSERT_EQ(log.size(), 1);
  // The log line names the step, gives the injected message and then the probe SELECT that failed.
  EXPECT_TRUE(log.last().contains(QStringLiteral("(UriDataCollect):[injected] general failure"
                                                 "SELECT top 1 決済PC名 from 売上テーブル")))
      << log.last().toStdString();
}

TEST_P(SalesRestore, AnErrorEndsTheStepAndKeepsWhatWasWritten) {
  auto w = NewWorld();
  for (int n : {1, 2, 3}) {
    // Slip 3 gets an unquoted NULL 小計, which fails its insert.
    w->HeadSlip(Code(n), At(9, n), n == 3 ? Row{{QStringLiteral("小計"), QStringLiteral("NULL")}} : Row{});
    w->HeadLine(Code(n), 1);
    w->HeadLine(Code(n), 2);
  }
  EXPECT_EQ(w->Run(), -1);
  EXPECT_TRUE(w->StoreSlip(Code(1)));
  EXPECT_TRUE(w->StoreSlip(Code(2)));
  EXPECT_FALSE(w->StoreSlip(Code(3)));
  // Slips 1 and 2 with their four lines stay in the store, because earlier slips are not undone.
  EXPECT_EQ(w->Count(w->Lines()), 4);
  const QStringList log = w->env.LogLines();
  ASSERT_EQ(log.size(), 1);
  // The file line has its apostrophes doubled.
  const QString expected = w->c().ProgramName + QStringLiteral("(UriDataCollect):型が一致しません。") +
                           QStringLiteral("SELECT * FROM 売上テーブル WHERE 伝票コード = ''") + Code(3) +
                           QStringLiteral("''insert into 売上テーブル ( 顧客コード, 売上日,");
  EXPECT_TRUE(log.last().contains(expected)) << log.last().toStdString();
  // The logged insert stops after a trailing comma, the way AppendInsert leaves its text when a
  // value fails.
  EXPECT_TRUE(log.last().endsWith(QStringLiteral(", NULL, '''', '''',"))) << log.last().toStdString();
}

TEST_P(SalesRestore, TheErrorLineHidesTheCustomersNameAndKana) {
  auto w = NewWorld();
  w->HeadSlip(Code(1), At(9, 5),
              {{QStringLiteral("顧客コード"), Lit("C77")},
               {QStringLiteral("顧客名"), Lit("O''Hara 花子")},
               {QStringLiteral("カナ名"), Lit("オハラハナコ")}});
  w->HeadLine(Code(1), 1);
  // The fault is injected into the slip insert so that its text reaches the log.
  w->c().StoreDb().InjectFault(QStringLiteral("insert into 売上テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(w->Run(), -1);
  const QStringList log = w->env.LogLines();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].contains(QStringLiteral("insert into 売上テーブル ( 顧客コード,"))) << log[0].toStdString();
  // The customer code stays readable in the log, while the name and kana values are each replaced
  // by ********.
  EXPECT_TRUE(log[0].contains(QStringLiteral("''C77''"))) << log[0].toStdString();
  EXPECT_TRUE(log[0].contains(QStringLiteral("''********''"))) << log[0].toStdString();
  EXPECT_FALSE(log[0].contains(QStringLiteral("Hara"))) << log[0].toStdString();
  EXPECT_FALSE(log[0].contains(QStringLiteral("オハラ"))) << log[0].toStdString();
}

// Every test runs once against a File store and once against a Server store.
INSTANTIATE_TEST_SUITE_P(StoreKinds, SalesRestore, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) {
                           return std::string(info.param == StoreKind::File ? "File" : "Server");
                         });

}  // namespace
