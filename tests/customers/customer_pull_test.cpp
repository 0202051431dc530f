// Pulls of head-office customer changes (MemMstGet, MemMstGet_Salion) on both
// kinds of store database.

#include "customers/customers_senders.h"
#include "customers/sync_helpers.h"
#include "platform/db/connection.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace tpt::customers;

// Every test runs once per StoreKind (File and Server, per the instantiation at the end), so each
// expectation must hold on both kinds of store database.
class CustomerPull : public ::testing::TestWithParam<StoreKind> {
 protected:
  // cipher and wexum go to HeadSystem in that order; tests that need deciphering pass "1" first,
  // and WEXUM tests pass "1" second.
  std::unique_ptr<World> NewWorld(const QString& cipher = S("0"), const QString& wexum = S("0")) {
    auto w = std::make_unique<World>(GetParam());
    // AngoCode is set before HeadSystem so every world in this file starts with key number 3.
    w->c().AngoCode = 3;
    w->HeadSystem(cipher, wexum);
    return w;
  }
};

// Get and GetQueue return 0 when the call runs to its end and -1 when a head-office look-up fails
// or the time-outs run past their allowance, as the tests below expect.
int Get(World& w) { return ::customers::MemMstGet(w.c()); }
int GetQueue(World& w) { return ::customers::MemMstGet_Salion(w.c()); }

// Every Pair stamps the store row with this WEB送信日, so a head-office 更新日 later than 10:00 on
// kRunDay marks a customer as changed since it was sent.
const QString kSent = At(10, 0);

// A store customer sent at kSent and its head-office row changed at changed.
void Pair(World& w, const QString& code, const QString& changed, const Row& head = {}, const Row& store = {}) {
  // The store's extra fields are merged in after the WEB送信日 default.
  Row s{{S("WEB送信日"), Lit(kSent)}};
  for (auto it = store.begin(); it != store.end(); ++it) s.insert(it.key(), it.value());
  StoreCust(w, code, s);
  // The head row gets `changed` as its 更新日, and the caller's head fields are merged in after it.
  Row h{{S("更新日"), Lit(changed)}};
  for (auto it = head.begin(); it != head.end(); ++it) h.insert(it.key(), it.value());
  HeadCust(w, code, h);
}

// StoreCust and HeadCust seed 顧客名 as 店<code> and 本部<code>, as the expectations show, so the prefix
// tells which side's name the store row now holds.
QString Name(World& w, const char* code) { return Text(w.StoreCustomer(S(code)), "顧客名"); }

// C01's head row changed exactly at kSent and stays the store's, so only a strictly later 更新日
// counts. C02, one second later, is pulled and takes the head office's 更新日 (10:00:01) as its new
// WEB送信日. 00000001 keeps its store name even though it changed at 11:00. C03 has no WEB送信日 and is
// never pulled.
TEST_P(CustomerPull, PullsCustomersChangedAfterTheyWereSent) {
  auto w = NewWorld();
  Pair(*w, S("C01"), At(10, 0));     // changed when sent
  Pair(*w, S("C02"), At(10, 0, 1));  // a second later
  Pair(*w, S("00000001"), At(11, 0));
  StoreCust(*w, S("C03"));           // not sent yet
  HeadCust(*w, S("C03"), {{S("更新日"), Lit(At(11, 0))}});

  EXPECT_EQ(Get(*w), 0);

  EXPECT_EQ(Name(*w, "C01"), S("店C01"));
  EXPECT_EQ(Name(*w, "C02"), S("本部C02"));
  EXPECT_EQ(w->StoreCustomer(S("C02"))->Fields(S("WEB送信日")).ToDateTime(), QDateTime(kRunDay, QTime(10, 0, 1)));
  EXPECT_EQ(Name(*w, "00000001"), S("店00000001"));
  EXPECT_EQ(Name(*w, "C03"), S("店C03"));
  // The status reports 3件 even though only C02 is rewritten, so the count is not the number of
  // rewritten rows.
  EXPECT_EQ(w->Status(), S("顧客マスタ最新状況更新処理(3件)"));
  // A clean run logs a start line and an end line for each of the two stages, ① and ②.
  EXPECT_EQ(w->env.LogTexts(), (QStringList{S("　①【顧客マスタ】開始"), S("　①【顧客マスタ】終了"),
                                            S("　②【顧客マスタ】開始"), S("　②【顧客マスタ】終了")}));
}

