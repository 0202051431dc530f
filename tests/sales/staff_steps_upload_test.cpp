// The staff work-step upload (TantoTblCollect) on both kinds of store
// database: the day's steps made the head office's, the history replaced in
// one transaction, the staff-number repair of "BELIS".

#include "platform/db/connection.h"
#include "sales/sales_senders.h"
#include "sales/store_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::sales;
using Side = StoreWorld::Side;

// Table names shared by the store and the head office.
const QString kSteps = QStringLiteral("担当者テーブル");
const QString kHistory = QStringLiteral("担当者更新履歴テーブル");

class StepWorld : public StoreWorld {
 public:
  // S02 maps to E02 in the store's 従業者マスタ, and the expected rows show a store step by S02 arriving
  // as E02.
  explicit StepWorld(StoreKind kind) : StoreWorld(kind) {
    Store().Execute(QStringLiteral("insert into 従業者マスタ (従業者コード, 従業者名, 社員番号) values ('S02', 'Taro', 'E02')"));
    // The store's sales pseudo-staff, always in the store file.
    file.Execute(QStringLiteral("insert into 従業者マスタ (従業者コード, 従業者名, 社員番号) values ('S99', '店売上', 'E99')"));
  }
  std::optional<int> Run() { return ::sales::TantoTblCollect(c(), kRunDay); }

  // A store step row, of the run day by default. staff is SQL text and goes in unquoted, so
  // callers pass Lit(...); over entries are applied last and may hold NULL to leave a column Null.
  void StoreStep(const QString& slip, int line, const QString& staff, const Row& over = {}, const QString& day = QStringLiteral("2024/04/01")) {
    Row r{{QStringLiteral("伝票コード"), Lit(slip)}, {QStringLiteral("行No"), QString::number(line)},
          {QStringLiteral("日付"), Lit(day)}, {QStringLiteral("作業工程コード"), Lit("00100")},
          {QStringLiteral("担当者コード"), staff}, {QStringLiteral("行程ポイント"), QStringLiteral("3")},
          {QStringLiteral("明細行No"), Lit("1")}, {QStringLiteral("技術商品コード"), Lit("G1")},
          {QStringLiteral("指名"), Lit("1")}, {QStringLiteral("金額"), QStringLiteral("1500")}};
    for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
    Insert(Store(), kSteps, r);
  }
  // A head-office step keyed by 社員番号 with step 00900, 1 point and amount 1, so rows the run leaves
  // alone stay distinguishable from uploaded ones (00100, 3 points).
  void HeadStep(const QString& slip, int line, const QString& staff, const QString& day = QStringLiteral("2024/04/01"),
                const QString& store = kStoreCode) {
    Insert(head, kSteps,
           {{QStringLiteral("店舗コード"), Lit(store)}, {QStringLiteral("伝票コード"), Lit(slip)}, {QStringLiteral("行No"), QString::number(line)},
            {QStringLiteral("日付"), Lit(day)}, {QStringLiteral("作業工程コード"), Lit("00900")}, {QStringLiteral("社員番号"), Lit(staff)},
            {QStringLiteral("行程ポイント"), QStringLiteral("1")}, {QStringLiteral("金額"), QStringLiteral("1")}});
  }
  // Rows come back pipe-joined with <null> for Null, sorted by store, slip and line.
  QStringList HeadSteps(const QString& where = QStringLiteral("1=1")) {
    return Dump(head, kSteps + QStringLiteral(" WHERE ") + where,
                {QStringLiteral("店舗コード"), QStringLiteral("伝票コード"), QStringLiteral("行No"), QStringLiteral("日付"),
                 QStringLiteral("作業工程コード"), QStringLiteral("社員番号"), QStringLiteral("行程ポイント"),
                 QStringLiteral("明細行No"), QStringLiteral("技術商品コード"), QStringLiteral("指名"), QStringLiteral("金額")},
                QStringLiteral("店舗コード, 伝票コード, 行No"));
  }
  // A store history row whose line data is fixed on 2024/03/31; amount goes in as SQL text, so
  // "NULL" stores Null.
  void StoreHistory(const QString& key, const QString& staff, const QString& amount = QStringLiteral("10")) {
    Insert(Store(), kHistory,
           {{QStringLiteral("更新伝票コード"), Lit(key)}, {QStringLiteral("伝票コード"), Lit("202403310001")},
            {QStringLiteral("行No"), QStringLiteral("1")}, {QStringLiteral("日付"), Lit("2024/03/31")},
            {QStringLiteral("作業工程コード"), Lit("00100")}, {QStringLiteral("担当者コード"), Lit(staff)},
            {QStringLiteral("行程ポイント"), QStringLiteral("2")}, {QStringLiteral("金額"), amount},
            {QStringLiteral("明細行No"), Lit("1")}, {QStringLiteral("技術商品コード"), Lit("G1")},
            {QStringLiteral("更新日時"), Lit("2024/04/01 09:30:00")}});
  }
  // Only the key and staff number are set; the remaining columns are Null.
  void HeadHistory(const QString& key, const QString& store = kStoreCode, const QString& staff = QStringLiteral("E01")) {
    Insert(head, kHistory, {{QStringLiteral("店舗コード"), Lit(store)}, {QStringLiteral("更新伝票コード"), Lit(key)},
                            {QStringLiteral("社員番号"), Lit(staff)}});
  }
  QStringList HeadHistories() {
    return Dump(head, kHistory,
                {QStringLiteral("店舗コード"), QStringLiteral("更新伝票コード"), QStringLiteral("社員番号"), QStringLiteral("行程ポイント"),
                 QStringLiteral("金額"), QStringLiteral("明細行No"), QStringLiteral("更新日時")},
                QStringLiteral("店舗コード, 更新伝票コード"));
  }
  // Log lines of this step, found by the step name in each line's prefix.
  QStringList Lines() {
    QStringList out;
    for (const QString& t : env.LogTexts())
      if (t.contains(QStringLiteral("(TantoTblCollect):"))) out << t;
    return out;
  }
};

