// DORBITblEdit and DataUpadte: single fields and codes changed in the store
// and in the store's head-office rows, on both kinds of store database.

#include "corrections/corrections_senders.h"
#include "corrections/correction_world.h"

#include <gtest/gtest.h>

namespace {

using namespace tpt::corrections;

// Every test runs once with a file store database and once with a server one, as instantiated at
// the end.
class ChangeQueues : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Each test gets a fresh CorrectionWorld, so nothing written by one test is seen by another.
  void SetUp() override { w = std::make_unique<CorrectionWorld>(GetParam()); }

  // Seeds one slip with one line. In the store it has staff S00 and nominated name Old. At the
  // head office it appears once for kStore and once for kOther with staff E00, so a test can see
  // which head rows a change touches.
  void Slip(const char* code, const char* customer = "K1") {
    w->Insert(w->Store(), QStringLiteral("売上テーブル"),
              {{"伝票コード", Lit(code)}, {"顧客コード", Lit(customer)}, {"人数_cnt", "1"},
               {"主担当者コード", Lit("S00")}, {"指名担当者コード", Lit("S00")}, {"指名担当者", Lit("Old")}});
    w->Insert(w->Store(), QStringLiteral("売上明細テーブル"),
              {{"伝票コード", Lit(code)}, {"行No", "1"}, {"技術商品コード", Lit("C1")}, {"明細担当者コード", Lit("S00")}});
    for (const QString& store : {kStore, kOther}) {
      w->Insert(w->head, QStringLiteral("売上テーブル"),
                {{"店舗コード", Lit(store)}, {"伝票コード", Lit(code)}, {"顧客コード", Lit(customer)},
                 {"人数_cnt", "1"}, {"主担当者コード", Lit("E00")}, {"指名担当者コード", Lit("E00")}});
      w->Insert(w->head, QStringLiteral("売上明細テーブル"),
                {{"店舗コード", Lit(store)}, {"伝票コード", Lit(code)}, {"行No", "1"}, {"技術商品コード", Lit("C1")},
                 {"明細担当者コード", Lit("E00")}});
    }
  }
  // Each dumped row is one string with columns joined by | and null shown as <null>, ordered by
  // the given column.
  QStringList Store(const char* table, const QStringList& cols, const char* order = "伝票コード") {
    return w->Dump(w->Store(), QString::fromUtf8(table), cols, QString::fromUtf8(order));
  }
  // Head rows sort by store code first, so kStore's rows (0000301234) come before kOther's
  // (0000309999).
  QStringList Head(const char* table, const QStringList& cols, const char* order = "店舗コード, 伝票コード") {
    return w->Dump(w->head, QString::fromUtf8(table), cols, QString::fromUtf8(order));
  }
  // Lists the store code of every queue row whose mark column is still null. The mark is 処理日 for
  // most queues and 更新日 for the two code feeds.
  QStringList Pending(const char* table, const char* mark = "処理日") {
    return w->Dump(w->head, QString::fromUtf8(table), {QStringLiteral("店舗コード")}, QStringLiteral("店舗コード"),
                   QString::fromUtf8(mark) + QStringLiteral(" is null"));
  }

  std::unique_ptr<CorrectionWorld> w;
};