// With 顧客手動更新 = '1' at the head office, the call still returns 0. It logs only the ① start line,
// and C01 keeps its store name although its head row changed at 11:00.
TEST_P(CustomerPull, HandUpdatedHeadOfficeStopsBeforeTheCustomers) {
  auto w = NewWorld();
  w->head.Execute(S("UPDATE システム管理テーブル SET 顧客手動更新 = '1'"));
  Pair(*w, S("C01"), At(11, 0));
  EXPECT_EQ(Get(*w), 0);
  EXPECT_EQ(Name(*w, "C01"), S("店C01"));
  EXPECT_EQ(w->env.LogTexts(), QStringList{S("　①【顧客マスタ】開始")});
}

// WEXUM rows are chosen by WEXUM更新日時, not by 更新日. All three head rows changed at 9:00, before
// kSent, yet C01 and C03 are pulled.
TEST_P(CustomerPull, WexumChangesArePulledByTheirOwnTime) {
  auto w = NewWorld(S("0"), S("1"));
  const Row wexum{{S("WEXUM会員FLG"), Lit("1")}, {S("WEXUM顧客コード"), Lit("")}};
  // Store without a WEXUM time: pulled whenever the head office has one.
  Row h1 = wexum;
  h1.insert(S("WEXUM更新日時"), Lit(At(8, 0)));
  Pair(*w, S("C01"), At(9, 0), h1);
  // Same WEXUM time: not pulled; a later one: pulled.
  Row h2 = wexum;
  h2.insert(S("WEXUM更新日時"), Lit(At(9, 30)));
  Pair(*w, S("C02"), At(9, 0), h2, {{S("WEXUM更新日時"), Lit(At(9, 30))}});
  Row h3 = wexum;
  h3.insert(S("WEXUM更新日時"), Lit(At(9, 31)));
  Pair(*w, S("C03"), At(9, 0), h3, {{S("WEXUM更新日時"), Lit(At(9, 30))}});

  ASSERT_EQ(Get(*w), 0) << AllLogText(*w).join(S("\n")).toStdString();

  // C01's store row had no WEXUM time, so the head's 8:00 is pulled and copied into the store.
  const auto c01 = w->StoreCustomer(S("C01"));
  EXPECT_EQ(Text(c01, "顧客名"), S("本部C01"));
  EXPECT_EQ(Text(c01, "WEXUM会員FLG"), S("1"));
  // The head sends an empty WEXUM顧客コード, and the store keeps it as an empty value rather than Null.
  EXPECT_FALSE(IsNull(c01, "WEXUM顧客コード"));  // a flag: empty stays empty
  EXPECT_EQ(c01->Fields(S("WEXUM更新日時")).ToDateTime(), QDateTime(kRunDay, QTime(8, 0)));
  EXPECT_EQ(Name(*w, "C02"), S("店C02"));
  EXPECT_EQ(Name(*w, "C03"), S("本部C03"));
}

