// Connections through ODBC: FreeTDS for SQL Servers (a dead server fails
// fast, naming the server and never the password) and a round trip through
// the SQLite ODBC driver.

#include "platform/db/backend.h"
#include "platform/db/connection.h"
#include "support/db/db_fixture.h"
#include "support/db/loopback.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <unistd.h>

#include <memory>

using db::Connection;
using db::DbError;

namespace {

QString SqliteOdbcDriver() {
  const QDir lib(QStringLiteral("/usr/lib"));
  for (const QString& sub : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString p = QStringLiteral("/usr/lib/") + sub + QStringLiteral("/odbc/libsqlite3odbc.so");
    if (QFileInfo::exists(p)) return p;
  }
  return QString();
}

// A connection string for an SQLite file through the driver manager.
QString DriverConnection(const QString& driver, const QString& file) {
  return QStringLiteral("Provider=MSDASQL;Driver=") + driver + QStringLiteral(";Database=") + file;
}

TEST(OdbcFreeTds, DeadServerFailsWithinASecondNamingTheServerNotThePassword) {
  const QString address = tpt::ClosedPortAddress();
  const QString password = QStringLiteral("Secr3t-pw");
  const QString cs = QStringLiteral("Provider=SQLOLEDB;Initial Catalog=TESTHQ;User ID=sa;Password=") + password +
                     QStringLiteral(";Network Address=") + address +
                     QStringLiteral("; Connect Timeout=600 ; Network Library=dbmssocn;");
  Connection cn;
  QElapsedTimer timer;
  timer.start();
  try {
    cn.Open(cs);
    FAIL() << "opened a closed port";
  } catch (const DbError& e) {
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(e.Number(), db::kGeneralFailure);
    EXPECT_TRUE(e.Description().contains(address)) << e.Description().toStdString();
    EXPECT_FALSE(e.Description().contains(password)) << e.Description().toStdString();
    EXPECT_FALSE(e.IsTimeout());
  }
  EXPECT_EQ(cn.State(), 0);
  EXPECT_THROW(cn.Execute(QStringLiteral("SELECT 1")), DbError);
}

// SQL Server's port taken on a loopback address of this test's own (all of
// 127/8 is the loopback interface), so that neither another run of the
// suite at the same time nor a server on 127.0.0.1:1433 stands in its way;
// 127.0.0.1 last, for a loopback interface that has no other address.
std::unique_ptr<tpt::FirstBytesListener> ListenOnTheDefaultPort(QString& why) {
  const int pick = static_cast<int>(::getpid() % 200) + 20;
  for (int last = 1; last <= 9; ++last) {
    const QByteArray ip =
        last <= 8 ? QStringLiteral("127.77.%1.%2").arg(pick).arg(last).toLatin1() : QByteArray("127.0.0.1");
    auto listener = std::make_unique<tpt::FirstBytesListener>(ip.constData(), 1433);
    if (listener->Bound()) return listener;
    why = listener->Error();
  }
  return nullptr;
}

// What reaches a server: the client's first packet is a TDS pre-login
// (type 0x12), also for an address without a port, which goes to 1433.
TEST(OdbcFreeTds, TheLoginReachesTheServerWithAndWithoutAPort) {
  QString why;
  const auto standard = ListenOnTheDefaultPort(why);
  if (!standard) GTEST_SKIP() << "no loopback address can take port 1433: " << why.toStdString();
  tpt::FirstBytesListener other("127.0.0.1", 0);
  ASSERT_TRUE(other.Bound()) << other.Error().toStdString();

  struct Case {
    QString address;
    tpt::FirstBytesListener* listener;
  };
  const Case cases[] = {
      {standard->Host(), standard.get()},
      {QStringLiteral("tcp:") + standard->Host(), standard.get()},
      {QStringLiteral("%1,%2").arg(other.Host()).arg(other.Port()), &other},
      {QStringLiteral("tcp:%1,%2").arg(other.Host()).arg(other.Port()), &other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.toStdString());
    Connection cn;
    EXPECT_THROW(cn.Open(QStringLiteral("Provider=SQLOLEDB;Initial Catalog=HQ;User ID=sa;Password=pw;"
                                        "Network Address=%1;Connect Timeout=1;")
                             .arg(c.address)),
                 DbError);
    const QByteArray first = c.listener->FirstBytes(2000);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(static_cast<unsigned char>(first[0]), 0x12);
  }
}

TEST(OdbcFreeTds, SilentServerFailsAfterTheConnectTimeout) {
  // A port that accepts connections and never answers the login.
  const tpt::SilentServer silent;
  const QString address = silent.Address();

  Connection cn;
  QElapsedTimer timer;
  timer.start();
  EXPECT_THROW(cn.Open(QStringLiteral("Provider=SQLOLEDB;Initial Catalog=X;User ID=sa;Password=pw;"
                                      "Network Address=%1;Connect Timeout=1;").arg(address)),
               DbError);
  EXPECT_LT(timer.elapsed(), 4000);
  EXPECT_EQ(cn.State(), 0);
}

// Whatever a driver echoes of the connection string, the description carries
// no form of the password.
TEST(OdbcErrors, ConnectionFailureNeverCarriesThePassword) {
  struct Case { const char* password; const char* driverText; };
  const Case cases[] = {
      {"Secr3t", "Login failed for user 'sa' with password 'Secr3t'."},
      {"Secr3t", "bad string: Server=h;UID=sa;PWD=Secr3t;Database=x"},
      {"Secr3t", "bad string: Server=h;uid=sa;pwd = {Secr3t};Database=x"},
      {"pa}ss;w", "bad string: Server=h;PWD={pa}}ss;w};TDS_Version=7.3"},
      {"it's", "Provider=SQLOLEDB;Password='it''s';User ID=sa"},
      {"q\"x", "Provider=SQLOLEDB;Password=\"q\"\"x\";User ID=sa"},
      {"Secr3t", "PASSWORD=SECR3T"},
      {"", "connect failed: Password=hidden;UID=sa"},
  };
  for (const Case& c : cases) {
    const QString password = QString::fromUtf8(c.password);
    const QString text = db::OdbcConnectionFailure(QString::fromUtf8(c.driverText), QStringLiteral("db1,1433"), password);
    SCOPED_TRACE(text.toStdString());
    if (!password.isEmpty()) {
      EXPECT_FALSE(text.contains(password, Qt::CaseInsensitive));
      EXPECT_FALSE(text.contains(QStringLiteral("Secr3t"), Qt::CaseInsensitive));
    }
    EXPECT_FALSE(text.contains(QStringLiteral("hidden")));
    EXPECT_FALSE(text.contains(QStringLiteral("ss;w")));
    EXPECT_FALSE(text.contains(QStringLiteral("it''s")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("(サーバー: db1,1433)")));
  }
  // The rest of the driver's text stays.
  EXPECT_EQ(db::OdbcConnectionFailure(QStringLiteral("Server=h;PWD=x;UID=sa"), QStringLiteral("h"), QStringLiteral("x")),
            QStringLiteral("Server=h;PWD=****;UID=sa (サーバー: h)"));
}

TEST(OdbcErrors, TimeOutStatesGiveTheExactTimeOutText) {
  struct Case { QStringList states; bool timeout; };
  const Case cases[] = {
      {{QStringLiteral("HYT00")}, true},
      {{QStringLiteral("HYT01")}, true},
      {{QStringLiteral("01000"), QStringLiteral("HYT00")}, true},
      {{QStringLiteral("42S02")}, false},
      {{QStringLiteral("08S01")}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    const DbError e = db::OdbcStatementError(c.states, QStringLiteral("[FreeTDS][SQL Server]Query timeout expired"), 0);
    SCOPED_TRACE(c.states.join(QLatin1Char(',')).toStdString());
    EXPECT_EQ(e.IsTimeout(), c.timeout);
    EXPECT_EQ(e.SqlState(), c.states.value(0));
    if (c.timeout) {
      EXPECT_EQ(e.Description(), QStringLiteral("時間切れになりました。"));
      EXPECT_EQ(e.Number(), db::kCommandTimeout);
    } else {
      EXPECT_EQ(e.Description(), QStringLiteral("[FreeTDS][SQL Server]Query timeout expired"));
      EXPECT_EQ(e.Number(), db::kGeneralFailure);
    }
  }
}

// A commit the source refuses gives the driver's own text, and ends the
// transaction: nothing of it is committed when the connection returns to
// autocommit, and the next transaction works.
TEST(OdbcSqliteDriver, RefusedCommitGivesTheDriversTextAndEndsTheTransaction) {
  const QString driver = SqliteOdbcDriver();
  if (driver.isEmpty()) GTEST_SKIP() << "libsqliteodbc is not installed";
  tpt::TempDir tmp;
  const QString file = tmp.File(QStringLiteral("odbc.sqlite"));
  Connection::CreateDatabaseFile(file);
  const QString cs = DriverConnection(driver, file);
  Connection cn;
  cn.Open(cs);
  cn.Execute(QStringLiteral("CREATE TABLE P (ID INTEGER PRIMARY KEY)"));
  cn.Execute(QStringLiteral(
      "CREATE TABLE C (ID INTEGER PRIMARY KEY, PID INTEGER REFERENCES P(ID) DEFERRABLE INITIALLY DEFERRED)"));
  cn.Execute(QStringLiteral("PRAGMA foreign_keys = 1"));

  cn.BeginTrans();
  cn.Execute(QStringLiteral("INSERT INTO C (ID, PID) VALUES (1, 42)"));
  try {
    cn.CommitTrans();
    FAIL() << "commit accepted";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.Description().contains(QStringLiteral("FOREIGN KEY"), Qt::CaseInsensitive))
        << e.Description().toStdString();
  }
  EXPECT_EQ(cn.TransactionLevel(), 0);
  cn.BeginTrans();
  cn.Execute(QStringLiteral("INSERT INTO P (ID) VALUES (5)"));
  cn.CommitTrans();

  Connection direct;
  direct.Open(cs);
  EXPECT_EQ(direct.Execute(QStringLiteral("SELECT ID FROM C")).RecordCount(), 0);
  EXPECT_EQ(direct.Execute(QStringLiteral("SELECT ID FROM P")).RecordCount(), 1);
}

TEST(OdbcSqliteDriver, ProbesLeaveTheConnectionReady) {
  const QString driver = SqliteOdbcDriver();
  if (driver.isEmpty()) GTEST_SKIP() << "libsqliteodbc is not installed";
  tpt::TempDir tmp;
  const QString file = tmp.File(QStringLiteral("odbc.sqlite"));
  Connection::CreateDatabaseFile(file);
  Connection cn;
  cn.Open(DriverConnection(driver, file));
  cn.Execute(QStringLiteral("CREATE TABLE 行 (n INTEGER)"));
  cn.Execute(QStringLiteral("INSERT INTO 行 (n) VALUES (1), (2), (3)"));

  EXPECT_TRUE(cn.DoesTableExist(QStringLiteral("行")));
  EXPECT_FALSE(cn.DoesTableExist(QStringLiteral("行X")));
  EXPECT_TRUE(cn.Probe(QStringLiteral("SELECT n FROM 行")));  // rows left unread
  EXPECT_FALSE(cn.Probe(QStringLiteral("SELECT m FROM 行")));
  // The statement a probe left with rows unread is gone: the next ones run.
  cn.Execute(QStringLiteral("INSERT INTO 行 (n) VALUES (4)"));
  EXPECT_EQ(cn.Execute(QStringLiteral("SELECT n FROM 行")).RecordCount(), 4);
}

TEST(OdbcSqliteDriver, RoundTripThroughTheDriverManager) {
  const QString driver = SqliteOdbcDriver();
  if (driver.isEmpty()) GTEST_SKIP() << "libsqliteodbc is not installed";
  tpt::TempDir tmp;
  const QString file = tmp.File(QStringLiteral("odbc.sqlite"));
  Connection::CreateDatabaseFile(file);

  Connection cn;
  cn.Open(DriverConnection(driver, file));
  ASSERT_EQ(cn.State(), 1);
  EXPECT_FALSE(cn.IsSqlite());
  EXPECT_EQ(cn.GetDialect(), db::Dialect::SqlServer);
  cn.Execute(QStringLiteral(
      "CREATE TABLE sales (code TEXT PRIMARY KEY, qty INTEGER, price REAL, memo TEXT, sold DATETIME)"));
  cn.Execute(QStringLiteral(
      "INSERT INTO sales VALUES ('A1', 3, 2.5, 'it''s', '2026-12-14 09:05:00'), ('A2', 0, NULL, '', NULL)"));

  db::Recordset rs = cn.Execute(QStringLiteral("SELECT code, qty, price, memo, sold FROM sales ORDER BY code"));
  ASSERT_EQ(rs.RecordCount(), 2);
  EXPECT_EQ(rs.Fields(QStringLiteral("CODE")).ToString(), QStringLiteral("A1"));
  EXPECT_EQ(rs.Fields(QStringLiteral("qty")), db::Value(std::int64_t{3}));
  EXPECT_EQ(rs.Fields(QStringLiteral("price")), db::Value(2.5));
  EXPECT_EQ(rs.Fields(QStringLiteral("memo")).ToString(), QStringLiteral("it's"));
  EXPECT_EQ(rs.Fields(QStringLiteral("sold")).ToDateTime(), QDateTime(QDate(2026, 12, 14), QTime(9, 5)));
  rs.MoveNext();
  EXPECT_TRUE(rs.Fields(QStringLiteral("price")).IsNull());
  EXPECT_EQ(rs.Fields(QStringLiteral("memo")), db::Value(QString()));
  EXPECT_TRUE(rs.Fields(QStringLiteral("sold")).IsNull());

  // A long text comes back whole.
  const QString longText(5000, QLatin1Char('x'));
  cn.Execute(QStringLiteral("UPDATE sales SET memo = '%1' WHERE code = 'A2'").arg(longText));
  EXPECT_EQ(cn.Execute(QStringLiteral("SELECT memo FROM sales WHERE code = 'A2'")).Fields(0).ToString(), longText);

  // Refused statements: general failure with the driver's text.
  try {
    cn.Execute(QStringLiteral("SELECT missing_col FROM sales"));
    FAIL();
  } catch (const DbError& e) {
    EXPECT_EQ(e.Number(), db::kGeneralFailure);
    EXPECT_TRUE(e.Description().contains(QStringLiteral("no such column"))) << e.Description().toStdString();
  }

  // Transactions through the driver.
  cn.BeginTrans();
  cn.Execute(QStringLiteral("DELETE FROM sales"));
  cn.RollbackTrans();
  EXPECT_EQ(cn.Execute(QStringLiteral("SELECT code FROM sales")).RecordCount(), 2);
  cn.BeginTrans();
  cn.Execute(QStringLiteral("DELETE FROM sales WHERE code = 'A2'"));
  cn.CommitTrans();
  cn.Close();

  // The rows are in the file, as the layer's own SQLite connection reads them.
  Connection direct;
  direct.Open(DriverConnection(driver, file));
  EXPECT_EQ(direct.Execute(QStringLiteral("SELECT code FROM sales")).RecordCount(), 1);
}

}  // namespace
