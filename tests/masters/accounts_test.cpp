// Passwords, user accounts and right names; no password in a failure line.

#include "masters/masters_senders.h"
#include "masters/masters_world.h"

#include <gtest/gtest.h>

namespace tpt::masters {
namespace {

using Rows = std::vector<std::string>;

// This is the customer password of Passwords after its doubled quote is read back, and
// kAccountPass is admin's password in Accounts.
const QString kCustomerPass = QStringLiteral("cust'pass-1");
const QString kAccountPass = QStringLiteral("acc0unt-secret");

// No password in err.log nor in the head office's log table.
void ExpectNoPassword(World& w, const QStringList& passwords) {
  // The assertion that some line exists keeps the check from passing on an empty log. Each line is
  // tested for both the plain and the Logged form of each password.
  const QStringList lines = w.env.LogLines() + w.HeadLog();
  ASSERT_FALSE(lines.isEmpty());
  for (const QString& line : lines)
    for (const QString& p : passwords) {
      EXPECT_FALSE(line.contains(p)) << line.toStdString();
      EXPECT_FALSE(line.contains(Logged(p))) << line.toStdString();
    }
}

void Passwords(World& w) {
  // The passwords cover three cases: one with a quote, 経営管理 as Null and バックアップ as ''. The expected
  // head row keeps Null as <null> and '' as empty.
  w.Sql(w.file, "insert into 管理テーブル (会員番号, 会員名, パスワード, 経営管理パスワード, バックアップパスワード) "
                "values ('123456', 'Salon', 'cust''pass-1', NULL, '');");
}

TEST(ShopPassGet, PasswordsArriveAsTheStoreHoldsThem) {
  World w;
  Passwords(w);
  w.Sql(w.head, "insert into 店舗パスワードテーブル values ('0000123456', 'old', 'old', 'old');");
  // ShopPassGet returns false when it succeeds and true when it fails, as in every test here.
  EXPECT_FALSE(::masters::ShopPassGet(w.c()));
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("店舗パスワードテーブル")),
            Rows{"店舗コード=0000123456|顧客識別=cust'pass-1|経営管理=<null>|バックアップ="});
  EXPECT_TRUE(w.Log().isEmpty());
}

TEST(ShopPassGet, RefusedInsertKeepsTheRowAndLogsNoPasswordEvenWhenTheErrorRepeatsIt) {
  World w;
  Passwords(w);
  // The head office's refusal names the value it refused.
  w.Sql(w.head, "DROP TABLE 店舗パスワードテーブル;\n"
                "CREATE TABLE 店舗パスワードテーブル (店舗コード TEXT, 顧客識別 TEXT CHECK (顧客識別 <> 'cust''pass-1'), "
                "経営管理 TEXT, バックアップ TEXT);\n"
                "insert into 店舗パスワードテーブル values ('0000123456', 'old', 'old', 'old');");
  EXPECT_TRUE(::masters::ShopPassGet(w.c()));
  // After the refused insert the head office still holds the old row.
  EXPECT_EQ(w.Count(w.head, QStringLiteral("店舗パスワードテーブル"), QStringLiteral("顧客識別 = 'old'")), 1);
  ASSERT_EQ(w.Log().size(), 1);
  EXPECT_TRUE(w.Log()[0].startsWith(QStringLiteral("TidepostPro(ShopPassGet):"))) << w.Log()[0].toStdString();
  EXPECT_TRUE(w.Log()[0].endsWith(QStringLiteral("SELECT * FROM 管理テーブル"))) << w.Log()[0].toStdString();
  EXPECT_TRUE(w.Log()[0].contains(QStringLiteral("********"))) << w.Log()[0].toStdString();
  ExpectNoPassword(w, {kCustomerPass});
}

