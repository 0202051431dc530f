// Restore of customers (MemMstSend2) on both kinds of store database.

#include "customers/customers_restores.h"
#include "customers/customer_world.h"
#include "platform/db/connection.h"
#include "shell/ango.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace tpt::customers;

// NewWorld here sets neither AngoCode nor the system row, so each test calls HeadSystem itself;
// EmptySystemTableEndsWithTheErrorLine relies on leaving it out.
class CustomerRestore : public ::testing::TestWithParam<StoreKind> {
 protected:
  std::unique_ptr<World> NewWorld() { return std::make_unique<World>(GetParam()); }
};

// The run day passed here is the lower bound on the head office's sending time of the customers
// restored.
int Restore(World& w) { return ::customers::MemMstSend2(w.c(), kRunDay); }

// Decodes the UTF-8 source literals, which carry the Japanese table and column names.
QString S(const char* text) { return QString::fromUtf8(text); }

// The boundary cases traced: C01 at 0:00 on the run day and C02 at 23:59:59 are restored. C03 at
// 23:59:59 the day before is not. C04 with a Null time is not, and neither is C05, which belongs
// to another store. C06, three days later, is restored, so there is no upper bound. C99 exists
// only in the store and is kept, giving 4 rows.
TEST_P(CustomerRestore, RestoresTheStoresCustomersSentOnOrAfterTheRunDay) {
  auto w = NewWorld();
  w->HeadSystem(QStringLiteral("0"));
  w->HeadCustomer(S("C01"), Lit(At(0, 0)));
  w->HeadCustomer(S("C02"), Lit(At(23, 59, 59)));
  w->HeadCustomer(S("C03"), Lit(At(23, 59, 59, kRunDay.addDays(-1))));
  w->HeadCustomer(S("C04"), QStringLiteral("NULL"));
  w->HeadCustomer(S("C05"), Lit(At(12, 0)), {}, kOtherStore);
  w->HeadCustomer(S("C06"), Lit(At(9, 0, 0, kRunDay.addDays(3))));
  w->Insert(w->Store(), S("顧客マスタ"), {{S("顧客コード"), Lit("C99")}, {S("顧客名"), Lit("店だけ")}});

  EXPECT_EQ(Restore(*w), 0);

  for (const char* code : {"C01", "C02", "C06"}) EXPECT_TRUE(w->StoreCustomer(S(code))) << code;
  for (const char* code : {"C03", "C04", "C05"}) EXPECT_FALSE(w->StoreCustomer(S(code))) << code;
  const auto c01 = w->StoreCustomer(S("C01"));
  EXPECT_EQ(Text(c01, "顧客名"), S("顧客C01"));
  // The head office's sending time comes along, so the upload does not send
  // the customer back.
  EXPECT_EQ(c01->Fields(S("WEB送信日")).ToDateTime(), QDateTime(kRunDay, QTime(0, 0)));
  // Numbers from the head row keep their value, fraction included.
  EXPECT_EQ(c01->Fields(S("来店回数")).ToDouble(), 3);
  EXPECT_EQ(c01->Fields(S("売上累計額")).ToDouble(), 12345.5);
  EXPECT_EQ(Text(w->StoreCustomer(S("C99")), "顧客名"), S("店だけ"));
  EXPECT_EQ(w->Count(S("顧客マスタ")), 4);

  // Status and TreatName both count the 3 restored customers, and the UI gets one event per
  // restored customer.
  EXPECT_EQ(w->Status(), S("顧客マスタ2送信(3件)"));
  EXPECT_EQ(w->c().TreatName, S("顧客マスタ2送信(3件)"));
  EXPECT_EQ(w->env.ui.events, 3);
  EXPECT_EQ(w->env.LogTexts(), QStringList{S("　→顧客の復元終了")});
}

