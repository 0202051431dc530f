// The connection and result set on SQLite files: opening, values by declared
// type, row counts, errors, transactions and the fault seam.

#include "platform/db/connection.h"
#include "support/db/db_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <sys/stat.h>

using db::Connection;
using db::DbError;
using db::Value;

namespace {

// A store file with one table of every kind of column (no collation, so the
// values' typing is tested apart from the dialect).
class SqliteTest : public ::testing::Test {
 protected:
  // Each test gets a new database file with table T, whose declared column types (MONEY, DATETEXT,
  // DATETIME, BIT, REAL) decide the kind of Value each column reads back as; the full-width names
  // 住所１ and 請求先＿１ are there for the field-name matching test.
  void SetUp() override {
    path = tmp.File(QStringLiteral("front/Pelmo.mdb"));
    cn = tpt::CreateFileDatabase(path);
    cn.Execute(QStringLiteral(
        "CREATE TABLE T (ID INTEGER PRIMARY KEY, 名前 TEXT, 住所１ TEXT, 請求先＿１ TEXT, 金額 MONEY, "
        "日付 DATETEXT, 日時 DATETIME, 有効 BIT, 比率 REAL)"));
  }

  // Runs sql and returns the message of the DbError it raises.
  static DbError ErrorOf(Connection& c, const QString& sql) {
    // Turns the error into a return value, so a table of cases can check Number and Description
    // for each statement in one loop.
    try {
      c.Execute(sql);
    } catch (const DbError& e) {
      return e;
    }
    ADD_FAILURE() << "no error from " << sql.toStdString();
    // Only reached when Execute did not throw; the failure is already recorded, and the returned
    // error has number 0 and an empty description, so later checks against a real code also fail.
    return DbError(0, QString());
  }

