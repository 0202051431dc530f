// The answers to the head office's item and customer check requests, on both
// kinds of store database.

#include "corrections/corrections_senders.h"
#include "corrections/correction_world.h"

#include <gtest/gtest.h>

namespace {

using namespace tpt::corrections;

// The two marks the check operations write into 状態: kYes when the store has the requested code and
// kNo when it does not. A request that is not answered keeps 状態 Null.
const QString kYes = QStringLiteral("○");
const QString kNo = QStringLiteral("×");

// Each test runs once for each StoreKind listed at the bottom. SetUp builds a fresh
// CorrectionWorld, so no rows or injected failures carry over between tests or kinds.
class CheckAnswers : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override { w = std::make_unique<CorrectionWorld>(GetParam()); }

  // Adds one item to the store's 技術商品マスタ with FLG and 棚卸区分 '1' and 発注拒否 '0'; GishoChk_ZOL below
  // expects these values to be replaced on a requested item and kept on any other. The code goes
  // in as SQL literal text, so a quote must be doubled: "A''1" stores A'1.
  void Item(const char* code, const char* kind = "1") {
    w->Insert(w->Store(), QStringLiteral("技術商品マスタ"),
              {{"技術商品コード", Lit(code)}, {"商品区分", Lit(kind)}, {"FLG", Lit("1")}, {"棚卸区分", Lit("1")},
               {"発注拒否", Lit("0")}});
  }
  // Requests: a code, "" for an empty code, nullptr for a Null one.
  void Requests(const char* table, std::initializer_list<const char*> codes, const QString& store = kStore) {
    // Writes one head-office row per code for the given store. nullptr writes a bare NULL, so a
    // Null code and an empty code are separate requests.
    for (const char* code : codes)
      w->Insert(w->head, QString::fromUtf8(table),
                {{"店舗コード", Lit(store)}, {"技術商品コード", code ? Lit(code) : QStringLiteral("NULL")}});
  }
  // Returns rows as 'code|col…' with <null> for Null, sorted by store then code. kStore's requests
  // (0000301234) therefore come before kOther's (0000309999), and within one store the Null code
  // comes first, then the empty one.
  QStringList Answers(const char* table, const QStringList& cols = {QStringLiteral("状態")}) {
    return w->Dump(w->head, QString::fromUtf8(table), QStringList{QStringLiteral("技術商品コード")} + cols,
                   QStringLiteral("店舗コード, 技術商品コード"));
  }
  // Returns the item rows in code order as 'code|発注拒否|商品区分|FLG|棚卸区分'.
  QStringList Items() {
    return w->Dump(w->Store(), QStringLiteral("技術商品マスタ"),
                   {QStringLiteral("技術商品コード"), QStringLiteral("発注拒否"), QStringLiteral("商品区分"),
                    QStringLiteral("FLG"), QStringLiteral("棚卸区分")},
                   QStringLiteral("技術商品コード"));
  }

  // Recreated by SetUp for each test. The helpers reach the store database through Store() and the
  // head office through head.
  std::unique_ptr<CorrectionWorld> w;
};

// Traced: A'1 exists, so kStore's A'1 gets kYes, and B1 is absent, so it gets kNo. The Null and
// empty codes stay unanswered. kOther's A'1 also stays unanswered even though the item exists,
// because only kStore's requests are handled.
TEST_P(CheckAnswers, GishoChkAnswersWhetherTheStoreHasTheItem) {
  Item("A''1");
  Requests("技術商品CHK", {"A''1", "", nullptr, "B1"});
  Requests("技術商品CHK", {"A''1"}, kOther);
  corrections::GishoChk(w->c());
  // No log line carries the operation's tag, so no statement failed.
  EXPECT_TRUE(w->Lines(QStringLiteral("(GishoChk):")).isEmpty());
  EXPECT_EQ(Answers("技術商品CHK"),
            (QStringList{"<null>|<null>", "|<null>", "A'1|" + kYes, "B1|" + kNo, "A'1|<null>"}));
}

