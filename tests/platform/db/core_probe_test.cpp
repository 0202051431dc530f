// The schema questions of a connection: whether a table or a column exists,
// and a probe by the caller's own statement. Each reads at most one row and
// answers false only for the layer's own error; Has answers false only when
// the database says that a table or column is not there, and raises every
// other failure.

#include "platform/db/connection.h"
#include "support/db/db_fixture.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include <stdexcept>

using db::Connection;
using db::DbError;

namespace {

const char* const kSchema =
    "CREATE TABLE 従業者マスタ (従業者コード TEXT, 社員番号 TEXT);\n"
    "CREATE TABLE 空テーブル (コード TEXT);\n"
    // abs() of the smallest integer raises an overflow when its row is read.
    "CREATE TABLE 行 (n INTEGER);\n"
    "INSERT INTO 行 (n) VALUES (1);\n"
    "INSERT INTO 行 (n) VALUES (-9223372036854775807 - 1);\n";

// The statement whose second row raises when it is read.
const char* const kSecondRowFails = "SELECT abs(n) FROM 行";

class ProbeTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      cn = tpt::CreateServerDatabase(tmp.Path(), QStringLiteral("HEAD"));
      path = tmp.Path() + QStringLiteral("/HEAD.sqlite");
      connectionString = tpt::ServerConnectionString(tmp.Path(), QStringLiteral("HEAD"));
    } else {
      path = tmp.File(QStringLiteral("front/Pelmo.mdb"));
      cn = tpt::CreateFileDatabase(path);
      connectionString = tpt::FileConnectionString(path);
    }
    tpt::ApplySql(cn, QString::fromUtf8(kSchema));
  }

  tpt::TempDir tmp;
  Connection cn;
  QString path;
  QString connectionString;
};

TEST_P(ProbeTest, TablesAndColumnsPresentAndAbsent) {
  struct Case {
    const char* table;
    const char* column;  // nullptr: the table question
    bool exists;
  };
  const Case cases[] = {
      {"従業者マスタ", nullptr, true},
      {"空テーブル", nullptr, true},  // no rows
      {"従業者マスタX", nullptr, false},
      {"従業者マスタ", "社員番号", true},
      {"従業者マスタ", "[従業者コード]", true},
      {"空テーブル", "コード", true},
      {"従業者マスタ", "社員番后", false},
      {"従業者マスタX", "社員番号", false},
  };
  for (const Case& k : cases) {
    const QString table = QString::fromUtf8(k.table);
    const bool got = k.column ? cn.DoesColumnExist(table, QString::fromUtf8(k.column)) : cn.DoesTableExist(table);
    EXPECT_EQ(got, k.exists) << k.table << " " << (k.column ? k.column : "");
  }
}