  // Members are destroyed in reverse order, so the connection closes before the temporary
  // directory that holds its file is removed.
  tpt::TempDir tmp;
  QString path;
  Connection cn;
};

TEST_F(SqliteTest, RecordCountIsExactAndRowsWalkForward) {
  // Rows 1 to 7 are inserted; the filter ID > 2 leaves 3 to 7, which is five rows.
  for (int i = 1; i <= 7; ++i) cn.Execute(QStringLiteral("INSERT INTO T (ID, 名前) VALUES (%1, 'n%1')").arg(i));
  db::Recordset rs = cn.Execute(QStringLiteral("SELECT ID, 名前 FROM T WHERE ID > 2 ORDER BY ID"));
  ASSERT_EQ(rs.State(), 1);
  // The count is expected to be exact before any row is read, not only after walking to the end.
  EXPECT_EQ(rs.RecordCount(), 5);
  QStringList seen;
  while (!rs.Eof()) {
    seen << rs.Fields(QStringLiteral("名前")).ToString();
    rs.MoveNext();
  }
  EXPECT_EQ(seen, QStringList({"n3", "n4", "n5", "n6", "n7"}));

  // A query that matches no rows still opens a recordset; it starts at Eof and reports a count of
  // 0.
  db::Recordset none = cn.Execute(QStringLiteral("SELECT ID FROM T WHERE ID > 100"));
  EXPECT_EQ(none.RecordCount(), 0);
  EXPECT_TRUE(none.Eof());
  try {
    // Reading a field with no current row raises kNoCurrentRow rather than returning Null.
    none.Fields(QStringLiteral("ID"));
    FAIL();
  } catch (const DbError& e) {
    EXPECT_EQ(e.Number(), db::kNoCurrentRow);
    EXPECT_EQ(e.Description(), QString::fromUtf8(db::kNoCurrentRowDescription));
  }
}

TEST_F(SqliteTest, ValuesFollowTheDeclaredTypes) {
  cn.Execute(QStringLiteral(
      "INSERT INTO T VALUES (1, '', 'A', 'B', 1234.5, '2026/12/14', '2026-12-14T09:05:00.250', 1, 0.25)"));
  cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (2)"));
  // Row 3 stores money as text with five decimals, an empty date text, and a false bit.
  cn.Execute(QStringLiteral("INSERT INTO T (ID, 金額, 日付, 有効) VALUES (3, '12.34567', '', 0)"));

  db::Recordset rs = cn.Execute(QStringLiteral("SELECT * FROM T ORDER BY ID"));
  ASSERT_EQ(rs.RecordCount(), 3);
  // Row 1: every kind.
  EXPECT_EQ(rs.Fields(QStringLiteral("ID")), Value(std::int64_t{1}));
  EXPECT_EQ(rs.Fields(QStringLiteral("名前")).kind(), Value::Kind::Text);
  EXPECT_EQ(rs.Fields(QStringLiteral("名前")).ToString(), QString());
  // Currency holds the amount times 10000: 1234.5 × 10000 = 12345000, and ToString gives back
  // "1234.5".
  EXPECT_EQ(rs.Fields(QStringLiteral("金額")), Value(db::Currency{12345000}));
  EXPECT_EQ(rs.Fields(QStringLiteral("金額")).ToString(), QStringLiteral("1234.5"));
  // A date-only text reads as a DateTime at midnight, and ToString prints it without a time part.
  EXPECT_EQ(rs.Fields(QStringLiteral("日付")), Value(QDateTime(QDate(2026, 12, 14), QTime(0, 0))));
  EXPECT_EQ(rs.Fields(QStringLiteral("日付")).ToString(), QStringLiteral("2026/12/14"));
  EXPECT_EQ(rs.Fields(QStringLiteral("日時")), Value(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 0, 250))));
  // ToString drops the 250 milliseconds and prints the hour without a leading zero.
  EXPECT_EQ(rs.Fields(QStringLiteral("日時")).ToString(), QStringLiteral("2026/12/14 9:05:00"));
  EXPECT_EQ(rs.Fields(QStringLiteral("有効")), Value(true));
  EXPECT_EQ(rs.Fields(QStringLiteral("有効")).ToString(), QStringLiteral("True"));
  EXPECT_EQ(rs.Fields(QStringLiteral("比率")), Value(0.25));
  // Row 2: Null, not the empty text.
  rs.MoveNext();
  // Row 2 set only ID, so every other column must read as Null, not as empty text, zero or false.
  for (const char* f : {"名前", "金額", "日付", "有効", "比率"}) {
    EXPECT_TRUE(rs.Fields(QString::fromUtf8(f)).IsNull()) << f;
  }
  // Row 3: money text rounded to four decimals; an empty date stays text.
  rs.MoveNext();
  // 12.34567 rounded to four decimals is 12.3457, which is 123457 in ten-thousandths.
  EXPECT_EQ(rs.Fields(QStringLiteral("金額")), Value(db::Currency{123457}));
  // An empty text in a DATETEXT column cannot be parsed, so it stays Text instead of turning into
  // Null or a date.
  EXPECT_EQ(rs.Fields(QStringLiteral("日付")), Value(QString()));
  EXPECT_EQ(rs.Fields(QStringLiteral("有効")), Value(false));
  rs.MoveNext();
  EXPECT_TRUE(rs.Eof());
}