class StaffSteps : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Each test gets a fresh world of the parameter's store kind.
  void SetUp() override { w = std::make_unique<StepWorld>(GetParam()); }
  std::unique_ptr<StepWorld> w;
};

TEST_P(StaffSteps, MakesTheDaysStepsTheHeadOfficesAndARerunChangesNothing) {
  w->StoreStep(QStringLiteral("202404010001"), 1, Lit("S01"));                      // new
  w->StoreStep(QStringLiteral("202404010001"), 2, Lit("S02"), {{QStringLiteral("金額"), QStringLiteral("NULL")}});  // changed
  w->StoreStep(QStringLiteral("202404020001"), 1, Lit("S01"), {}, QStringLiteral("2024/04/02"));  // another day
  w->HeadStep(QStringLiteral("202404010001"), 2, QStringLiteral("E09"));
  w->HeadStep(QStringLiteral("202404010009"), 1, QStringLiteral("E01"));           // gone from the store
  w->HeadStep(QStringLiteral("202403310001"), 1, QStringLiteral("E01"), QStringLiteral("2024/03/31"));  // another day
  w->HeadStep(QStringLiteral("202404010009"), 1, QStringLiteral("E01"), QStringLiteral("2024/04/01"), kOtherStore);  // another store

  const QStringList expected{
      QStringLiteral("0000123456|202403310001|1|2024/03/31|00900|E01|1|<null>|<null>|<null>|1"),
      QStringLiteral("0000123456|202404010001|1|2024/04/01|00100|E01|3|1|G1|<null>|1500"),
      QStringLiteral("0000123456|202404010001|2|2024/04/01|00100|E02|3|1|G1|<null>|0"),
      QStringLiteral("0000999999|202404010009|1|2024/04/01|00900|E01|1|<null>|<null>|<null>|1"),
  };
  EXPECT_EQ(w->Run(), std::optional<int>(0));
  EXPECT_EQ(w->HeadSteps(), expected);
  EXPECT_EQ(w->Run(), std::optional<int>(0));
  EXPECT_EQ(w->HeadSteps(), expected);
  EXPECT_TRUE(w->Lines().isEmpty());
}

