// Literal values taken out of statements so that prepared statements are
// reused: which literals become parameters, and that results are unchanged.

#include "platform/db/connection.h"
#include "platform/db/sql_params.h"
#include "support/db/db_fixture.h"

#include <gtest/gtest.h>

namespace {

// Each case gives the text, the expected skeleton and the expected number of literals. In the
// first case, 'x''y', 12.5 and 3 become three parameters, but the minus before 3 stays in the
// skeleton. Trailing spaces and the semicolon are kept as written. LIMIT 5 becomes a parameter,
// while GROUP BY 1 and ORDER BY 1 do not. Quoted names, bracketed names and comments hold no
// literals.
TEST(SqlParams, LiteralsBecomeParametersWhereTheyAreValuesOnly) {
  struct Case { const char* sql; const char* skeleton; std::size_t literals; };
  const Case cases[] = {
      {"SELECT * FROM T WHERE A = 'x''y' AND B >= 12.5 AND C < -3", "SELECT * FROM T WHERE A = ? AND B >= ? AND C < -?", 3},
      {"INSERT INTO T (A, B) VALUES ('a', 1);  ", "INSERT INTO T (A, B) VALUES (?, ?);  ", 2},
      {"UPDATE T SET A = 'b' WHERE ID IN (1, 2)", "UPDATE T SET A = ? WHERE ID IN (?, ?)", 3},
      {"DELETE FROM T WHERE ID = 7", "DELETE FROM T WHERE ID = ?", 1},
      // Result columns keep their literals (they name the column).
      {"SELECT 'a', 1 AS N, count(*) FROM T WHERE X = 'k'", "SELECT 'a', 1 AS N, count(*) FROM T WHERE X = ?", 1},
      // Column positions in ORDER BY and GROUP BY stay.
      {"SELECT A FROM T GROUP BY 1 ORDER BY 1 DESC LIMIT 5", "SELECT A FROM T GROUP BY 1 ORDER BY 1 DESC LIMIT ?", 1},
      // Sub-selects: their own result columns stay, their conditions do not.
      {"SELECT A FROM T WHERE B IN (SELECT 'z' FROM U WHERE C = 'q') AND D = 2",
       "SELECT A FROM T WHERE B IN (SELECT 'z' FROM U WHERE C = ?) AND D = ?", 2},
      {"SELECT \"it's\", [a'b] FROM T -- 'c'\nWHERE x = 1 /* 'd' */", "SELECT \"it's\", [a'b] FROM T -- 'c'\nWHERE x = ? /* 'd' */", 1},
      {"SELECT T1.A FROM T1 WHERE T1.B = 'x'", "SELECT T1.A FROM T1 WHERE T1.B = ?", 1},
  };
  for (const Case& c : cases) {
    db::ParameterizedSql p;
    // ASSERT stops the test at the first refused case, so the checks below never read a
    // ParameterizedSql that was left unfilled.
    ASSERT_TRUE(db::ParameterizeSql(QByteArray(c.sql), p)) << c.sql;
    EXPECT_EQ(p.skeleton, QByteArray(c.skeleton)) << c.sql;
    EXPECT_EQ(p.literals.size(), c.literals) << c.sql;
  }
  // The literals are read in the order they appear in the text. The doubled quote comes back as
  // one quote, 2.5e3 is read as the real 2500, and 42 is read as an integer.
  db::ParameterizedSql p;
  ASSERT_TRUE(db::ParameterizeSql("SELECT * FROM T WHERE A = 'x''y' AND B = 2.5e3 AND C = 42", p));
  EXPECT_EQ(p.literals[0].text, QByteArray("x'y"));
  EXPECT_EQ(p.literals[1].real, 2500.0);
  EXPECT_EQ(p.literals[2].integer, 42);

  // Left as they are.
  for (const char* sql : {"CREATE TABLE T (A TEXT DEFAULT 'x')", "PRAGMA journal_mode", "BEGIN",
                          "SELECT 1; SELECT 2", "SELECT * FROM T WHERE A = ?", "SELECT * FROM T WHERE A = :a",
                          "SELECT * FROM T WHERE A = x'00'", "SELECT * FROM T WHERE A = 0x10",
                          "SELECT * FROM T WHERE A = 99999999999999999999", "SELECT * FROM T WHERE A = 'open", ""}) {
    EXPECT_FALSE(db::ParameterizeSql(QByteArray(sql), p)) << sql;
  }
}

// Each test gets a new file database holding rows with ID 1 to 5. cn is declared after tmp, so it
// is destroyed first, because members are destroyed in reverse order of declaration.
class CachedStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    cn = tpt::CreateFileDatabase(tmp.File(QStringLiteral("c.mdb")));
    cn.Execute(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, A TEXT, M MONEY)"));
    for (int i = 1; i <= 5; ++i) {
      // For i = 3 the statement is VALUES (3, 'a3', 3.5), so the A and M columns follow the ID.
      cn.Execute(QStringLiteral("INSERT INTO T (ID, A, M) VALUES (%1, 'a%1', %1.5)").arg(i));
    }
  }
  tpt::TempDir tmp;
  db::Connection cn;
};