TEST_F(SqliteTest, RepeatedAndManyDateTimeTextsReadAsTheirOwnValues) {
  // More distinct texts than the reader keeps, each repeated, in several forms.
  auto text = [](int i) {
    switch (i % 4) {
      // Example for i = 4: month 4 % 12 + 1 = 5, day 4 % 28 + 1 = 5, hour 4 % 24 = 4, which gives
      // "2026/5/5 4:05:00".
      case 0: return QStringLiteral("2026/%1/%2 %3:05:00").arg(i % 12 + 1).arg(i % 28 + 1).arg(i % 24);
      case 1: return QStringLiteral("2025-%1-%2T09:%3:00.250").arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                  .arg(i % 28 + 1, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
      case 2: return QStringLiteral("2024/%1/%2").arg(i % 12 + 1).arg(i % 28 + 1);
      default: return QStringLiteral("not a date %1").arg(i % 7);
    }
  };
  cn.BeginTrans();
  for (int i = 0; i < 300; ++i) {
    // i % 150 makes each of the 150 texts appear twice, at IDs i and i + 150.
    cn.Execute(QStringLiteral("INSERT INTO T (ID, 日付) VALUES (%1, '%2')").arg(i).arg(text(i % 150)));
  }
  cn.CommitTrans();
  // The second round reads the same texts again, so repeated values have to read the same way on
  // every pass.
  for (int round = 0; round < 2; ++round) {
    db::Recordset rs = cn.Execute(QStringLiteral("SELECT ID, 日付 FROM T ORDER BY ID"));
    ASSERT_EQ(rs.RecordCount(), 300);
    for (; !rs.Eof(); rs.MoveNext()) {
      // The ID mod 150 gives back the index of the text that was stored in this row.
      const QString t = text(static_cast<int>(rs.Fields(0).ToInt64() % 150));
      const QDateTime expected = db::ParseDateTimeText(t);
      // The expected value follows the reader's rule: a text that parses as a date or time becomes
      // a DateTime, and any other text stays Text.
      EXPECT_EQ(rs.Fields(1), expected.isValid() ? Value(expected) : Value(t)) << t.toStdString();
    }
  }
}

TEST_F(SqliteTest, FieldNamesMatchAcrossCaseAndWidth) {
  cn.Execute(QStringLiteral("INSERT INTO T (ID, 住所１, 請求先＿１) VALUES (5, 'addr', 'bill')"));
  db::Recordset rs = cn.Execute(QStringLiteral("SELECT ID, 住所１, 請求先＿１, 名前 AS Ｎａｍｅ FROM T"));
  struct Case { const char* name; const char* expected; };
  // Column names match regardless of case and of full-width or half-width form; "NAME" finds the
  // alias Ｎａｍｅ, and that column is Null because row 5 set no 名前, so ToString gives empty text.
  const Case cases[] = {
      {"id", "5"},        {"Id", "5"},        {"ＩＤ", "5"},       {"住所1", "addr"},
      {"住所１", "addr"}, {"請求先_1", "bill"}, {"請求先＿１", "bill"}, {"NAME", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rs.Fields(QString::fromUtf8(c.name)).ToString(), QString::fromUtf8(c.expected)) << c.name;
  }
  EXPECT_TRUE(rs.HasField(QStringLiteral("住所1")));
  EXPECT_FALSE(rs.HasField(QStringLiteral("住所2")));
  try {
    // An unknown name raises kItemNotFound, while HasField only answers false.
    rs.Fields(QStringLiteral("住所2"));
    FAIL();
  } catch (const DbError& e) {
    EXPECT_EQ(e.Number(), db::kItemNotFound);
    EXPECT_EQ(e.Description(), QString::fromUtf8(db::kItemNotFoundDescription));
  }
}

TEST_F(SqliteTest, StatementsWithoutColumnsGiveAClosedRecordset) {
  db::Recordset rs = cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (1);  \n"));
  // State 0 means the statement returned no columns, so there is no row set to read.
  EXPECT_EQ(rs.State(), 0);
  // Several statements in one text all run; a trailing ';' is fine.
  cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (2); INSERT INTO T (ID) VALUES (3);"));
  // The field is looked up as lower-case "n" although the alias is "N".
  EXPECT_EQ(cn.Execute(QStringLiteral("SELECT count(*) AS N FROM T;")).Fields(QStringLiteral("n")).ToInt64(), 3);
  EXPECT_EQ(cn.StatementCount(), 4);  // with the CREATE TABLE of the set-up
}

TEST_F(SqliteTest, RefusedStatementsRaiseGeneralFailureWithTheDatabaseText) {
  struct Case { const char* sql; const char* description; };
  const Case cases[] = {
      {"SELECT x FROM T", "no such column: x"},
      {"SELECT * FROM 無い表", "no such table: 無い表"},
      {"INSERT INTO T (Nope) VALUES (1)", "table T has no column named Nope"},
      {"INSERT INTO T (ID) VALUES (1); INSERT INTO T (ID) VALUES (1)", "UNIQUE constraint failed: T.ID"},
  };
  for (const Case& c : cases) {
    // In the last case the first insert succeeds and the second breaks the primary key, so the
    // error comes from the second statement of the text.
    const DbError e = ErrorOf(cn, QString::fromUtf8(c.sql));
    EXPECT_EQ(e.Number(), db::kGeneralFailure) << c.sql;
    EXPECT_EQ(e.Description(), QString::fromUtf8(c.description)) << c.sql;
    EXPECT_FALSE(e.IsTimeout());
  }
  // Refused statements leave the connection open.
  EXPECT_EQ(cn.State(), 1);
}

TEST_F(SqliteTest, ClosedReleasedAndNeverOpenedConnectionsFailEveryStatement) {
  Connection fresh;
  cn.Close();
  Connection released = tpt::CreateFileDatabase(tmp.File(QStringLiteral("other.mdb")));
  released.CommandTimeout = 600;
  // Release closes the connection and also puts CommandTimeout back to 30.
  released.Release();
  EXPECT_EQ(released.CommandTimeout, 30);
  for (Connection* c : {&fresh, &cn, &released}) {
    EXPECT_EQ(c->State(), 0);
    const DbError e = ErrorOf(*c, QStringLiteral("SELECT 1"));
    EXPECT_EQ(e.Number(), db::kGeneralFailure);
    EXPECT_EQ(e.Description(), QString::fromUtf8(db::kObjectClosedDescription));
    // BeginTrans on any of the three closed connections also throws.
    EXPECT_THROW(c->BeginTrans(), DbError);
  }
  // A closed connection opens again.
  cn.Open(tpt::FileConnectionString(path));
  EXPECT_EQ(cn.Execute(QStringLiteral("SELECT count(*) AS n FROM T")).Fields(0).ToInt64(), 0);
  // Opening an open connection fails like any other error.
  try {
    // A second Open on a connection that is already open is refused, and the connection stays
    // open.
    cn.Open(tpt::FileConnectionString(path));
    FAIL();
  } catch (const DbError& e) {
    EXPECT_EQ(e.Number(), db::kGeneralFailure);
  }
  EXPECT_EQ(cn.State(), 1);
}

TEST_F(SqliteTest, RolledBackTransactionLeavesTheRowsAsTheyWere) {
  cn.Execute(QStringLiteral("INSERT INTO T (ID, 名前) VALUES (1, 'keep'), (2, 'keep')"));
  cn.BeginTrans();
  cn.Execute(QStringLiteral("DELETE FROM T"));
  cn.Execute(QStringLiteral("INSERT INTO T (ID, 名前) VALUES (9, 'new')"));
  cn.RollbackTrans();
  db::Recordset rs = cn.Execute(QStringLiteral("SELECT ID, 名前 FROM T ORDER BY ID"));
  ASSERT_EQ(rs.RecordCount(), 2);
  EXPECT_EQ(rs.Fields(QStringLiteral("名前")).ToString(), QStringLiteral("keep"));

  // Committed work stays; an inner rollback undoes only its own part.
  cn.BeginTrans();
  cn.Execute(QStringLiteral("DELETE FROM T WHERE ID = 1"));
  cn.BeginTrans();
  cn.Execute(QStringLiteral("DELETE FROM T WHERE ID = 2"));
  // Only the inner rollback's delete of ID 2 is undone; the outer commit keeps the delete of ID 1,
  // which leaves one row.
  cn.RollbackTrans();
  cn.CommitTrans();
  EXPECT_EQ(cn.Execute(QStringLiteral("SELECT ID FROM T")).RecordCount(), 1);
  // With no transaction open, CommitTrans throws.
  EXPECT_THROW(cn.CommitTrans(), DbError);

  // Closing with an open transaction rolls it back.
  cn.BeginTrans();
  cn.Execute(QStringLiteral("DELETE FROM T"));
  // The uncommitted delete is rolled back by Close, so after reopening the single row is still
  // there.
  cn.Close();
  cn.Open(tpt::FileConnectionString(path));
  EXPECT_EQ(cn.Execute(QStringLiteral("SELECT ID FROM T")).RecordCount(), 1);
}

TEST_F(SqliteTest, LockHeldPastTheTimeOutGivesTheTimeOutText) {
  Connection other;
  other.Open(tpt::FileConnectionString(path));
  // While other's transaction is open, cn cannot write until the timeout runs out.
  other.BeginTrans();  // takes the write lock
  other.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (1)"));
  cn.CommandTimeout = 1;
  const DbError e = ErrorOf(cn, QStringLiteral("INSERT INTO T (ID) VALUES (2)"));
  EXPECT_EQ(e.Description(), QStringLiteral("時間切れになりました。"));
  EXPECT_TRUE(e.IsTimeout());
  // The commit releases the lock, so the same insert from cn now succeeds and the table holds IDs
  // 1 and 2.
  other.CommitTrans();
  cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (2)"));
  EXPECT_EQ(cn.Execute(QStringLiteral("SELECT ID FROM T")).RecordCount(), 2);
}

// A NUL ends the statement for SQLite: the text is refused, never half run
// (and never loops on the rest).
TEST_F(SqliteTest, StatementTextWithANulIsRefused) {
  // The text after the NUL is empty, blank, or a second statement, and in every case the whole
  // text has to be refused.
  for (const char* tail : {"", " ", "INSERT INTO T (ID) VALUES (2)"}) {
    QString sql = QStringLiteral("INSERT INTO T (ID) VALUES (1);");
    sql += QChar(u'\0');
    sql += QString::fromUtf8(tail);
    const DbError e = ErrorOf(cn, sql);
    EXPECT_EQ(e.Number(), db::kGeneralFailure);
  }
  // Neither ID 1 nor ID 2 was inserted, so the part before the NUL did not run either.
  EXPECT_EQ(cn.Execute(QStringLiteral("SELECT ID FROM T")).RecordCount(), 0);
}

// Another process holds the database locked while this one opens it: the
// open waits for the lock as any statement does.
TEST_F(SqliteTest, OpenWaitsForALockHeldByAnotherProcess) {
  // The connection is closed first, so that only the other process holds the file.
  cn.Close();
  QProcess holder;
  holder.start(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sqlite3, sys, time\n"
                               "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                               "c.execute('PRAGMA locking_mode=EXCLUSIVE')\n"
                               "c.execute('BEGIN EXCLUSIVE')\n"
                               "c.execute('INSERT INTO T (ID) VALUES (7)')\n"
                               "print('locked', flush=True)\n"
                               "time.sleep(1.5)\n"
                               "c.execute('COMMIT')\n"
                               "c.close()\n"),
                path});
  // Timing starts only after the holder prints "locked", so the exclusive lock is known to be held
  // by then.
  ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
  ASSERT_EQ(holder.readLine().trimmed(), QByteArray("locked"));
  QElapsedTimer waited;
  waited.start();
  Connection late;
  EXPECT_NO_THROW(late.Open(tpt::FileConnectionString(path)));
  // The holder keeps the lock for 1.5 s, so an open that waited has to take at least 500 ms.
  EXPECT_GE(waited.elapsed(), 500);
  if (late.State() == 1) {
    // The holder committed ID 7 before releasing the lock, so the opened connection sees that one
    // row.
    EXPECT_EQ(late.Execute(QStringLiteral("SELECT ID FROM T")).RecordCount(), 1);
  }
  holder.waitForFinished(10000);
}

