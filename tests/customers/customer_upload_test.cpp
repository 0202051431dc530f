// Upload of waiting customers (MemMstSend) on both kinds of store database.

#include "customers/customers_senders.h"
#include "customers/sync_helpers.h"
#include "platform/db/connection.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace tpt::customers;

// The same world setup as the pull tests, so an upload and a pull can share one world, as
// AnAddressWithAnApostropheSurvivesUploadAndPull does.
class CustomerUpload : public ::testing::TestWithParam<StoreKind> {
 protected:
  std::unique_ptr<World> NewWorld(const QString& cipher = S("0"), const QString& wexum = S("0")) {
    auto w = std::make_unique<World>(GetParam());
    w->c().AngoCode = 3;
    w->HeadSystem(cipher, wexum);
    return w;
  }
};

int Send(World& w) { return ::customers::MemMstSend(w.c()); }

// The time the world reports as now. The upload stamps both the head's 更新日 and the store's WEB送信日
// with it.
const QDateTime kNow(kRunDay, QTime(10, 0));

// Store and head rows with an empty code are deleted, the head's even though it belongs to another
// store. C01 is inserted. C02 was already sent and is skipped. 9901 is neither sent nor stamped.
// The status counts one customer, and no line is logged.
TEST_P(CustomerUpload, InsertsWaitingCustomersStampsThemAndDropsEmptyCodes) {
  auto w = NewWorld();
  w->c().CompanyTag = S("QUILLOR");
  w->Insert(w->file, S("顧客マスタ"), {{S("顧客コード"), Lit("")}});
  HeadCust(*w, S(""), {{S("店舗コード"), Lit(kOtherStore)}});
  StoreCust(*w, S("C01"),
            {{S("顧客名"), Lit("O'Hara")},
             {S("住所1"), Lit("1-2\r\n3")},
             {S("電話番号"), Lit("03-1")},
             {S("最終技術者コード"), Lit("S01")},
             {S("初来店日"), S("NULL")},
             {S("会員期限"), S("NULL")}});
  StoreCust(*w, S("C02"), {{S("WEB送信日"), Lit(At(9, 0))}});
  StoreCust(*w, S("9901"));

  EXPECT_EQ(Send(*w), 0);

  const auto h = HeadRow(*w, S("C01"));
  ASSERT_TRUE(h);
  EXPECT_EQ(Text(h, "顧客名"), S("O'Hara"));
  EXPECT_EQ(Text(h, "住所1"), S("1-23"));
  EXPECT_EQ(Text(h, "電話番号"), S("03-1"));
  // The staff code is rewritten from S01 to E01 on the way up, and an absent 担当技術者コード arrives
  // empty.
  EXPECT_EQ(Text(h, "最終技術者コード"), S("E01"));
  EXPECT_EQ(Text(h, "担当技術者コード"), QString());
  EXPECT_TRUE(IsNull(h, "会員期限"));
  // No first visit: January 1 of this year, also as the last visit; no
  // selling store yet.
  EXPECT_EQ(h->Fields(S("初来店日")).ToDateTime(), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
  EXPECT_EQ(h->Fields(S("来店履歴1")).ToDateTime(), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
  EXPECT_EQ(Text(h, "売上店舗コード"), QString());
  EXPECT_EQ(Text(h, "店舗コード"), kStoreCode);
  EXPECT_EQ(Text(h, "最終店舗コード"), kStoreCode);
  EXPECT_TRUE(IsNull(h, "暗号コード"));
  EXPECT_TRUE(IsNull(h, "変換日"));
  EXPECT_EQ(h->Fields(S("更新日")).ToDateTime(), kNow);
  EXPECT_EQ(w->StoreCustomer(S("C01"))->Fields(S("WEB送信日")).ToDateTime(), kNow);

  // C02 already had a WEB送信日, so it never reaches the head office.
  EXPECT_FALSE(HeadRow(*w, S("C02")));
  EXPECT_FALSE(HeadRow(*w, S("9901")));
  EXPECT_TRUE(IsNull(w->StoreCustomer(S("9901")), "WEB送信日"));
  EXPECT_FALSE(HeadRow(*w, S("")));
  EXPECT_EQ(w->file.Execute(S("SELECT * FROM 顧客マスタ WHERE 顧客コード = ''")).RecordCount(), 0);
  EXPECT_EQ(w->Status(), S("顧客マスタ送信(1件)"));
  EXPECT_TRUE(w->env.LogTexts().isEmpty()) << w->env.LogTexts().join(S("\n")).toStdString();
}

// Runs with the cipher off and on. "O'Brien\r\n 2-3" arrives as "O'Brien 2-3", and the CTI numbers
// lose their hyphens. When enciphered, the head row differs from the clear text and carries 暗号コード
// 3, the system key number.
TEST_P(CustomerUpload, AnAddressWithAnApostropheSurvivesUploadAndPull) {
  for (const char* cipher : {"0", "1"}) {
    SCOPED_TRACE(cipher);
    auto w = NewWorld(S(cipher));
    w->c().Hensu90014 = S("1");
    StoreCust(*w, S("C01"),
              {{S("住所1"), Lit("O'Brien\r\n 2-3")}, {S("電話番号"), Lit("03-12")}, {S("携帯番号"), Lit("090-1")}});

    ASSERT_EQ(Send(*w), 0) << AllLogText(*w).join(S("\n")).toStdString();
    const bool enc = S(cipher) == S("1");
    // Deciphers only in the enciphered run, so both runs compare clear text.
    auto plain = [&](const std::optional<db::Recordset>& h, const char* f) {
      return enc ? Dec(Text(h, f)) : Text(h, f);
    };
    auto h = HeadRow(*w, S("C01"));
    EXPECT_EQ(plain(h, "住所1"), S("O'Brien 2-3"));
    EXPECT_EQ(plain(h, "CTI電話番号"), S("0312"));
    EXPECT_EQ(plain(h, "CTI携帯番号"), S("0901"));
    if (enc) {
      EXPECT_NE(Text(h, "住所1"), S("O'Brien 2-3"));
      EXPECT_EQ(Text(h, "暗号コード"), S("3"));
    }

    // Sent again through the update, then pulled back after a head-office change.
    w->Store().Execute(S("UPDATE 顧客マスタ SET WEB送信日 = NULL"));
    w->env.SetNow(kNow.addSecs(60));
    ASSERT_EQ(Send(*w), 0);
    h = HeadRow(*w, S("C01"));
    EXPECT_EQ(plain(h, "住所1"), S("O'Brien 2-3"));
    // The head's 11:00 更新日 is later than the stamp, so the pull rewrites the store's changed
    // address back to the uploaded one.
    w->head.Execute(S("UPDATE 顧客マスタ SET 更新日 = '2024/04/01 11:00:00'"));
    w->Store().Execute(S("UPDATE 顧客マスタ SET 住所1 = 'changed'"));
    ASSERT_EQ(::customers::MemMstGet(w->c()), 0) << AllLogText(*w).join(S("\n")).toStdString();
    const auto s = w->StoreCustomer(S("C01"));
    EXPECT_EQ(Text(s, "住所1"), S("O'Brien 2-3"));
    EXPECT_EQ(Text(s, "CTI電話番号"), S("0312"));
  }
}

// For store 0000153001, name and address keep the head's values and 暗号コード stays 5. The store's
// earlier first visit (05/01 before 06/01) sets 店舗コード. Its later last visit sets 来店履歴1 and
// 最終店舗コード. Points and the FelicaIdm column present in the store table are written, and 売上店舗コード
// gains "0000153001,".
TEST_P(CustomerUpload, PrefixStoresWriteOnlyVisitsPointsAndProbedColumns) {
  auto w = NewWorld(S("1"));
  w->c().StoreCode = S("0000153001");
  w->Store().Execute(S("ALTER TABLE 顧客マスタ ADD COLUMN FelicaIdm TEXT"));
  StoreCust(*w, S("C01"),
            {{S("顧客名"), Lit("新しい名")},
             {S("住所1"), Lit("新住所")},
             {S("初来店日"), Lit("2023/05/01")},
             {S("来店履歴1"), Lit("2024/03/01")},
             {S("買上ポイント"), Lit("70")},
             {S("FelicaIdm"), Lit("F1")}});
  HeadCust(*w, S("C01"),
           {{S("顧客名"), Lit("古い名")},
            {S("住所1"), Lit(Enc(S("旧住所"), 5))},
            {S("暗号コード"), S("5")},
            {S("初来店日"), Lit("2023/06/01")},
            {S("来店履歴1"), Lit("2024/02/01")}});

  ASSERT_EQ(Send(*w), 0) << AllLogText(*w).join(S("\n")).toStdString();

  const auto h = HeadRow(*w, S("C01"));
  EXPECT_EQ(Text(h, "顧客名"), S("古い名"));
  EXPECT_EQ(Dec(Text(h, "住所1"), 5), S("旧住所"));
  EXPECT_EQ(Text(h, "暗号コード"), S("5"));  // the key of the row's enciphered columns
  EXPECT_EQ(h->Fields(S("初来店日")).ToDateTime().date(), QDate(2023, 5, 1));
  EXPECT_EQ(Text(h, "店舗コード"), S("0000153001"));
  EXPECT_EQ(h->Fields(S("来店履歴1")).ToDateTime().date(), QDate(2024, 3, 1));
  EXPECT_EQ(Text(h, "最終店舗コード"), S("0000153001"));
  EXPECT_EQ(Text(h, "買上ポイント"), S("70"));
  EXPECT_EQ(Text(h, "FelicaIdm"), S("F1"));
  EXPECT_EQ(Text(h, "売上店舗コード"), S("0000153001,"));
}

// U2 (first visit) and U4 (last visit) with a Null on either side.
struct VisitCase {
  const char* what;
  const char* headValue;   // NULL or a date
  const char* storeValue;  // NULL or a date
  bool assigned;
};

// First visit: this store becomes 店舗コード only when the head's date is strictly later, and never
// when either side is Null. Last visit: it becomes 最終店舗コード when the head's date is earlier, the
// same or Null. It does not when the head is later, or when the store is Null against a dated
// head.
TEST_P(CustomerUpload, FirstAndLastVisitFollowTheDateComparison) {
  const std::vector<VisitCase> firstVisit = {
      {"head later", "2023/06/01", "2023/05/01", true},
      {"head same", "2023/05/01", "2023/05/01", false},
      {"head earlier", "2023/04/01", "2023/05/01", false},
      {"head Null", nullptr, "2023/05/01", false},
      {"store Null", "2023/06/01", nullptr, false},
  };
  for (const VisitCase& v : firstVisit) {
    SCOPED_TRACE(std::string("first visit, ") + v.what);
    auto w = NewWorld();
    StoreCust(*w, S("C01"), {{S("初来店日"), v.storeValue ? Lit(v.storeValue) : S("NULL")}});
    HeadCust(*w, S("C01"),
             {{S("初来店日"), v.headValue ? Lit(v.headValue) : S("NULL")}, {S("店舗コード"), Lit(kOtherStore)}});
    ASSERT_EQ(Send(*w), 0);
    EXPECT_EQ(Text(HeadRow(*w, S("C01")), "店舗コード"), v.assigned ? kStoreCode : kOtherStore);
  }
  const std::vector<VisitCase> lastVisit = {
      {"head earlier", "2024/02/01", "2024/03/01", true},
      {"head same", "2024/03/01", "2024/03/01", true},
      {"head later", "2024/03/02", "2024/03/01", false},
      {"head Null", nullptr, "2024/03/01", true},
      {"store Null", "2024/02/01", nullptr, false},
      {"both Null", nullptr, nullptr, true},
  };
  for (const VisitCase& v : lastVisit) {
    SCOPED_TRACE(std::string("last visit, ") + v.what);
    auto w = NewWorld();
    StoreCust(*w, S("C01"),
              {{S("来店履歴1"), v.storeValue ? Lit(v.storeValue) : S("NULL")},
               {S("初来店日"), Lit("2020/01/05")},
               {S("最終技術コード"), Lit("T9")}});
    HeadCust(*w, S("C01"),
             {{S("来店履歴1"), v.headValue ? Lit(v.headValue) : S("NULL")},
              {S("最終店舗コード"), Lit(kOtherStore)},
              {S("最終技術コード"), Lit("T1")}});
    ASSERT_EQ(Send(*w), 0);
    const auto h = HeadRow(*w, S("C01"));
    EXPECT_EQ(Text(h, "最終店舗コード"), v.assigned ? kStoreCode : kOtherStore);
    // Only in the both-Null case does the store send 初来店日 2020/01/05 as 来店履歴1, with the head's T1
    // kept. In the other assigned cases the store's T9 replaces it.
    if (v.assigned && !v.storeValue) {
      // Without a visit of its own the store sends its first visit.
      EXPECT_EQ(h->Fields(S("来店履歴1")).ToDateTime().date(), QDate(2020, 1, 5));
      EXPECT_EQ(Text(h, "最終技術コード"), S("T1"));
    } else if (v.assigned) {
      EXPECT_EQ(Text(h, "最終技術コード"), S("T9"));
    }
  }
}

// With a store visit, this store's code plus a comma goes in front of the list. A Null list
// becomes "0000123456,", and "0000999999," becomes "0000123456,0000999999,". A list already
// holding the code is left as it is.
TEST_P(CustomerUpload, SellingStoresListGainsThisStoreOnce) {
  struct Case {
    const char* head;  // literal
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"NULL", "0000123456,"},
      {"'0000999999,'", "0000123456,0000999999,"},
      {"'0000999999,0000123456,'", "0000999999,0000123456,"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.head);
    auto w = NewWorld();
    StoreCust(*w, S("C01"), {{S("来店履歴1"), Lit("2024/03/01")}});
    HeadCust(*w, S("C01"), {{S("売上店舗コード"), S(k.head)}});
    ASSERT_EQ(Send(*w), 0);
    EXPECT_EQ(Text(HeadRow(*w, S("C01")), "売上店舗コード"), S(k.expected));
  }
  // Without a visit the list is left as it is.
  auto w = NewWorld();
  StoreCust(*w, S("C01"));
  HeadCust(*w, S("C01"), {{S("売上店舗コード"), Lit("0000999999,")}});
  ASSERT_EQ(Send(*w), 0);
  EXPECT_EQ(Text(HeadRow(*w, S("C01")), "売上店舗コード"), S("0000999999,"));
}

TEST_P(CustomerUpload, MobileAddressIsReKeyedUnderTheCurrentKey) {
  auto w = NewWorld(S("1"), S("1"));
  const QString foreign = Enc(S("a'b@x.jp"), 5);
  const QString current = Enc(S("c@x.jp"), 3);
  StoreCust(*w, S("C01"), {{S("携帯e_mailアドレス"), Lit("store@x.jp")}});
  StoreCust(*w, S("C02"), {{S("携帯e_mailアドレス"), Lit("store@x.jp")}});
  StoreCust(*w, S("C03"), {{S("携帯e_mailアドレス"), Lit("store@x.jp")}});
  StoreCust(*w, S("C04"), {{S("PCe_mailアドレス"), Lit("pc@x.jp")}});
  StoreCust(*w, S("C05"));
  HeadCust(*w, S("C01"), {{S("携帯e_mailアドレス"), Lit(foreign)}, {S("暗号コード"), S("5")}});
  HeadCust(*w, S("C02"), {{S("携帯e_mailアドレス"), Lit(current)}, {S("暗号コード"), S("3")}});
  HeadCust(*w, S("C03"), {{S("携帯e_mailアドレス"), Lit("damaged")}, {S("暗号コード"), S("5")}});
  // Registered at the head office: both addresses re-keyed from its row, a
  // damaged one left alone; the sending classes are not written.
  HeadCust(*w, S("C04"),
           {{S("自動登録FLG"), Lit("1")},
            {S("PCe_mailアドレス"), Lit("damaged")},
            {S("携帯e_mailアドレス"), Lit(foreign)},
            {S("PC送信区分"), Lit("9")},
            {S("暗号コード"), S("5")}});
  HeadCust(*w, S("C05"),
           {{S("自動登録FLG"), Lit("1")}, {S("PCe_mailアドレス"), Lit("keep")}, {S("暗号コード"), S("NULL")}});

  ASSERT_EQ(Send(*w), 0) << AllLogText(*w).join(S("\n")).toStdString();

  EXPECT_EQ(Dec(Text(HeadRow(*w, S("C01")), "携帯e_mailアドレス")), S("a'b@x.jp"));
  EXPECT_EQ(Text(HeadRow(*w, S("C02")), "携帯e_mailアドレス"), current);
  EXPECT_EQ(Text(HeadRow(*w, S("C03")), "携帯e_mailアドレス"), S("damaged"));
  const auto c04 = HeadRow(*w, S("C04"));
  EXPECT_EQ(Text(c04, "PCe_mailアドレス"), S("damaged"));
  EXPECT_EQ(Dec(Text(c04, "携帯e_mailアドレス")), S("a'b@x.jp"));
  EXPECT_EQ(Text(c04, "PC送信区分"), S("9"));
  EXPECT_EQ(Text(HeadRow(*w, S("C05")), "PCe_mailアドレス"), S("keep"));
}

// Run as an insert and as an update. メンバー区分 follows Hensu90004, 顧客区分 follows ミロネ本社, and
// WEXUM会員拒否FLG follows the WEXUM flag. 備考2 is sent in both runs.
TEST_P(CustomerUpload, OptionalGroupsAndTheRemarkSwitchOnInsertAndUpdate) {
  for (bool known : {false, true}) {
    SCOPED_TRACE(known ? "update" : "insert");
    auto w = NewWorld(S("0"), S("1"));
    w->c().Hensu90004 = S("1");
    w->c().HeadDbName = S("ミロネ本社");
    w->c().Hensu90071 = S("1");
    StoreCust(*w, S("C01"),
              {{S("メンバー区分"), Lit("M")},
               {S("顧客区分"), Lit("K")},
               {S("WEXUM会員拒否FLG"), Lit("1")},
               {S("CTI電話番号"), Lit("store")},
               {S("電話番号"), Lit("03-1")},
               {S("備考1"), Lit("store remark")},
               {S("備考2"), Lit("store remark 2")}});
    if (known) HeadCust(*w, S("C01"), {{S("備考1"), Lit("head remark")}, {S("CTI電話番号"), Lit("head")}});
    ASSERT_EQ(Send(*w), 0) << AllLogText(*w).join(S("\n")).toStdString();
    const auto h = HeadRow(*w, S("C01"));
    EXPECT_EQ(Text(h, "メンバー区分"), S("M"));
    EXPECT_EQ(Text(h, "顧客区分"), S("K"));
    EXPECT_EQ(Text(h, "WEXUM会員拒否FLG"), S("1"));
    // Without Hensu90014 the store's CTI value is not sent: an insert leaves it empty and an
    // update keeps the head's.
    EXPECT_EQ(Text(h, "CTI電話番号"), known ? S("head") : QString());  // no CTI without Hensu90014
    EXPECT_EQ(Text(h, "備考2"), S("store remark 2"));
    // The insert always sends 備考1; the update leaves it out when Hensu90071 is "1".
    EXPECT_EQ(Text(h, "備考1"), known ? S("head remark") : S("store remark"));
  }
}

// 100 waiting customers, coded C001 to C100, give a status of 100/100 and one UI event per
// customer.
TEST_P(CustomerUpload, StatusEveryHundredCustomers) {
  auto w = NewWorld();
  for (int i = 1; i <= 100; ++i) StoreCust(*w, S("C%1").arg(i, 3, 10, QLatin1Char('0')));
  ASSERT_EQ(Send(*w), 0);
  EXPECT_EQ(w->Status(), S("顧客マスタ送信処理(100/100件)"));
  EXPECT_EQ(w->env.ui.events, 100);
}

// --- the first point balance ---------------------------------------------------

struct BalanceWorld {
  explicit BalanceWorld(StoreKind kind, const char* start = "2024/01/01") : w(kind) {
    w.c().AngoCode = 3;
    w.HeadSystem(S("0"));
    w.head.Execute(S("UPDATE 管理テーブル SET ポイント開始日 = ") + (start ? Lit(start) : S("NULL")));
  }
  // Points are passed as raw SQL, so "NULL" is a Null value rather than text.
  void Sale(const char* slip, const char* day, const char* points, const char* added, const QString& code = S("C01")) {
    w.Insert(w.file, S("売上テーブル"),
             {{S("伝票コード"), Lit(slip)}, {S("顧客コード"), Lit(code)}, {S("売上日"), Lit(day)},
              {S("ポイント"), S(points)}, {S("ポイント_追加"), S(added)}});
  }
  // A head-office sale for this store's code; `flag` fills タイドポストFLG.
  void HeadSale(const char* slip, const char* points, const char* added, const char* flag = "NULL") {
    w.Insert(w.head, S("売上テーブル"),
             {{S("店舗コード"), Lit(w.c().StoreCode)}, {S("伝票コード"), Lit(slip)}, {S("ポイント"), S(points)},
              {S("ポイント_追加"), S(added)}, {S("タイドポストFLG"), S(flag)}});
  }
  void Adjust(const char* code, const char* day, const char* points) {
    w.Insert(w.file, S("ポイント調整テーブル"),
             {{S("ポイント調整コード"), Lit(code)}, {S("顧客コード"), Lit("C01")}, {S("登録日"), Lit(day)},
              {S("調整ポイント"), S(points)}});
  }
  // Returns the head's ポイント累計 row for the code, or nullopt when none exists.
  std::optional<db::Recordset> Balance(const QString& code = S("C01")) {
    db::Recordset rs = w.head.Execute(S("SELECT * FROM ポイント累計 WHERE 顧客コード = ") + Lit(code));
    if (rs.RecordCount() == 0) return std::nullopt;
    return rs;
  }
  World w;
};

// A Null store balance is taken as 0, and the lacking points are subtracted. S1 is unknown and
// lacks 20 + 10 = 30. S2 matches and lacks 0. S3 lacks 8 − 5 = 3. A1 lacks 5, and A2 is already at
// the head office. S4 (before the start) and S5 (after today) do not count, so the result is 0 −
// 38 = −38.
TEST_P(CustomerUpload, FirstBalanceIsTheStoreBalanceLessWhatTheHeadOfficeLacks) {
  BalanceWorld b(GetParam());
  StoreCust(b.w, S("C01"), {{S("累計ポイント"), S("NULL")}});
  b.Sale("S1", "2024/03/10", "20", "10");  // unknown to the head office: 30
  b.Sale("S2", "2024/03/11", "7", "NULL"); // known with the same points
  b.HeadSale("S2", "7", "0");
  b.Sale("S3", "2024/03/12", "5", "0");    // known with 8: adds 3
  b.HeadSale("S3", "NULL", "8");
  b.Sale("S4", "2023/12/31", "100", "0");  // before the point start
  b.Sale("S5", "2024/04/02", "100", "0");  // after today
  b.Adjust("A1", "2024/03/15", "5");
  b.Adjust("A2", "2024/03/16", "50");
  b.w.Insert(b.w.head, S("ポイント調整テーブル"),
             {{S("店舗コード"), Lit(kStoreCode)}, {S("ポイント調整コード"), Lit("A2")}, {S("調整ポイント"), S("50")}});

  ASSERT_EQ(Send(b.w), 0) << AllLogText(b.w).join(S("\n")).toStdString();

  const auto bal = b.Balance();
  ASSERT_TRUE(bal);
  EXPECT_EQ(bal->Fields(S("累計ポイント")).ToInt64(), -(30 + 0 + 3 + 5));
  EXPECT_EQ(bal->Fields(S("初期ポイント")).ToInt64(), -38);
  EXPECT_EQ(bal->Fields(S("初期設定日")).ToDateTime(), kNow);
  EXPECT_TRUE(bal->Fields(S("処理内容")).IsNull());
}

// The shortest case: 30 from S1 and 5 from A1 against a Null balance give −35.
TEST_P(CustomerUpload, TheMinus35Example) {
  BalanceWorld b(GetParam());
  StoreCust(b.w, S("C01"), {{S("累計ポイント"), S("NULL")}});
  b.Sale("S1", "2024/03/10", "20", "10");
  b.Adjust("A1", "2024/03/15", "5");
  ASSERT_EQ(Send(b.w), 0);
  EXPECT_EQ(b.Balance()->Fields(S("累計ポイント")).ToInt64(), -35);
  EXPECT_EQ(b.Balance()->Fields(S("初期ポイント")).ToInt64(), -35);
}

// No balance is created without a start date, with a zero date, or with a start after today
// (2024/04/02). A start of today is enough. A 99 code is skipped in this store but created in
// store 0000153001, with the store's 120 as is.
TEST_P(CustomerUpload, NoBalanceWithoutAStartedPointSystemOrForCodes99) {
  struct Case {
    const char* what;
    const char* start;
    const char* store;
    const char* code;
    bool created;
  };
  const std::vector<Case> cases = {
      {"no start", nullptr, "0000123456", "C01", false},
      {"zero date", "00:00:00", "0000123456", "C01", false},
      {"future start", "2024/04/02", "0000123456", "C01", false},
      {"started today", "2024/04/01", "0000123456", "C01", true},
      {"code 99", "2024/01/01", "0000123456", "9901", false},
      {"code 99 in a prefix store", "2024/01/01", "0000153001", "9901", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    BalanceWorld b(GetParam(), k.start);
    b.w.c().StoreCode = S(k.store);
    b.w.head.Execute(S("UPDATE 管理テーブル SET 店舗コード = ") + Lit(k.store));
    StoreCust(b.w, S(k.code), {{S("累計ポイント"), Lit("120")}});
    ASSERT_EQ(Send(b.w), 0) << AllLogText(b.w).join(S("\n")).toStdString();
    EXPECT_EQ(b.Balance(S(k.code)).has_value(), k.created);
    if (k.created) {
      EXPECT_EQ(b.Balance(S(k.code))->Fields(S("累計ポイント")).ToInt64(), 120);
    }
  }
  // An existing balance is left alone.
  BalanceWorld b(GetParam());
  StoreCust(b.w, S("C01"), {{S("累計ポイント"), Lit("120")}});
  b.w.head.Execute(S("INSERT INTO ポイント累計 (顧客コード, 累計ポイント) VALUES ('C01', 9)"));
  ASSERT_EQ(Send(b.w), 0);
  EXPECT_EQ(b.w.head.Execute(S("SELECT * FROM ポイント累計")).RecordCount(), 1);
  EXPECT_EQ(b.Balance()->Fields(S("累計ポイント")).ToInt64(), 9);
}

// サリオン本社 subtracts the unflagged sale but not the adjustment (100 − 10). 新サリオン subtracts both (100
// − 15). TESTHQ treats the sale as known and subtracts only the adjustment (100 − 5).
TEST_P(CustomerUpload, SalionHeadOfficesCountOnlyFlaggedSales) {
  struct Case {
    const char* headDb;
    long expected;
  };
  // Store balance 100; sale S1 of 10 known to the head office without the
  // flag (so it counts as unknown); adjustment of 5 unknown.
  for (const Case& k : {Case{"サリオン本社", 100 - 10}, Case{"新サリオン", 100 - 10 - 5}, Case{"TESTHQ", 100 - 5}}) {
    SCOPED_TRACE(k.headDb);
    BalanceWorld b(GetParam());
    b.w.c().HeadDbName = S(k.headDb);
    StoreCust(b.w, S("C01"), {{S("累計ポイント"), Lit("100")}});
    b.Sale("S1", "2024/03/10", "10", "0");
    b.HeadSale("S1", "10", "0");
    b.Adjust("A1", "2024/03/15", "5");
    ASSERT_EQ(Send(b.w), 0);
    EXPECT_EQ(b.Balance()->Fields(S("累計ポイント")).ToInt64(), k.expected);
  }
}

// For store 0000023001 the new balance's 処理内容 is 顧客.
TEST_P(CustomerUpload, TwoStoresNameTheirBalances) {
  BalanceWorld b(GetParam());
  b.w.c().StoreCode = S("0000023001");
  b.w.head.Execute(S("UPDATE 管理テーブル SET 店舗コード = '0000023001'"));
  StoreCust(b.w, S("C01"), {{S("累計ポイント"), Lit("4")}});
  ASSERT_EQ(Send(b.w), 0);
  EXPECT_EQ(b.Balance()->Fields(S("処理内容")).ToString(), S("顧客"));
}

// --- BELIS, failures -------------------------------------------------------------

TEST_P(CustomerUpload, BelisRewritesStaffCodesEvenWithoutWaitingCustomers) {
  auto w = NewWorld();
  w->c().CompanyTag = S("BELIS");
  HeadCust(*w, S("C01"), {{S("最終技術者コード"), Lit("S01")}, {S("担当技術者コード"), Lit("S01")}});
  HeadCust(*w, S("C02"), {{S("最終技術者コード"), Lit("S01")}, {S("店舗コード"), Lit(kOtherStore)}});
  HeadCust(*w, S("C03"), {{S("担当技術者コード"), Lit("S02")}});
  w->Insert(w->head, S("店舗従業者テーブル"),
            {{S("店舗コード"), Lit(kStoreCode)}, {S("従業者コード"), Lit("S01")}, {S("社員番号"), Lit("E01")}});
  w->Insert(w->head, S("店舗従業者テーブル"),
            {{S("店舗コード"), Lit(kStoreCode)}, {S("従業者コード"), Lit("S02")}, {S("社員番号"), Lit("S02")}});

  ASSERT_EQ(Send(*w), 0) << AllLogText(*w).join(S("\n")).toStdString();

  EXPECT_EQ(Text(HeadRow(*w, S("C01")), "最終技術者コード"), S("E01"));
  EXPECT_EQ(Text(HeadRow(*w, S("C01")), "担当技術者コード"), S("E01"));
  EXPECT_EQ(Text(HeadRow(*w, S("C02")), "最終技術者コード"), S("S01"));
  EXPECT_EQ(Text(HeadRow(*w, S("C03")), "担当技術者コード"), S("S02"));
}

// The empty-code store rows are already deleted when the missing system row ends the call with -1.
// C01 is neither uploaded nor stamped.
TEST_P(CustomerUpload, AnEmptySystemTableEndsTheUploadAfterTheDeletes) {
  auto w = std::make_unique<World>(GetParam());
  w->Insert(w->file, S("顧客マスタ"), {{S("顧客コード"), Lit("")}});
  StoreCust(*w, S("C01"));

  EXPECT_EQ(Send(*w), -1);

  EXPECT_EQ(w->file.Execute(S("SELECT * FROM 顧客マスタ WHERE 顧客コード = ''")).RecordCount(), 0);
  EXPECT_FALSE(HeadRow(*w, S("C01")));
  EXPECT_TRUE(IsNull(w->StoreCustomer(S("C01")), "WEB送信日"));
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(MemMstSend):"))) << log[0].toStdString();
  EXPECT_TRUE(log[0].contains(S("SELECT WEXUMFLG, 暗号FLG FROM システム管理テーブル")));
}

// In both runs C01 reaches the head office after its two time-outs. A total of 4 time-outs gives 0
// with no log. The fifth, on C02's balance look-up, ends the call with -1 and one 時間切れ line.
TEST_P(CustomerUpload, FourTimeOutsAreAbsorbedAndTheFifthEndsTheCall) {
  for (int timeouts : {4, 5}) {
    SCOPED_TRACE(timeouts);
    auto w = NewWorld();
    StoreCust(*w, S("C01"));
    StoreCust(*w, S("C02"));
    // Two in one customer's look-up, the rest in the next one's balance look-up.
    w->c().cnHead.InjectFault(S("顧客コード='C01'"), 1, 2, db::FaultKind::Timeout);
    w->c().cnHead.InjectFault(S("FROM ポイント累計 WHERE 顧客コード = 'C02'"), 1, timeouts - 2, db::FaultKind::Timeout);

    const int result = Send(*w);

    EXPECT_TRUE(HeadRow(*w, S("C01")));
    if (timeouts == 4) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(w->env.LogTexts().isEmpty());
    } else {
      EXPECT_EQ(result, -1);
      const QStringList log = w->env.LogTexts();
      ASSERT_EQ(log.size(), 1);
      EXPECT_TRUE(log[0].contains(S("(MemMstSend):時間切れになりました。"))) << log[0].toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothStores, CustomerUpload, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return info.param == StoreKind::File ? "File" : "Server"; });

}  // namespace
