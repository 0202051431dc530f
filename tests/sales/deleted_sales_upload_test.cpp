// The deleted-sales upload (OldDataDel) and the point pull (PointGet) on
// both kinds of store database.

#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "sales/sales_senders.h"
#include "sales/store_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::sales;

// Slip code of the deletion under test in most cases; the fault patterns below also match on its
// text, such as its leading '2024.
const QString kSlip = QStringLiteral("202404010001");

// A store world whose head database logs every status text, with helpers that seed deletions,
// head-office slips and balances as raw SQL and read them back.
class PointWorld : public StoreWorld {
 public:
  explicit PointWorld(StoreKind kind) : StoreWorld(kind) {
    // Every status text the operations write, in order.
    head.Execute(QStringLiteral("CREATE TABLE status_log (t TEXT)"));
    // The insert and update triggers both copy NEW.名称 into status_log, so Statuses() also keeps
    // texts that a later update of the same 処理中テーブル row overwrites.
    head.Execute(QStringLiteral(
        "CREATE TRIGGER status_ins AFTER INSERT ON 処理中テーブル BEGIN INSERT INTO status_log VALUES (NEW.名称); END"));
    head.Execute(QStringLiteral(
        "CREATE TRIGGER status_upd AFTER UPDATE ON 処理中テーブル BEGIN INSERT INTO status_log VALUES (NEW.名称); END"));
  }

  // Ordered by rowid, so the list is in the order the texts were written.
  QStringList Statuses() { return Dump(head, QStringLiteral("status_log"), {QStringLiteral("t")}, QStringLiteral("rowid")); }

  void Control(const QString& start) {
    // Uses the current c().StoreCode, so a test must set the store code before calling this; start
    // goes in unquoted, so "NULL" stores a Null start date.
    Insert(head, QStringLiteral("管理テーブル"), {{QStringLiteral("店舗コード"), Lit(c().StoreCode)}, {QStringLiteral("ポイント開始日"), start}});
  }
  // sent is raw SQL and defaults to NULL; a Null WEB送信日 is what the tests treat as a deletion
  // still to send.
  void Deleted(const QString& slip, const QString& sent = QStringLiteral("NULL")) {
    Insert(Store(), QStringLiteral("売上削除テーブル"), {{QStringLiteral("伝票コード"), Lit(slip)}, {QStringLiteral("WEB送信日"), sent}});
  }
  // Every value but the slip and store code is raw SQL, so callers pass quoted literals or NULL;
  // an empty store means the configured store.
  void HeadSlip(const QString& slip, const QString& customer, const QString& sold, const QString& points,
                const QString& extra, const QString& flag = QStringLiteral("NULL"), const QString& store = QString()) {
    const QString s = store.isEmpty() ? c().StoreCode : store;
    Insert(head, QStringLiteral("売上テーブル"),
           {{QStringLiteral("店舗コード"), Lit(s)}, {QStringLiteral("伝票コード"), Lit(slip)}, {QStringLiteral("顧客コード"), customer},
            {QStringLiteral("売上日時"), sold}, {QStringLiteral("ポイント"), points}, {QStringLiteral("ポイント_追加"), extra},
            {QStringLiteral("タイドポストFLG"), flag}});
    // Two detail lines per header, so one seeded slip counts as 3 rows in HeadRows.
    for (int i = 1; i <= 2; ++i)
      Insert(head, QStringLiteral("売上明細テーブル"),
             {{QStringLiteral("店舗コード"), Lit(s)}, {QStringLiteral("伝票コード"), Lit(slip)}, {QStringLiteral("行No"), QString::number(i)}});
  }
  void Balance(const QString& customer, const QString& points) {
    Insert(head, QStringLiteral("ポイント累計"), {{QStringLiteral("顧客コード"), Lit(customer)}, {QStringLiteral("累計ポイント"), points}});
  }
  // Rows are joined with ','; no balance row gives "" and a Null balance gives "<null>", which the
  // case table relies on.
  QString BalanceOf(const QString& customer) {
    return Dump(head, QStringLiteral("ポイント累計 WHERE 顧客コード = ") + Lit(customer), {QStringLiteral("累計ポイント")},
                QStringLiteral("顧客コード"))
        .join(',');
  }
  // Sums header and detail rows of one slip at one store: 3 right after HeadSlip, 0 once the slip
  // is deleted.
  long HeadRows(const QString& slip, const QString& store = QString()) {
    const QString where = QStringLiteral("伝票コード = ") + Lit(slip) + QStringLiteral(" AND 店舗コード = ") +
                          Lit(store.isEmpty() ? c().StoreCode : store);
    return Count(head, QStringLiteral("売上テーブル"), where) + Count(head, QStringLiteral("売上明細テーブル"), where);
  }
  // The WEB送信日 of the store's deletion row: "<null>" while unsent, the written date once sent.
  QString SentOn(const QString& slip) {
    return Dump(Store(), QStringLiteral("売上削除テーブル WHERE 伝票コード = ") + Lit(slip), {QStringLiteral("WEB送信日")},
                QStringLiteral("伝票コード"))
        .join(',');
  }
  // Every log text that contains tag, so a success can be checked as an empty list.
  QStringList Lines(const char* tag) {
    QStringList out;
    for (const QString& t : env.LogTexts())
      if (t.contains(QString::fromUtf8(tag))) out << t;
    return out;
  }
};

