// The directory login.

#include "conn_test_support.h"
#include "platform/profile/profile.h"
#include "shell/login.h"
#include "support/db/loopback.h"

#include <gtest/gtest.h>

namespace {


// A directory database "認証" in a sqlite: server folder.
class Directory {
 public:
  // Builds the 認証 database in the folder from the directory schema script and seeds two servers,
  // ID 1 as HQ-EAST and ID 2 as HQ-WEST, and two port rows, with '21' inserted before '2121'. The
  // tests count on those IDs and on that order.
  explicit Directory(const QString& folder)
      : folder_(folder),
        cn_(tpt::CreateServerDatabase(folder, QStringLiteral("認証"),
                                      QStringLiteral("directory/10_directory.sql"))) {
    cn_.Execute(QStringLiteral("insert into T_サーバ管理 (サーバID, サーバ名) values (1, 'HQ-EAST')"));
    cn_.Execute(QStringLiteral("insert into T_サーバ管理 (サーバID, サーバ名) values (2, 'HQ-WEST')"));
    cn_.Execute(QStringLiteral("insert into T_ポート管理 (FTPPORT) values ('21')"));
    cn_.Execute(QStringLiteral("insert into T_ポート管理 (FTPPORT) values ('2121')"));
  }
  // The "sqlite:" prefix makes the same string work as a directory address in Common and as the
  // value the tests expect back in SqlAddress, the ini file and the server output.
  QString Address() const { return QStringLiteral("sqlite:") + folder_; }
  void AddStore(const QString& code, int server, const QString& catalog,
                const QString& ftpPassword = QStringLiteral("'ftp-pw'")) {
    // ftpPassword goes into the statement as it stands, with no quotes added. The default
    // therefore carries its own quotes, and passing NULL stores an SQL null, which
    // NullFtpPasswordGivesZero depends on.
    cn_.Execute(QStringLiteral("insert into T_DB管理 (店舗コード, サーバID, DB名, [ID], [PASSWORD], [FTPID], "
                               "[FTPPASSWORD]) values ('") +
                code + QStringLiteral("', ") + QString::number(server) + QStringLiteral(", '") + catalog +
                QStringLiteral("', 'hq-user', 'hq-pw', 'ftp-user', ") + ftpPassword + QStringLiteral(")"));
  }

 private:
  QString folder_;
  // Stays open for the fixture's whole life, so AddStore can add rows after construction while
  // LoginCheck reads the same file.
  db::Connection cn_;
};

class LoginTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so env and other must come before first and second.
  // first lives in env's server folder and second in the separate temporary folder.
  LoginTest() : first(env.ServerFolder()), second(other.Path()) {
    // Tests add their stores under this code. DirectoryAddress2 points at the second directory so
    // that stores with the second directory's prefix are sent there.
    c().StoreCode = QStringLiteral("0000012345");
    c().IniFile = env.ProgramFolder() + QStringLiteral("/TidepostPro.ini");
    c().Settings.DirectoryAddress2 = second.Address();
  }
  shell::Common& c() { return env.c(); }
  // LoginCheck, with the directory's answer kept in answer.
  std::int32_t Run() {
    // Reset before each call so the answer read afterwards comes from this call, not from an
    // earlier Run in the same test.
    answer = shell::DirectoryAnswer::Found;
    // The tests expect -1 when the store's row was read in full and 0 on every failure or when the
    // store is not listed.
    return shell::LoginCheck(c(), server, catalog, &answer);
  }
  // Only the start of a connect-failure log line is predictable: program name, "(SqlConnect):",
  // the address, then a space before the error text. Tests therefore match it with startsWith.
  QString ConnectLine(const QString& address) {
    return c().ProgramName + QStringLiteral("(SqlConnect):") + address + QLatin1Char(' ');
  }

  tpt::Env env;
  tpt::TempDir other;
  Directory first;
  Directory second;
  QString server;
  QString catalog;
  shell::DirectoryAnswer answer = shell::DirectoryAnswer::Found;
};