// A1 is deleted and answered kYes, and C1 was never there and gets kNo. The empty code is left
// alone. B1 was not requested, so it keeps the table at one row.
TEST_P(CheckAnswers, GishoDelChkDeletesAndAnswers) {
  Item("A1");
  Item("B1");
  Requests("技術商品削除CHK", {"A1", "", "C1"});
  corrections::GishoDelChk(w->c());
  EXPECT_EQ(Answers("技術商品削除CHK"), (QStringList{"|<null>", "A1|" + kYes, "C1|" + kNo}));
  EXPECT_EQ(w->Count(w->Store(), QStringLiteral("技術商品マスタ")), 1);

  // An item that survives its delete gets no answer and stays pending.
  Requests("技術商品削除CHK", {"B1"});
  // The injected failure stops B1's delete. It is logged once, and B1's request keeps 状態 Null.
  w->c().StoreDb().InjectFault(QStringLiteral("Delete From 技術商品マスタ"), 1, 1, db::FaultKind::GeneralFailure);
  corrections::GishoDelChk(w->c());
  EXPECT_EQ(w->Lines(QStringLiteral("(GishoDelChk):")).size(), 1);
  EXPECT_TRUE(Answers("技術商品削除CHK").contains(QStringLiteral("B1|<null>")));
  w->c().StoreDb().ClearFaults();
  // The trigger puts the code back after every delete, so the delete itself succeeds but B1 is
  // still in the table afterwards. The log count staying at one shows that this outcome writes no
  // line.
  w->Store().Execute(QStringLiteral("CREATE TRIGGER keep AFTER DELETE ON 技術商品マスタ BEGIN "
                                    "INSERT INTO 技術商品マスタ (技術商品コード) VALUES (old.技術商品コード); END"));
  corrections::GishoDelChk(w->c());
  EXPECT_TRUE(Answers("技術商品削除CHK").contains(QStringLiteral("B1|<null>")));
  EXPECT_EQ(w->Count(w->Store(), QStringLiteral("技術商品マスタ"), QStringLiteral("技術商品コード = 'B1'")), 1);
  EXPECT_EQ(w->Lines(QStringLiteral("(GishoDelChk):")).size(), 1);
}

// A1 is requested and exists, so all five answer columns get kYes; its row gets 発注拒否 1, with 商品区分,
// FLG and 棚卸区分 set Null. C1 gets kNo in all five columns, and the Null code is left unanswered. B1
// was not requested and keeps 0|9|1|1.
TEST_P(CheckAnswers, GishoChk_ZOLBarsOrderingAndAnswersFiveColumns) {
  Item("A1");
  Item("B1", "9");
  Requests("技術商品CHK_ZOL", {"A1", nullptr, "C1"});
  corrections::GishoChk_ZOL(w->c());
  const QStringList cols{QStringLiteral("発注禁止"), QStringLiteral("商品管理"), QStringLiteral("フロント表示"),
                         QStringLiteral("棚卸管理"), QStringLiteral("状態")};
  const QString yes5 = QStringList(5, kYes).join('|');
  const QString no5 = QStringList(5, kNo).join('|');
  EXPECT_EQ(Answers("技術商品CHK_ZOL", cols),
            (QStringList{"<null>|<null>|<null>|<null>|<null>|<null>", "A1|" + yes5, "C1|" + no5}));
  EXPECT_EQ(Items(), (QStringList{"A1|1|<null>|<null>|<null>", "B1|0|9|1|1"}));
}

TEST_P(CheckAnswers, KokyakuChkWritesNamesAndAppendsTheStore) {
  // A run-status row for kStore whose 停止 is ' ', not '1', so nothing asks the run to stop.
  w->Insert(w->head, QStringLiteral("処理中テーブル"), {{"ID", Lit(kStore)}, {"停止", Lit(" ")}});
  for (const char* code : {"K1", "K2"})
    w->Insert(w->Store(), QStringLiteral("顧客マスタ"), {{"顧客コード", Lit(code)}, {"顧客名", Lit("Old")}});
  w->Insert(w->head, QStringLiteral("顧客マスタCHK_ZOL"), {{"顧客コード", Lit("K1")}, {"顧客名", Lit("O''Hara")}});
  w->Insert(w->head, QStringLiteral("顧客マスタCHK_ZOL"),
            {{"顧客コード", Lit("K2")}, {"顧客名", Lit("")}, {"状態", Lit(kOther + ",")}});
  w->Insert(w->head, QStringLiteral("顧客マスタCHK_ZOL"), {{"顧客コード", Lit("K3")}, {"顧客名", Lit("New")}});
  w->Insert(w->head, QStringLiteral("顧客マスタCHK_ZOL"),
            {{"顧客コード", Lit("K4")}, {"顧客名", Lit("Done")}, {"状態", Lit(kStore + ",")}});

  // Traced: K1 has no 状態 and takes the new name. K2 was already answered for kOther, so kStore is
  // appended after the existing text, but its empty name leaves the store's 'Old'. K3 is not in
  // the store's 顧客マスタ, so no row is added, yet it is still marked. K4 already lists kStore and is
  // skipped, which is why the progress reads 3/3.
  corrections::kokyakuChk_ZOL(w->c());

  EXPECT_TRUE(w->Lines(QStringLiteral("(kokyakuChk_ZOL):")).isEmpty());
  EXPECT_EQ(w->Dump(w->Store(), QStringLiteral("顧客マスタ"), {QStringLiteral("顧客名")}, QStringLiteral("顧客コード")),
            (QStringList{"O'Hara", "Old"}));
  EXPECT_EQ(w->Dump(w->head, QStringLiteral("顧客マスタCHK_ZOL"), {QStringLiteral("状態")}, QStringLiteral("顧客コード")),
            (QStringList{kStore + ",", kOther + "," + kStore + ",", kStore + ",", kStore + ","}));
  EXPECT_EQ(w->c().TreatName, QStringLiteral("顧客名更新(3/3件)"));
}

