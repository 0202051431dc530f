// Transactions that end otherwise than by their own commit or rollback: a
// commit the database refuses, an error after which the database rolled
// back by itself, the fault seam's failing BeginTrans and CommitTrans, and
// the transaction guard built on them.

#include "platform/db/connection.h"
#include "platform/db/transaction.h"
#include "support/db/db_fixture.h"

#include <gtest/gtest.h>

using db::Connection;
using db::DbError;

namespace {

class TransactionEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    path = tmp.File(QStringLiteral("front/Pelmo.mdb"));
    cn = tpt::CreateFileDatabase(path);
    cn.Execute(QStringLiteral("CREATE TABLE P (ID INTEGER PRIMARY KEY)"));
    // A child row without its parent is refused only at the commit.
    cn.Execute(QStringLiteral(
        "CREATE TABLE C (ID INTEGER PRIMARY KEY, PID INTEGER REFERENCES P(ID) DEFERRABLE INITIALLY DEFERRED)"));
    // An insert of 99 makes the database roll the whole transaction back.
    cn.Execute(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY)"));
    cn.Execute(QStringLiteral(
        "CREATE TRIGGER T_refuse BEFORE INSERT ON T WHEN NEW.ID = 99 BEGIN SELECT RAISE(ROLLBACK, 'refused'); END"));
    cn.Execute(QStringLiteral("PRAGMA foreign_keys = 1"));
    cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (1)"));
    other.Open(tpt::FileConnectionString(path));
    other.CommandTimeout = 1;
  }

  // The IDs of T as another connection sees them.
  QStringList SeenIds() {
    QStringList out;
    for (db::Recordset rs = other.Execute(QStringLiteral("SELECT ID FROM T ORDER BY ID")); !rs.Eof(); rs.MoveNext())
      out << rs.Fields(0).ToString();
    return out;
  }

  // After the transaction ended: the connection is outside any transaction,
  // a new one takes the write lock and its commit is seen by others, and so
  // is a write outside a transaction.
  void ExpectWorkingAgain() {
    EXPECT_EQ(cn.TransactionLevel(), 0);
    EXPECT_THROW(cn.CommitTrans(), DbError);
    cn.BeginTrans();
    EXPECT_EQ(cn.TransactionLevel(), 1);
    cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (2)"));
    EXPECT_THROW(other.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (50)")), DbError);  // locked
    cn.CommitTrans();
    cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (3)"));
    EXPECT_EQ(SeenIds(), (QStringList{"1", "2", "3"}));
  }

  tpt::TempDir tmp;
  QString path;
  Connection cn;
  Connection other;
};

TEST_F(TransactionEnd, RefusedCommitEndsTheTransaction) {
  cn.BeginTrans();
  cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (7)"));
  cn.Execute(QStringLiteral("INSERT INTO C (ID, PID) VALUES (1, 42)"));
  try {
    cn.CommitTrans();
    FAIL() << "commit accepted";
  } catch (const DbError& e) {
    EXPECT_EQ(e.Number(), db::kGeneralFailure);
    EXPECT_TRUE(e.Description().contains(QStringLiteral("FOREIGN KEY"))) << e.Description().toStdString();
  }
  ExpectWorkingAgain();
  EXPECT_EQ(other.Execute(QStringLiteral("SELECT ID FROM C")).RecordCount(), 0);
}