// Under BELIS, step 00818 turns the staff into the E99 pseudo-staff; otherwise it stays E01. 指名 is
// sent only under XEDRUN, and otherwise an update keeps the head value. With 技術商品コード dropped from
// the store table, 明細行No and 技術商品コード are not sent either: an insert leaves them Null and an update
// keeps them.
TEST_P(StaffSteps, CompanySwitchesAndTheOptionalPair) {
  struct Case {
    const char* company;
    const char* step;       // 作業工程コード, "NULL" for none
    bool dropPair;
    bool update;
    const char* expected;   // 社員番号|明細行No|技術商品コード|指名
  } cases[] = {
      {"BELIS", "'00818'", false, false, "E99|1|G1|<null>"},
      {"BELIS", "'00818'", false, true, "E99|1|G1|old"},
      {"BELIS", "'00100'", false, false, "E01|1|G1|<null>"},
      {"BELIS", "NULL", false, false, "E01|1|G1|<null>"},
      {"OTHER", "'00818'", false, false, "E01|1|G1|<null>"},
      {"XEDRUN", "'00100'", false, false, "E01|1|G1|1"},
      {"XEDRUN", "'00100'", false, true, "E01|1|G1|1"},
      {"OTHER", "'00100'", true, false, "E01|<null>|<null>|<null>"},
      {"OTHER", "'00100'", true, true, "E01|old|old|old"},
  };
  for (const Case& k : cases) {
    // A fresh world per case keeps one case's rows out of the next.
    StepWorld world(GetParam());
    world.c().CompanyTag = QString::fromUtf8(k.company);
    world.StoreStep(QStringLiteral("202404010001"), 1, Lit("S01"), {{QStringLiteral("作業工程コード"), QString::fromUtf8(k.step)}});
    world.StoreStep(QStringLiteral("202404010001"), 2, Lit("S01"), {{QStringLiteral("指名"), QStringLiteral("NULL")}});
    if (k.update) {
      world.HeadStep(QStringLiteral("202404010001"), 1, QStringLiteral("E09"));
      world.head.Execute(QStringLiteral("UPDATE 担当者テーブル SET 明細行No = 'old', 技術商品コード = 'old', 指名 = 'old'"));
    }
    if (k.dropPair) world.Drop(Side::StoreDb, kSteps, QStringLiteral("技術商品コード"));
    EXPECT_EQ(world.Run(), std::optional<int>(0)) << k.company;
    const QStringList rows = world.Dump(world.head, kSteps,
                                        {QStringLiteral("社員番号"), QStringLiteral("明細行No"), QStringLiteral("技術商品コード"), QStringLiteral("指名")},
                                        QStringLiteral("行No"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], QString::fromUtf8(k.expected)) << k.company << " " << k.step << " " << k.update;
    // 指名 Null is sent as NULL, and only for XEDRUN.
    EXPECT_EQ(rows[1].section(QLatin1Char('|'), 3), QStringLiteral("<null>")) << k.company;
  }
}

// Under the XEDRUN tag, this store's run-day key 202404010005 gives way to the store's
// 202404010001. Its Null 金額 arrives as 0 and S01 as E01, while the earlier key and the other
// store's row stay. Both store rows carry 日付 2024/03/31 and the same 更新日時, yet only the one whose
// key begins with the run day is sent.
TEST_P(StaffSteps, ReplacesTheDaysHistoryAndKeepsOtherDays) {
  w->StoreHistory(QStringLiteral("202404010001"), QStringLiteral("S01"), QStringLiteral("NULL"));
  w->StoreHistory(QStringLiteral("202403310001"), QStringLiteral("S02"));  // another day
  w->HeadHistory(QStringLiteral("202404010005"));                        // replaced
  w->HeadHistory(QStringLiteral("202403300001"));                        // kept
  w->HeadHistory(QStringLiteral("202404010005"), kOtherStore);            // another store
  w->c().CompanyTag = QStringLiteral("XEDRUN");
  EXPECT_EQ(w->Run(), std::optional<int>(0));
  EXPECT_EQ(w->HeadHistories(), (QStringList{
                                    QStringLiteral("0000123456|202403300001|E01|<null>|<null>|<null>|<null>"),
                                    QStringLiteral("0000123456|202404010001|E01|2|0|1|2024/04/01 9:30:00"),
                                    QStringLiteral("0000999999|202404010005|E01|<null>|<null>|<null>|<null>"),
                                }));
}