TEST_P(ChangeQueues, DORBITblEditAppliesTheFiveQueuesOfTheStore) {
  Slip("201304010001");
  Slip("201304010002", "K9");
  w->Insert(w->Store(), QStringLiteral("顧客マスタ"), {{"顧客コード", Lit("K1")}});
  w->Insert(w->Store(), QStringLiteral("顧客マスタ"), {{"顧客コード", Lit("K2")}});
  w->Insert(w->head, QStringLiteral("顧客マスタ"), {{"顧客コード", Lit("K2")}});
  // This store's pending row sets 人数_cnt of slip 1 to 3 in the store and in kStore's head row.
  w->Insert(w->head, QStringLiteral("売上人数変更テーブル"),
            {{"店舗コード", Lit(kStore)}, {"伝票コード", Lit("201304010001")}, {"人数_cnt", "3"}});
  // This row belongs to another store: it must stay pending and leave slip 2 alone.
  w->Insert(w->head, QStringLiteral("売上人数変更テーブル"),
            {{"店舗コード", Lit(kOther)}, {"伝票コード", Lit("201304010002")}, {"人数_cnt", "5"}});
  // Already marked with 処理日, so it is ignored and slip 2 keeps 人数_cnt 1.
  w->Insert(w->head, QStringLiteral("売上人数変更テーブル"),
            {{"店舗コード", Lit(kStore)}, {"伝票コード", Lit("201304010002")}, {"人数_cnt", "7"},
             {"処理日", Lit("2013/04/01")}});
  w->Insert(w->head, QStringLiteral("明細担当変更テーブル"),
            {{"店舗コード", Lit(kStore)}, {"伝票コード", Lit("201304010001")}, {"行No", "1"},
             {"従業者コード", Lit("S01")}, {"社員番号", Lit("E01")}});
  // A name and no codes: both sides set 指名担当者コード to null and the name to O'Neil, the doubled quote
  // stored as one.
  w->Insert(w->head, QStringLiteral("指名担当者変更テーブル"),
            {{"店舗コード", Lit(kStore)}, {"伝票コード", Lit("201304010001")}, {"指名担当者", Lit("O''Neil")}});
  // Codes and no name: the store takes S02 and the head takes E02, with 指名担当者 set to null, which
  // clears the store's Old.
  w->Insert(w->head, QStringLiteral("指名担当者変更テーブル"),
            {{"店舗コード", Lit(kStore)}, {"伝票コード", Lit("201304010002")}, {"従業者コード", Lit("S02")},
             {"社員番号", Lit("E02")}});
  w->Insert(w->head, QStringLiteral("技術商品変更テーブル"),
            {{"店舗コード", Lit(kStore)}, {"伝票コード", Lit("201304010002")}, {"行No", "1"},
             {"技術商品コード", Lit("C2")}});
  // Both delete rows end up marked, K1's included, although K1 keeps its store row.
  for (const char* customer : {"K1", "K2"})
    w->Insert(w->head, QStringLiteral("顧客削除テーブル"), {{"店舗コード", Lit(kStore)}, {"顧客コード", Lit(customer)}});

  // Returns 0 once every queue of this store has been applied and marked.
  EXPECT_EQ(corrections::DORBITblEdit(w->c()), 0);

  EXPECT_TRUE(w->Lines(QStringLiteral("(DORBITblEdit):")).isEmpty());
  const QStringList slipCols{QStringLiteral("伝票コード"), QStringLiteral("人数_cnt"), QStringLiteral("指名担当者コード"),
                             QStringLiteral("指名担当者")};
  EXPECT_EQ(Store("売上テーブル", slipCols),
            (QStringList{"201304010001|3|<null>|O'Neil", "201304010002|1|S02|<null>"}));
  // kOther's head rows keep the values from Slip, which shows that each change is limited to this
  // store's rows.
  EXPECT_EQ(Head("売上テーブル", QStringList{QStringLiteral("店舗コード")} + slipCols),
            (QStringList{"0000301234|201304010001|3|<null>|O'Neil", "0000301234|201304010002|1|E02|<null>",
                         "0000309999|201304010001|1|E00|<null>", "0000309999|201304010002|1|E00|<null>"}));
  const QStringList lineCols{QStringLiteral("伝票コード"), QStringLiteral("技術商品コード"), QStringLiteral("明細担当者コード")};
  EXPECT_EQ(Store("売上明細テーブル", lineCols), (QStringList{"201304010001|C1|S01", "201304010002|C2|S00"}));
  EXPECT_EQ(Head("売上明細テーブル", QStringList{QStringLiteral("店舗コード")} + lineCols),
            (QStringList{"0000301234|201304010001|C1|E01", "0000301234|201304010002|C2|E00",
                         "0000309999|201304010001|C1|E00", "0000309999|201304010002|C1|E00"}));
  // K1 has a slip and stays; K2 goes from the store only.
  EXPECT_EQ(Store("顧客マスタ", {QStringLiteral("顧客コード")}, "顧客コード"), QStringList{"K1"});
  EXPECT_EQ(w->Count(w->head, QStringLiteral("顧客マスタ"), QStringLiteral("顧客コード = 'K2'")), 1);
  EXPECT_EQ(Pending("売上人数変更テーブル"), QStringList{kOther});
  for (const char* q : {"明細担当変更テーブル", "指名担当者変更テーブル", "技術商品変更テーブル", "顧客削除テーブル"})
    EXPECT_TRUE(Pending(q).isEmpty()) << q;
  // The world's ui counted at least seven events during the run.
  EXPECT_GE(w->env.ui.events, 7);

  // Nothing pending: 0, nothing written, nothing logged.
  EXPECT_EQ(corrections::DORBITblEdit(w->c()), 0);
  EXPECT_TRUE(w->Lines(QStringLiteral("(DORBITblEdit):")).isEmpty());
}