// A file deleted or renamed under an open connection would take writes that
// no file keeps: every write, and every transaction, is refused instead.
TEST_F(SqliteTest, WritesToAFileMovedAwayAreRefused) {
  cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (1)"));
  const QString moved = path + QStringLiteral(".old");
  ASSERT_TRUE(QFile::rename(path, moved));
  const DbError e = ErrorOf(cn, QStringLiteral("INSERT INTO T (ID) VALUES (2)"));
  EXPECT_EQ(e.Number(), db::kGeneralFailure);
  // The description names the path the connection was opened on, not the path the file was moved
  // to.
  EXPECT_TRUE(e.Description().contains(path)) << e.Description().toStdString();
  EXPECT_THROW(cn.BeginTrans(), DbError);
  // Reading what was there still works.
  EXPECT_EQ(cn.Execute(QStringLiteral("SELECT ID FROM T")).RecordCount(), 1);

  // Moved while a transaction is open: its commit fails and writes nothing.
  ASSERT_TRUE(QFile::rename(moved, path));
  Connection again;
  again.Open(tpt::FileConnectionString(path));
  again.BeginTrans();
  again.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (3)"));
  // The file is deleted while the transaction is still open, so the commit has no file to write
  // to.
  ASSERT_TRUE(QFile::remove(path));
  EXPECT_THROW(again.CommitTrans(), DbError);
}