TEST(ShopPassGet, InjectedFaultInTheInsertKeepsTheRow) {
  World w;
  Passwords(w);
  w.Sql(w.head, "insert into 店舗パスワードテーブル values ('0000123456', 'old', 'old', 'old');");
  // An injected insert failure also leaves the old row in place, and the single log line is the
  // error text followed by the SELECT of 管理テーブル.
  w.FailHead(QStringLiteral("insert into 店舗パスワードテーブル"));
  EXPECT_TRUE(::masters::ShopPassGet(w.c()));
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("店舗パスワードテーブル")),
            Rows{"店舗コード=0000123456|顧客識別=old|経営管理=old|バックアップ=old"});
  ASSERT_EQ(w.Log().size(), 1);
  EXPECT_EQ(w.Log()[0], QStringLiteral("TidepostPro(ShopPassGet):[injected] general failureSELECT * FROM 管理テーブル"));
  ExpectNoPassword(w, {kCustomerPass});
}

TEST(ShopPassGet, EmptyControlTableKeepsTheRow) {
  World w;
  w.Sql(w.head, "insert into 店舗パスワードテーブル values ('0000123456', 'old', 'old', 'old');");
  // An empty 管理テーブル counts as a failure, and the head office row stays.
  EXPECT_TRUE(::masters::ShopPassGet(w.c()));
  EXPECT_EQ(w.Count(w.head, QStringLiteral("店舗パスワードテーブル")), 1);
}

void Accounts(World& w, db::Connection& cn) {
  // admin carries 権限02 Null, an 従業者コード and a 登録更新日時. The front password has a quote, and third has
  // neither column.
  w.Sql(cn, "insert into ID管理テーブル (ID, PASSWORD, 権限01, 権限02, 従業者コード, 登録更新日時) values "
            "('admin', 'acc0unt-secret', '1', NULL, 'S01', '2024/03/01 12:00:00');\n"
            "insert into ID管理テーブル (ID, PASSWORD, 権限01) values ('front', 'fr0nt''s-pass', '0');\n"
            "insert into ID管理テーブル (ID, PASSWORD, 権限01) values ('third', 'th1rd-pass', '0');");
}

TEST(IDMstGet, ReplacesRightNamesAndTheStoresAccounts) {
  World w;
  Accounts(w, w.file);
  w.Sql(w.file, "insert into ID項目名権限名称テーブル values ('01', 'Sales', NULL);");
  // The head office's right name 99 is replaced by the store's 01. Of its accounts, 'gone' of this
  // store is dropped, while admin of 0000999999 belongs to another store and survives.
  w.Sql(w.head, "insert into ID項目名権限名称テーブル values ('99', 'Old', '1');\n"
                "insert into ID管理テーブル (ID, PASSWORD, 店舗コード) values ('gone', 'x', '0000123456');\n"
                "insert into ID管理テーブル (ID, PASSWORD, 店舗コード) values ('admin', 'x', '0000999999');");
  EXPECT_FALSE(::masters::IDMstGet(w.c()));
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("ID項目名権限名称テーブル")), Rows{"コード=01|名称=Sales|有効FLG=<null>"});
  EXPECT_EQ(w.Count(w.head, QStringLiteral("ID管理テーブル"), QStringLiteral("店舗コード = '0000123456'")), 3);
  // IDMstGet writes '' for admin's Null 権限02 and leaves 登録者ID Null.
  EXPECT_EQ(w.Count(w.head, QStringLiteral("ID管理テーブル"),
                    QStringLiteral("ID = 'admin' AND 店舗コード = '0000123456' AND PASSWORD = 'acc0unt-secret' AND "
                                   "権限01 = '1' AND 権限02 = '' AND 登録者ID IS NULL")),
            1);
  EXPECT_EQ(w.Count(w.head, QStringLiteral("ID管理テーブル"), QStringLiteral("店舗コード = '0000999999'")), 1);
  EXPECT_TRUE(w.Log().isEmpty());
}

TEST(IDMstGet, StoreWithoutTheAccountTableWritesNothing) {
  // The file of this server store lacks ID管理テーブル. IDMstGet then writes nothing at all, so the old
  // right name 99 stays.
  World w(StoreKind::Server);
  w.Sql(w.file, "DROP TABLE ID管理テーブル;");
  w.Sql(w.head, "insert into ID項目名権限名称テーブル values ('99', 'Old', '1');");
  EXPECT_FALSE(::masters::IDMstGet(w.c()));
  EXPECT_FALSE(::masters::IDMstGet_Norva(w.c())) << "the server has the table, the file has not";
  EXPECT_EQ(w.Count(w.head, QStringLiteral("ID項目名権限名称テーブル")), 1);
  EXPECT_TRUE(w.Log().isEmpty());
}