// Each test gets a fresh world of the parameter's kind; tests that loop over cases build their own
// world per case instead.
class DeletedSalesUpload : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override { w = std::make_unique<PointWorld>(GetParam()); }
  std::unique_ptr<PointWorld> w;
};

// Each case seeds one unsent deletion and checks the head slip, the customer's balance, the sent
// mark, the status text and the log afterwards.
TEST_P(DeletedSalesUpload, SendsEachDeletionAndTakesItsPointsOffTheBalance) {
  // Traces of the expectations: 100 - 30 - 5 = 65; with a Null ポイント_追加, 100 - 30 = 70; a sale at
  // 23:59 the day before the start date, a missing control row, a Null start, customer or sale
  // time, or a missing head slip leave 100.
  struct Case {
    const char* name;
    const char* storeCode;
    const char* catalog;
    const char* start;      // ポイント開始日, "NULL" for none, nullptr for no control row
    const char* customer;
    const char* sold;
    const char* points;
    const char* extra;
    const char* flag;       // タイドポストFLG
    bool slipAtHead;
    const char* balance;    // before, nullptr: no balance row
    const char* expected;   // after
  } cases[] = {
      {"subtracted", "0000123456", "TESTHQ", "'2024/01/01'", "'C1'", "'2024/04/01 10:30:00'", "30", "5", "NULL", true, "100", "65"},
      {"start day itself", "0000123456", "TESTHQ", "'2024/04/01'", "'C1'", "'2024/04/01 10:30:00'", "30", "NULL", "NULL", true, "100", "70"},
      {"no head-office slip", "0000123456", "TESTHQ", "'2024/01/01'", "'C1'", "'2024/04/01'", "30", "5", "NULL", false, "100", "100"},
      {"no start date", "0000123456", "TESTHQ", "NULL", "'C1'", "'2024/04/01'", "30", "5", "NULL", true, "100", "100"},
      {"no control row", "0000123456", "TESTHQ", nullptr, "'C1'", "'2024/04/01'", "30", "5", "NULL", true, "100", "100"},
      {"before the start", "0000123456", "TESTHQ", "'2024/04/02'", "'C1'", "'2024/04/01 23:59:00'", "30", "5", "NULL", true, "100", "100"},
      {"99 customer", "0000123456", "TESTHQ", "'2024/01/01'", "'99C1'", "'2024/04/01'", "30", "5", "NULL", true, "100", "100"},
      {"99 customer of 0000153", "0000153001", "TESTHQ", "'2024/01/01'", "'99C1'", "'2024/04/01'", "30", "5", "NULL", true, "100", "65"},
      {"no balance", "0000123456", "TESTHQ", "'2024/01/01'", "'C1'", "'2024/04/01'", "30", "5", "NULL", true, nullptr, ""},
      {"Null balance", "0000123456", "TESTHQ", "'2024/01/01'", "'C1'", "'2024/04/01'", "30", "5", "NULL", true, "NULL", "<null>"},
      {"サリオン without flag", "0000123456", "サリオン本社", "'2024/01/01'", "'C1'", "'2024/04/01'", "30", "5", "''", true, "100", "100"},
      {"サリオン with flag", "0000123456", "サリオン本社", "'2024/01/01'", "'C1'", "'2024/04/01'", "30", "5", "'1'", true, "100", "65"},
      {"no customer", "0000123456", "TESTHQ", "'2024/01/01'", "NULL", "'2024/04/01'", "30", "5", "NULL", true, "100", "100"},
      {"no time of sale", "0000123456", "TESTHQ", "'2024/01/01'", "'C1'", "NULL", "30", "5", "NULL", true, "100", "100"},
  };
  // A new world per case keeps rows, triggers and log texts from leaking between cases.
  for (const Case& k : cases) {
    PointWorld world(GetParam());
    // Set before seeding, because Control and HeadSlip read c().StoreCode.
    world.c().StoreCode = QString::fromUtf8(k.storeCode);
    world.c().HeadDbName = QString::fromUtf8(k.catalog);
    if (k.start) world.Control(QString::fromUtf8(k.start));
    world.Deleted(kSlip);
    // A deletion already sent must keep its date and must not be counted in the status text.
    world.Deleted(QStringLiteral("202403010001"), Lit("2024/03/02"));  // sent before
    if (k.slipAtHead)
      world.HeadSlip(kSlip, QString::fromUtf8(k.customer), QString::fromUtf8(k.sold), QString::fromUtf8(k.points),
                     QString::fromUtf8(k.extra), QString::fromUtf8(k.flag));
    // The same slip code at kOtherStore must keep all 3 rows and its points, which shows the
    // delete and the balance change are limited to the configured store.
    world.HeadSlip(kSlip, QString::fromUtf8(k.customer), Lit("2024/04/01"), QStringLiteral("1"), QStringLiteral("1"),
                   QStringLiteral("NULL"), kOtherStore);
    // Both C1 and 99C1 get the same balance, so the case's customer has a row whichever of the two
    // it is.
    if (k.balance) world.Balance(QStringLiteral("C1"), QString::fromUtf8(k.balance));
    if (k.balance) world.Balance(QStringLiteral("99C1"), QString::fromUtf8(k.balance));
    // Strips the quotes of the SQL literal to get the bare customer code; a "NULL" customer is
    // checked against C1 below.
    const QString customer = QString::fromUtf8(k.customer).remove(QLatin1Char('\''));

    // OldDataDel returns 0 in every case, including those that take nothing off the balance.
    EXPECT_EQ(::sales::OldDataDel(world.c()), 0) << k.name;
    EXPECT_EQ(world.HeadRows(kSlip), 0) << k.name;
    EXPECT_EQ(world.HeadRows(kSlip, kOtherStore), 3) << k.name;
    EXPECT_EQ(world.BalanceOf(customer == QLatin1String("NULL") ? QStringLiteral("C1") : customer), QString::fromUtf8(k.expected)) << k.name;
    // The sent deletion is stamped 2024/04/01 in every case, whether or not points were taken off.
    EXPECT_EQ(world.SentOn(kSlip), QStringLiteral("2024/04/01")) << k.name;
    EXPECT_EQ(world.SentOn(QStringLiteral("202403010001")), QStringLiteral("2024/03/02")) << k.name;
    // Exactly one status text, with the count 1: only the unsent deletion is counted.
    EXPECT_EQ(world.Statuses(), QStringList{QStringLiteral("削除データ送信(1)")}) << k.name;
    // A run with no error writes no OldDataDel log line.
    EXPECT_TRUE(world.Lines("OldDataDel").isEmpty()) << k.name;
  }
}