// Traced cases for 会員期限: store 03/31 with head 06/30 gives 06/30, and store 06/30 with head 03/31
// keeps 06/30. A Null store takes the head's date. A Null head makes the store Null even though
// the store held 06/30.
TEST_P(CustomerPull, BelisKeepsTheLaterMembershipExpiry) {
  struct Case {
    const char* store;
    const char* head;
    const char* expected;  // nullptr: Null
  };
  const std::vector<Case> cases = {
      {"2014/03/31", "2014/06/30", "2014/06/30"},
      {"2014/06/30", "2014/03/31", "2014/06/30"},
      {nullptr, "2014/03/31", "2014/03/31"},
      {"2014/06/30", nullptr, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.head ? k.head : "NULL");
    for (bool queue : {false, true}) {
      auto w = NewWorld();
      w->c().CompanyTag = S("BELIS");
      // Both values are built as SQL literals, with the bare word NULL when a side has no date.
      Pair(*w, S("C01"), At(11, 0), {{S("会員期限"), k.head ? Lit(k.head) : S("NULL")}},
           {{S("会員期限"), k.store ? Lit(k.store) : S("NULL")}});
      if (queue) {
        if (GetParam() == StoreKind::Server) continue;  // the queue pull writes the store file
        // The queue entry for this store's code and C01 is what MemMstGet_Salion picks up.
        w->Insert(w->head, S("顧客マスタ更新テーブル"), {{S("店舗コード"), Lit(kStoreCode)}, {S("顧客コード"), Lit("C01")}});
        ASSERT_EQ(GetQueue(*w), 0);
      } else {
        ASSERT_EQ(Get(*w), 0);
      }
      const auto c = w->StoreCustomer(S("C01"));
      if (k.expected)
        EXPECT_EQ(c->Fields(S("会員期限")).ToDateTime().date(), QDate::fromString(S(k.expected), S("yyyy/MM/dd")));
      else
        EXPECT_TRUE(IsNull(c, "会員期限"));
    }
  }
}

// With the head database named カルデン本社, 顧客名 is held back on 7, 12 and 16 November 2011 but pulled
// on the 17th. カナ名 is pulled on all four days.
TEST_P(CustomerPull, FrozenNameDaysOfTheHeadOfficesCalendar) {
  for (const QDate day : {QDate(2011, 11, 7), QDate(2011, 11, 12), QDate(2011, 11, 16), QDate(2011, 11, 17)}) {
    SCOPED_TRACE(day.toString().toStdString());
    auto w = NewWorld();
    w->c().HeadDbName = S("カルデン本社");
    // The clock is moved so the call sees `day` as today.
    w->env.SetNow(QDateTime(day, QTime(10, 0)));
    Pair(*w, S("C01"), At(11, 0), {{S("カナ名"), Lit("ホンブ")}});
    ASSERT_EQ(Get(*w), 0);
    EXPECT_EQ(Name(*w, "C01"), day == QDate(2011, 11, 17) ? S("本部C01") : S("店C01"));
    EXPECT_EQ(Text(w->StoreCustomer(S("C01")), "カナ名"), S("ホンブ"));
  }
}

// C01's own 暗号コード 5 deciphers its fields even though the system key number is 3. An apostrophe
// survives, an all-blank PC address becomes Null, an all-blank postal code stays as two spaces,
// and a CRLF is removed. C02, whose 暗号コード is Null, is copied as stored.
TEST_P(CustomerPull, DeciphersWithTheKeyOfEachRow) {
  auto w = NewWorld(S("1"));
  Pair(*w, S("C01"), At(11, 0),
       {{S("暗号コード"), S("5")},
        {S("住所1"), Lit(Enc(S("大阪'市"), 5))},
        {S("PCe_mailアドレス"), Lit(Enc(S("  "), 5))},
        {S("郵便番号"), Lit(Enc(S("  "), 5))},
        {S("勤務先住所1"), Lit(Enc(S("a\r\nb"), 5))}});
  Pair(*w, S("C02"), At(11, 0), {{S("暗号コード"), S("NULL")}, {S("住所1"), Lit("as'stored")}});

  ASSERT_EQ(Get(*w), 0) << AllLogText(*w).join(S("\n")).toStdString();

  const auto c01 = w->StoreCustomer(S("C01"));
  EXPECT_EQ(Text(c01, "住所1"), S("大阪'市"));
  EXPECT_TRUE(IsNull(c01, "PCe_mailアドレス"));
  EXPECT_EQ(Text(c01, "郵便番号"), S("  "));
  EXPECT_EQ(Text(c01, "勤務先住所1"), S("ab"));
  EXPECT_EQ(Text(w->StoreCustomer(S("C02")), "住所1"), S("as'stored"));
}