TEST(IDMstGet, RefusedAccountKeepsTheAccountsAndLogsNoPassword) {
  World w;
  Accounts(w, w.file);
  w.Sql(w.file, "insert into ID項目名権限名称テーブル values ('01', 'Sales', '1');");
  w.Sql(w.head, "insert into ID管理テーブル (ID, PASSWORD, 店舗コード) values ('kept', 'x', '0000123456');");
  // The insert of the third account fails. The store's accounts then come down to the 'kept' row,
  // which is the only one present, while the right names are still replaced.
  w.FailHead(QStringLiteral("insert into ID管理テーブル"), 3);
  EXPECT_TRUE(::masters::IDMstGet(w.c()));
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("ID管理テーブル"), QStringLiteral("店舗コード = '0000123456'")).size(), 1u);
  EXPECT_EQ(w.Count(w.head, QStringLiteral("ID管理テーブル"), QStringLiteral("ID = 'kept'")), 1);
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("ID項目名権限名称テーブル")), Rows{"コード=01|名称=Sales|有効FLG=1"});
  ASSERT_EQ(w.Log().size(), 1);
  EXPECT_EQ(w.Log()[0], QStringLiteral("TidepostPro(IDMstGet):[injected] general failureSELECT * FROM ID管理テーブル"));
  ExpectNoPassword(w, {kAccountPass, QStringLiteral("fr0nt's-pass"), QStringLiteral("th1rd-pass")});
}

TEST(IDMstGet_Norva, UpsertsFromTheStoreServerAndDeletesDroppedAccounts) {
  World w(StoreKind::Server);
  // The accounts come from w.server, so 'fileonly' of the file is never sent.
  Accounts(w, w.server);
  w.Sql(w.file, "insert into ID管理テーブル (ID, PASSWORD) values ('fileonly', 'x');");
  w.Sql(w.head,
        "insert into ID管理テーブル (ID, PASSWORD, 権限01, 権限02, 店舗コード) values ('admin', 'old', '0', '1', '0000123456');\n"
        "insert into ID管理テーブル (ID, PASSWORD, 店舗コード) values ('gone', 'x', '0000123456');\n"
        "insert into ID管理テーブル (ID, PASSWORD, 店舗コード) values ('gone', 'x', '0000999999');\n"
        "insert into ID項目名権限名称テーブル values ('99', 'Old', '1');");
  EXPECT_FALSE(::masters::IDMstGet_Norva(w.c()));
  EXPECT_TRUE(w.Log().isEmpty());
  EXPECT_EQ(w.Count(w.head, QStringLiteral("ID管理テーブル"), QStringLiteral("店舗コード = '0000123456'")), 3);
  // admin is updated in place. Its Null 権限02 stays Null, 従業者コード goes to 登録者ID and 登録更新日時 goes to
  // 登録日.
  EXPECT_EQ(w.Count(w.head, QStringLiteral("ID管理テーブル"),
                    QStringLiteral("ID = 'admin' AND PASSWORD = 'acc0unt-secret' AND 権限01 = '1' AND 権限02 IS NULL AND "
                                   "登録者ID = 'S01' AND 登録日 = '2024/03/01 12:00:00'")),
            1)
      << "an update writes Null for a Null right";
  EXPECT_EQ(w.Count(w.head, QStringLiteral("ID管理テーブル"),
                    QStringLiteral("ID = 'front' AND PASSWORD = 'fr0nt''s-pass' AND 権限02 = ''")),
            1)
      << "an insert writes '' for a Null right";
  // The 'gone' account of this store is deleted, and only the other store's 'gone' remains.
  EXPECT_EQ(w.Count(w.head, QStringLiteral("ID管理テーブル"), QStringLiteral("ID = 'gone'")), 1);
  EXPECT_EQ(w.Count(w.head, QStringLiteral("ID管理テーブル"), QStringLiteral("ID = 'fileonly'")), 0);
  // IDMstGet_Norva leaves the right names alone, so 99 is still the only one.
  EXPECT_EQ(w.Count(w.head, QStringLiteral("ID項目名権限名称テーブル")), 1);
}