TEST_P(ChangeQueues, DORBITblEditStopsAtAnErrorWithLaterQueuesPending) {
  Slip("201304010001");
  // This queue is applied before the failing one, so it ends marked.
  w->Insert(w->head, QStringLiteral("売上人数変更テーブル"),
            {{"店舗コード", Lit(kStore)}, {"伝票コード", Lit("201304010001")}, {"人数_cnt", "3"}});
  // A line number that is no number cannot be written bare.
  w->Insert(w->head, QStringLiteral("明細担当変更テーブル"),
            {{"店舗コード", Lit(kStore)}, {"伝票コード", Lit("201304010001")}, {"行No", "'1 or 1=1'"},
             {"従業者コード", Lit("S01")}, {"社員番号", Lit("E01")}});
  w->Insert(w->head, QStringLiteral("技術商品変更テーブル"),
            {{"店舗コード", Lit(kStore)}, {"伝票コード", Lit("201304010001")}, {"行No", "1"},
             {"技術商品コード", Lit("C2")}});

  // Returns -1 at the first failing queue; the queue after it is not applied.
  EXPECT_EQ(corrections::DORBITblEdit(w->c()), -1);

  // The one error line carries the message 型が一致しません。. It then gives the SELECT that read the
  // failing queue, followed directly by the last statement run, with each quote doubled.
  const QStringList lines = w->Lines(QStringLiteral("(DORBITblEdit):"));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains(
      QStringLiteral("(DORBITblEdit):型が一致しません。SELECT * FROM 明細担当変更テーブル where 店舗コード = "
                     "''0000301234'' and 処理日 is nullupdate 売上人数変更テーブル set 処理日 = getdate() where "
                     "店舗コード = ''0000301234'' and 伝票コード = ''201304010001''")))
      << lines[0].toStdString();
  // The first queue is marked. The failing queue and the later technical-item queue stay pending,
  // and the store line keeps S00 and C1.
  EXPECT_TRUE(Pending("売上人数変更テーブル").isEmpty());
  EXPECT_EQ(Pending("明細担当変更テーブル"), QStringList{kStore});
  EXPECT_EQ(Pending("技術商品変更テーブル"), QStringList{kStore});
  EXPECT_EQ(Store("売上明細テーブル", {QStringLiteral("明細担当者コード"), QStringLiteral("技術商品コード")}),
            QStringList{"S00|C1"});
}