// Both stores sit in one directory. The store asked for points at server 2, so HQ-WEST and TESTHQ
// prove the row is chosen by store code, not taken first. State 0 shows cnHead was closed, and a
// timeout of 30 shows it was released.
TEST_F(LoginTest, KnownStoreGetsItsHeadOfficeAndTheDirectoryIsClosed) {
  first.AddStore(QStringLiteral("0000012345"), 2, QStringLiteral("TESTHQ"));
  first.AddStore(QStringLiteral("0000099999"), 1, QStringLiteral("OTHERHQ"));
  c().SqlAddress = c().SqlAddress2 = first.Address();

  ASSERT_EQ(Run(), -1);
  EXPECT_EQ(answer, shell::DirectoryAnswer::Found);
  EXPECT_EQ(server, QStringLiteral("HQ-WEST"));
  EXPECT_EQ(catalog, QStringLiteral("TESTHQ"));
  EXPECT_EQ(c().HeadUserId, QStringLiteral("hq-user"));
  EXPECT_EQ(c().HeadPassword, QStringLiteral("hq-pw"));
  EXPECT_EQ(c().FtpPort, QStringLiteral("21"));  // the first of the port rows
  EXPECT_EQ(c().FtpId, QStringLiteral("ftp-user"));
  EXPECT_EQ(c().FtpPassword, QStringLiteral("ftp-pw"));
  EXPECT_EQ(c().cnHead.State(), 0);
  EXPECT_EQ(c().cnHead.CommandTimeout, 30);  // released
  EXPECT_TRUE(env.LogTexts().isEmpty());
}

// The first address refuses connections, so its single connect line is logged. The second
// directory then answers, and its row's server 1 resolves to HQ-EAST.
TEST_F(LoginTest, SecondServerServesWhenTheFirstIsDown) {
  second.AddStore(QStringLiteral("0000012345"), 1, QStringLiteral("TESTHQ"));
  const QString down = tpt::ClosedPortAddress();
  c().SqlAddress = down;
  c().SqlAddress2 = second.Address();

  ASSERT_EQ(Run(), -1);
  EXPECT_EQ(answer, shell::DirectoryAnswer::Found);
  EXPECT_EQ(server, QStringLiteral("HQ-EAST"));
  EXPECT_EQ(catalog, QStringLiteral("TESTHQ"));
  const QStringList texts = env.LogTexts();
  ASSERT_EQ(texts.size(), 1);
  EXPECT_TRUE(texts.at(0).startsWith(ConnectLine(down))) << texts.at(0).toStdString();
  EXPECT_EQ(c().cnHead.State(), 0);
}

// With equal addresses the second attempt is skipped, so one log line is written.
TEST_F(LoginTest, SameAddressTwiceIsTriedOnce) {
  const QString down = tpt::ClosedPortAddress();
  c().SqlAddress = c().SqlAddress2 = down;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(answer, shell::DirectoryAnswer::Failed);
  ASSERT_EQ(env.LogTexts().size(), 1);
  EXPECT_TRUE(env.LogTexts().at(0).startsWith(ConnectLine(down)));

  // Both down and different: one line for each.
  c().SqlAddress2 = tpt::ClosedPortAddress();
  ASSERT_NE(c().SqlAddress2, down);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(answer, shell::DirectoryAnswer::Failed);
  // The log accumulates across runs: 1 line from the first Run plus one per distinct address now
  // gives 3.
  EXPECT_EQ(env.LogTexts().size(), 3);
}

// The first directory is reachable but lacks the store, and that answer is final: the second is
// not asked. Earlier outputs are emptied and nothing is logged.
TEST_F(LoginTest, StoreUnknownToTheFirstDirectoryIsNotLookedForOnTheSecond) {
  first.AddStore(QStringLiteral("0000099999"), 1, QStringLiteral("OTHERHQ"));
  second.AddStore(QStringLiteral("0000012345"), 1, QStringLiteral("TESTHQ"));
  c().SqlAddress = first.Address();
  c().SqlAddress2 = second.Address();
  c().HeadUserId = QStringLiteral("old");
  c().FtpPassword = QStringLiteral("old");

  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(answer, shell::DirectoryAnswer::NotListed);
  EXPECT_EQ(server, QString());
  EXPECT_EQ(catalog, QString());
  EXPECT_EQ(c().HeadUserId, QString());
  EXPECT_EQ(c().FtpPassword, QString());
  EXPECT_TRUE(env.LogTexts().isEmpty());
  EXPECT_EQ(c().cnHead.State(), 0);
}