TEST(IDMstGet_Norva, RegistrationPairNeedsBothSides) {
  World w;
  Accounts(w, w.file);
  // 従業者コード is still there, but without 登録更新日時 no account gets a 登録者ID.
  w.Sql(w.file, "ALTER TABLE ID管理テーブル DROP COLUMN 登録更新日時;");
  EXPECT_FALSE(::masters::IDMstGet_Norva(w.c()));
  EXPECT_EQ(w.Count(w.head, QStringLiteral("ID管理テーブル"), QStringLiteral("登録者ID IS NULL")), 3);
}

// The head office's account table refusing one password by its value (the
// refusal repeats it).
void RefusingAccounts(World& w) {
  // The table is recreated empty with a CHECK that refuses front's password, so the refusal
  // message repeats the value.
  w.Sql(w.head, "DROP TABLE ID管理テーブル;\n"
                "CREATE TABLE ID管理テーブル (ID TEXT, PASSWORD TEXT CHECK (PASSWORD <> 'fr0nt''s-pass'), "
                "権限01 TEXT, 権限02 TEXT, 権限03 TEXT, 権限04 TEXT, 権限05 TEXT, 権限06 TEXT, 権限07 TEXT, 権限08 TEXT, "
                "権限09 TEXT, 権限10 TEXT, 権限11 TEXT, 権限12 TEXT, 権限13 TEXT, 権限14 TEXT, 権限15 TEXT, 権限16 TEXT, "
                "権限17 TEXT, 権限18 TEXT, 権限19 TEXT, 権限20 TEXT, 権限21 TEXT, 権限22 TEXT, 権限23 TEXT, 権限24 TEXT, "
                "権限25 TEXT, 権限26 TEXT, 権限27 TEXT, 権限28 TEXT, 権限29 TEXT, 権限30 TEXT, 店舗コード TEXT);");
}

TEST(IDMstGet, FailureLogsNoPasswordEvenWhenTheErrorRepeatsIt) {
  World w;
  Accounts(w, w.file);
  RefusingAccounts(w);
  EXPECT_TRUE(::masters::IDMstGet(w.c()));
  // After the refusal no account is left in the head office table.
  EXPECT_EQ(w.Count(w.head, QStringLiteral("ID管理テーブル")), 0);
  ASSERT_EQ(w.Log().size(), 1);
  EXPECT_TRUE(w.Log()[0].contains(QStringLiteral("********"))) << w.Log()[0].toStdString();
  EXPECT_TRUE(w.Log()[0].endsWith(QStringLiteral("SELECT * FROM ID管理テーブル"))) << w.Log()[0].toStdString();
  ExpectNoPassword(w, {kAccountPass, QStringLiteral("fr0nt's-pass"), QStringLiteral("th1rd-pass")});
}

TEST(IDMstGet_Norva, FailureLogsNoPasswordEvenWhenTheErrorRepeatsIt) {
  World w;
  Accounts(w, w.file);
  RefusingAccounts(w);
  EXPECT_TRUE(::masters::IDMstGet_Norva(w.c()));
  ASSERT_EQ(w.Log().size(), 1);
  // The log ends with the per-account SELECT for front, its quotes doubled.
  EXPECT_TRUE(w.Log()[0].endsWith(QStringLiteral("SELECT * FROM ID管理テーブル Where [ID] = ''front'' AND 店舗コード = ''0000123456''")))
      << w.Log()[0].toStdString();
  ExpectNoPassword(w, {kAccountPass, QStringLiteral("fr0nt's-pass"), QStringLiteral("th1rd-pass")});
}

}  // namespace
}  // namespace tpt::masters
