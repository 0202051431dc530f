// The ヌベリ and WEXUM pull (NuberiMstGet) and the memo pull (SalionMemoGet)
// on both kinds of store database.

#include "customers/customers_senders.h"
#include "customers/sync_helpers.h"
#include "platform/db/connection.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::customers;

// Each test runs once per StoreKind given at the instantiation below, File and then Server, and
// NewWorld builds its World from GetParam().
class PartnerSync : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Each test starts from a World whose head system is set up with the two flags passed in and
  // whose store holds one 管理テーブル row with ヌベリFLG '1'. Tests that read StoreFlag look at that row,
  // and its '1' is what a test expects to stay when no head office 店舗マスタ row matches the store.
  // The defaults are cipher "0" and wexum "1". The test on the last sending passes "0" for both.
  std::unique_ptr<World> NewWorld(const QString& cipher = S("0"), const QString& wexum = S("1")) {
    auto w = std::make_unique<World>(GetParam());
    w->c().AngoCode = 3;
    w->HeadSystem(cipher, wexum);
    w->Store().Execute(S("INSERT INTO 管理テーブル (会員番号, ヌベリFLG) VALUES ('0000123456', '1')"));
    return w;
  }
};

// NuberiMstGet reports through its int: these tests treat 0 as a finished run and -1 as a call
// ended by a failed head office read.
int Nuberi(World& w) { return ::customers::NuberiMstGet(w.c()); }

// The store file's copy of a customer (the customers are always read and
// written in the store file).
std::optional<db::Recordset> FileCustomer(World& w, const char* code) {
  // This always reads w.file, whatever the store kind, and Lit quotes the code. An empty result
  // gives nullopt, so a test can check that a customer was never created.
  db::Recordset rs = w.file.Execute(S("SELECT * FROM 顧客マスタ WHERE 顧客コード = ") + Lit(code));
  if (rs.RecordCount() == 0) return std::nullopt;
  return rs;
}
// The defaults put "old" in both contact columns, so an expectation of "old" shows that the pull
// left the row alone. Entries of over are added on top of these defaults.
void FileCust(World& w, const char* code, const Row& over = {}) {
  Row r{{S("顧客コード"), Lit(code)}, {S("携帯番号"), Lit("old")}, {S("携帯e_mailアドレス"), Lit("old")}};
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  w.Insert(w.file, S("顧客マスタ"), r);
}
// The store's 管理テーブル holds only the row NewWorld put there, so the first row read is the one the
// pull updates.
QString StoreFlag(World& w, const char* column) {
  return w.Store().Execute(S("SELECT * FROM 管理テーブル")).Fields(S(column)).ToString();
}

TEST_P(PartnerSync, HandUpdatedCustomersStillCopyTheFlags) {
  auto w = NewWorld();
  // The doubled quote in the SQL literal stores G'1, and the check below expects that value copied
  // to the store with its single quote intact.
  w->head.Execute(S("UPDATE システム管理テーブル SET 顧客手動更新 = '1', WEXUMグループ会社ID = 'G''1'"));
  w->Insert(w->head, S("店舗マスタ"), {{S("店舗コード"), Lit(kStoreCode)}, {S("ヌベリFLG"), Lit("0")}});
  FileCust(*w, "C01");
  HeadCust(*w, S("C01"), {{S("WEXUM更新日時"), Lit(At(9, 0))}, {S("携帯番号"), Lit("new")}});

  // With 顧客手動更新 '1' the call still succeeds. The store's flag and company code follow the head
  // office, but the customer's 携帯番号 below keeps "old".
  EXPECT_EQ(Nuberi(*w), 0);

  EXPECT_EQ(StoreFlag(*w, "ヌベリFLG"), S("0"));  // the head office's value
  EXPECT_EQ(StoreFlag(*w, "ヌベリ企業コード"), S("G'1"));
  EXPECT_EQ(Text(FileCustomer(*w, "C01"), "携帯番号"), S("old"));
  EXPECT_TRUE(w->env.LogTexts().isEmpty());
}