TEST_P(CheckAnswers, KokyakuChkStopsOnRequest) {
  for (const char* code : {"K1", "K2"})
    w->Insert(w->head, QStringLiteral("顧客マスタCHK_ZOL"), {{"顧客コード", Lit(code)}, {"顧客名", Lit("N")}});
  // Without a run-status row nothing asks it to stop.
  corrections::kokyakuChk_ZOL(w->c());
  EXPECT_TRUE(w->Lines(QStringLiteral("(kokyakuChk_ZOL):")).isEmpty());
  // Both rows were marked, so none is left with 状態 Null.
  EXPECT_EQ(w->Count(w->head, QStringLiteral("顧客マスタCHK_ZOL"), QStringLiteral("状態 Is Null")), 0);

  w->head.Execute(QStringLiteral("update 顧客マスタCHK_ZOL set 状態 = Null"));
  // The progress of the first call wrote the store's run-status row.
  w->head.Execute(QStringLiteral("update 処理中テーブル set 停止 = '1'"));
  // If the pending-row query ran, the injected failure would write a log line. The empty log after
  // the call shows the stop request is read before that query.
  w->c().cnHead.InjectFault(QStringLiteral("FROM 顧客マスタCHK_ZOL WITH (nolock) WHERE"), 1, 1,
                            db::FaultKind::GeneralFailure);
  corrections::kokyakuChk_ZOL(w->c());  // the pending query never runs
  EXPECT_TRUE(w->Lines(QStringLiteral("(kokyakuChk_ZOL):")).isEmpty());
  w->c().cnHead.ClearFaults();

  // Set while it runs: the row in hand is finished, the next waits.
  w->head.Execute(QStringLiteral("update 処理中テーブル set 停止 = '0'"));
  // The trigger sets 停止 to '1' as soon as the first row's 状態 is written. The loop therefore
  // finishes that row and stops before the second, leaving exactly one row Null.
  w->head.Execute(QStringLiteral("CREATE TRIGGER stop AFTER UPDATE OF 状態 ON 顧客マスタCHK_ZOL BEGIN "
                                 "UPDATE 処理中テーブル SET 停止 = '1'; END"));
  corrections::kokyakuChk_ZOL(w->c());
  EXPECT_EQ(w->Count(w->head, QStringLiteral("顧客マスタCHK_ZOL"), QStringLiteral("状態 Is Null")), 1);
}

// The failing update's text is logged with the name left out: the line keeps the statement up to
// 'SET 顧客名 = ' but not the value. The request row stays pending.
TEST_P(CheckAnswers, KokyakuChkHidesTheNameInItsErrorLine) {
  w->Insert(w->Store(), QStringLiteral("顧客マスタ"), {{"顧客コード", Lit("K1")}});
  w->Insert(w->head, QStringLiteral("顧客マスタCHK_ZOL"), {{"顧客コード", Lit("K1")}, {"顧客名", Lit("Secret Name")}});
  w->c().StoreDb().InjectFault(QStringLiteral("Update 顧客マスタ SET"), 1, 1, db::FaultKind::GeneralFailure);
  corrections::kokyakuChk_ZOL(w->c());
  const QStringList lines = w->Lines(QStringLiteral("(kokyakuChk_ZOL):"));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_FALSE(lines[0].contains(QStringLiteral("Secret"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral("Update 顧客マスタ SET 顧客名 = ")));
  EXPECT_EQ(w->Count(w->head, QStringLiteral("顧客マスタCHK_ZOL"), QStringLiteral("状態 Is Null")), 1);
}

// Every TEST_P above runs for File and Server stores, and KindName gives each instance its
// readable suffix.
INSTANTIATE_TEST_SUITE_P(Kinds, CheckAnswers, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
