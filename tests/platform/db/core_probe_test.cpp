// The schema questions of a connection: whether a table or a column exists,
// and a probe by the caller's own statement. Each reads at most one row and
// answers false only for the layer's own error.

#include "platform/db/connection.h"
#include "support/db/db_fixture.h"

#include <gtest/gtest.h>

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
    } else {
      cn = tpt::CreateFileDatabase(tmp.File(QStringLiteral("front/Pelmo.mdb")));
    }
    tpt::ApplySql(cn, QString::fromUtf8(kSchema));
  }

  tpt::TempDir tmp;
  Connection cn;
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

INSTANTIATE_TEST_SUITE_P(BothDialects, ProbeTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("SqlServer") : std::string("Jet");
                         });

}  // namespace