// With a Null system flag and only a customer from the day before, nothing is restored. The 0件
// status and the end line are still written.
TEST_P(CustomerRestore, EmptyWindowStillReportsAndEnds) {
  auto w = NewWorld();
  w->HeadSystem(QString());
  w->HeadCustomer(S("C01"), Lit(At(8, 0, 0, kRunDay.addDays(-1))));

  EXPECT_EQ(Restore(*w), 0);

  EXPECT_EQ(w->Count(S("顧客マスタ")), 0);
  EXPECT_EQ(w->Status(), S("顧客マスタ2送信(0件)"));
  EXPECT_EQ(w->env.LogTexts(), QStringList{S("　→顧客の復元終了")});
}

// Without 顧客マスタ2 at the head office, the restore returns 0 with no status and no log line at all.
TEST_P(CustomerRestore, HeadOfficeWithoutTheTableIsSkippedSilently) {
  auto w = NewWorld();
  w->head.Execute(S("DROP TABLE 顧客マスタ2"));

  EXPECT_EQ(Restore(*w), 0);

  EXPECT_EQ(w->Status(), QString());
  EXPECT_TRUE(w->env.LogTexts().isEmpty());
}

// An existing C01 is updated in place, with a count of 1. 住所1 becomes Null because the head row
// has none. The family columns are cleared up to 家族8. The WEXUM group is off, so the store's flag
// 1 stays. FelicaIdm is not part of the record and keeps IDM1.
TEST_P(CustomerRestore, UpdatesAKnownCustomerAndLeavesColumnsOutsideTheRecord) {
  auto w = NewWorld();
  w->Store().Execute(S("ALTER TABLE 顧客マスタ ADD COLUMN FelicaIdm TEXT"));
  w->Insert(w->Store(), S("顧客マスタ"),
            {{S("顧客コード"), Lit("C01")},
             {S("顧客名"), Lit("旧名")},
             {S("住所1"), Lit("旧住所")},
             {S("家族1_氏名"), Lit("旧家族")},
             {S("家族8_趣味嗜好コード"), Lit("H1")},
             {S("WEXUM会員FLG"), Lit("1")},  // a group that is off
             {S("FelicaIdm"), Lit("IDM1")}});
  w->HeadSystem(QStringLiteral("0"), QStringLiteral("0"));
  w->HeadCustomer(S("C01"), Lit(At(10, 0)), {{S("WEXUM会員FLG"), Lit("0")}});

  EXPECT_EQ(Restore(*w), 0);

  const auto c = w->StoreCustomer(S("C01"));
  ASSERT_TRUE(c);
  EXPECT_EQ(Text(c, "顧客名"), S("顧客C01"));
  EXPECT_TRUE(IsNull(c, "住所1"));
  // The family block is always written: a head office without family
  // members clears the store's.
  EXPECT_TRUE(IsNull(c, "家族1_氏名"));
  EXPECT_TRUE(IsNull(c, "家族8_趣味嗜好コード"));
  EXPECT_EQ(Text(c, "WEXUM会員FLG"), S("1"));
  EXPECT_EQ(Text(c, "FelicaIdm"), S("IDM1"));
  EXPECT_EQ(w->Count(S("顧客マスタ")), 1);
}