// The only head office 店舗マスタ row belongs to kOtherStore, so nothing matches this store and ヌベリFLG
// keeps the '1' from NewWorld.
TEST_P(PartnerSync, AStoreWithoutAProfileRowKeepsItsFlag) {
  auto w = NewWorld();
  w->Insert(w->head, S("店舗マスタ"), {{S("店舗コード"), Lit(kOtherStore)}, {S("ヌベリFLG"), Lit("0")}});
  EXPECT_EQ(Nuberi(*w), 0);
  EXPECT_EQ(StoreFlag(*w, "ヌベリFLG"), S("1"));
}

TEST_P(PartnerSync, CopiesContactAndWexumColumnsOfTodaysChanges) {
  auto w = NewWorld(S("1"));
  // 暗号コード is written unquoted as the number 5, and the enciphered values below use key 5 to match
  // it. Five head rows carry a WEXUM更新日時 on kRunDay (C01, C02, C03, C04 and C06, but not C05),
  // which is the 5件 in the final status even though C02 and C06 change nothing.
  const Row today{{S("WEXUM更新日時"), Lit(At(9, 30))}, {S("暗号コード"), S("5")}};
  // The store's 8:00 is older than the head office's 9:30, so C01 is copied.
  FileCust(*w, "C01", {{S("WEXUM更新日時"), Lit(At(8, 0))}});
  FileCust(*w, "C03");
  FileCust(*w, "C04");
  FileCust(*w, "C05");
  FileCust(*w, "C06", {{S("WEXUM更新日時"), Lit(At(9, 30))}});
  Row c01 = today;
  // The quote inside the address checks that the update statement keeps it intact after
  // deciphering.
  c01.insert(S("携帯e_mailアドレス"), Lit(Enc(S("o'k@x.jp"), 5)));
  c01.insert(S("携帯番号"), Lit(Enc(S("090-1"), 5)));
  c01.insert(S("WEXUM会員FLG"), Lit("1"));
  c01.insert(S("WEXUM顧客コード"), Lit("W1"));
  // An empty 携帯送信区分 arrives in the store as Null.
  c01.insert(S("携帯送信区分"), Lit(""));
  HeadCust(*w, S("C01"), c01);
  HeadCust(*w, S("C02"), today);  // the store lacks it
  HeadCust(*w, S("C03"),
           {{S("WEXUM更新日時"), Lit(At(9, 30))}, {S("暗号コード"), S("NULL")}, {S("携帯番号"), Lit("as'is")}});
  Row c04 = today;
  // Deciphered blanks go different ways: an address of only spaces becomes Null, while the single
  // space of the number is kept as it is.
  c04.insert(S("携帯e_mailアドレス"), Lit(Enc(S("   "), 5)));
  c04.insert(S("携帯番号"), Lit(Enc(S(" "), 5)));
  HeadCust(*w, S("C04"), c04);
  // A WEXUM time on the day before kRunDay falls outside the pull, so C05 keeps "old".
  HeadCust(*w, S("C05"), {{S("WEXUM更新日時"), Lit(At(9, 30, 0, kRunDay.addDays(-1)))}, {S("携帯番号"), Lit("x")}});
  HeadCust(*w, S("C06"), today);  // the store has this WEXUM time already

  // On failure the message shows every err.log line and head office log message.
  ASSERT_EQ(Nuberi(*w), 0) << AllLogText(*w).join(S("\n")).toStdString();

  const auto s1 = FileCustomer(*w, "C01");
  EXPECT_EQ(Text(s1, "携帯e_mailアドレス"), S("o'k@x.jp"));
  EXPECT_EQ(Text(s1, "携帯番号"), S("090-1"));
  EXPECT_EQ(Text(s1, "WEXUM会員FLG"), S("1"));
  EXPECT_EQ(Text(s1, "WEXUM顧客コード"), S("W1"));
  EXPECT_EQ(s1->Fields(S("WEXUM更新日時")).ToDateTime(), QDateTime(kRunDay, QTime(9, 30)));
  EXPECT_TRUE(IsNull(s1, "携帯送信区分"));
  EXPECT_FALSE(FileCustomer(*w, "C02"));
  EXPECT_EQ(Text(FileCustomer(*w, "C03"), "携帯番号"), S("as'is"));
  const auto s4 = FileCustomer(*w, "C04");
  EXPECT_TRUE(IsNull(s4, "携帯e_mailアドレス"));
  EXPECT_EQ(Text(s4, "携帯番号"), S(" "));  // no trimming of the number
  EXPECT_EQ(Text(FileCustomer(*w, "C05"), "携帯番号"), S("old"));
  EXPECT_EQ(Text(FileCustomer(*w, "C06"), "携帯番号"), S("old"));
  EXPECT_EQ(w->Status(), S("顧客マスタ最新状況更新処理(5件)"));
}

