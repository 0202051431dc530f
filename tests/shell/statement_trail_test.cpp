/*
 * Checks StatementTrail, which holds an operation's read and write statements. On Fail it writes
 * one log line: the given or current error description followed by the statements, with each
 * personal value masked as ********, and it returns -1. The joining mode decides which parts are
 * masked and whether a space comes before each part. Probe and ProbeColumn run a check statement
 * on a connection: a missing table or column answers false with nothing logged. Any other failure
 * is rethrown, and the failing probe's statement then stands as the read in the line that Fail
 * writes.
 */
#include "shell/statement_trail.h"

#include "platform/db/db_error.h"
#include "shell/log.h"

#include "support/env.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using tpt::Env;

// 2024/04/01 10:00:00 in the long date and time forms, without a version.
const QString kPrefix = QStringLiteral("2024年4月1日10:00:00() - TidepostPro(TrailTest):");

// The handler line as the log file holds it (apostrophes doubled).
QString Line(const QString& rest) { return kPrefix + shell::SqlStrCnv(rest); }

// JoinMasked masks the personal value in both statements, and JoinWriteMasked leaves the read as
// written and masks only the write. JoinSpaced masks like JoinWriteMasked and also puts a space
// before each statement, which together with the statements' own leading spaces gives the double
// spaces.
TEST(StatementTrailTest, JoinsReadAndWriteAsTheOperationLogsThem) {
  struct Case {
    const char* name;
    shell::TrailJoining joining;
    const char* expected;
  };
  const Case cases[] = {
      {"masked", shell::JoinMasked, "失敗 SELECT * FROM t WHERE 名 = '********' INSERT INTO t VALUES ('********', 'A1')"},
      {"write masked", shell::JoinWriteMasked,
       "失敗 SELECT * FROM t WHERE 名 = '山田' INSERT INTO t VALUES ('********', 'A1')"},
      {"spaced", shell::JoinSpaced, "失敗  SELECT * FROM t WHERE 名 = '山田'  INSERT INTO t VALUES ('********', 'A1')"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh Env for each case keeps each case's log to its own single line.
    Env env;
    shell::StatementTrail trail(env.c(), QStringLiteral("(TrailTest):"), k.joining);
    trail.read = QStringLiteral(" SELECT * FROM t WHERE 名 = '山田'");
    trail.write = QStringLiteral(" INSERT INTO t VALUES ('山田', 'A1')");
    // Registering 山田 as personal is what triggers the masking. The description given to Fail comes
    // first and contains no personal value here.
    trail.personal.Add(QStringLiteral("山田"));
    EXPECT_EQ(trail.Fail(QStringLiteral("失敗")), -1);
    EXPECT_EQ(env.LogLines(), QStringList{Line(QString::fromUtf8(k.expected))});
  }
}

// With no personal values both masking modes leave the statements as built, so Texts is the read
// and the write joined with nothing between them.
TEST(StatementTrailTest, WithoutPersonalValuesTheTextsStandAsBuilt) {
  for (shell::TrailJoining joining : {shell::JoinMasked, shell::JoinWriteMasked}) {
    Env env;
    shell::StatementTrail trail(env.c(), QStringLiteral("(TrailTest):"), joining);
    trail.read = QStringLiteral("SELECT * FROM t WHERE 名 = 'O''Neil'");
    trail.write = QStringLiteral("UPDATE t SET 名 = 'x'");
    EXPECT_EQ(trail.Texts(), trail.read + trail.write);
    trail.Fail(QStringLiteral("エラー 'O''Neil'"));
    EXPECT_EQ(env.LogLines(), QStringList{Line(QStringLiteral("エラー 'O''Neil'") + trail.read + trail.write)});
  }
}

// Fail called with no argument inside a catch block takes the description of the exception being
// handled, whether it is a db::DbError or a std::runtime_error. Personal values in that
// description are masked too, so 鈴木 becomes ********.
TEST(StatementTrailTest, FailTakesTheDescriptionOfTheErrorBeingHandled) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    const char* description;
  };
  const Case cases[] = {
      {"layer", [] { throw db::DbError(-2147217900, QStringLiteral("構文エラー 鈴木")); }, "構文エラー ********"},
      {"other", [] { throw std::runtime_error("範囲外 鈴木"); }, "範囲外 ********"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Env env;
    shell::StatementTrail trail(env.c(), QStringLiteral("(TrailTest):"));
    trail.write = QStringLiteral("INSERT INTO t VALUES ('鈴木')");
    trail.personal.Add(QStringLiteral("鈴木"));
    int rc = 0;
    try {
      k.raise();
    } catch (const std::exception&) {
      rc = trail.Fail();
    }
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(env.LogLines(),
              QStringList{Line(QString::fromUtf8(k.description) + QStringLiteral("INSERT INTO t VALUES ('********')"))});
  }
}

// A probe answers for a table or column that is not there; a probe that
// fails otherwise is the operation's failure, and its line shows the probe.
TEST(StatementTrailTest, AProbeThatFailsStandsAsTheReadOfTheLine) {
  // The head database is created and opened first so the probes run against a real 銀行入金額テーブル.
  Env env;
  env.CreateHead();
  env.OpenHead();
  db::Connection& head = env.c().cnHead;
  shell::StatementTrail trail(env.c(), QStringLiteral("(TrailTest):"));
  trail.read = QStringLiteral("SELECT 1");
  // The first probe finds the table and answers true. A wrong table name or a wrong column name
  // answers false instead of throwing.
  EXPECT_TRUE(trail.Probe(head, QStringLiteral("SELECT top 1 店舗コード FROM 銀行入金額テーブル")));
  EXPECT_FALSE(trail.Probe(head, QStringLiteral("SELECT top 1 店舗コード FROM 銀行入金額テーブルX")));
  EXPECT_FALSE(trail.ProbeColumn(head, QStringLiteral("銀行入金額テーブル"), QStringLiteral("店舗コードX")));
  EXPECT_EQ(trail.read, QStringLiteral("SELECT 1"));  // answers leave the trail as it was
  EXPECT_TRUE(env.LogLines().isEmpty());

  trail.write = QStringLiteral("DELETE FROM t");
  // The injected time-out makes ProbeColumn's statement fail. Fail in the catch block then logs
  // the time-out description, the statement ProbeColumn built (with a lower-case from) in place of
  // SELECT 1, and then the write.
  head.InjectFault(QStringLiteral("店舗コード"), 1, 1, db::FaultKind::Timeout);
  int rc = 0;
  try {
    trail.ProbeColumn(head, QStringLiteral("銀行入金額テーブル"), QStringLiteral("店舗コード"));
  } catch (const std::exception&) {
    rc = trail.Fail();
  }
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(env.LogLines(), QStringList{Line(QStringLiteral("時間切れになりました。SELECT top 1 店舗コード from "
                                                            "銀行入金額テーブルDELETE FROM t"))});
  // The probe's own statement stands as the read, also when it is the read.
  head.InjectFault(QStringLiteral("店舗コード"), 1, 1, db::FaultKind::GeneralFailure);
  trail.read = QStringLiteral("SELECT top 1 店舗コード FROM 銀行入金額テーブル");
  // A general failure is not an answer, so Probe rethrows the DbError, and the read still shows
  // the probe text.
  EXPECT_THROW(trail.Probe(head, trail.read), db::DbError);
  EXPECT_EQ(trail.read, QStringLiteral("SELECT top 1 店舗コード FROM 銀行入金額テーブル"));
}

}  // namespace