TEST_F(TransactionEnd, ErrorThatRolledTheTransactionBackIsKnownAtOnce) {
  cn.BeginTrans();
  cn.BeginTrans();  // nested: every level goes with the rollback
  cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (7)"));
  EXPECT_EQ(cn.TransactionLevel(), 2);
  EXPECT_THROW(cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (99)")), DbError);
  ExpectWorkingAgain();
}

TEST_F(TransactionEnd, StatementErrorThatKeepsTheTransactionLeavesItOpen) {
  cn.BeginTrans();
  cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (7)"));
  EXPECT_THROW(cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (7)")), DbError);  // duplicate key
  EXPECT_EQ(cn.TransactionLevel(), 1);
  cn.CommitTrans();
  EXPECT_EQ(SeenIds(), (QStringList{"1", "7"}));
}

// The fault seam fails BeginTrans and CommitTrans by name; a failed commit is
// a refused one. An empty pattern leaves them alone.
TEST_F(TransactionEnd, FaultSeamReachesBeginAndCommit) {
  for (const db::FaultKind kind : {db::FaultKind::GeneralFailure, db::FaultKind::Timeout}) {
    cn.InjectFault(QStringLiteral("CommitTrans"), 1, 1, kind);
    cn.BeginTrans();
    cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (7)"));
    EXPECT_THROW(cn.CommitTrans(), DbError);
    EXPECT_EQ(cn.TransactionLevel(), 0);
    EXPECT_EQ(SeenIds(), QStringList{"1"});
    cn.ClearFaults();
  }

  cn.InjectFault(QStringLiteral("BeginTrans"), 2, 1, db::FaultKind::GeneralFailure);
  cn.BeginTrans();
  EXPECT_THROW(cn.BeginTrans(), DbError);
  EXPECT_EQ(cn.TransactionLevel(), 1);
  cn.RollbackTrans();
  cn.ClearFaults();

  cn.InjectFault(QString(), 1, 1, db::FaultKind::GeneralFailure);
  cn.BeginTrans();
  EXPECT_THROW(cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (7)")), DbError);
  cn.CommitTrans();
  cn.ClearFaults();

  cn.InjectFault(QStringLiteral("CommitTrans"), 1, 1, db::FaultKind::LostConnection);
  cn.BeginTrans();
  cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (7)"));
  EXPECT_THROW(cn.CommitTrans(), DbError);
  EXPECT_EQ(cn.State(), 0);
  EXPECT_EQ(cn.TransactionLevel(), 0);
  EXPECT_EQ(SeenIds(), QStringList{"1"});
}

// --- the guard -------------------------------------------------------------------

TEST_F(TransactionEnd, GuardRollsBackUnlessItsCommitSucceeded) {
  {
    db::Transaction tx(cn);
    tx.Begin();
    cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (7)"));
    EXPECT_TRUE(tx.IsOpen());
  }  // left without a commit
  EXPECT_EQ(cn.TransactionLevel(), 0);

  db::Transaction refused(cn);
  refused.Begin();
  cn.Execute(QStringLiteral("INSERT INTO C (ID, PID) VALUES (1, 42)"));
  EXPECT_THROW(refused.Commit(), DbError);
  EXPECT_FALSE(refused.IsActive());
  refused.Rollback();  // nothing left to roll back: no error

  db::Transaction ended(cn);
  ended.Begin();
  EXPECT_THROW(cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (99)")), DbError);
  EXPECT_TRUE(ended.IsActive());
  EXPECT_FALSE(ended.IsOpen());
  EXPECT_THROW(ended.Commit(), DbError);

  // Used again after its end, and committed.
  ended.Begin();
  cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (8)"));
  ended.Commit();
  EXPECT_EQ(SeenIds(), (QStringList{"1", "8"}));
}

// The error handler runs after the rollback, with the error that ended the
// work still the one being handled.
TEST_F(TransactionEnd, RunTransactionRollsBackBeforeTheHandler) {
  QStringList seen;
  auto handler = [&] {
    try {
      throw;
    } catch (const DbError& e) {
      seen << e.Description();
    }
    seen << QString::number(cn.TransactionLevel());
  };
  EXPECT_EQ(db::RunTransaction(cn, [&] { cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (5)")); }, handler), 0);
  cn.InjectFault(QStringLiteral("CommitTrans"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(db::RunTransaction(cn, [&] { cn.Execute(QStringLiteral("INSERT INTO T (ID) VALUES (6)")); }, handler), -1);
  EXPECT_EQ(seen, (QStringList{"[injected] general failure", "0"}));
  EXPECT_EQ(SeenIds(), (QStringList{"1", "5"}));
}

}  // namespace