TEST_F(LoginTest, NullFtpPasswordGivesZero) {
  first.AddStore(QStringLiteral("0000012345"), 1, QStringLiteral("TESTHQ"), QStringLiteral("NULL"));
  c().SqlAddress = c().SqlAddress2 = first.Address();

  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(answer, shell::DirectoryAnswer::Failed);  // the store is known: not silent
  // The store row was found, so the null surfaces as a logged error and Failed, unlike the silent
  // NotListed.
  EXPECT_EQ(env.LogTexts(), QStringList{c().ProgramName + QStringLiteral("(LoginCheck):Null の使い方が不正です。")});
  // What was read before the Null stays.
  EXPECT_EQ(server, QStringLiteral("HQ-EAST"));
  EXPECT_EQ(c().FtpId, QStringLiteral("ftp-user"));
  EXPECT_EQ(c().FtpPassword, QString());
  EXPECT_EQ(c().cnHead.State(), 0);
}

// Codes starting 0000112 go to DirectoryAddress2 even though the first directory holds a row for
// 0000112001. Both addresses and both ini entries are rewritten to it.
TEST_F(LoginTest, StoresOfTheSecondDirectoryPrefixAreSentThere) {
  c().SqlAddress = c().SqlAddress2 = first.Address();
  first.AddStore(QStringLiteral("0000112001"), 1, QStringLiteral("FIRSTHQ"));

  // Unknown there: the second directory's defaults stay in the outputs.
  c().StoreCode = QStringLiteral("0000112001");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(answer, shell::DirectoryAnswer::NotListed);
  EXPECT_EQ(server, second.Address());
  // When the store is missing there, server stays the second address and catalog keeps this
  // default name.
  EXPECT_EQ(catalog, QStringLiteral("トレミア本社"));
  EXPECT_EQ(c().SqlAddress, second.Address());
  EXPECT_EQ(c().SqlAddress2, second.Address());
  EXPECT_EQ(profile::GetString(c().IniFile, QStringLiteral("SQLSERVER"), QStringLiteral("ADDRESS"), QString()),
            second.Address());
  EXPECT_EQ(profile::GetString(c().IniFile, QStringLiteral("SQLSERVER"), QStringLiteral("ADDRESS2"), QString()),
            second.Address());

  // Known there: its row replaces both.
  second.AddStore(QStringLiteral("0000112002"), 2, QStringLiteral("SECONDHQ"));
  c().StoreCode = QStringLiteral("0000112002");
  // The addresses now already point at the second directory from the previous Run. Server 2 in its
  // row gives HQ-WEST.
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(server, QStringLiteral("HQ-WEST"));
  EXPECT_EQ(catalog, QStringLiteral("SECONDHQ"));

  // Only the first seven characters count.
  first.AddStore(QStringLiteral("0001120001"), 1, QStringLiteral("FIRSTHQ"));
  // Restored because the previous Runs rewrote both addresses. The first seven characters of
  // 0001120001 are 0001120, not the prefix, so it stays on the first directory.
  c().SqlAddress = c().SqlAddress2 = first.Address();
  c().StoreCode = QStringLiteral("0001120001");
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(catalog, QStringLiteral("FIRSTHQ"));
  EXPECT_EQ(c().SqlAddress, first.Address());
}

TEST(DirectoryQuery, QuotesTheStoreCode) {
  // The store code is put between quotes with each apostrophe doubled: 12'45 becomes '12''45'.
  EXPECT_TRUE(shell::DirectoryQuery(QStringLiteral("12'45")).contains(QStringLiteral("店舗コード = '12''45'")));
}

}  // namespace