TEST_F(SqliteTest, FaultSeamFailsTheChosenStatements) {
  // Going by the expected results below, the second and third statements that contain "FROM T"
  // fail, and statements before and after them run.
  cn.InjectFault(QStringLiteral("FROM T"), 2, 2, db::FaultKind::Timeout);
  std::vector<bool> failed;
  for (int i = 0; i < 5; ++i) {
    try {
      cn.Execute(QStringLiteral("SELECT ID FROM T"));
      // When the first statement throws, this one is skipped for that pass of the loop.
      cn.Execute(QStringLiteral("SELECT 1"));  // does not match: never fails
      failed.push_back(false);
    } catch (const DbError& e) {
      EXPECT_EQ(e.Description(), QStringLiteral("時間切れになりました。"));
      failed.push_back(true);
    }
  }
  EXPECT_EQ(failed, std::vector<bool>({false, true, true, false, false}));

  cn.ClearFaults();
  // An empty pattern matches any statement, so the very next one fails with a general failure
  // instead of a timeout.
  cn.InjectFault(QString(), 1, 1, db::FaultKind::GeneralFailure);
  const DbError general = ErrorOf(cn, QStringLiteral("INSERT INTO T (ID) VALUES (1)"));
  EXPECT_EQ(general.Number(), db::kGeneralFailure);
  EXPECT_FALSE(general.IsTimeout());
  EXPECT_EQ(cn.Execute(QStringLiteral("SELECT ID FROM T")).RecordCount(), 0);  // the failed insert did not run

  // A lost connection also closes the connection: State becomes 0 and later statements throw.
  cn.InjectFault(QStringLiteral("DELETE"), 1, 1, db::FaultKind::LostConnection);
  const DbError lost = ErrorOf(cn, QStringLiteral("DELETE FROM T"));
  EXPECT_EQ(lost.Number(), db::kGeneralFailure);
  EXPECT_TRUE(lost.Description().contains(QStringLiteral("connection lost")));
  EXPECT_EQ(cn.State(), 0);
  EXPECT_THROW(cn.Execute(QStringLiteral("SELECT 1")), DbError);
}