// C01's 更新日 equals its WEB送信日 and is not pulled, while C02's is later by At(9, 0, 1) and is
// pulled. This shows the comparison is strictly later-than.
TEST_P(PartnerSync, WithoutWexumTheHeadOfficeMustHaveChangedSinceTheLastSending) {
  auto w = NewWorld(S("0"), S("0"));
  FileCust(*w, "C01", {{S("WEB送信日"), Lit(At(9, 0))}});
  FileCust(*w, "C02", {{S("WEB送信日"), Lit(At(9, 0))}});
  HeadCust(*w, S("C01"), {{S("WEXUM更新日時"), Lit(At(8, 0))}, {S("更新日"), Lit(At(9, 0))}, {S("携帯番号"), Lit("n1")}});
  HeadCust(*w, S("C02"), {{S("WEXUM更新日時"), Lit(At(8, 0))}, {S("更新日"), Lit(At(9, 0, 1))}, {S("携帯番号"), Lit("n2")}});
  // Never sent: compared with an empty date, so any change is pulled.
  FileCust(*w, "C03");
  HeadCust(*w, S("C03"), {{S("WEXUM更新日時"), Lit(At(8, 0))}, {S("更新日"), Lit(At(9, 0))}, {S("携帯番号"), Lit("n3")}});
  ASSERT_EQ(Nuberi(*w), 0) << AllLogText(*w).join(S("\n")).toStdString();
  EXPECT_EQ(Text(FileCustomer(*w, "C01"), "携帯番号"), S("old"));
  EXPECT_EQ(Text(FileCustomer(*w, "C02"), "携帯番号"), S("n2"));
  EXPECT_EQ(Text(FileCustomer(*w, "C03"), "携帯番号"), S("n3"));
}

// Under this StoreCode a seven-character WEXUM顧客コード is cleared together with WEXUM会員FLG, while the
// eight-character code of C02 is kept. Both rows live in w->Store(), not the file.
TEST_P(PartnerSync, StoreOfTheCodeClearsSevenCharacterWexumCodes) {
  auto w = NewWorld();
  w->c().StoreCode = S("0000110002");
  w->Insert(w->Store(), S("顧客マスタ"), {{S("顧客コード"), Lit("C01")}, {S("WEXUM顧客コード"), Lit("1234567")}, {S("WEXUM会員FLG"), Lit("1")}});
  w->Insert(w->Store(), S("顧客マスタ"), {{S("顧客コード"), Lit("C02")}, {S("WEXUM顧客コード"), Lit("12345678")}, {S("WEXUM会員FLG"), Lit("1")}});
  ASSERT_EQ(Nuberi(*w), 0) << AllLogText(*w).join(S("\n")).toStdString();
  EXPECT_TRUE(IsNull(w->StoreCustomer(S("C01")), "WEXUM顧客コード"));
  EXPECT_TRUE(IsNull(w->StoreCustomer(S("C01")), "WEXUM会員FLG"));
  EXPECT_EQ(Text(w->StoreCustomer(S("C02")), "WEXUM顧客コード"), S("12345678"));
}