TEST_P(ProbeTest, StatementsAreTheNamedTexts) {
  // A fault on the exact text turns the answer for an existing table or
  // column to false: the probe ran that text and no other.
  const long before = cn.StatementCount();
  cn.InjectFault(QStringLiteral("select * from 従業者マスタ"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_FALSE(cn.DoesTableExist(QStringLiteral("従業者マスタ")));
  cn.InjectFault(QStringLiteral("SELECT top 1 社員番号 from 従業者マスタ"), 1, 1, db::FaultKind::Timeout);
  EXPECT_FALSE(cn.DoesColumnExist(QStringLiteral("従業者マスタ"), QStringLiteral("社員番号")));
  cn.InjectFault(QStringLiteral(" SELECT 社員番号 FROM 従業者マスタ ;"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_FALSE(cn.Probe(QStringLiteral(" SELECT 社員番号 FROM 従業者マスタ ;")));
  EXPECT_EQ(cn.StatementCount() - before, 3);

  cn.ClearFaults();
  EXPECT_TRUE(cn.DoesTableExist(QStringLiteral("従業者マスタ")));
  EXPECT_TRUE(cn.Probe(QStringLiteral(" SELECT 社員番号 FROM 従業者マスタ ;")));
}

TEST_P(ProbeTest, ReadsOneRowAtMost) {
  // Read whole, the second row raises; the probe never reads it.
  EXPECT_THROW(cn.Execute(QString::fromUtf8(kSecondRowFails)), DbError);
  EXPECT_TRUE(cn.Probe(QString::fromUtf8(kSecondRowFails)));
  EXPECT_TRUE(cn.DoesColumnExist(QStringLiteral("行"), QStringLiteral("abs(n)")));
  // Twice: a statement kept prepared is read the same way again.
  EXPECT_TRUE(cn.Probe(QString::fromUtf8(kSecondRowFails)));
  // And reads after it are read whole.
  EXPECT_EQ(cn.Execute(QStringLiteral("SELECT n FROM 行")).RecordCount(), 2);
}

TEST_P(ProbeTest, OnlyTheLayersErrorIsCaught) {
  cn.InjectFault(QStringLiteral("従業者マスタ"), 1, 3, db::FaultKind::ForeignError);
  EXPECT_THROW(cn.DoesTableExist(QStringLiteral("従業者マスタ")), std::runtime_error);
  EXPECT_THROW(cn.DoesColumnExist(QStringLiteral("従業者マスタ"), QStringLiteral("社員番号")), std::runtime_error);
  try {
    cn.Probe(QStringLiteral("SELECT 社員番号 FROM 従業者マスタ"));
    ADD_FAILURE() << "no error";
  } catch (const DbError&) {
    ADD_FAILURE() << "a database error";
  } catch (const std::runtime_error&) {
  }

  // The layer's errors, whatever they are, answer false.
  cn.InjectFault(QStringLiteral("空テーブル"), 1, 1, db::FaultKind::LostConnection);
  EXPECT_FALSE(cn.DoesTableExist(QStringLiteral("空テーブル")));
  EXPECT_EQ(cn.State(), 0);
  EXPECT_FALSE(cn.DoesTableExist(QStringLiteral("従業者マスタ")));  // closed
  Connection never;
  EXPECT_FALSE(never.DoesColumnExist(QStringLiteral("従業者マスタ"), QStringLiteral("社員番号")));
}

enum class Answer { Present, Absent, Raised };

Answer HasAnswer(Connection& cn, const QString& sql) {
  try {
    return cn.Has(sql) ? Answer::Present : Answer::Absent;
  } catch (const DbError&) {
    return Answer::Raised;
  }
}

TEST_P(ProbeTest, HasTellsAMissingTableOrColumnFromAFailedStatement) {
  struct Case {
    const char* sql;
    Answer answer;
  };
  const Case cases[] = {
      {"select * from 空テーブル", Answer::Present},
      {"SELECT top 1 [社員番号] from 従業者マスタ", Answer::Present},
      {kSecondRowFails, Answer::Present},  // one row read
      {"select * from 従業者マスタX", Answer::Absent},
      {"SELECT top 1 社員番后 from 従業者マスタ", Answer::Absent},
      {"SELECT top 1 [社員番后] from 従業者マスタ", Answer::Absent},
      {"SELECT 社員番号 FROM 従業者マスタ WHERE 従業者コード = 'x' ;", Answer::Present},
      // Raised while the first row is read; with no row to read too.
      {"SELECT abs(n) FROM 行 WHERE n < 0", Answer::Raised},
      {"SELECT コード FROM 空テーブル WHERE abs(-9223372036854775807 - 1) > 0", Answer::Raised},
      {"SELECT FROM 従業者マスタ", Answer::Raised},  // refused, but not for a missing name
  };
  for (const Case& k : cases) {
    EXPECT_EQ(HasAnswer(cn, QString::fromUtf8(k.sql)), k.answer) << k.sql;
  }
}

TEST_P(ProbeTest, HasRaisesEveryOtherFailureAsItCame) {
  const QString sql = QStringLiteral("select * from 従業者マスタ");
  struct Case {
    const char* name;
    db::FaultKind fault;
  };
  const Case cases[] = {
      {"time-out", db::FaultKind::Timeout},
      {"general failure", db::FaultKind::GeneralFailure},
      {"lost connection", db::FaultKind::LostConnection},
  };
  for (const Case& k : cases) {
    cn.InjectFault(sql, 1, 1, k.fault);
    EXPECT_EQ(HasAnswer(cn, sql), Answer::Raised) << k.name;
  }
  // The connection lost: closed, and so is one never opened.
  EXPECT_EQ(cn.State(), 0);
  EXPECT_EQ(HasAnswer(cn, sql), Answer::Raised);
  Connection never;
  EXPECT_EQ(HasAnswer(never, sql), Answer::Raised);
  // An error that is not the layer's own leaves as it is.
  cn.Open(connectionString);
  cn.InjectFault(sql, 1, 1, db::FaultKind::ForeignError);
  try {
    cn.Has(sql);
    ADD_FAILURE() << "no error";
  } catch (const DbError&) {
    ADD_FAILURE() << "a database error";
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(cn.Has(sql));
}

TEST_P(ProbeTest, HasRaisesTheReadOfADamagedFile) {
  cn.Execute(QStringLiteral("INSERT INTO 空テーブル (コード) VALUES ('A')"));
  cn.Close();  // the last connection: the journal is written back into the file
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  // Every page after the first (which holds the schema) overwritten.
  const QByteArray header = file.read(18);
  const int pageSize = (static_cast<unsigned char>(header[16]) << 8) | static_cast<unsigned char>(header[17]);
  ASSERT_GT(file.size(), pageSize);
  ASSERT_TRUE(file.seek(pageSize));
  ASSERT_EQ(file.write(QByteArray(file.size() - pageSize, '\xff')), file.size() - pageSize);
  file.close();

  cn.Open(connectionString);
  EXPECT_EQ(HasAnswer(cn, QStringLiteral("select * from 空テーブル")), Answer::Raised);
  EXPECT_EQ(HasAnswer(cn, QStringLiteral("SELECT top 1 社員番号 from 従業者マスタ")), Answer::Raised);
  EXPECT_EQ(HasAnswer(cn, QStringLiteral("select * from 従業者マスタX")), Answer::Absent);
  EXPECT_FALSE(cn.Probe(QStringLiteral("select * from 空テーブル")));
}

INSTANTIATE_TEST_SUITE_P(BothDialects, ProbeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("SqlServer") : std::string("Jet");
                         });

// The database's own words for a table or column that is not there: SQLite's
// texts, SQL Server's numbers and SQLSTATEs. Nothing else is an absence.
TEST(MissingObject, OnlyAMissingTableOrColumn) {
  struct Case {
    const char* description;
    const char* sqlState;
    std::int64_t native;
    bool missing;
  };
  const Case cases[] = {
      {"no such table: 従業者マスタX", "", 1, true},
      {"no such column: 社員番后", "", 1, true},
      {"[FreeTDS][SQL Server]オブジェクト名 'T' が無効です。", "42S02", 208, true},
      {"[FreeTDS][SQL Server]列名 'C' が無効です。", "42S22", 207, true},
      {"[FreeTDS][SQL Server]Invalid object name 'T'.", "S0002", 208, true},
      {"[FreeTDS][SQL Server]Invalid column name 'C'.", "S0022", 207, true},
      {"[FreeTDS][SQL Server]Arithmetic overflow error converting expression to data type int.", "22003", 8115,
       false},
      {"[FreeTDS][SQL Server]Write to the server failed", "08S01", 20006, false},
      {"時間切れになりました。", "HYT00", 0, false},
      {"database disk image is malformed", "", 11, false},
      {"integer overflow", "", 1, false},
      {"オブジェクトが閉じている場合は、操作は許可されません。", "", 0, false},
      {"disk I/O error", "", 10, false},
      {"error 208", "", 208, false},  // not an ODBC error: no SQL Server number
  };
  for (const Case& k : cases) {
    const DbError e(db::kGeneralFailure, QString::fromUtf8(k.description), QString::fromUtf8(k.sqlState), k.native);
    EXPECT_EQ(db::IsMissingObject(e), k.missing) << k.description;
  }
}

}  // namespace