TEST_P(CustomerPull, AFailedCustomerIsLoggedAndTheNextIsPulled) {
  auto w = NewWorld(S("1"));
  Pair(*w, S("C01"), At(11, 0), {{S("暗号コード"), S("11")}});  // no such key
  Pair(*w, S("C02"), At(11, 0), {{S("暗号コード"), S("3")}, {S("電話番号"), Lit(Enc(S("06-1111")))}});

  ASSERT_EQ(Get(*w), 0);

  EXPECT_EQ(Name(*w, "C01"), S("店C01"));
  EXPECT_EQ(Text(w->StoreCustomer(S("C02")), "電話番号"), S("06-1111"));
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 5);
  EXPECT_TRUE(log[1].startsWith(S("TidepostPro(MemMstGet):"))) << log[1].toStdString();
  EXPECT_TRUE(log[1].endsWith(S("　■■")));
  EXPECT_TRUE(log[1].contains(S("C01"))) << log[1].toStdString();
}

TEST_P(CustomerPull, AFailedHeadOfficeLookUpEndsTheCall) {
  auto w = NewWorld();
  Pair(*w, S("C01"), At(11, 0));
  Pair(*w, S("C02"), At(11, 0));
  Pair(*w, S("C03"), At(11, 0));
  w->c().cnHead.InjectFault(S("顧客コード='C02'"), 1, 1, db::FaultKind::GeneralFailure);

  EXPECT_EQ(Get(*w), -1);

  EXPECT_EQ(Name(*w, "C01"), S("本部C01"));
  EXPECT_EQ(Name(*w, "C03"), S("店C03"));
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 2);
  EXPECT_TRUE(log[1].startsWith(S("TidepostPro(MemMstGet):")));
  EXPECT_FALSE(log[1].endsWith(S("　■■")));
}

// Time-outs are counted over the whole call, not per customer. C01 takes 2 and C02 takes timeouts
// − 2: a total of 4 lets both through with 0, while 5 leaves C02 unpulled and returns -1.
TEST_P(CustomerPull, TimeOutsRunAgainFourTimesInACall) {
  for (int timeouts : {4, 5}) {
    SCOPED_TRACE(timeouts);
    auto w = NewWorld();
    Pair(*w, S("C01"), At(11, 0));
    Pair(*w, S("C02"), At(11, 0));
    w->c().cnHead.InjectFault(S("顧客コード='C01'"), 1, 2, db::FaultKind::Timeout);
    w->c().cnHead.InjectFault(S("顧客コード='C02'"), 1, timeouts - 2, db::FaultKind::Timeout);
    EXPECT_EQ(Get(*w), timeouts == 4 ? 0 : -1);
    EXPECT_EQ(Name(*w, "C01"), S("本部C01"));
    EXPECT_EQ(Name(*w, "C02"), timeouts == 4 ? S("本部C02") : S("店C02"));
  }
}