// The statement texts, as the error line carries them: each statement of each
// queue fails once in turn.
TEST_P(ChangeQueues, DORBITblEditStatementTexts) {
  // queue is the table the single row goes into. text is the statement that must fail and end the
  // error line.
  struct Case {
    const char* queue;
    Row row;
    bool head;        // the failing statement runs at the head office
    const char* text;
  };
  const QString s = Lit(kStore);
  const Case cases[] = {
      {"売上人数変更テーブル", {{"伝票コード", Lit("201304010001")}, {"人数_cnt", "3"}}, false,
       "update 売上テーブル set 人数_cnt = 3 where 伝票コード = '201304010001'"},
      {"売上人数変更テーブル", {{"伝票コード", Lit("201304010001")}, {"人数_cnt", "3"}}, true,
       "update 売上人数変更テーブル set 処理日 = getdate() where 店舗コード = '0000301234' and 伝票コード = "
       "'201304010001'"},
      {"明細担当変更テーブル",
       {{"伝票コード", Lit("201304010001")}, {"行No", "2"}, {"従業者コード", Lit("S''1")}, {"社員番号", Lit("E1")}},
       false, "update 売上明細テーブル set 明細担当者コード = 'S''1' where 伝票コード = '201304010001' and 行No = 2"},
      {"明細担当変更テーブル",
       {{"伝票コード", Lit("201304010001")}, {"行No", "2"}, {"従業者コード", Lit("S1")}, {"社員番号", Lit("E1")}},
       true,
       "update 売上明細テーブル set 明細担当者コード = 'E1' where 伝票コード = '201304010001' and 行No = 2 and "
       "店舗コード = '0000301234'"},
      {"指名担当者変更テーブル", {{"伝票コード", Lit("201304010001")}, {"社員番号", Lit("E1")}}, false,
       "update 売上テーブル set 指名担当者コード = NULL, 指名担当者 = NULL where 伝票コード = '201304010001'"},
      {"指名担当者変更テーブル",
       {{"伝票コード", Lit("201304010001")}, {"社員番号", Lit("E1")}, {"指名担当者", Lit("Hanako")}}, true,
       "update 売上テーブル set 指名担当者コード = 'E1', 指名担当者 = 'Hanako' where 伝票コード = '201304010001' and "
       "店舗コード = '0000301234'"},
      {"技術商品変更テーブル", {{"伝票コード", Lit("201304010001")}, {"行No", "1"}, {"技術商品コード", Lit("C2")}},
       true,
       "update 売上明細テーブル set 技術商品コード = 'C2' where 伝票コード = '201304010001' and 行No = 1 and "
       "店舗コード = '0000301234'"},
      {"顧客削除テーブル", {{"顧客コード", Lit("K5")}}, false, "delete from 顧客マスタ where 顧客コード='K5'"},
      {"顧客削除テーブル", {{"顧客コード", Lit("K5")}}, true,
       "update 顧客削除テーブル set 処理日 = getdate() where 店舗コード = '0000301234' and 顧客コード = 'K5'"},
  };
  // Each case runs in a new world holding just one queue row for this store.
  for (const Case& k : cases) {
    const QString text = QString::fromUtf8(k.text);
    SCOPED_TRACE(text.toStdString());
    // Replacing the world drops the faults and rows of the previous case.
    w = std::make_unique<CorrectionWorld>(GetParam());
    Row row = k.row;
    row[QStringLiteral("店舗コード")] = s;
    w->Insert(w->head, QString::fromUtf8(k.queue), row);
    // The statement before the failing one at the same side names it.
    const QString pattern = text.left(text.indexOf(QLatin1Char('=')));
    (k.head ? w->c().cnHead : w->c().StoreDb()).InjectFault(pattern, 1, 1, db::FaultKind::GeneralFailure);
    EXPECT_EQ(corrections::DORBITblEdit(w->c()), -1);
    const QStringList lines = w->Lines(QStringLiteral("(DORBITblEdit):"));
    ASSERT_EQ(lines.size(), 1);
    // The expected ending is the text with each quote doubled; for example, 'S''1' is logged as
    // ''S''''1''.
    QString logged = text;
    logged.replace(QLatin1Char('\''), QStringLiteral("''"));
    EXPECT_TRUE(lines[0].endsWith(logged)) << lines[0].toStdString();
    // The row is not marked when its statement fails, whichever side failed.
    EXPECT_EQ(Pending(k.queue), QStringList{kStore});
  }
}