// A history row without its dates arrives without them, not with ''.
TEST_P(StaffSteps, HistoryDatesLeftNullArriveAsNull) {
  w->StoreHistory(QStringLiteral("202404010001"), QStringLiteral("S01"));
  // Clears both dates after seeding, since StoreHistory always sets them.
  w->Store().Execute(QStringLiteral("UPDATE 担当者更新履歴テーブル SET 日付 = NULL, 更新日時 = NULL"));
  EXPECT_EQ(w->Run(), std::optional<int>(0));
  EXPECT_EQ(w->Dump(w->head, kHistory, {QStringLiteral("更新伝票コード"), QStringLiteral("日付"), QStringLiteral("更新日時")},
                    QStringLiteral("更新伝票コード")),
            QStringList{QStringLiteral("202404010001|<null>|<null>")});
}

// With the store's history table gone, Run returns no value. The step already uploaded stays, the
// head history is untouched and nothing is logged.
TEST_P(StaffSteps, NoHistoryTableGivesNoValueAfterTheSteps) {
  w->StoreStep(QStringLiteral("202404010001"), 1, Lit("S01"));
  w->HeadHistory(QStringLiteral("202404010005"));
  w->DropTable(Side::StoreDb, kHistory);
  EXPECT_EQ(w->Run(), std::nullopt);
  EXPECT_EQ(w->HeadSteps().size(), 1);
  EXPECT_EQ(w->Count(w->head, kHistory), 1);
  EXPECT_TRUE(w->Lines().isEmpty());
}

TEST_P(StaffSteps, AFailedHistoryInsertLeavesTheHistoryAsItWas) {
  w->StoreHistory(QStringLiteral("202404010001"), QStringLiteral("S01"));
  w->StoreHistory(QStringLiteral("202404010002"), QStringLiteral("S01"));
  w->HeadHistory(QStringLiteral("202404010005"));
  // The failure hits a history insert on the head connection.
  w->c().cnHead.InjectFault(QStringLiteral("insert into 担当者更新履歴テーブル"), 2, 1, db::FaultKind::GeneralFailure);
  // The run returns -1 and the head history still holds only its earlier row, so the delete and
  // the inserts before the failure were undone together. The single log line holds the failing
  // row's key, with its quotes doubled.
  EXPECT_EQ(w->Run(), std::optional<int>(-1));
  EXPECT_EQ(w->Dump(w->head, kHistory, {QStringLiteral("更新伝票コード")}, QStringLiteral("更新伝票コード")),
            QStringList{QStringLiteral("202404010005")});
  const QStringList lines = w->Lines();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("TidepostPro(TantoTblCollect):[injected] general failure"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral("''202404010002''"))) << lines[0].toStdString();
}

// The second step's Null 行程ポイント makes the run fail on that step. The first step stays uploaded,
// the history is never reached, and one line is logged.
TEST_P(StaffSteps, AnErrorOnTheStepsEndsTheRun) {
  w->StoreStep(QStringLiteral("202404010001"), 1, Lit("S01"));
  w->StoreStep(QStringLiteral("202404010001"), 2, Lit("S01"), {{QStringLiteral("行程ポイント"), QStringLiteral("NULL")}});
  w->HeadHistory(QStringLiteral("202404010005"));
  EXPECT_EQ(w->Run(), std::optional<int>(-1));
  EXPECT_EQ(w->HeadSteps().size(), 1);
  EXPECT_EQ(w->Count(w->head, kHistory), 1);  // not reached
  EXPECT_EQ(w->Lines().size(), 1);
}

