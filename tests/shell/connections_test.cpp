// Opening the store file, the rewrite file and the SQL Servers.

#include "conn_test_support.h"
#include "shell/app_error.h"
#include "shell/connections.h"
#include "support/db/loopback.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QDir>
#include <QFile>

namespace {

using shell::AppError;

// Expected description when neither Pelmo.mdb nor Pelmo.accdb exists.
const QString kNoStoreDb = QStringLiteral(
    "Accessデータベースが存在しません。アプリケーションを再インストールしてください。");

// A store-file stand-in with one marker table, telling which file was opened.
void CreateMarkedFile(const QString& path, const QString& marker) {
  db::Connection::CreateDatabaseFile(path);
  db::Connection cn;
  cn.Open(tpt::FileConnectionString(path));
  cn.Execute(QStringLiteral("create table ") + marker + QStringLiteral(" (x integer)"));
}

// Any DbError from the select counts as "no such table".
bool HasTable(db::Connection& cn, const QString& table) {
  try {
    cn.Execute(QStringLiteral("select * from ") + table);
    return true;
  } catch (const db::DbError&) {
    return false;
  }
}

TEST(PathExtCut, CutsTheLastExtensionAndRefusesAPathWithoutOne) {
  EXPECT_EQ(shell::PathExtCut(QStringLiteral("c:/front/Pelmo.mdb")), QStringLiteral("c:/front/Pelmo"));
  EXPECT_EQ(shell::PathExtCut(QStringLiteral("c:/front.old/Pelmo.bak.mdb")),
            QStringLiteral("c:/front.old/Pelmo.bak"));
  // A path without an extension raises AppError kErrInvalidArgument. The second case above shows
  // that only the last dot in the file name counts, not one in a folder.
  try {
    shell::PathExtCut(QStringLiteral("c:/front/Pelmo"));
    FAIL() << "no error";
  } catch (const AppError& e) {
    EXPECT_EQ(e.Number(), shell::kErrInvalidArgument);
  }
}

class StoreFileTest : public ::testing::Test {
 protected:
  QString Front(const QString& name) const { return env.Root() + QStringLiteral("/front/") + name; }
  tpt::Env env;
};

TEST_F(StoreFileTest, MdbIsPreferredOverAccdb) {
  CreateMarkedFile(Front(QStringLiteral("Pelmo.mdb")), QStringLiteral("from_mdb"));
  CreateMarkedFile(Front(QStringLiteral("Pelmo.accdb")), QStringLiteral("from_accdb"));
  shell::Common& c = env.c();

  EXPECT_EQ(shell::MdbPathGet(c), Front(QStringLiteral("Pelmo.mdb")));
  // Each opener returns 0 on success and gives its connection cursor location 3.
  ASSERT_EQ(shell::MdbConnect(c), 0);
  EXPECT_EQ(c.cnLocal.CursorLocation, 3);
  EXPECT_TRUE(HasTable(c.cnLocal, QStringLiteral("from_mdb")));
  EXPECT_EQ(c.cnLocal.GetDialect(), db::Dialect::Jet);

  // Without the .mdb file the .accdb one serves.
  c.cnLocal.Close();
  // With the .mdb removed, the same lookup falls back to the .accdb.
  ASSERT_TRUE(QFile::remove(Front(QStringLiteral("Pelmo.mdb"))));
  EXPECT_EQ(shell::MdbPathGet(c), Front(QStringLiteral("Pelmo.accdb")));
  ASSERT_EQ(shell::MdbConnect2(c), 0);
  EXPECT_TRUE(HasTable(c.cnLocal2, QStringLiteral("from_accdb")));

  db::Connection own;
  // MdbConnect_pwd opens the caller's own connection and answers with a bool instead of 0 or -1.
  ASSERT_TRUE(shell::MdbConnect_pwd(c, own));
  EXPECT_EQ(own.CursorLocation, 3);
  EXPECT_TRUE(HasTable(own, QStringLiteral("from_accdb")));
  EXPECT_TRUE(env.LogTexts().isEmpty());
}

TEST_F(StoreFileTest, ConnectionStringCarriesThePasswordSetting) {
  CreateMarkedFile(Front(QStringLiteral("Pelmo.mdb")), QStringLiteral("m"));
  shell::Common& c = env.c();
  c.Settings.StoreDbPassword = QStringLiteral("abcd1234");
  // The password setting ends the string as the Jet OLEDB database password; a plain value goes in
  // unquoted.
  EXPECT_EQ(shell::MdbConnStrGet(c, QString()),
            QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=") +
                Front(QStringLiteral("Pelmo.mdb")) +
                QStringLiteral(";Persist Security Info=False;Jet OLEDB:Database Password=abcd1234;"));
  // A value that would end the pair is quoted, so it cannot add a key.
  c.Settings.StoreDbPassword = QStringLiteral("ab;Data Source=/tmp/x");
  EXPECT_TRUE(shell::MdbConnStrGet(c).endsWith(
      QStringLiteral("Jet OLEDB:Database Password=\"ab;Data Source=/tmp/x\";")));
  ASSERT_EQ(shell::MdbConnect(c), 0);
  EXPECT_TRUE(HasTable(c.cnLocal, QStringLiteral("m")));
}

TEST_F(StoreFileTest, WithoutEitherFileEveryOpenerFailsWithItsTag) {
  shell::Common& c = env.c();
  // Without either file, MdbConnStrGet throws 60001 with 接続エラー. MdbPathGet with an explicit path
  // throws 60002 with 環境エラー.
  try {
    shell::MdbConnStrGet(c);
    FAIL() << "no error";
  } catch (const AppError& e) {
    EXPECT_EQ(e.Number(), 60001);
    EXPECT_EQ(e.Source(), QStringLiteral("接続エラー"));
    EXPECT_EQ(e.Description(), kNoStoreDb);
  }
  try {
    shell::MdbPathGet(c, QStringLiteral("c:/front/Other.mdb"));
    FAIL() << "no error";
  } catch (const AppError& e) {
    EXPECT_EQ(e.Number(), 60002);
    EXPECT_EQ(e.Source(), QStringLiteral("環境エラー"));
    EXPECT_EQ(e.Description(),
              QStringLiteral("指定されたファイルはmdbもaccdbも存在しません。"
                             "アプリケーションを再インストールしてください。"));
  }

  db::Connection own;
  // The openers catch that error. They return -1 or false, leave the connection closed and log the
  // description under their own tag.
  EXPECT_EQ(shell::MdbConnect(c), -1);
  EXPECT_EQ(shell::MdbConnect2(c), -1);
  EXPECT_FALSE(shell::MdbConnect_pwd(c, own));
  EXPECT_EQ(c.cnLocal.State(), 0);
  EXPECT_EQ(own.State(), 0);
  const QString name = c.ProgramName;
  EXPECT_EQ(env.LogTexts(), (QStringList{name + QStringLiteral("(MdbConnect):") + kNoStoreDb,
                                        name + QStringLiteral("(MdbConnect2):") + kNoStoreDb,
                                        name + QStringLiteral("(MdbConnect_pwd):") + kNoStoreDb}));
}

TEST_F(StoreFileTest, RewriteFile) {
  shell::Common& c = env.c();
  // Before rewrite.mdb exists, MdbConnect3 returns -1 and logs once.
  EXPECT_EQ(shell::MdbConnect3(c), -1);
  ASSERT_EQ(env.LogTexts().size(), 1);
  EXPECT_TRUE(env.LogTexts().at(0).startsWith(c.ProgramName + QStringLiteral("(MdbConnect3):")));

  QDir().mkpath(env.Root() + QStringLiteral("/front/rewrite"));
  CreateMarkedFile(env.Root() + QStringLiteral("/front/rewrite/rewrite.mdb"), QStringLiteral("rw"));
  ASSERT_EQ(shell::MdbConnect3(c), 0);
  EXPECT_EQ(c.cnRewrite.CursorLocation, 3);
  EXPECT_TRUE(HasTable(c.cnRewrite, QStringLiteral("rw")));
}

TEST(SqlConnStr, HasTheProvidersForm) {
  // SqlConnStr uses the dbmssocn network library and a 600-second connect timeout; SqlConnStr2 has
  // no library key and 1000 seconds.
  EXPECT_EQ(shell::SqlConnStr(QStringLiteral("10.0.0.5"), QStringLiteral("NinsyoID"),
                              QStringLiteral("pw"), QStringLiteral("認証")),
            QStringLiteral("Provider=SQLOLEDB;Initial Catalog=認証;User ID=NinsyoID;Password=pw;"
                           "Network Address=10.0.0.5; Connect Timeout=600 ; Network Library=dbmssocn;"));
  EXPECT_EQ(shell::SqlConnStr2(QStringLiteral("10.0.0.5"), QStringLiteral("u"), QStringLiteral("p"),
                               QStringLiteral("HQ")),
            QStringLiteral("Provider=SQLOLEDB;Initial Catalog=HQ;User ID=u;Password=p;"
                           "Network Address=10.0.0.5; Connect Timeout=1000 ;"));
  // Values from the directory cannot add keys.
  EXPECT_EQ(shell::SqlConnStr(QStringLiteral("a"), QStringLiteral("u"), QStringLiteral("x;Network Address=evil"),
                              QStringLiteral("HQ")),
            QStringLiteral("Provider=SQLOLEDB;Initial Catalog=HQ;User ID=u;Password=\"x;Network Address=evil\";"
                           "Network Address=a; Connect Timeout=600 ; Network Library=dbmssocn;"));
  // A value with a semicolon, a double quote or a leading space is put in double quotes, with
  // inner double quotes doubled; apostrophes stay as they are.
  EXPECT_EQ(shell::ConnStrValue(QStringLiteral("a\"b'c;")), QStringLiteral("\"a\"\"b'c;\""));
  EXPECT_EQ(shell::ConnStrValue(QStringLiteral(" lead")), QStringLiteral("\" lead\""));
}

class ServerTest : public ::testing::Test {
 protected:
  tpt::Env env;
};

TEST_F(ServerTest, SqlConnectOpensTheHeadOffice) {
  env.CreateHead(QStringLiteral("HQ1"));
  shell::Common& c = env.c();
  ASSERT_EQ(shell::SqlConnect(c, env.ServerAddress(), QStringLiteral("u"), QStringLiteral("p"),
                              QStringLiteral("HQ1")),
            0);
  // State 1 is open; the head connection gets cursor location 3 and a 600-second command timeout.
  EXPECT_EQ(c.cnHead.State(), 1);
  EXPECT_EQ(c.cnHead.CursorLocation, 3);
  EXPECT_EQ(c.cnHead.CommandTimeout, 600);
  EXPECT_EQ(c.cnHead.GetDialect(), db::Dialect::SqlServer);

  // An open cnHead is not opened again.
  EXPECT_EQ(shell::SqlConnect(c, env.ServerAddress(), QStringLiteral("u"), QStringLiteral("p"),
                              QStringLiteral("HQ1")),
            -1);
  EXPECT_EQ(c.cnHead.State(), 1);
  // The refused second call logs one line: the tag, then the address and a space.
  ASSERT_EQ(env.LogTexts().size(), 1);
  EXPECT_TRUE(env.LogTexts().at(0).startsWith(c.ProgramName + QStringLiteral("(SqlConnect):") +
                                             env.ServerAddress() + QLatin1Char(' ')));

  // SqlConnect2 opens cnSql2 and answers true or false.
  ASSERT_TRUE(shell::SqlConnect2(c, env.ServerAddress(), QStringLiteral("u"), QStringLiteral("p"),
                                 QStringLiteral("HQ1")));
  EXPECT_EQ(c.cnSql2.CursorLocation, 3);
}

TEST_F(ServerTest, ServerThatIsDownIsLoggedWithItsAddressButNotThePassword) {
  shell::Common& c = env.c();
  // An address where nothing listens, so the connection is refused.
  const QString down = tpt::ClosedPortAddress();
  const QString secret = QStringLiteral("Secret-Directory-Password-42");
  EXPECT_EQ(shell::SqlConnect(c, down, QStringLiteral("NinsyoID"), secret, QStringLiteral("認証")), -1);
  EXPECT_EQ(c.cnHead.State(), 0);
  EXPECT_FALSE(shell::SqlConnect2(c, down, QStringLiteral("NinsyoID"), secret, QStringLiteral("認証")));
  const QStringList texts = env.LogTexts();
  ASSERT_EQ(texts.size(), 2);
  EXPECT_TRUE(texts.at(0).startsWith(c.ProgramName + QStringLiteral("(SqlConnect):") + down + QLatin1Char(' ')))
      << texts.at(0).toStdString();
  EXPECT_TRUE(texts.at(1).startsWith(c.ProgramName + QStringLiteral("(SqlConnect):")));
  // SqlConnect2 logs under the SqlConnect tag, but without the address right after it.
  EXPECT_FALSE(texts.at(1).startsWith(c.ProgramName + QStringLiteral("(SqlConnect):") + down));
  // No log line may carry the password.
  for (const QString& t : texts) EXPECT_FALSE(t.contains(secret));
}

TEST_F(ServerTest, ServerThatDoesNotAnswerEndsWithTheLoginTimeout) {
  // A server that accepts but never answers, so only the login timeout can end the call.
  tpt::SilentServer silent;
  shell::Common& c = env.c();
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(shell::SqlConnect(c, silent.Address(), QStringLiteral("NinsyoID"), QStringLiteral("pw"),
                              QStringLiteral("認証"), 1),
            -1);
  // The trailing argument 1 is that timeout. The 900 ms floor allows for timer slack, and 15 s
  // bounds a hang.
  EXPECT_GE(timer.elapsed(), 900);  // it was the time-out that ended it
  EXPECT_LT(timer.elapsed(), 15000);
  EXPECT_EQ(c.cnHead.State(), 0);
  ASSERT_EQ(env.LogTexts().size(), 1);
  EXPECT_TRUE(env.LogTexts().at(0).contains(silent.Address()));
}

TEST(ValueReadings, FollowTheConversionRules) {
  // Halves round to even: 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(shell::ReadInt16(db::Value(2.5)), 2);
  EXPECT_EQ(shell::ReadInt16(db::Value(3.5)), 4);
  EXPECT_EQ(shell::ReadInt16(db::Value(" 8 ")), 8);
  // Currency holds ten-thousandths, so 100000 reads as 10.
  EXPECT_EQ(shell::ReadInt16(db::Value(db::Currency{100000})), 10);
  const auto number = [](auto f) {
    try {
      f();
    } catch (const shell::AppError& e) {
      return e.Number();
    }
    return 0;
  };
  // Null, non-numeric text and 40000 (beyond Int16's 32767) raise kErrInvalidNull,
  // kErrTypeMismatch and kErrOverflow.
  EXPECT_EQ(number([] { shell::ReadInt16(db::Value()); }), shell::kErrInvalidNull);
  EXPECT_EQ(number([] { shell::ReadInt16(db::Value("abc")); }), shell::kErrTypeMismatch);
  EXPECT_EQ(number([] { shell::ReadInt16(db::Value(40000)); }), shell::kErrOverflow);
  // Text in year/month/day form with slashes reads as a date.
  EXPECT_EQ(shell::ReadDate(db::Value("2019/10/01")), QDate(2019, 10, 1));
  EXPECT_EQ(number([] { shell::ReadDate(db::Value("tomorrow")); }), shell::kErrTypeMismatch);
  EXPECT_EQ(number([] { shell::ReadText(db::Value()); }), shell::kErrInvalidNull);
}

}  // namespace