// Values are traced column by column. 性別 Null becomes empty text. 住所1 "" becomes Null while その他1
// "" stays empty. CRLFs are removed. The head's その他２ feeds the store's その他2. 最終技術者コード E01 becomes
// S01 while 担当技術者コード E99 is kept. In the family block, 生年月日_年 "" turns Null but 続柄コード "" stays
// empty.
TEST_P(CustomerRestore, WritesEachValueInItsForm) {
  auto w = NewWorld();
  w->HeadSystem(QStringLiteral("0"));
  w->HeadCustomer(S("C01"), Lit(At(10, 0)),
                  {{S("顧客名"), Lit("O'Hara")},
                   {S("性別"), S("NULL")},
                   {S("会員期限"), S("NULL")},
                   {S("初来店日"), Lit("2020/02/03")},
                   {S("住所1"), Lit("")},
                   {S("住所2"), Lit("1-2\r\n3")},
                   {S("電話番号"), Lit("03-1234-5678")},
                   {S("その他1"), Lit("")},
                   {S("その他２"), S("NULL")},
                   {S("メモ1"), Lit("一行目\r\n二行目")},
                   {S("来店回数"), S("NULL")},
                   {S("最終技術者コード"), Lit("E01")},
                   {S("担当技術者コード"), Lit("E99")},
                   {S("家族2_氏名"), Lit("花子")},
                   {S("家族2_生年月日_年"), Lit("")},
                   {S("家族2_続柄コード"), Lit("")}});

  EXPECT_EQ(Restore(*w), 0);

  const auto c = w->StoreCustomer(S("C01"));
  ASSERT_TRUE(c);
  EXPECT_EQ(Text(c, "顧客名"), S("O'Hara"));
  EXPECT_FALSE(IsNull(c, "性別"));
  EXPECT_EQ(Text(c, "性別"), QString());
  EXPECT_TRUE(IsNull(c, "会員期限"));
  EXPECT_EQ(c->Fields(S("初来店日")).ToDateTime().date(), QDate(2020, 2, 3));
  EXPECT_TRUE(IsNull(c, "住所1"));
  EXPECT_EQ(Text(c, "住所2"), S("1-23"));
  EXPECT_EQ(Text(c, "電話番号"), S("03-1234-5678"));
  EXPECT_FALSE(IsNull(c, "その他1"));
  EXPECT_EQ(Text(c, "その他1"), QString());
  EXPECT_TRUE(IsNull(c, "その他2"));
  EXPECT_EQ(Text(c, "メモ1"), S("一行目二行目"));
  EXPECT_TRUE(IsNull(c, "来店回数"));
  EXPECT_EQ(Text(c, "最終技術者コード"), S("S01"));
  EXPECT_EQ(Text(c, "担当技術者コード"), S("E99"));
  EXPECT_EQ(Text(c, "家族2_氏名"), S("花子"));
  EXPECT_TRUE(IsNull(c, "家族2_生年月日_年"));
  EXPECT_EQ(Text(c, "家族2_続柄コード"), QString());
  EXPECT_FALSE(IsNull(c, "家族2_続柄コード"));
  EXPECT_TRUE(IsNull(c, "家族3_氏名"));
}

// NUL characters are dropped wherever they sit: "ab\0cd" becomes "abcd" and "03\0 1" becomes
// "031". This holds on insert (C01) and on update of the existing C02.
TEST_P(CustomerRestore, NulCharactersNeverReachTheStore) {
  auto w = NewWorld();
  w->HeadSystem(QStringLiteral("0"));
  w->HeadCustomer(S("C01"), Lit(At(10, 0)));
  // A NUL cannot enter a statement; the head office's file gets it directly.
  w->head.Execute(S("UPDATE 顧客マスタ2 SET 職業 = 'ab' + char(0) + 'cd', 電話番号 = '03' + char(0) + '1'"));
  w->Insert(w->Store(), S("顧客マスタ"), {{S("顧客コード"), Lit("C02")}});
  w->HeadCustomer(S("C02"), Lit(At(10, 0)), {{S("郵便番号"), Lit("100")}});
  w->head.Execute(S("UPDATE 顧客マスタ2 SET 郵便番号 = '1' + char(0) + '00' WHERE 顧客コード = 'C02'"));

  EXPECT_EQ(Restore(*w), 0);

  EXPECT_EQ(Text(w->StoreCustomer(S("C01")), "職業"), S("abcd"));
  EXPECT_EQ(Text(w->StoreCustomer(S("C01")), "電話番号"), S("031"));
  EXPECT_EQ(Text(w->StoreCustomer(S("C02")), "郵便番号"), S("100"));
}

// The optional groups: which store columns one set of switches writes.
struct GroupCase {
  const char* what;
  const char* hensu90004;
  const char* hensu90014;
  const char* headDb;
  const char* wexumFlag;
  // Each flag tells whether its group's store columns take the head value; when false they keep
  // their old value.
  bool memberClass, cti, category, wexum;
};