// With only an already sent deletion, the status text is still written, with the count 0.
TEST_P(DeletedSalesUpload, NothingToSendWritesTheCountZero) {
  w->Deleted(QStringLiteral("202403010001"), Lit("2024/03/02"));
  EXPECT_EQ(::sales::OldDataDel(w->c()), 0);
  EXPECT_EQ(w->Statuses(), QStringList{QStringLiteral("削除データ送信(0)")});
}

TEST_P(DeletedSalesUpload, OneFailureIsLoggedAndRetried) {
  // One statement each from the detail delete, the balance update and the sent-mark update; each
  // must fail once and the run must still finish with the same result as a clean run.
  for (const char* pattern : {"DELETE FROM 売上明細テーブル", "UPDATE ポイント累計", "UPDATE 売上削除テーブル"}) {
    PointWorld world(GetParam());
    world.Control(Lit("2024/01/01"));
    world.Deleted(kSlip);
    world.HeadSlip(kSlip, Lit("C1"), Lit("2024/04/01"), QStringLiteral("30"), QStringLiteral("5"));
    world.Balance(QStringLiteral("C1"), QStringLiteral("100"));
    // Set on both connections, so the pattern matches whichever database runs that statement.
    world.c().cnHead.InjectFault(QString::fromUtf8(pattern), 1, 1, db::FaultKind::GeneralFailure);
    world.c().StoreDb().InjectFault(QString::fromUtf8(pattern), 1, 1, db::FaultKind::GeneralFailure);
    EXPECT_EQ(::sales::OldDataDel(world.c()), 0) << pattern;
    EXPECT_EQ(world.HeadRows(kSlip), 0) << pattern;
    EXPECT_EQ(world.BalanceOf(QStringLiteral("C1")), QStringLiteral("65")) << pattern;  // taken off once
    EXPECT_EQ(world.SentOn(kSlip), QStringLiteral("2024/04/01")) << pattern;
    // The one failure leaves exactly one log line, and the retry's success adds none.
    const QStringList lines = world.Lines("OldDataDel");
    ASSERT_EQ(lines.size(), 1) << pattern;
    // The log line is the program name, the function tag in parentheses, then the error text.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("TidepostPro(OldDataDel):[injected] general failure"))) << lines[0].toStdString();
  }
}