// Opening: a missing database is an error and nothing is created.
TEST(SqliteOpen, MissingFilesAndCatalogsFailWithoutCreatingThem) {
  tpt::TempDir tmp;
  const QString missing = tmp.File(QStringLiteral("front/Pelmo.mdb"));
  struct Case { QString connectionString; QString file; };
  // The cases are a missing file through the file connection string, the same file through a Jet
  // provider string, a missing server catalog, a catalog name that tries to leave the folder, and
  // an unknown provider.
  const Case cases[] = {
      {tpt::FileConnectionString(missing), missing},
      {QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + missing, missing},
      {tpt::ServerConnectionString(tmp.Path(), QStringLiteral("TESTHQ")), tmp.File(QStringLiteral("TESTHQ.sqlite"))},
      {tpt::ServerConnectionString(tmp.Path(), QStringLiteral("../x")), tmp.File(QStringLiteral("x.sqlite"))},
      {QStringLiteral("Provider=Nothing.Such;Data Source=") + missing, missing},
  };
  for (const Case& c : cases) {
    Connection cn;
    try {
      cn.Open(c.connectionString);
      ADD_FAILURE() << c.connectionString.toStdString();
    } catch (const DbError& e) {
      EXPECT_EQ(e.Number(), db::kGeneralFailure);
      EXPECT_FALSE(e.Description().isEmpty());
    }
    EXPECT_EQ(cn.State(), 0);
    // A failed open must not create the file or catalog on its way.
    EXPECT_FALSE(QFileInfo::exists(c.file)) << c.file.toStdString();
  }
  // A file that is not a database.
  QFile junk(missing);
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  // 4096 bytes of 'x' exist on disk but are not an SQLite database, so the open has to fail.
  junk.write(QByteArray(4096, 'x'));
  junk.close();
  Connection cn;
  EXPECT_THROW(cn.Open(tpt::FileConnectionString(missing)), DbError);
}