// Hensu90004 "1" switches on the member class, and Hensu90014 "1" with ミロネ本社 switches on CTI. The
// head database names ミロネ本社2 and X携帯確認本社 switch on the category. "1 " with a trailing space does
// not count as CTI, and a nullptr WEXUM flag reaches HeadSystem as a Null string.
const std::vector<GroupCase> kGroupCases = {
    {"none", "0", "0", "TESTHQ", "0", false, false, false, false},
    {"member class", "1", "", "TESTHQ", nullptr, true, false, false, false},
    {"cti", "", "1", "ミロネ本社", "", false, true, false, false},
    {"category by catalog", "", "", "ミロネ本社2", "", false, false, true, false},
    {"category by second catalog", "", "1 ", "X携帯確認本社", "", false, false, true, false},
    {"wexum", "", "", "TESTHQ", "1", false, false, false, true},
};

TEST_P(CustomerRestore, OptionalGroupsFollowTheirSwitchesOnInsertAndUpdate) {
  for (const GroupCase& g : kGroupCases) {
    for (bool known : {false, true}) {
      SCOPED_TRACE(std::string(g.what) + (known ? ", update" : ", insert"));
      auto w = NewWorld();
      w->c().Hensu90004 = S(g.hensu90004);
      w->c().Hensu90014 = S(g.hensu90014);
      w->c().HeadDbName = S(g.headDb);
      w->HeadSystem(QStringLiteral("0"), g.wexumFlag ? S(g.wexumFlag) : QString());
      // On update the store row starts with "old" in every optional column, so an unwritten group
      // shows "old"; on insert it shows empty.
      const QString old = Lit("old");
      if (known)
        w->Insert(w->Store(), S("顧客マスタ"),
                  {{S("顧客コード"), Lit("C01")}, {S("メンバー区分"), old}, {S("CTI電話番号"), old},
                   {S("CTI携帯番号"), old}, {S("顧客区分"), old}, {S("WEXUM顧客コード"), old},
                   {S("WEXUM退会FLG"), old}});
      w->HeadCustomer(S("C01"), Lit(At(10, 0)),
                      {{S("メンバー区分"), Lit("M")},
                       {S("メンバー切替日"), Lit("2024/03/01")},
                       {S("電話番号"), Lit("03-1234-5678")},
                       {S("携帯番号"), Lit("090-1111-2222")},
                       {S("顧客区分"), Lit("K")},
                       {S("WEXUM顧客コード"), Lit("W1")},
                       {S("WEXUM退会FLG"), Lit("0")}});

      ASSERT_EQ(Restore(*w), 0);

      const auto c = w->StoreCustomer(S("C01"));
      ASSERT_TRUE(c);
      const QString untouched = known ? S("old") : QString();
      EXPECT_EQ(Text(c, "メンバー区分"), g.memberClass ? S("M") : untouched);
      EXPECT_EQ(Text(c, "電話番号"), S("03-1234-5678"));
      // CTI numbers are the phone numbers with hyphens removed: 03-1234-5678 becomes 0312345678.
      // 顧客区分 is also written whenever CTI is on.
      EXPECT_EQ(Text(c, "CTI電話番号"), g.cti ? S("0312345678") : untouched);
      EXPECT_EQ(Text(c, "CTI携帯番号"), g.cti ? S("09011112222") : untouched);
      EXPECT_EQ(Text(c, "顧客区分"), g.cti || g.category ? S("K") : untouched);
      EXPECT_EQ(Text(c, "WEXUM顧客コード"), g.wexum ? S("W1") : untouched);
      EXPECT_EQ(Text(c, "WEXUM退会FLG"), g.wexum ? S("0") : untouched);
    }
  }
}