TEST_P(ChangeQueues, DataUpadteAppliesTheFeeds) {
  Slip("201304010001");
  w->Insert(w->Store(), QStringLiteral("顧客マスタ"), {{"顧客コード", Lit("K1")}});
  w->Insert(w->head, QStringLiteral("顧客マスタ"), {{"顧客コード", Lit("K1")}});
  // Changes slip 1's main staff to S01 in the store and to E01 in kStore's head row only.
  w->Insert(w->head, QStringLiteral("売上担当変更テーブル"),
            {{"店舗コード", Lit(kStore)}, {"伝票コード", Lit("201304010001")}, {"従業者コード", Lit("S01")},
             {"社員番号", Lit("E01")}});
  // Chain-wide: after another store, Null, and one this store has applied.
  w->Insert(w->head, QStringLiteral("顧客変更テーブル"),
            {{"旧顧客コード", Lit("K1")}, {"新顧客コード", Lit("K7")}, {"更新店舗", Lit(kOther)}});
  // 更新店舗 is null, so the change is applied even though no X1 rows exist, and the row is then
  // marked with this store.
  w->Insert(w->head, QStringLiteral("顧客変更テーブル"), {{"旧顧客コード", Lit("X1")}, {"新顧客コード", Lit("X2")}});
  // This row already lists this store, so K7 is not changed to K8.
  w->Insert(w->head, QStringLiteral("顧客変更テーブル"),
            {{"旧顧客コード", Lit("K7")}, {"新顧客コード", Lit("K8")}, {"更新店舗", Lit(kOther + "," + kStore)}});
  // C1 becomes C5 in the store and in kStore's head rows, but the head's 予約施術 keeps C1.
  w->Insert(w->head, QStringLiteral("商品コード変更テーブル"),
            {{"店舗コード", Lit(kStore)}, {"旧技術商品コード", Lit("C1")}, {"新技術商品コード", Lit("C5")}});
  // R1 becomes R5 in every reservation slot that holds it; slot _sub2, holding R2, is left alone.
  w->Insert(w->head, QStringLiteral("予約技術変更テーブル"),
            {{"店舗コード", Lit(kStore)}, {"旧技術商品コード", Lit("R1")}, {"新技術商品コード", Lit("R5")}});
  w->Insert(w->Store(), QStringLiteral("予約施術"),
            {{"予約コード", Lit("Y1")}, {"技術商品コード", Lit("C1")}, {"行番号", "1"}});
  w->Insert(w->head, QStringLiteral("予約施術"),
            {{"店舗コード", Lit(kStore)}, {"予約コード", Lit("Y1")}, {"技術商品コード", Lit("C1")}, {"行番号", "1"}});
  for (const QString& store : {kStore, kOther})
    w->Insert(w->head, QStringLiteral("技術商品履歴テーブル"), {{"店舗コード", Lit(store)}, {"技術商品コード", Lit("C1")}});
  w->Insert(w->Store(), QStringLiteral("予約テーブル"),
            {{"予約コード", Lit("Y1")}, {"技術コード", Lit("R1")}, {"技術コード_sub5", Lit("R1")},
             {"技術コード_sub2", Lit("R2")}});
  w->Insert(w->head, QStringLiteral("WEB予約削除テーブル"),
            {{"店舗コード", Lit(kStore)}, {"技術コード_sub3", Lit("R1")}});

  // Returns nothing, so the outcome is read from the tables and the log.
  corrections::DataUpadte(w->c());

  EXPECT_TRUE(w->Lines(QStringLiteral("(DataUpadte):")).isEmpty());
  EXPECT_EQ(Store("売上テーブル", {QStringLiteral("主担当者コード"), QStringLiteral("顧客コード")}), QStringList{"S01|K7"});
  EXPECT_EQ(Head("売上テーブル", {QStringLiteral("主担当者コード"), QStringLiteral("顧客コード")}),
            (QStringList{"E01|K7", "E00|K7"}));  // every store's slips take the new customer code
  EXPECT_EQ(Store("顧客マスタ", {QStringLiteral("顧客コード")}, "顧客コード"), QStringList{"K7"});
  // Ordered by 旧顧客コード: K1's list gains this store after kOther, K7's list is unchanged, and X1's
  // null becomes this store alone.
  EXPECT_EQ(w->Dump(w->head, QStringLiteral("顧客変更テーブル"), {QStringLiteral("更新店舗")}, QStringLiteral("旧顧客コード")),
            (QStringList{kOther + "," + kStore, kOther + "," + kStore, kStore}));
  EXPECT_EQ(Store("売上明細テーブル", {QStringLiteral("技術商品コード")}), QStringList{"C5"});
  EXPECT_EQ(Head("売上明細テーブル", {QStringLiteral("技術商品コード")}), (QStringList{"C5", "C1"}));
  EXPECT_EQ(Store("予約施術", {QStringLiteral("技術商品コード")}, "予約コード"), QStringList{"C5"});
  EXPECT_EQ(Head("予約施術", {QStringLiteral("技術商品コード")}, "予約コード"), QStringList{"C1"});
  EXPECT_EQ(Head("技術商品履歴テーブル", {QStringLiteral("技術商品コード")}, "店舗コード"), (QStringList{"C5", "C1"}));
  EXPECT_EQ(Store("予約テーブル", {QStringLiteral("技術コード"), QStringLiteral("技術コード_sub2"),
                                   QStringLiteral("技術コード_sub5")},
                  "予約コード"),
            QStringList{"R5|R2|R5"});
  EXPECT_EQ(Head("WEB予約削除テーブル", {QStringLiteral("技術コード_sub3")}, "店舗コード"), QStringList{"R5"});
  // The feeds are marked: 売上担当変更テーブル by 処理日 and the two code feeds by 更新日.
  EXPECT_TRUE(Pending("売上担当変更テーブル").isEmpty());
  EXPECT_TRUE(Pending("商品コード変更テーブル", "更新日").isEmpty());
  EXPECT_TRUE(Pending("予約技術変更テーブル", "更新日").isEmpty());
}