// All three head rows changed at 9:00, before kSent, so none is pulled. C01 has a head-office sale
// at this store on 03/10, after its head 来店履歴1 of 03/01, so its WEB送信日 is cleared for the next
// upload. C02's latest sale is at another store, and C03's sale is older than its last visit, so
// both keep their stamp.
TEST_P(CustomerPull, CustomersWithALaterSaleHereWaitForTheUploadAgain) {
  auto w = NewWorld();
  Pair(*w, S("C01"), At(9, 0), {{S("来店履歴1"), Lit("2024/03/01")}});
  Pair(*w, S("C02"), At(9, 0), {{S("来店履歴1"), Lit("2024/03/01")}});
  Pair(*w, S("C03"), At(9, 0), {{S("来店履歴1"), Lit("2024/03/20")}});
  auto sale = [&](const char* store, const char* slip, const char* code, const char* at) {
    w->Insert(w->head, S("売上テーブル"),
              {{S("店舗コード"), Lit(store)}, {S("伝票コード"), Lit(slip)}, {S("顧客コード"), Lit(code)},
               {S("売上日時"), Lit(at)}});
  };
  sale("0000123456", "1", "C01", "2024/03/10 12:00:00");  // here, after the last visit
  sale("0000123456", "2", "C02", "2024/03/10 12:00:00");
  sale("0000999999", "3", "C02", "2024/03/11 12:00:00");  // latest elsewhere
  sale("0000123456", "4", "C03", "2024/03/10 12:00:00");  // before the last visit

  ASSERT_EQ(Get(*w), 0) << AllLogText(*w).join(S("\n")).toStdString();

  EXPECT_TRUE(IsNull(w->StoreCustomer(S("C01")), "WEB送信日"));
  EXPECT_FALSE(IsNull(w->StoreCustomer(S("C02")), "WEB送信日"));
  EXPECT_FALSE(IsNull(w->StoreCustomer(S("C03")), "WEB送信日"));
}

// A failure while a deciphered customer is written: the line shows the
// placeholder, neither err.log nor ログテーブル a deciphered value.
TEST_P(CustomerPull, NoDecipheredValueReachesTheLog) {
  for (bool queue : {false, true}) {
    SCOPED_TRACE(queue ? "queue" : "list");
    if (queue && GetParam() == StoreKind::Server) continue;
    auto w = NewWorld(S("1"));
    w->c().Hensu90014 = S("1");
    Pair(*w, S("C01"), At(11, 0),
         {{S("暗号コード"), S("3")},
          {S("住所1"), Lit(Enc(S("秘密の住所")))},
          {S("携帯e_mailアドレス"), Lit(Enc(S("secret@x.jp")))},
          {S("CTI電話番号"), Lit(Enc(S("0399998888")))}});
    // The queue pull writes through cnLocal and the list pull writes through StoreDb, so the
    // failure is injected where each mode actually writes.
    db::Connection& target = queue ? w->c().cnLocal : w->c().StoreDb();
    target.InjectFault(S("update 顧客マスタ SET"), 1, 1, db::FaultKind::GeneralFailure);
    if (queue) {
      w->Insert(w->head, S("顧客マスタ更新テーブル"), {{S("店舗コード"), Lit(kStoreCode)}, {S("顧客コード"), Lit("C01")}});
      EXPECT_EQ(GetQueue(*w), 0);
    } else {
      EXPECT_EQ(Get(*w), 0);
    }
    const QString all = AllLogText(*w).join(S("\n"));
    EXPECT_TRUE(all.contains(S("　■■")));
    EXPECT_TRUE(all.contains(S("********")));
    for (const char* secret : {"秘密の住所", "secret@x.jp", "0399998888"})
      EXPECT_FALSE(all.contains(S(secret))) << secret << "\n" << all.toStdString();
  }
}

// --- the change queue -------------------------------------------------------------