// With the CTI column dropped and CTI switched on, the first insert fails. Nothing is written, the
// restore returns -1, and one line is logged. That line holds the preceding 管理テーブル select run
// together with the failed insert, its quotes doubled.
TEST_P(CustomerRestore, StoreWithoutCtiColumnsEndsWithTheErrorLine) {
  auto w = NewWorld();
  w->Drop(World::Side::StoreDb, S("顧客マスタ"), S("CTI電話番号"));
  w->c().Hensu90014 = S("1");
  w->HeadSystem(QStringLiteral("0"));
  w->HeadCustomer(S("C01"), Lit(At(10, 0)));
  w->HeadCustomer(S("C02"), Lit(At(10, 0)));

  EXPECT_EQ(Restore(*w), -1);

  EXPECT_EQ(w->Count(S("顧客マスタ")), 0);
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(MemMstSend2):"))) << log[0].toStdString();
  EXPECT_TRUE(log[0].contains(S("SELECT * FROM 管理テーブル WHERE 店舗コード = ''0000123456''insert into 顧客マスタ (")))
      << log[0].toStdString();
}

// With no system row, the restore stops at the system select with -1 and logs a line ending in
// that statement.
TEST_P(CustomerRestore, EmptySystemTableEndsWithTheErrorLine) {
  auto w = NewWorld();
  w->HeadCustomer(S("C01"), Lit(At(10, 0)));

  EXPECT_EQ(Restore(*w), -1);

  EXPECT_EQ(w->Count(S("顧客マスタ")), 0);
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(MemMstSend2):")));
  EXPECT_TRUE(log[0].endsWith(S("SELECT WEXUMFLG, 暗号FLG FROM システム管理テーブル"))) << log[0].toStdString();
}

// Time-outs: at most four re-runs in one call, counted over all statements.
struct TimeoutCase {
  const char* what;
  std::vector<std::pair<const char*, int>> faults;  // pattern, how many time-outs in a row
  int result;
};

// The allowance is four re-runs per call, summed across statements. 4 on the insert gives 0 and 5
// gives -1. Two plus two on different statements gives 0, while two plus three gives -1.
const std::vector<TimeoutCase> kTimeoutCases = {
    {"four on the insert", {{"insert into 顧客マスタ", 4}}, 0},
    {"five on the insert", {{"insert into 顧客マスタ", 5}}, -1},
    {"two on the look-up, two on the head read", {{"WHERE 顧客コード =", 2}, {"顧客マスタ2 WITH", 2}}, 0},
    {"two on the settings row, three on the write", {{"管理テーブル", 2}, {"insert into 顧客マスタ", 3}}, -1},
};

TEST_P(CustomerRestore, TimeOutsAreRetriedAtMostFourTimesInOneCall) {
  for (const TimeoutCase& t : kTimeoutCases) {
    SCOPED_TRACE(t.what);
    auto w = NewWorld();
    w->HeadSystem(QStringLiteral("0"));
    w->HeadCustomer(S("C01"), Lit(At(10, 0)));
    for (const auto& [pattern, n] : t.faults) {
      const QString p = S(pattern);
      // Patterns naming 管理テーブル or 顧客マスタ2 are head-office statements. The others, including the
      // existing-customer look-up "WHERE 顧客コード =", run on the store database.
      db::Connection& cn = p.contains(S("管理テーブル")) || p.contains(S("顧客マスタ2")) ? w->c().cnHead
                                                                                            : w->c().StoreDb();
      cn.InjectFault(p, 1, n, db::FaultKind::Timeout);
    }

    EXPECT_EQ(Restore(*w), t.result);

    const QStringList log = w->env.LogTexts();
    ASSERT_EQ(log.size(), 1);
    // A successful run logs only the end line; a run cut short by time-outs logs only the 時間切れ
    // line and restores nothing.
    if (t.result == 0) {
      EXPECT_TRUE(w->StoreCustomer(S("C01")));
      EXPECT_EQ(log[0], S("　→顧客の復元終了"));
    } else {
      EXPECT_FALSE(w->StoreCustomer(S("C01")));
      EXPECT_TRUE(log[0].startsWith(S("TidepostPro(MemMstSend2):時間切れになりました。"))) << log[0].toStdString();
    }
  }
}