// (The patterns leave out the logged line, whose apostrophes are doubled.)
TEST_P(DeletedSalesUpload, ASecondFailureReachesTheCallerAndLosesNothing) {
  // The pattern can fail twice here, so the retry fails too; after the DbError no head row may be
  // missing, no balance changed and the deletion must still be unsent.
  for (const char* pattern : {"売上明細テーブル where 伝票コード='2024", "SET 累計ポイント = '65'"}) {
    PointWorld world(GetParam());
    world.Control(Lit("2024/01/01"));
    world.Deleted(kSlip);
    world.HeadSlip(kSlip, Lit("C1"), Lit("2024/04/01"), QStringLiteral("30"), QStringLiteral("5"));
    world.Balance(QStringLiteral("C1"), QStringLiteral("100"));
    // Only the head connection gets the fault, since both patterns name head-office statements.
    world.c().cnHead.InjectFault(QString::fromUtf8(pattern), 1, 2, db::FaultKind::GeneralFailure);
    EXPECT_THROW(::sales::OldDataDel(world.c()), db::DbError) << pattern;
    EXPECT_EQ(world.HeadRows(kSlip), 3) << pattern;
    EXPECT_EQ(world.BalanceOf(QStringLiteral("C1")), QStringLiteral("100")) << pattern;
    EXPECT_EQ(world.SentOn(kSlip), QStringLiteral("<null>")) << pattern;
    // The first failure is logged; the second reaches the caller as a DbError and is not logged.
    EXPECT_EQ(world.Lines("OldDataDel").size(), 1) << pattern;
  }
}