TEST_F(CachedStatements, ResultsAndNamesAreThoseOfTheTextAsWritten) {
  for (int round = 0; round < 2; ++round) {  // the second round runs from the cache
    // ORDER BY 3 DESC sorts on A, so the rows come back as ID 5 then ID 4, and the first row's A
    // is a5. The literal result columns keep their own text as field names.
    db::Recordset rs = cn.Execute(QStringLiteral("SELECT 'x', 2, A FROM T WHERE ID >= 4 ORDER BY 3 DESC"));
    ASSERT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(rs.FieldNames(), QStringList({"'x'", "2", "A"}));
    EXPECT_EQ(rs.Fields(2).ToString(), QStringLiteral("a5"));
    // Money is scaled by 10000. Round 0 reads ID 2, whose M is 2.5, which gives 25000. Round 1
    // reads ID 3, so the same skeleton runs with a new value.
    EXPECT_EQ(cn.Execute(QStringLiteral("SELECT M FROM T WHERE ID = %1").arg(round + 2)).Fields(0),
              db::Value(db::Currency{(round + 2) * 10000 + 5000}));
  }
  // Failures from a cached statement leave it usable.
  for (int i = 0; i < 2; ++i) {
    // ID 1 already exists, so the primary key refuses the insert. The second try fails through the
    // statement cached by the first try.
    EXPECT_THROW(cn.Execute(QStringLiteral("INSERT INTO T (ID, A) VALUES (1, 'dup')")), db::DbError);
  }
  // This insert has the same skeleton as the failed insert, so it shows that the cached statement
  // still runs after the failures.
  cn.Execute(QStringLiteral("INSERT INTO T (ID, A) VALUES (6, 'six')"));
  EXPECT_EQ(cn.Execute(QStringLiteral("SELECT A FROM T WHERE ID = 6")).Fields(0).ToString(), QStringLiteral("six"));
  // A refused text reports the text's own error, values and all.
  try {
    cn.Execute(QStringLiteral("SELECT * FROM T WHERE Nope = 'v'"));
    FAIL();
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.Description(), QStringLiteral("no such column: Nope"));
  }
}

TEST_F(CachedStatements, SchemaChangesAndManyShapesAreFollowed) {
  const QString all = QStringLiteral("SELECT * FROM T WHERE ID = 1");
  EXPECT_EQ(cn.Execute(all).FieldCount(), 3);
  cn.Execute(QStringLiteral("ALTER TABLE T ADD COLUMN B TEXT"));
  EXPECT_EQ(cn.Execute(all).FieldCount(), 4);
  cn.Execute(QStringLiteral("DROP TABLE T"));
  cn.Execute(QStringLiteral("CREATE TABLE T (ID INTEGER, Z TEXT)"));
  cn.Execute(QStringLiteral("INSERT INTO T VALUES (1, 'z')"));
  db::Recordset rs = cn.Execute(all);
  EXPECT_EQ(rs.FieldNames(), QStringList({"ID", "Z"}));
  // The field is found by name even though the case differs.
  EXPECT_EQ(rs.Fields(QStringLiteral("z")).ToString(), QStringLiteral("z"));

  // More shapes than the cache holds: each still runs.
  for (int i = 0; i < 150; ++i) {
    // i % 100 gives 100 different aliases, and each alias makes its own skeleton because result
    // columns keep their text. Aliases 0 to 49 run twice.
    const QString sql = QStringLiteral("SELECT ID AS C%1 FROM T WHERE Z = 'z'").arg(i % 100);
    EXPECT_EQ(cn.Execute(sql).RecordCount(), 1) << sql.toStdString();
  }
}

}  // namespace