// The head office enciphers personal fields under the key of 暗号コード 3.
class Enciphered : public CustomerRestore {
 protected:
  void SetUp() override {
    w = NewWorld();
    w->c().AngoCode = 3;
    w->c().Hensu90014 = S("1");
    w->HeadSystem(QStringLiteral("1"));
    // The test cipher is keyed with the same AngoKey[3] the restore uses, so Enc yields text the
    // restore can decipher.
    cipher.KeySet(w->c().AngoKey[3]);
  }
  // Enc returns the enciphered text already wrapped as an SQL literal.
  QString Enc(const QString& plain) { return Lit(cipher.Encrypt(plain)); }
  QString Enc(const char* plain) { return Enc(S(plain)); }

  std::unique_ptr<World> w;
  shell::Ango cipher;
};

// Traced: the apostrophes survive and the trailing CRLF on 住所1 is dropped. The CTI numbers are
// built from the deciphered phone numbers. An enciphered empty string becomes Null, and the
// unenciphered 顧客名 passes through unchanged.
TEST_P(Enciphered, PersonalFieldsAreDecipheredWithTheSystemKey) {
  // The row's own 暗号コード (7) is not the key: the system's is.
  w->HeadCustomer(S("C01"), Lit(At(10, 0)),
                  {{S("顧客名"), Lit("山田 O'Neil")},
                   {S("住所1"), Enc("港区 O'Neil ビル\r\n")},
                   {S("電話番号"), Enc("03-1234-5678")},
                   {S("携帯番号"), Enc("090-1111-2222")},
                   {S("誕生年"), Enc("1980")},
                   {S("PCe_mailアドレス"), Enc("a'b@example.jp")},
                   {S("勤務先住所3"), Enc("")},
                   {S("家族1_氏名"), Enc("花子")},
                   {S("家族1_生年月日_日"), Enc("09")}});

  ASSERT_EQ(Restore(*w), 0) << w->env.LogTexts().join(S("\n")).toStdString();

  const auto c = w->StoreCustomer(S("C01"));
  ASSERT_TRUE(c);
  EXPECT_EQ(Text(c, "顧客名"), S("山田 O'Neil"));
  EXPECT_EQ(Text(c, "住所1"), S("港区 O'Neil ビル"));
  EXPECT_EQ(Text(c, "電話番号"), S("03-1234-5678"));
  EXPECT_EQ(Text(c, "CTI電話番号"), S("0312345678"));
  EXPECT_EQ(Text(c, "CTI携帯番号"), S("09011112222"));
  EXPECT_EQ(Text(c, "誕生年"), S("1980"));
  EXPECT_EQ(Text(c, "PCe_mailアドレス"), S("a'b@example.jp"));
  EXPECT_TRUE(IsNull(c, "勤務先住所3"));
  EXPECT_EQ(Text(c, "家族1_氏名"), S("花子"));
  EXPECT_EQ(Text(c, "家族1_生年月日_日"), S("09"));
}