TEST_P(PartnerSync, AFailedUpdateIsSkippedAFailedReadEndsTheCall) {
  auto w = NewWorld(S("1"));
  const Row today{{S("WEXUM更新日時"), Lit(At(9, 30))}, {S("暗号コード"), S("3")}};
  for (const char* code : {"C01", "C02", "C03"}) FileCust(*w, code);
  Row c01 = today;
  c01.insert(S("携帯番号"), Lit(Enc(S("090-SECRET"))));
  HeadCust(*w, S("C01"), c01);
  HeadCust(*w, S("C02"), today);
  HeadCust(*w, S("C03"), today);
  // This fault hits the update of C01, which is skipped and keeps "old". C02 is still updated and
  // takes the Null 携帯番号 of its head row.
  w->c().cnLocal.InjectFault(S("update 顧客マスタ SET 携帯e_mailアドレス"), 1, 1, db::FaultKind::GeneralFailure);
  // The head office read of C03 fails, and that ends the call with -1 after C02 was already
  // written.
  w->c().cnHead.InjectFault(S("WITH (nolock) WHERE 顧客コード = 'C03'"), 1, 1, db::FaultKind::GeneralFailure);

  EXPECT_EQ(Nuberi(*w), -1);

  EXPECT_EQ(Text(FileCustomer(*w, "C01"), "携帯番号"), S("old"));
  EXPECT_TRUE(IsNull(FileCustomer(*w, "C02"), "携帯番号"));
  const QStringList log = w->env.LogTexts();
  // There is one line for the skipped update, which ends with the marker, and one for the failed
  // read naming C03.
  ASSERT_EQ(log.size(), 2);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(NuberiMstGet):")));
  EXPECT_TRUE(log[0].endsWith(S("　■■")));
  EXPECT_FALSE(log[1].endsWith(S("　■■")));
  EXPECT_TRUE(log[1].contains(S("C03")));
  const QString all = AllLogText(*w).join(S("\n"));
  // The deciphered number must appear in neither log; the masked form stands in its place.
  EXPECT_FALSE(all.contains(S("090-SECRET"))) << all.toStdString();
  EXPECT_TRUE(all.contains(S("********")));
}

// C01 changed at midnight of the day before and is pulled, while C03 changed at 23:00 two days
// before and is not, so the window starts between those two times. The empty memo of C02 arrives
// as Null, and C04, which the store lacks, is not inserted.
TEST_P(PartnerSync, MemosOfTheLastTwoDaysComeDown) {
  auto w = NewWorld();
  for (const char* code : {"C01", "C02", "C03"})
    w->Insert(w->Store(), S("顧客マスタ"), {{S("顧客コード"), Lit(code)}, {S("メモ1"), Lit("old")}});
  HeadCust(*w, S("C01"), {{S("更新日"), Lit(At(0, 0, 0, kRunDay.addDays(-1)))}, {S("メモ1"), Lit("it's new")}});
  HeadCust(*w, S("C02"), {{S("更新日"), Lit(At(9, 0))}, {S("メモ1"), Lit("")}});
  HeadCust(*w, S("C03"), {{S("更新日"), Lit(At(23, 0, 0, kRunDay.addDays(-2)))}, {S("メモ1"), Lit("too old")}});
  HeadCust(*w, S("C04"), {{S("更新日"), Lit(At(9, 0))}, {S("メモ1"), Lit("absent")}});

  ::customers::SalionMemoGet(w->c());

  EXPECT_EQ(Text(w->StoreCustomer(S("C01")), "メモ1"), S("it's new"));
  EXPECT_TRUE(IsNull(w->StoreCustomer(S("C02")), "メモ1"));
  EXPECT_EQ(Text(w->StoreCustomer(S("C03")), "メモ1"), S("old"));
  EXPECT_FALSE(w->StoreCustomer(S("C04")));
  EXPECT_TRUE(w->env.LogTexts().isEmpty());

  // A timeout on the memo update gives exactly one log line, which carries the timeout text after
  // the method's prefix.
  w->c().StoreDb().InjectFault(S("UPDATE 顧客マスタ SET メモ1"), 1, 1, db::FaultKind::Timeout);
  ::customers::SalionMemoGet(w->c());
  const QStringList log = w->env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(SalionMemoGet):時間切れになりました。")));
}

INSTANTIATE_TEST_SUITE_P(BothStores, PartnerSync, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return info.param == StoreKind::File ? "File" : "Server"; });

}  // namespace