// Head rows of 2024/03/01 still hold store codes in 社員番号. 店舗従業者テーブル maps S05 per store, to E05
// here and to E55 for the other store, and maps E07 to itself. After the OTHER and BELIS runs,
// each store's rows carry its own number, in steps and history alike.
TEST_P(StaffSteps, BelisRepairsNumbersLeftInTheStoresFormPerStore) {
  const QString other = QStringLiteral("0000777777");
  for (const auto& [store, code, number] : {std::tuple{kStoreCode, "S05", "E05"}, std::tuple{other, "S05", "E55"},
                                            std::tuple{kStoreCode, "E07", "E07"}})
    w->Insert(w->head, QStringLiteral("店舗従業者テーブル"),
              {{QStringLiteral("店舗コード"), Lit(store)}, {QStringLiteral("従業者コード"), Lit(code)}, {QStringLiteral("社員番号"), Lit(number)}});
  w->HeadStep(QStringLiteral("202403010001"), 1, QStringLiteral("S05"), QStringLiteral("2024/03/01"));
  w->HeadStep(QStringLiteral("202403010001"), 1, QStringLiteral("S05"), QStringLiteral("2024/03/01"), other);
  w->HeadStep(QStringLiteral("202403010002"), 1, QStringLiteral("E07"), QStringLiteral("2024/03/01"));  // identity row
  w->HeadHistory(QStringLiteral("202403010001"), other, QStringLiteral("S05"));
  for (const char* company : {"OTHER", "BELIS"}) {
    w->c().CompanyTag = QString::fromUtf8(company);
    EXPECT_EQ(w->Run(), std::optional<int>(0));
  }
  EXPECT_EQ(w->Dump(w->head, kSteps, {QStringLiteral("店舗コード"), QStringLiteral("社員番号")}, QStringLiteral("店舗コード, 伝票コード")),
            (QStringList{QStringLiteral("0000123456|E05"), QStringLiteral("0000123456|E07"), QStringLiteral("0000777777|E55")}));
  EXPECT_EQ(w->Dump(w->head, kHistory, {QStringLiteral("社員番号")}, QStringLiteral("店舗コード")), QStringList{QStringLiteral("E55")});
}

// The failure line gives the last read, delete or repair statement first and
// the last insert or update second.
TEST_P(StaffSteps, DeleteAndRepairStandFirstInTheFailureLine) {
  const QString failed = QStringLiteral("TidepostPro(TantoTblCollect):[injected] general failure");
  // A head step of the run day with no store counterpart, so the run deletes it; the fault is set
  // on that delete.
  w->HeadStep(QStringLiteral("202404010009"), 1, QStringLiteral("E01"));
  w->c().cnHead.InjectFault(QStringLiteral("Delete FROM 担当者テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(w->Run(), std::optional<int>(-1));
  ASSERT_EQ(w->Lines().size(), 1);
  // Statements appear in the log with quotes doubled, the delete directly after the failure text.
  EXPECT_EQ(w->Lines()[0], failed + QStringLiteral("Delete FROM 担当者テーブル WHERE 店舗コード=''0000123456'' AND "
                                                   "伝票コード =''202404010009'' AND 行No = 1"));
  // Clears the fault so the next run gets past the delete.
  w->c().cnHead.ClearFaults();

  w->Insert(w->head, QStringLiteral("店舗従業者テーブル"), {{QStringLiteral("店舗コード"), Lit(kStoreCode)},
                                                       {QStringLiteral("従業者コード"), Lit("S05")},
                                                       {QStringLiteral("社員番号"), Lit("E05")}});
  w->HeadStep(QStringLiteral("202403010001"), 1, QStringLiteral("S05"), QStringLiteral("2024/03/01"));
  w->StoreStep(QStringLiteral("202404010001"), 1, Lit("S01"));
  w->c().CompanyTag = QStringLiteral("BELIS");
  // Under BELIS, the repair update of the 2024/03/01 row fails after the store's step was
  // inserted.
  w->c().cnHead.InjectFault(QStringLiteral("UPDATE 担当者テーブル SET 社員番号"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(w->Run(), std::optional<int>(-1));
  // The first run's line is still in the log, so the new one is the second.
  ASSERT_EQ(w->Lines().size(), 2);
  const QString repair = failed + QStringLiteral("UPDATE 担当者テーブル SET 社員番号 = ''E05'' WHERE 店舗コード = ''0000123456'' "
                                                 "AND 社員番号 = ''S05''");
  EXPECT_TRUE(w->Lines()[1].startsWith(repair)) << w->Lines()[1].toStdString();
  // The repair statement is followed directly by the last insert.
  EXPECT_TRUE(w->Lines()[1].contains(QStringLiteral("''S05''insert into 担当者テーブル ("))) << w->Lines()[1].toStdString();
}

// Runs every StaffSteps test once per store kind, named by KindName.
INSTANTIATE_TEST_SUITE_P(Kinds, StaffSteps, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