// Two deletions, each with one head-office failure: the first is logged and the deletion is still
// marked sent, but the second error in the same run reaches the caller and leaves its deletion
// unsent.
TEST_P(DeletedSalesUpload, AfterOneHandledErrorTheNextOneReachesTheCaller) {
  w->Control(Lit("2024/01/01"));
  w->Deleted(kSlip);
  w->Deleted(QStringLiteral("202404010002"));
  w->c().cnHead.InjectFault(QStringLiteral("売上テーブル where 伝票コード='202404010001'"), 1, 1, db::FaultKind::GeneralFailure);
  w->c().cnHead.InjectFault(QStringLiteral("売上テーブル where 伝票コード='202404010002'"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_THROW(::sales::OldDataDel(w->c()), db::DbError);
  EXPECT_EQ(w->SentOn(kSlip), QStringLiteral("2024/04/01"));
  EXPECT_EQ(w->SentOn(QStringLiteral("202404010002")), QStringLiteral("<null>"));
  EXPECT_EQ(w->Lines("OldDataDel").size(), 1);
}

// --- the point pull -----------------------------------------------------------

QString Points(PointWorld& w, const QString& customer) {
  // The three point columns of one customer joined with '|'; an untouched customer reads "7|7|7".
  return w.Dump(w.Store(), QStringLiteral("顧客マスタ WHERE 顧客コード = ") + Lit(customer),
                {QStringLiteral("CORVENポイント"), QStringLiteral("累計ポイント"), QStringLiteral("買上ポイント")},
                QStringLiteral("顧客コード"))
      .join(',');
}

// All three point columns start at '7', so any copied balance is visible as a change.
void Customer(PointWorld& w, const QString& code) {
  w.Insert(w.Store(), QStringLiteral("顧客マスタ"),
           {{QStringLiteral("顧客コード"), Lit(code)}, {QStringLiteral("CORVENポイント"), Lit("7")},
            {QStringLiteral("累計ポイント"), Lit("7")}, {QStringLiteral("買上ポイント"), Lit("7")}});
}

// Only C1, and 99C1 for XEDRUN, get their balance; 00000001 and 00000002 are left as they are
// despite having one, and a Null balance counts as none.
TEST_P(DeletedSalesUpload, PointGetCopiesEachBalance) {
  for (const char* company : {"QUILLOR", "XEDRUN"}) {
    PointWorld world(GetParam());
    world.c().CompanyTag = QString::fromUtf8(company);
    for (const char* code : {"00000001", "00000002", "C1", "C2", "C3", "99C1"}) Customer(world, QString::fromUtf8(code));
    for (const char* code : {"00000001", "00000002", "C1", "99C1"}) world.Balance(QString::fromUtf8(code), QStringLiteral("42"));
    world.Balance(QStringLiteral("C3"), QStringLiteral("NULL"));
    EXPECT_EQ(::sales::PointGet(world.c()), 0);
    EXPECT_EQ(Points(world, QStringLiteral("C1")), QStringLiteral("42|42|42"));
    EXPECT_EQ(Points(world, QStringLiteral("C2")), QStringLiteral("7|7|7"));  // no balance
    EXPECT_EQ(Points(world, QStringLiteral("C3")), QStringLiteral("7|7|7"));  // a Null balance is none
    EXPECT_EQ(Points(world, QStringLiteral("00000001")), QStringLiteral("7|7|7"));
    EXPECT_EQ(Points(world, QStringLiteral("00000002")), QStringLiteral("7|7|7"));
    EXPECT_EQ(Points(world, QStringLiteral("99C1")), QString::fromUtf8(company) == QLatin1String("QUILLOR") ? QStringLiteral("7|7|7") : QStringLiteral("42|42|42"));
    // The count is 3 for QUILLOR and 4 for XEDRUN: it matches the customers C1, C2 and C3, plus
    // 99C1 for XEDRUN, not the balances copied.
    EXPECT_EQ(world.Statuses(), QStringList{QString::fromUtf8(company) == QLatin1String("QUILLOR") ? QStringLiteral("ポイント調整処理(3)") : QStringLiteral("ポイント調整処理(4)")});
  }
}

// With no customers no status text is written; with 250 the first text holds the total and
// progress texts follow at 100 and 200 only.
TEST_P(DeletedSalesUpload, PointGetStatusTextsAndNothingToDo) {
  EXPECT_EQ(::sales::PointGet(w->c()), 0);  // no customers
  EXPECT_TRUE(w->Statuses().isEmpty());
  // Codes C0000 to C0249.
  for (int i = 0; i < 250; ++i) Customer(*w, QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0')));
  EXPECT_EQ(::sales::PointGet(w->c()), 0);
  EXPECT_EQ(w->Statuses(), (QStringList{QStringLiteral("ポイント調整処理(250)"), QStringLiteral("ポイント調整処理(100/250件)"),
                                        QStringLiteral("ポイント調整処理(200/250件)")}));

  // An empty StoreCode runs nothing.
  PointWorld empty(GetParam());
  Customer(empty, QStringLiteral("C1"));
  empty.Balance(QStringLiteral("C1"), QStringLiteral("42"));
  // Cleared after seeding, and the counts are taken after seeding too, so only statements from
  // PointGet could change them.
  empty.c().StoreCode.clear();
  const long before = empty.c().cnHead.StatementCount() + empty.c().StoreDb().StatementCount();
  EXPECT_EQ(::sales::PointGet(empty.c()), 0);
  // With an empty StoreCode, PointGet returns 0 without running one statement on either database.
  EXPECT_EQ(empty.c().cnHead.StatementCount() + empty.c().StoreDb().StatementCount(), before);
  EXPECT_EQ(Points(empty, QStringLiteral("C1")), QStringLiteral("7|7|7"));
}

// The balance lookup fails on its second matching statement; the run returns -1, C1's copied
// balance stays, C2 is untouched and one log line is written.
TEST_P(DeletedSalesUpload, PointGetErrorKeepsEarlierCustomers) {
  for (const char* code : {"C1", "C2"}) {
    Customer(*w, QString::fromUtf8(code));
    w->Balance(QString::fromUtf8(code), QStringLiteral("42"));
  }
  w->c().cnHead.InjectFault(QStringLiteral("FROM ポイント累計"), 2, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(::sales::PointGet(w->c()), -1);
  EXPECT_EQ(Points(*w, QStringLiteral("C1")), QStringLiteral("42|42|42"));
  EXPECT_EQ(Points(*w, QStringLiteral("C2")), QStringLiteral("7|7|7"));
  const QStringList lines = w->Lines("PointGet");
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("TidepostPro(PointGet):[injected] general failure")));
  // The logged statement ends with C2's lookup, with its apostrophes doubled.
  EXPECT_TRUE(lines[0].endsWith(QStringLiteral("WHERE 顧客コード = ''C2''"))) << lines[0].toStdString();
}

// Every test runs once on the file store and once on the server store, named by KindName.
INSTANTIATE_TEST_SUITE_P(Kinds, DeletedSalesUpload, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