TEST(SqliteOpen, CreatedFilesAreOwnerOnlyAndServerCatalogsUseTheServerDialect) {
  tpt::TempDir tmp;
  const QString file = tmp.File(QStringLiteral("front/Pelmo.mdb"));
  Connection store = tpt::CreateFileDatabase(file);
  EXPECT_EQ(store.GetDialect(), db::Dialect::Jet);
  EXPECT_TRUE(store.IsSqlite());
  store.Execute(QStringLiteral("CREATE TABLE A (X INTEGER)"));
  store.Execute(QStringLiteral("INSERT INTO A VALUES (1)"));
  struct stat st;
  // The main file and its write-ahead log both have to be readable and writable by the owner
  // alone.
  for (const QString& f : {file, file + QStringLiteral("-wal")}) {
    ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0) << f.toStdString();
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f.toStdString();
  }
  EXPECT_EQ(store.Execute(QStringLiteral("PRAGMA journal_mode")).Fields(0).ToString(), QStringLiteral("wal"));
  // Creating over an existing file throws instead of replacing its contents.
  EXPECT_THROW(Connection::CreateDatabaseFile(file), DbError);  // never overwritten

  // A store file opened with wider permissions is narrowed to its owner.
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
  // Through a path mapper, as the program maps Windows paths.
  Connection mapped;
  // The mapper gets the Windows-style path from the connection string and returns the real file to
  // open.
  mapped.SetPathMapper([&](const QString& windowsPath) {
    EXPECT_EQ(windowsPath, QStringLiteral("c:\\front\\Pelmo.mdb"));
    return file;
  });
  mapped.Open(tpt::FileConnectionString(QStringLiteral("c:\\front\\Pelmo.mdb")));
  EXPECT_EQ(mapped.Execute(QStringLiteral("SELECT X FROM A")).RecordCount(), 1);
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
  // Opening through the mapper brought the file's mode back down from 0644 to 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Connection head = tpt::CreateServerDatabase(tmp.Path(), QStringLiteral("TESTHQ"));
  // A catalog made by CreateServerDatabase uses the server dialect, while the file store above
  // uses Jet; the catalog is kept as TESTHQ.sqlite in the folder.
  EXPECT_EQ(head.GetDialect(), db::Dialect::SqlServer);
  EXPECT_TRUE(QFileInfo::exists(tmp.File(QStringLiteral("TESTHQ.sqlite"))));
}

}  // namespace