// The failed insert logs one line in which every personal value is masked as ''********''. Even
// the hyphen-free CTI forms 12345678 and 11112222 must be absent. The non-personal 性別 ''F'' is
// shown as is, and the line ends with the customer code as the last value.
TEST_P(Enciphered, AFailedWriteLogsNoPersonalValueInClear) {
  w->HeadCustomer(S("C01"), Lit(At(10, 0)),
                  {{S("住所1"), Enc("港区芝公園4-2-8")},
                   {S("住所2"), Enc("O'Neil ビル")},
                   {S("電話番号"), Enc("03-1234-5678")},
                   {S("携帯番号"), Enc("090-1111-2222")},
                   {S("誕生月"), Enc("11")},
                   {S("家族3_生年月日_年"), Enc("1999")},
                   {S("FAX"), Enc("C01")},  // the customer's code stays readable
                   {S("性別"), Lit("F")}});
  w->c().StoreDb().InjectFault(S("insert into 顧客マスタ"), 1, 1, db::FaultKind::GeneralFailure);

  EXPECT_EQ(Restore(*w), -1);

  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  const QString line = log[0];
  for (const char* clear : {"港区芝公園", "Neil", "1234-5678", "12345678", "1111-2222", "11112222",
                            "''11''", "1999"})
    EXPECT_FALSE(line.contains(S(clear))) << clear << ": " << line.toStdString();
  EXPECT_TRUE(line.contains(S("insert into 顧客マスタ ( 顧客名,"))) << line.toStdString();
  EXPECT_TRUE(line.contains(S("''********''"))) << line.toStdString();
  EXPECT_TRUE(line.contains(S("''F''")));
  EXPECT_TRUE(line.endsWith(S(" ''C01'' );"))) << line.toStdString();
  // The head office's log table gets the same masked line.
  db::Recordset rows = w->head.Execute(S("SELECT LOG_MES FROM ログテーブル"));
  ASSERT_EQ(rows.RecordCount(), 1);
  EXPECT_FALSE(rows.Fields(S("LOG_MES")).ToString().contains(S("港区芝公園")));
  EXPECT_TRUE(rows.Fields(S("LOG_MES")).ToString().contains(S("********")));
}

// With the flag "0" or Null, an enciphered 住所1 is stored exactly as read. ango->Encrypt then
// throws AngoError, which shows no key was ever set.
TEST_P(Enciphered, WithoutTheFlagValuesAreTakenAsStoredAndNoKeyIsSelected) {
  for (const char* flag : std::initializer_list<const char*>{"0", nullptr}) {
    SCOPED_TRACE(flag ? flag : "Null");
    auto plain = NewWorld();
    plain->c().AngoCode = 3;
    plain->HeadSystem(flag ? S(flag) : QString());
    const QString stored = cipher.Encrypt(S("港区"));
    plain->HeadCustomer(S("C01"), Lit(At(10, 0)), {{S("住所1"), Lit(stored)}, {S("電話番号"), Lit("03-1")}});

    ASSERT_EQ(Restore(*plain), 0);

    EXPECT_EQ(Text(plain->StoreCustomer(S("C01")), "住所1"), stored);
    EXPECT_THROW(plain->c().ango->Encrypt(S("x")), shell::AngoError);
  }
}

// With the flag on, a plain 郵便番号 cannot be deciphered. The step ends with -1 before C01 is
// written, and the line starts with 暗号文を復号できません.
TEST_P(Enciphered, AValueThatDoesNotDecipherEndsTheStep) {
  w->HeadCustomer(S("C01"), Lit(At(10, 0)), {{S("郵便番号"), Lit("105-0011")}});

  EXPECT_EQ(Restore(*w), -1);

  EXPECT_FALSE(w->StoreCustomer(S("C01")));
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(MemMstSend2):暗号文を復号できません"))) << log[0].toStdString();
}

// Key number 0 ends the restore with -1 before any customer is written, and the line names the
// number.
TEST_P(Enciphered, ASystemKeyNumberOutsideTheTableEndsTheStep) {
  w->c().AngoCode = 0;
  w->HeadCustomer(S("C01"), Lit(At(10, 0)));

  EXPECT_EQ(Restore(*w), -1);

  EXPECT_FALSE(w->StoreCustomer(S("C01")));
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(MemMstSend2):暗号キー番号 0"))) << log[0].toStdString();
}

// These two instantiations use gtest's default index suffixes, not the File/Server names the other
// files give.
INSTANTIATE_TEST_SUITE_P(BothStores, CustomerRestore, ::testing::Values(StoreKind::File, StoreKind::Server));
INSTANTIATE_TEST_SUITE_P(BothStores, Enciphered, ::testing::Values(StoreKind::File, StoreKind::Server));

}  // namespace