TEST_P(ChangeQueues, DataUpadteReplacesTheItemCodesInEveryTableAndColumn) {
  // One row per table and column holding the old code in that column alone;
  // at the head office the same rows of this store and of another store.
  struct Place {
    const char* table;
    const char* column;
    bool changed;  // the store's row takes the new code
  };
  // Gives one place for each reservation code slot of a table: 技術コード and its five _sub columns.
  auto sixSlots = [](const char* table, bool changed) {
    std::vector<Place> out;
    for (const char* column : {"技術コード", "技術コード_sub", "技術コード_sub2", "技術コード_sub3", "技術コード_sub4",
                               "技術コード_sub5"})
      out.push_back({table, column, changed});
    return out;
  };
  auto concat = [](std::initializer_list<std::vector<Place>> parts) {
    std::vector<Place> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // Store-side places. There are no 技術商品履歴テーブル or WEB予約削除テーブル rows here, and every place changes.
  const std::vector<Place> store = concat({
      {{"技術商品マスタ", "技術商品コード", true},
       {"売上明細テーブル", "技術商品コード", true},
       {"売上明細更新履歴テーブル", "技術商品コード", true},
       {"セット構成マスタ", "技術商品コード", true},
       {"予約施術", "技術商品コード", true},
       {"予約技術商品マスタ", "技術商品コード", true},
       {"予約お断りテーブル", "希望技術コード", true}},
      sixSlots("予約テーブル", true), sixSlots("予約更新履歴テーブル", true), sixSlots("予約キャンセルテーブル", true)});
  // Head-office places. 予約施術 and the six 予約キャンセルテーブル slots are the ones left unchanged here.
  const std::vector<Place> head = concat({
      {{"技術商品マスタ", "技術商品コード", true},
       {"売上明細テーブル", "技術商品コード", true},
       {"売上明細更新履歴テーブル", "技術商品コード", true},
       {"セット構成マスタ", "技術商品コード", true},
       {"技術商品履歴テーブル", "技術商品コード", true},
       {"予約施術", "技術商品コード", false},
       {"予約技術商品マスタ", "技術商品コード", true},
       {"予約お断りテーブル", "希望技術コード", true}},
      sixSlots("予約テーブル", true), sixSlots("予約更新履歴テーブル", true), sixSlots("WEB予約削除テーブル", true),
      sixSlots("予約キャンセルテーブル", false)});
  // The keys a row needs besides its code.
  int n = 0;
  // n numbers every row made, so keys never repeat across tables or owners. For example, the third
  // row seeded would get 予約コード Y3 if it were a reservation row.
  auto keys = [&](const QString& table) {
    const QString id = QString::number(++n);
    Row r;
    if (table == QStringLiteral("予約テーブル") || table == QStringLiteral("予約キャンセルテーブル") ||
        table == QStringLiteral("予約施術"))
      r.insert(QStringLiteral("予約コード"), Lit(QStringLiteral("Y") + id));
    if (table == QStringLiteral("予約施術")) r.insert(QStringLiteral("行番号"), id);
    if (table == QStringLiteral("予約更新履歴テーブル")) r.insert(QStringLiteral("更新予約コード"), Lit(QStringLiteral("U") + id));
    if (table == QStringLiteral("予約お断りテーブル")) r.insert(QStringLiteral("お断りコード"), Lit(QStringLiteral("D") + id));
    // Both 売上明細 tables need a slip code and a line number; the history table also needs 更新伝票コード.
    if (table.startsWith(QStringLiteral("売上明細"))) {
      r.insert(QStringLiteral("伝票コード"), Lit(QStringLiteral("S") + id));
      r.insert(QStringLiteral("行No"), id);
    }
    if (table == QStringLiteral("売上明細更新履歴テーブル"))
      r.insert(QStringLiteral("更新伝票コード"), Lit(QStringLiteral("V") + id));
    return r;
  };
  // The columns of each table that the places name, in order.
  auto columns = [](const std::vector<Place>& places, const QString& table) {
    QStringList out;
    for (const Place& p : places)
      if (table == QString::fromUtf8(p.table) && !out.contains(QString::fromUtf8(p.column)))
        out << QString::fromUtf8(p.column);
    return out;
  };
  // Seeds the rows and gives what each table should hold afterwards.
  auto seed = [&](db::Connection& cn, const std::vector<Place>& places, const QStringList& stores) {
    QMap<QString, QStringList> expected;
    for (const Place& p : places) {
      const QString table = QString::fromUtf8(p.table);
      const QString column = QString::fromUtf8(p.column);
      // 技術商品コード columns take the item feed, C1 to C5, except in 予約技術商品マスタ; that table and every
      // other column take the reservation feed, R1 to R5.
      const bool item = column == QStringLiteral("技術商品コード") && table != QStringLiteral("予約技術商品マスタ");
      const QString from = item ? QStringLiteral("C1") : QStringLiteral("R1");
      const QString to = item ? QStringLiteral("C5") : QStringLiteral("R5");
      for (const QString& owner : stores) {
        Row r = keys(table);
        r.insert(column, Lit(from));
        if (!owner.isEmpty()) r.insert(QStringLiteral("店舗コード"), Lit(owner));
        w->Insert(cn, table, r);
        QStringList cells;
        if (!owner.isEmpty()) cells << owner;
        for (const QString& c : columns(places, table))
          cells << (c != column ? QStringLiteral("<null>") : p.changed && owner != kOther ? to : from);
        expected[table] << cells.join(QLatin1Char('|'));
      }
    }
    return expected;
  };
  auto actual = [&](db::Connection& cn, const std::vector<Place>& places, const QString& table, bool withStore) {
    QStringList cols = columns(places, table);
    if (withStore) cols.prepend(QStringLiteral("店舗コード"));
    QStringList rows = w->Dump(cn, table, cols, cols.first());
    // Rows are sorted after dumping because the order column, 店舗コード or the first code column, ties
    // across many rows.
    rows.sort();
    return rows.join(QLatin1Char('\n')).toStdString();
  };
  // The store gets one row per place and the head office two, one for kStore and one for kOther.
  const auto storeRows = seed(w->Store(), store, {QString()});
  const auto headRows = seed(w->head, head, {kStore, kOther});
  w->Insert(w->head, QStringLiteral("商品コード変更テーブル"),
            {{"店舗コード", Lit(kStore)}, {"旧技術商品コード", Lit("C1")}, {"新技術商品コード", Lit("C5")}});
  w->Insert(w->head, QStringLiteral("予約技術変更テーブル"),
            {{"店舗コード", Lit(kStore)}, {"旧技術商品コード", Lit("R1")}, {"新技術商品コード", Lit("R5")}});

  corrections::DataUpadte(w->c());

  EXPECT_TRUE(w->Lines(QStringLiteral("(DataUpadte):")).isEmpty());
  // Whole tables are compared as sorted, newline-joined text, so a mismatch shows every row.
  for (auto it = storeRows.begin(); it != storeRows.end(); ++it) {
    QStringList want = it.value();
    want.sort();
    EXPECT_EQ(actual(w->Store(), store, it.key(), false), want.join(QLatin1Char('\n')).toStdString())
        << "store " << it.key().toStdString();
  }
  for (auto it = headRows.begin(); it != headRows.end(); ++it) {
    QStringList want = it.value();
    want.sort();
    EXPECT_EQ(actual(w->head, head, it.key(), true), want.join(QLatin1Char('\n')).toStdString())
        << "head office " << it.key().toStdString();
  }
}

TEST_P(ChangeQueues, DataUpadteStopsInTheCustomerFeedWithTheItemFeedsPending) {
  w->Insert(w->head, QStringLiteral("顧客変更テーブル"), {{"旧顧客コード", Lit("K1")}, {"新顧客コード", Lit("K7")}});
  w->Insert(w->head, QStringLiteral("商品コード変更テーブル"),
            {{"店舗コード", Lit(kStore)}, {"旧技術商品コード", Lit("C1")}, {"新技術商品コード", Lit("C5")}});
  // The store's update of 顧客マスタ is made to fail.
  w->c().StoreDb().InjectFault(QStringLiteral("update 顧客マスタ"), 1, 1, db::FaultKind::GeneralFailure);

  corrections::DataUpadte(w->c());

  const QStringList lines = w->Lines(QStringLiteral("(DataUpadte):"));
  ASSERT_EQ(lines.size(), 1);
  // The line ends with the SELECT that read the customer feed, quotes doubled: the rows not yet
  // listing this store or whose 更新店舗 is null.
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("SELECT * FROM 顧客変更テーブル where 更新店舗 Not Like ''%0000301234%'' "
                                               "or 更新店舗 is Null")))
      << lines[0].toStdString();
  // The failed row is not marked with this store.
  EXPECT_EQ(w->Count(w->head, QStringLiteral("顧客変更テーブル"), QStringLiteral("更新店舗 is null")), 1);
  // The item feed is still pending, so it was not applied once the customer feed failed.
  EXPECT_EQ(Pending("商品コード変更テーブル", "更新日"), QStringList{kStore});
}

// Each test name ends with the KindName of its store kind.
INSTANTIATE_TEST_SUITE_P(Kinds, ChangeQueues, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