TEST_P(CustomerPull, QueueEntriesAreTakenAndReservationsRenamed) {
  auto w = NewWorld();
  auto queue = [&](const char* store, const char* code) {
    w->Insert(w->head, S("顧客マスタ更新テーブル"), {{S("店舗コード"), Lit(store)}, {S("顧客コード"), Lit(code)}});
  };
  auto booking = [&](const char* id, const char* code) {
    // Bookings carry a copy of the customer's name (旧) so the test can see whether the pull
    // renames them.
    w->Insert(w->file, S("予約テーブル"), {{S("予約コード"), Lit(id)}, {S("顧客コード"), Lit(code)}, {S("顧客名"), Lit("旧")}});
  };
  // The queue pull writes the store file, whatever the store's server.
  w->Insert(w->file, S("顧客マスタ"), {{S("顧客コード"), Lit("C01")}, {S("顧客名"), Lit("旧")}});
  w->Insert(w->file, S("顧客マスタ"), {{S("顧客コード"), Lit("C03")}, {S("顧客名"), Lit("旧")}});
  HeadCust(*w, S("C01"), {{S("顧客名"), Lit("O'Neil")}, {S("更新日"), Lit(At(9, 5, 7))}});
  // C03's head row has a Null 顧客名 but a カナ名, so its update lands while its bookings keep 旧.
  HeadCust(*w, S("C03"), {{S("顧客名"), S("NULL")}, {S("カナ名"), Lit("カナ")}, {S("更新日"), Lit(At(9, 0))}});
  queue("0000123456", "C01");
  queue("0000123456", "C02");  // the head office lacks it
  queue("0000123456", "C03");  // no name for the reservations
  queue("0000999999", "C01");
  booking("R1", "C01");
  booking("R2", "C01");
  booking("R3", "C03");

  ASSERT_EQ(GetQueue(*w), 0);

  db::Recordset c01 = w->file.Execute(S("SELECT * FROM 顧客マスタ WHERE 顧客コード = 'C01'"));
  EXPECT_EQ(c01.Fields(S("顧客名")).ToString(), S("O'Neil"));
  // The store's WEB送信日 takes the head row's 更新日 (9:05:07), so the customer does not count as
  // changed afterwards.
  EXPECT_EQ(c01.Fields(S("WEB送信日")).ToDateTime(), QDateTime(kRunDay, QTime(9, 5, 7)));
  // The quote is doubled in the SQL literal; both C01 bookings now carry the head name.
  EXPECT_EQ(w->file.Execute(S("SELECT * FROM 予約テーブル WHERE 顧客名 = 'O''Neil'")).RecordCount(), 2);
  db::Recordset c03 = w->file.Execute(S("SELECT * FROM 顧客マスタ WHERE 顧客コード = 'C03'"));
  EXPECT_EQ(c03.Fields(S("カナ名")).ToString(), S("カナ"));  // the update stays
  EXPECT_EQ(w->file.Execute(S("SELECT * FROM 予約テーブル WHERE 顧客コード = 'C03' AND 顧客名 = '旧'")).RecordCount(), 1);

  db::Recordset pending = w->head.Execute(
      S("SELECT 店舗コード, 顧客コード FROM 顧客マスタ更新テーブル WHERE ローカル取得時間 IS NULL ORDER BY 店舗コード, 顧客コード"));
  QStringList left;
  for (; !pending.Eof(); pending.MoveNext())
    left << pending.Fields(S("店舗コード")).ToString() + S("/") + pending.Fields(S("顧客コード")).ToString();
  EXPECT_EQ(left, (QStringList{S("0000123456/C02"), S("0000123456/C03"), S("0000999999/C01")}));

  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log[0], S("　①【顧客マスタ】ｻﾘｵﾝ取得開始"));
  EXPECT_TRUE(log[1].startsWith(S("TidepostPro(MemMstGet):"))) << log[1].toStdString();
  EXPECT_TRUE(log[1].endsWith(S("　■■")));
  EXPECT_EQ(w->Status(), S("顧客マスタ最新状況更新処理(3件)"));
}

// A failed look-up on the queue path also ends the call with -1, but its line is tagged
// MemMstGet_Salion rather than MemMstGet.
TEST_P(CustomerPull, QueueLookUpFailureEndsTheCallWithItsOwnTag) {
  auto w = NewWorld();
  HeadCust(*w, S("C01"));
  w->Insert(w->head, S("顧客マスタ更新テーブル"), {{S("店舗コード"), Lit(kStoreCode)}, {S("顧客コード"), Lit("C01")}});
  w->c().cnHead.InjectFault(S("顧客コード='C01'"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(GetQueue(*w), -1);
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 2);
  EXPECT_TRUE(log[1].startsWith(S("TidepostPro(MemMstGet_Salion):")));
}

// The name generator gives readable File and Server suffixes in the test names.
INSTANTIATE_TEST_SUITE_P(BothStores, CustomerPull, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return info.param == StoreKind::File ? "File" : "Server"; });

}  // namespace
