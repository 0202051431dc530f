// The typed pass where statements nest: parenthesized money after
// a clause word, derived tables, CTEs and aliases, CASE and signs, rounding
// half away from zero, four decimals on the write, chains of any length, a
// schema changed by another connection, and texts that begin with U+FEFF.
// Each case runs on both dialects: the SQL Server form on a sqlite: catalog,
// the Jet form on the store file.

#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "platform/db/dialect.h"
#include "support/db/db_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDate>
#include <QElapsedTimer>
#include <QTime>

#include <functional>
#include <string>

namespace {

using db::Dialect;
using db::Value;

// t: money and date-times; v and w share column names of other types.
const char* const kServerTables[] = {
    "CREATE TABLE t (id int, m money NULL, d datetime NULL, g int, c nvarchar(20) NULL)",
    "CREATE TABLE v (id int, s datetime, n money)",
    "CREATE TABLE w (id int, s nvarchar(10), n int)",
};
const char* const kJetTables[] = {
    "CREATE TABLE t (id LONG, m CURRENCY, d DATETIME, g LONG, c TEXT(20))",
    "CREATE TABLE v (id LONG, s DATETIME, n CURRENCY)",
    "CREATE TABLE w (id LONG, s TEXT(10), n LONG)",
};
const char* const kRows[] = {
    "insert into t values (1, 0.1, '2026/12/14 9:05:00', 1, 'x')",
    "insert into t values (2, 0.0005, '2026/12/14 10:00:00', 1, 'y')",
    "insert into t values (3, -0.0001, '2026-12-13T23:59:59.500', 2, 'z')",
    "insert into v values (1, '2026/12/14', 1.5)",
    "insert into v values (2, '2026/12/15', 2.25)",
    "insert into w values (1, 'a', 7)",
    "insert into w values (2, 'b', 8)",
};

class DialectMoney : public ::testing::TestWithParam<Dialect> {
 protected:
  void SetUp() override {
    if (GetParam() == Dialect::Jet) {
      path_ = dir_.File(QStringLiteral("front/Pelmo.mdb"));
      cn_ = tpt::CreateFileDatabase(path_);
      for (const char* sql : kJetTables) cn_.Execute(QString::fromUtf8(sql));
    } else {
      cn_ = tpt::CreateServerDatabase(dir_.Path(), QStringLiteral("head"));
      for (const char* sql : kServerTables) cn_.Execute(QString::fromUtf8(sql));
    }
    for (const char* row : kRows) cn_.Execute(QString::fromUtf8(row));
  }

  QString FilePath() const {
    return GetParam() == Dialect::Jet ? path_ : dir_.Path() + QStringLiteral("/head.sqlite");
  }

  // The first field of a query run on the file by SQLite itself (what is
  // stored, not what the layer reads), as text; "error" when it fails.
  std::string Stored(const char* sql) const {
    sqlite3* handle = nullptr;
    std::string out = "error";
    if (sqlite3_open_v2(FilePath().toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(handle, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(st, 0);
        out = text ? reinterpret_cast<const char*>(text) : "null";
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(handle);
    return out;
  }

  QString ConnectionString() const {
    return GetParam() == Dialect::Jet ? tpt::FileConnectionString(path_)
                                      : tpt::ServerConnectionString(dir_.Path(), QStringLiteral("head"));
  }

  // The first field of each row, joined with ','.
  QString Column(const QString& sql) {
    db::Recordset rs = cn_.Execute(sql);
    QStringList values;
    for (; !rs.Eof(); rs.MoveNext()) values << rs.Fields(0).ToString();
    return values.join(QLatin1Char(','));
  }
  Value First(const QString& sql) {
    db::Recordset rs = cn_.Execute(sql);
    EXPECT_FALSE(rs.Eof()) << sql.toStdString();
    return rs.Eof() ? Value() : rs.Fields(0);
  }

  tpt::TempDir dir_;
  QString path_;
  db::Connection cn_;
};

// A statement (run first when given), then a query and what its first
// column reads, with the kind of its first value.
struct Case {
  const char* run;    // nullptr: none
  const char* query;
  const char* expected;
  Value::Kind kind;
};

void RunCases(const std::function<QString(const QString&)>& column,
              const std::function<Value(const QString&)>& first, db::Connection& cn, const Case* cases,
              std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.run ? c.run : "") + " | " + c.query);
    try {
      if (c.run) cn.Execute(QString::fromUtf8(c.run));
      EXPECT_EQ(column(QString::fromUtf8(c.query)).toStdString(), std::string(c.expected));
      EXPECT_EQ(first(QString::fromUtf8(c.query)).kind(), c.kind);
    } catch (const db::DbError& e) {
      ADD_FAILURE() << "raised: " << e.Description().toStdString();
    }
  }
}

using K = Value::Kind;

// 1. A parenthesized money expression after a clause word is an operand,
// not a call.
TEST_P(DialectMoney, ParenthesesAfterAKeyword) {
  const Case cases[] = {
      {nullptr, "select (m) + m from t where id = 1", "0.2", K::Currency},
      {nullptr, "select case when id = 1 then (m) + m else 0 end from t where id = 1", "0.2", K::Currency},
      {nullptr, "select x.e from (select (m) + m as e from t) x where x.e = 0.2", "0.2", K::Currency},
      {nullptr, "select id from t where (m + 0.1) * 3 = 0.6", "1", K::Integer},
      {nullptr, "select id from t where (m) + 0.2 = 0.3", "1", K::Integer},
      {nullptr, "select id from t where 0.3 = (m) + 0.2", "1", K::Integer},
      {nullptr, "select id from t where id = 1 and (m * 3) = 0.3 or (m) * 3 - 0.0015 = 0", "1,2", K::Integer},
      {nullptr, "select id from t group by id having (sum(m) + 0.2) * 1 = 0.3", "1", K::Integer},
      {"delete from t where (m + 0.1) * 3 = 0.6", "select count(*) from t", "2", K::Integer},
  };
  RunCases([&](const QString& s) { return Column(s); }, [&](const QString& s) { return First(s); }, cn_,
           cases, std::size(cases));
}

// 2. Columns through derived tables, CTEs and aliases; each name typed by
// the tables of its own query level.
TEST_P(DialectMoney, DerivedTablesAliasesAndLevels) {
  const Case cases[] = {
      {nullptr, "select sum(x.e) from (select m as e from t) x", "0.1004", K::Currency},
      {nullptr, "select x.id from (select id, m as e from t) x where x.e + 0.2 = 0.3", "1", K::Integer},
      {nullptr, "select x.id from (select id, m e from t) as x where e * 3 = 0.3", "1", K::Integer},
      {nullptr, "select max(x.s) from (select d as s from t) x", "2026/12/14 10:00:00", K::DateTime},
      {nullptr, "select y.latest from (select g, max(d) as latest from t group by g) y where y.g = 1",
       "2026/12/14 10:00:00", K::DateTime},
      {nullptr, "with x as (select m from t) select sum(m) + 0.1 from x", "0.2004", K::Currency},
      {nullptr, "with x (e) as (select m from t) select sum(e) from x where e + 0.2 = 0.3", "0.1", K::Currency},
      {nullptr, "select sum(z.m) from (select * from t) z where z.m + 0.2 = 0.3", "0.1", K::Currency},
      {nullptr, "select a.id from w a join v b on a.id = b.id where a.s = 'a'", "1", K::Integer},
      {nullptr, "select n + 1 from w where id in (select id from v) order by n", "8,9", K::Integer},
      {nullptr, "select b.n + 0.25 from w a join v b on a.id = b.id order by a.id", "1.75,2.5", K::Currency},
      {nullptr, "select -m from t where id = 1", "-0.1", K::Currency},
      {nullptr, "select case when id = 1 then m + m else 0 end from t where id = 1", "0.2", K::Currency},
      {nullptr, "select id from t where id = (select max(id) from v where v.n * 2 = 4.5)", "2", K::Integer},
      {nullptr,
       "select sum(u.e) from (select m as e from t union all select n from v) u where u.e * 1 = 0.1", "0.1",
       K::Currency},
  };
  RunCases([&](const QString& s) { return Column(s); }, [&](const QString& s) { return First(s); }, cn_,
           cases, std::size(cases));
}

// 3. Half-way values round away from zero; beyond the money range the
// engines' overflow error.
TEST_P(DialectMoney, HalfWayRoundingAndOverflow) {
  const Case cases[] = {
      {nullptr, "select CAST(0.0005 AS money) * 0.3", "0.0002", K::Currency},
      {nullptr, "select CAST(-0.0005 AS money) * 0.3", "-0.0002", K::Currency},
      {nullptr, "select m + m - CAST(0.05 AS money) + m * 1.5 - (-0.7) from t where id = 3", "0.6497", K::Currency},
      {nullptr, "select m * 0.3 from t where id = 2", "0.0002", K::Currency},
      {nullptr, "select id from t where m * 0.3 = 0.00015", "2", K::Integer},
      // Numbers in a group that is an operand of money arithmetic: decimal
      // too (in floating point 5.03 - 4.31 is 0.7200000000000006).
      {nullptr, "select id from t where m * ((-4.31) - (-5.03)) = 0.072", "1", K::Integer},
      {nullptr, "select m * (5.03 - 4.31) from t where id = 1", "0.072", K::Currency},
  };
  RunCases([&](const QString& s) { return Column(s); }, [&](const QString& s) { return First(s); }, cn_,
           cases, std::size(cases));
  for (const char* sql : {"select CAST(922337203685477 AS money) * 10", "select m * 1e20 from t where id = 1"}) {
    SCOPED_TRACE(sql);
    EXPECT_THROW(cn_.Execute(QString::fromUtf8(sql)), db::DbError);
  }
}

// 3b. A value written into a money column keeps four decimals.
TEST_P(DialectMoney, FourDecimalsOnTheWrite) {
  const Case cases[] = {
      {"update t set m = m * 0.3 where id = 2", "select m from t where id = 2", "0.0002", K::Currency},
      {nullptr, "select id from t where m = 0.0002", "2", K::Integer},
      {nullptr, "select sum(m) from t", "0.1001", K::Currency},
      {"insert into t values (4, 0.12345, null, 3, 'q')", "select m from t where id = 4", "0.1235", K::Currency},
      {nullptr, "select id from t where m = 0.1235", "4", K::Integer},
      {"update t set m = 0.00015 where id = 4", "select id from t where m = 0.0002 order by id", "2,4", K::Integer},
      {"insert into t (id, m) values (5, -0.00005), (6, 1.23456)", "select m from t where id in (5, 6) order by id",
       "-0.0001,1.2346", K::Currency},
      {"insert into t (id, m) select id + 10, n * 0.00001 from v", "select m from t where id > 10 order by id",
       "0,0", K::Currency},
      {"update t set g = 9, m = (m + 0.00005) where id = 1", "select m from t where id = 1", "0.1001", K::Currency},
      {"update t set m = null where id = 3", "select count(*) from t where m is null", "1", K::Integer},
  };
  RunCases([&](const QString& s) { return Column(s); }, [&](const QString& s) { return First(s); }, cn_,
           cases, std::size(cases));
}

// 4. Chains of any length, in one call (no nesting for SQLite's parser),
// with '*' binding before '+' and '-'.
TEST_P(DialectMoney, ChainsOfAnyLength) {
  for (int n : {2, 31, 32, 33, 64, 65, 100, 1000}) {
    SCOPED_TRACE(n);
    // m (0.1 on row 1) + m * 2 - m + m * 2 - m ...: reckoned in
    // ten-thousandths.
    QString chain = QStringLiteral("m");
    std::int64_t total = 0, term = 1000;
    for (int k = 1; k < n; ++k) {
      if (k % 3 == 0) {
        chain += QStringLiteral(" * 2");
        term *= 2;
      } else {
        total += term;
        term = 1000;
        if (k % 3 == 1) {
          chain += QStringLiteral(" + m");
        } else {
          chain += QStringLiteral(" - m");
          term = -1000;
        }
      }
    }
    total += term;
    const QString expected = db::Currency{total}.ToString();
    try {
      EXPECT_EQ(First(QStringLiteral("select %1 from t where id = 1").arg(chain)).ToString(), expected);
      EXPECT_EQ(First(QStringLiteral("select sum(%1) from t where id = 1").arg(chain)).ToString(), expected);
      EXPECT_EQ(Column(QStringLiteral("select id from t where %1 = %2").arg(chain, expected)), QStringLiteral("1"));
      cn_.Execute(QStringLiteral("update t set m = %1 where id = 1").arg(chain));
      EXPECT_EQ(First(QStringLiteral("select m from t where id = 1")).ToString(), expected);
      cn_.Execute(QStringLiteral("update t set m = 0.1 where id = 1"));
    } catch (const db::DbError& e) {
      ADD_FAILURE() << "raised: " << e.Description().toStdString();
    }
  }
  // Groups nested ten levels deep (SQLite's parser stack bounds the depth).
  QString nested = QStringLiteral("0");
  for (int k = 0; k < 10; ++k) nested = QStringLiteral("(m + %1)").arg(nested);
  EXPECT_EQ(First(QStringLiteral("select %1 from t where id = 1").arg(nested)).ToString(), QStringLiteral("1"));
}

// Money quotients, remainders, averages, sub-queries and large amounts:
// what a statement reads, and what a write leaves in the file.
struct StoredCase {
  const char* run;     // a statement run first (nullptr: none)
  const char* query;   // read through the layer
  const char* expected;
  Value::Kind kind;
  const char* stored;  // read by SQLite itself (nullptr: none)
  const char* storedExpected;
};

class DialectMoneyArithmetic : public DialectMoney {
 protected:
  void SetUp() override {
    DialectMoney::SetUp();
    cn_.Execute(QString::fromUtf8(GetParam() == Dialect::Jet ? "CREATE TABLE q (id LONG, m CURRENCY, n LONG)"
                                                             : "CREATE TABLE q (id int, m money NULL, n int NULL)"));
    for (const char* row : {"insert into q values (1, 3, 2)", "insert into q values (2, 5.5, 0)",
                            "insert into q values (3, 0.1, 2)", "insert into q values (4, 1000, 1)",
                            "insert into q values (5, 1001, 1)", "insert into q values (6, 0.0005, 6)",
                            "insert into q values (7, 1234.5678, 3)", "insert into q values (8, 200000209600.7098, 1)",
                            "insert into q values (9, null, 2)", "insert into q values (10, 100000049699.9999, 1)"})
      cn_.Execute(QString::fromUtf8(row));
  }

  void Run(const StoredCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const StoredCase& c = cases[i];
      const Case read{c.run, c.query, c.expected, c.kind};
      RunCases([&](const QString& sql) { return Column(sql); }, [&](const QString& sql) { return First(sql); }, cn_,
               &read, 1);
      if (c.stored) {
        EXPECT_EQ(Stored(c.stored), std::string(c.storedExpected)) << c.stored;
      }
    }
  }

  // A statement that must fail with the given description and leave the
  // file as the stored query shows.
  void Refused(const char* sql, const char* description, const char* stored, const char* storedExpected) {
    SCOPED_TRACE(sql);
    try {
      cn_.Execute(QString::fromUtf8(sql));
      ADD_FAILURE() << "not refused";
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.Description().toStdString(), std::string(description));
    }
    if (stored) {
      EXPECT_EQ(Stored(stored), std::string(storedExpected));
    }
  }
};

constexpr const char* kDivideByZero = "Divide by zero error encountered.";
constexpr const char* kOverflow = "式をデータ型 money に変換中に、算術オーバーフロー エラーが発生しました。";

// Money divided or taken modulo: money, exact, rounded once at the fourth
// decimal, also where the amount is whole (stored as an integer).
TEST_P(DialectMoneyArithmetic, QuotientsAndRemaindersAreMoney) {
  const StoredCase cases[] = {
      {nullptr, "select m / 2 from q where id = 1", "1.5", K::Currency, nullptr, nullptr},
      {nullptr, "select sum(m) / count(*) from q where id in (4, 5)", "1000.5", K::Currency, nullptr, nullptr},
      {nullptr, "select avg(m) from q where id in (4, 5)", "1000.5", K::Currency, nullptr, nullptr},
      {nullptr, "select CAST(3 AS money) / 2", "1.5", K::Currency, nullptr, nullptr},
      {nullptr, "select 10 / m from q where id = 1", "3.3333", K::Currency, nullptr, nullptr},
      {nullptr, "select m / 3 * 3 from q where id = 4", "999.9999", K::Currency, nullptr, nullptr},
      {nullptr, "select m + 7 / 2 from q where id = 1", "6", K::Currency, nullptr, nullptr},
      {nullptr, "select 2 * m / 4 from q where id = 1", "1.5", K::Currency, nullptr, nullptr},
      {nullptr, "select 1 * m / 2 from q where id = 1", "1.5", K::Currency, nullptr, nullptr},
      {nullptr, "select id from q where m / 2 = 1.5", "1", K::Integer, nullptr, nullptr},
      {nullptr, "select m / n from q where id = 9", "", K::Null, nullptr, nullptr},
      {nullptr, "select CAST(5.5 AS money) % 2", "1.5", K::Currency, nullptr, nullptr},
      {nullptr, "select CAST(-5.5 AS money) % 2", "-1.5", K::Currency, nullptr, nullptr},
      {nullptr, "select m % 2 from q where id = 2", "1.5", K::Currency, nullptr, nullptr},
      {nullptr, "select m % 1e30 from q where id = 1", "3", K::Currency, nullptr, nullptr},
      {"update q set m = m / 2 where id = 1", "select m from q where id = 1", "1.5", K::Currency,
       "select typeof(m) || ':' || m from q where id = 1", "real:1.5"},
      {"update q set m = m / n where id = 4", "select m from q where id = 4", "1000", K::Currency,
       "select typeof(m) || ':' || m from q where id = 4", "integer:1000"},
      {"update q set m = m % 2 where id = 3", "select m from q where id = 3", "0.1", K::Currency,
       "select typeof(m) || ':' || m from q where id = 3", "real:0.1"},
      {"update q set m = m % 1e30 where id = 5", "select m from q where id = 5", "1001", K::Currency,
       "select typeof(m) || ':' || m from q where id = 5", "integer:1001"},
      {"update q set m = m / 3 where id = 7", "select id from q where m = 411.5226", "7", K::Integer,
       "select typeof(m) || ':' || m from q where id = 7", "real:411.5226"},
  };
  Run(cases, std::size(cases));
}

// A zero divisor is the engines' error, in a query and in a write, which
// then writes nothing; a Null operand gives Null first.
TEST_P(DialectMoneyArithmetic, DivideByZeroRaisesAndWritesNothing) {
  Refused("select m / n from q where id = 2", kDivideByZero, nullptr, nullptr);
  Refused("select m % 0 from q where id = 1", kDivideByZero, nullptr, nullptr);
  Refused("select CAST(3 AS money) / 0", kDivideByZero, nullptr, nullptr);
  Refused("update q set m = m / n where id = 2", kDivideByZero, "select typeof(m) || ':' || m from q where id = 2",
          "real:5.5");
  Refused("update q set m = m / (n - 2) where id in (1, 2, 3)", kDivideByZero,
          "select group_concat(m, ',') from (select m from q where id in (1, 2, 3) order by id)", "3,5.5,0.1");
  Refused("update q set m = m % n where id = 2", kDivideByZero, "select typeof(m) || ':' || m from q where id = 2",
          "real:5.5");
  // A quotient of two numbers with decimals, neither money, is refused.
  Refused("select m + 1.5 / 3 from q where id = 1",
          "Money arithmetic: a quotient of two numbers with decimals (neither of them money) is not supported; "
          "write one of them as money (CAST(... AS money)).",
          nullptr, nullptr);
}

// Tiny quotients and products in chains, INSERT ... SELECT rounded into
// money columns, avg() rounded once, a scalar sub-query as a money operand,
// and amounts from 10^11 with all four decimals.
TEST_P(DialectMoneyArithmetic, ExactInChainsWritesAggregatesAndSubQueries) {
  const StoredCase cases[] = {
      {nullptr, "select m / 6 + 0 from q where id = 6", "0.0001", K::Currency, nullptr, nullptr},
      {nullptr, "select (m / 6) * 1 + 0 from q where id = 6", "0.0001", K::Currency, nullptr, nullptr},
      {nullptr, "select (m * 0.00001) * 100000 from q where id = 6", "0.0005", K::Currency, nullptr, nullptr},
      {"update q set m = m / 6 + 0 where id = 6", "select m from q where id = 6", "0.0001", K::Currency,
       "select typeof(m) || ':' || m from q where id = 6", "real:0.0001"},
      {"insert into q (id, m) select id + 100, m * 0.3 from t where id = 2", "select m * 10000 from q where id = 102",
       "2", K::Currency, "select typeof(m) || ':' || m from q where id = 102", "real:0.0002"},
      {nullptr, "select id from q where m = 0.0002", "102", K::Integer, nullptr, nullptr},
      {"insert into q select id + 200, m * 0.3, g from t where id = 2", "select m from q where id = 202", "0.0002",
       K::Currency, "select typeof(m) || ':' || m from q where id = 202", "real:0.0002"},
      {nullptr, "select avg(m * 0.3333) from q where id = 7", "411.4814", K::Currency, nullptr, nullptr},
      {nullptr, "select sum(m * 0.3333) from q where id = 7", "411.4814", K::Currency, nullptr, nullptr},
      {"update q set m = (select avg(m * 0.3333) from q where id = 7) where id = 9", "select m from q where id = 9",
       "411.4814", K::Currency, "select typeof(m) || ':' || m from q where id = 9", "real:411.4814"},
      {nullptr, "select id from q where (select m from t where t.id = q.id) + 0.2 = 0.3", "1", K::Integer, nullptr,
       nullptr},
      {nullptr, "select (select m from t where t.id = q.id) * 3 from q where id = 1", "0.3", K::Currency, nullptr,
       nullptr},
      {"update q set n = 7 where (select m from t where t.id = q.id) + 0.2 = 0.3", "select n from q where id = 1",
       "7", K::Integer, "select n from q where id = 1", "7"},
      {nullptr, "select m + 0 from q where id = 8", "200000209600.7098", K::Currency, nullptr, nullptr},
      {nullptr, "select sum(m) from q where id = 8", "200000209600.7098", K::Currency, nullptr, nullptr},
      {nullptr, "select sum(m) from q where id = 10", "100000049699.9999", K::Currency, nullptr, nullptr},
      {nullptr, "select m from q where id = 8", "200000209600.7098", K::Currency, nullptr, nullptr},
      {"update q set m = m + 0 where id = 8", "select id from q where m = 200000209600.7098", "8", K::Integer,
       "select typeof(m) || ':' || (m = 200000209600.7098) from q where id = 8", "real:1"},
      {"update q set m = m * 1 - 0.0001 where id = 10", "select m from q where id = 10", "100000049699.9998",
       K::Currency, "select typeof(m) || ':' || (m = 100000049699.9998) from q where id = 10", "real:1"},
  };
  Run(cases, std::size(cases));
}

// Beyond the money range, text or arithmetic, the overflow error; a write
// writes nothing.
TEST_P(DialectMoneyArithmetic, BeyondTheMoneyRangeIsTheOverflowError) {
  Refused("select CAST('922337203685477.9' AS money)", kOverflow, nullptr, nullptr);
  Refused("select CAST('-922337203685477.5809' AS money)", kOverflow, nullptr, nullptr);
  Refused("update q set m = CAST('922337203685477.9' AS money) where id = 1", kOverflow,
          "select typeof(m) || ':' || m from q where id = 1", "integer:3");
  Refused("update q set m = '922337203685477.9' + m where id = 1", kOverflow,
          "select typeof(m) || ':' || m from q where id = 1", "integer:3");
  Refused("select m % 1e300 from q where id = 1", kOverflow, nullptr, nullptr);
  EXPECT_EQ(First(QStringLiteral("select CAST('-900000000000.0001' AS money) + 0")).ToString(),
            QStringLiteral("-900000000000.0001"));
}

// The layer's money model is closed: every form beside the ones it reckons
// is refused, never handed to SQLite's integer division, floating point or
// silent Null. Each row is exact or refused; a refused write writes nothing.
TEST_P(DialectMoneyArithmetic, WhatTheLayerDoesNotReckonIsRefused) {
  const bool jet = GetParam() == Dialect::Jet;
  cn_.Execute(QString::fromUtf8(jet ? "CREATE TABLE u (id LONG, m2 CURRENCY)" : "CREATE TABLE u (id int, m2 money)"));
  cn_.Execute(QString::fromUtf8(jet ? "CREATE TABLE f (id LONG, x DOUBLE)" : "CREATE TABLE f (id int, x float)"));
  cn_.Execute(QString::fromUtf8(jet ? "CREATE TABLE y (id LONG, amt CURRENCY)" : "CREATE TABLE y (id int, amt money)"));
  cn_.Execute(QStringLiteral("insert into u values (1, 3)"));
  cn_.Execute(QStringLiteral("insert into f values (1, 0.00015)"));
  cn_.Execute(QStringLiteral("create view vv as select id, m, n from q"));

  const StoredCase exact[] = {
      // A parenthesized group that names a non-money column is reckoned too.
      {nullptr, "select m + (0.05 % n) from q where id = 1", "3.05", K::Currency, nullptr, nullptr},
      {nullptr, "select (-(-0.7 + n - (0.05 + 0.1))) * (-m - (m + 1234.5) + (-10)) from q where id = 6",
       "6409.1802", K::Currency, nullptr, nullptr},
      {nullptr, "select m + (7 / n) from q where id = 1", "6", K::Currency, nullptr, nullptr},
      // A plain view's money column is money.
      {nullptr, "select m / 2 from vv where id = 1", "1.5", K::Currency, nullptr, nullptr},
      // A compound's column is money when one of its members' is.
      {nullptr, "select x.e / 2 from (select n as e from q where id = 1 union all select m2 from u) x", "1,1.5",
       K::Currency, nullptr, nullptr},
      {nullptr, "with x (e) as (select n from q where id = 1 union all select m2 from u) select sum(e) / 7 from x",
       "0.7143", K::Currency, nullptr, nullptr},
      {nullptr, "select x.e from (select m * 0.3 as e from q where id = 6 union all select n from q where id = 1) x",
       "0.0002,2", K::Currency, nullptr, nullptr},
      {nullptr, "select n from q where id = 1 union all select m * 0.3 from q where id = 6", "2,0.0002", K::Currency,
       nullptr, nullptr},
      // Texts joined by '+' as the engines join them, then cast.
      {nullptr, "select CAST('1' + '2' AS money) / 4", "3", K::Currency, nullptr, nullptr},
      // Groups of whole numbers divide as whole numbers.
      {nullptr, "select m + ((n + n) / n) from q where id = 7", "1236.5678", K::Currency, nullptr, nullptr},
      // Every member of a compound writes rounded, and so do WITH ... INSERT
      // and WITH ... UPDATE.
      {"insert into q (id, m) select 20, n from q where id = 1 union all select 21, m * 0.3 from q where id = 6 "
       "union select 22, x from f",
       "select count(*) from q where id between 20 and 22", "3", K::Integer,
       "select group_concat(m, ';') from (select m from q where id between 20 and 22 order by id)", "2;0.0002;0.0002"},
      {"with z as (select m * 0.3 as e from q where id = 6) insert into q (id, m) select 23, e from z",
       "select m from q where id = 23", "0.0002", K::Currency, "select m from q where id = 23", "0.0002"},
      {"with z as (select id, x as e from f) insert into q (id, m) select 24, e from z",
       "select m from q where id = 24", "0.0002", K::Currency, "select m from q where id = 24", "0.0002"},
      // Numbers reckoned for a money column are reckoned in decimal too
      // (5 * 0.00015 is 0.00075, where a double holds a little less).
      {"insert into q (id, m) select 25, n * 5 * 0.00015 from q where id = 4", "select m from q where id = 25",
       "0.0008", K::Currency, "select m from q where id = 25", "0.0008"},
      {"with z as (select m * 0.3 as e from q where id = 6) update q set m = (select e from z) where id = 7",
       "select m from q where id = 7", "0.0002", K::Currency, "select m from q where id = 7", "0.0002"},
      // Rounded once from the exact value where it is read or written, and
      // handed on exact from a group to the chain around it.
      {"update q set m = 302304559700.1642 where id = 3", "select m + 0.00003999 from q where id = 3",
       "302304559700.1642", K::Currency, nullptr, nullptr},
      {"update q set m = m + 0.00003999 where id = 3", "select m from q where id = 3", "302304559700.1642",
       K::Currency, "select m = 302304559700.1642 from q where id = 3", "1"},
      {"update q set m = 9999.9999 where id = 3", "select (m * m + (-m)) * 10000 from q where id = 3",
       "999899980001.0001", K::Currency, nullptr, nullptr},
      {nullptr, "select CAST(m * m AS money) * 10000 from q where id = 3", "999999980000", K::Currency, nullptr,
       nullptr},
      {nullptr, "select sum(m * m) * 10000 from q where id = 3", "999999980000.0001", K::Currency, nullptr, nullptr},
      {nullptr, "select m * 0.000000049 from q where id = 4", "0", K::Currency, nullptr, nullptr},
      {nullptr, "select m * 0.000000149 + m * 0.000000000001 from q where id = 4", "0.0001", K::Currency, nullptr,
       nullptr},
      // What the layer reckons stays: comparisons, count, min, max, abs,
      // coalesce, a function that only compares money.
      {nullptr, "select count(m), max(m), abs(-m), coalesce(n, m) / 4 from q where id = 1", "1", K::Integer, nullptr,
       nullptr},
      {nullptr, "select coalesce(m, 0) / 2 from q where id = 1", "1.5", K::Currency, nullptr, nullptr},
      {nullptr, "select coalesce(n, m) / 4 from q where id = 9", "0.5", K::Currency, nullptr, nullptr},
      {nullptr, jet ? "select IIf(m > 1, 1, 0) from q where id = 1" : "select iif(m > 1, 1, 0) from q where id = 1", "1",
       K::Integer, nullptr, nullptr},
  };
  Run(exact, std::size(exact));

  struct RefusedCase {
    const char* sql;
    const char* stored;  // what the file still holds (nullptr: nothing to check)
    const char* storedExpected;
  };
  const RefusedCase refused[] = {
      {"select m + (1 / n) from q where id = 2", nullptr, nullptr},
      {"update q set m = m + (1 / n) where id = 2", "select m from q where id = 2", "5.5"},
      {"insert into q (id, m) select 30, m + (1 / n) from q where id = 2", "select count(*) from q where id = 30", "0"},
      {"select m / 0 from vv where id = 1", nullptr, nullptr},
      {"update q set m = (select x.m / x.n from vv x where x.id = q.id) where id = 2", "select m from q where id = 2",
       "5.5"},
      {"select x.e / 0 from (select n as e from q where id = 1 union all select m2 from u) x", nullptr, nullptr},
      // -(3 + -4.00) is 1.00, no whole number: its quotient by 3 is refused.
      {"select m + ((-(n + (-4.00))) / n) from q where id = 7", nullptr, nullptr},
      // Functions and operators over money that the layer does not reckon.
      {"select nullif(m, 0) / 2 from q where id = 1", nullptr, nullptr},
      {"update q set m = nullif(m, 0) / n where id = 2", "select m from q where id = 2", "5.5"},
      {jet ? "select IIf(m > 1, m, 0) from q where id = 1" : "select iif(m > 1, m, 0) from q where id = 1", nullptr,
       nullptr},
      {"select floor(m) from q where id = 1", nullptr, nullptr},
      {"select ceiling(m) from q where id = 1", nullptr, nullptr},
      {"select sign(m) from q where id = 1", nullptr, nullptr},
      {"select round(m, 1) from q where id = 1", nullptr, nullptr},
      {"select isnull(m, 0) from q where id = 1", nullptr, nullptr},
      {"select CAST(m AS int) from q where id = 3", nullptr, nullptr},
      {"update q set n = CAST(m AS int) where id = 2", "select n from q where id = 2", "0"},
      {"select m || 'x' from q where id = 1", nullptr, nullptr},
      {"select id from q where m like '3%'", nullptr, nullptr},
      {"select sum(m) over () from q", nullptr, nullptr},
      {"select min(m) over (order by id) from q", nullptr, nullptr},
      {"select m \\ 2 from q where id = 1", nullptr, nullptr},
      {"select m Mod 2 from q where id = 1", nullptr, nullptr},
      {"select m & 1 from q where id = 1", nullptr, nullptr},
      // Writes the pass does not follow.
      {"insert or replace into q (id, m) values (31, 0.00015)", "select count(*) from q where id = 31", "0"},
      {"replace into q (id, m) values (31, 0.00015)", "select count(*) from q where id = 31", "0"},
      {"insert into q (id, m) values (31, 0.00015) on conflict do nothing", "select count(*) from q where id = 31", "0"},
      {"create trigger ty after insert on u begin insert into y values (new.id, new.m2 * 0.00005); end",
       "select count(*) from sqlite_master where type = 'trigger'", "0"},
      {"create trigger tz after insert on f begin insert into y select * from f; end",
       "select count(*) from sqlite_master where type = 'trigger'", "0"},
      // The engines' syntax error, as on the server.
      {"insert into q (id, m) (select 32, m from q where id = 1)", "select count(*) from q where id = 32", "0"},
  };
  for (const RefusedCase& c : refused) {
    SCOPED_TRACE(c.sql);
    EXPECT_THROW(cn_.Execute(QString::fromUtf8(c.sql)), db::DbError);
    if (c.stored) {
      EXPECT_EQ(Stored(c.stored), std::string(c.storedExpected));
    }
  }
  // What is refused says what.
  try {
    cn_.Execute(QStringLiteral("select floor(m) from q where id = 1"));
  } catch (const db::DbError& e) {
    EXPECT_TRUE(e.Description().startsWith(QStringLiteral("Money arithmetic: the function floor() over money")))
        << e.Description().toStdString();
  }
}

// Chains of '*' and '/' of any length, reckoned from the left.
TEST_P(DialectMoneyArithmetic, ProductAndQuotientChainsOfAnyLength) {
  for (int n : {126, 127, 128, 200, 1000}) {
    SCOPED_TRACE(n);
    // m (3 on row 1) * 2 / 2 * 2 / 2 ... / 3: each quotient rounded.
    QString chain = QStringLiteral("m");
    for (int k = 1; k < n - 1; ++k) chain += k % 2 ? QStringLiteral(" * 2") : QStringLiteral(" / 2");
    chain += QStringLiteral(" / 7");
    // 3 or 6, then / 7 rounded at the fourth decimal.
    const QString expected = n % 2 ? QStringLiteral("0.8571") : QStringLiteral("0.4286");
    try {
      EXPECT_EQ(First(QStringLiteral("select %1 from q where id = 1").arg(chain)).ToString(), expected);
      EXPECT_EQ(Column(QStringLiteral("select id from q where %1 = %2").arg(chain, expected)), QStringLiteral("1"));
      cn_.Execute(QStringLiteral("update q set m = %1 where id = 1").arg(chain));
      EXPECT_EQ(Stored("select typeof(m) || ':' || m from q where id = 1"), "real:" + expected.toStdString());
      cn_.Execute(QStringLiteral("update q set m = 3 where id = 1"));
    } catch (const db::DbError& e) {
      ADD_FAILURE() << "raised: " << e.Description().toStdString();
    }
  }
}

// 6. A table another connection dropped and made again with other types.
TEST_P(DialectMoney, SchemaChangedByAnotherConnection) {
  cn_.Execute(QStringLiteral("create table z (id int, a int, e nvarchar(20))"));
  cn_.Execute(QStringLiteral("insert into z values (1, 1, 'abc')"));
  EXPECT_EQ(Column(QStringLiteral("select a + 1 from z")), QStringLiteral("2"));
  EXPECT_EQ(Column(QStringLiteral("select id from z where e = 'abc'")), QStringLiteral("1"));
  {
    db::Connection other;
    other.Open(ConnectionString());
    other.Execute(QStringLiteral("drop table z"));
    other.Execute(QStringLiteral("create table z (id int, a money, e datetime)"));
    other.Execute(QStringLiteral("insert into z values (1, 0.1, '2026/12/14')"));
    other.Execute(QStringLiteral("insert into z values (2, 0.2, '2026/12/15')"));
  }
  EXPECT_EQ(First(QStringLiteral("select sum(a) from z")).kind(), K::Currency);
  EXPECT_EQ(Column(QStringLiteral("select id from z where a * 3 = 0.6")), QStringLiteral("2"));
  EXPECT_THROW(cn_.Execute(QStringLiteral("select id from z where e = 'abc'")), db::DbError);
}

// 6b. The kinds of a statement's result columns follow the schema when a
// table is dropped and made again with a money column turned text and back:
// by this connection or another, inside a transaction or not. The same
// statement text runs each time (one prepared statement).
TEST_P(DialectMoney, ResultKindsFollowTheSchemaAfterDropAndCreate) {
  const bool jet = GetParam() == Dialect::Jet;
  const QString moneyType = jet ? QStringLiteral("CURRENCY") : QStringLiteral("money");
  const QString textType = jet ? QStringLiteral("TEXT(20)") : QStringLiteral("nvarchar(20)");
  db::Connection other;
  other.Open(ConnectionString());
  // Makes x again with v of money or text holding 1.23456 (written so).
  auto remake = [&](db::Connection& by, bool money, bool inTransaction) {
    if (inTransaction) by.BeginTrans();
    by.Execute(QStringLiteral("drop table x"));
    by.Execute(QStringLiteral("create table x (id int, v %1)").arg(money ? moneyType : textType));
    by.Execute(money ? QStringLiteral("insert into x values (1, 1.23456)")
                     : QStringLiteral("insert into x values (1, '1.23456')"));
    if (inTransaction) by.CommitTrans();
  };
  cn_.Execute(QStringLiteral("create table x (id int, v %1)").arg(moneyType));
  cn_.Execute(QStringLiteral("insert into x values (1, 1.23456)"));
  struct Step {
    bool byOther;
    bool inTransaction;  // the change and the reads
    bool money;
  };
  const Step steps[] = {
      {false, false, false}, {false, false, true}, {false, true, false}, {false, true, true},
      {true, false, false},  {true, false, true},  {true, true, false},  {true, true, true},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Step& s : steps) {
      SCOPED_TRACE(std::string(s.byOther ? "other" : "own") + (s.inTransaction ? " in a transaction" : "") +
                   (s.money ? " to money" : " to text"));
      remake(s.byOther ? other : cn_, s.money, s.inTransaction);
      if (s.inTransaction) cn_.BeginTrans();
      try {
        for (const char* query : {"select max(v) from x", "select max(v) as e from x where id = 1",
                                  "select * from (select max(v) as e from x) y"}) {
          SCOPED_TRACE(query);
          const Value v = First(QString::fromUtf8(query));
          EXPECT_EQ(v.kind(), s.money ? K::Currency : K::Text);
          EXPECT_EQ(v.ToString(), s.money ? QStringLiteral("1.2346") : QStringLiteral("1.23456"));
        }
        // What is stored: the amount rounded, the text as it was written.
        EXPECT_EQ(Column(s.money ? QStringLiteral("select id from x where v = 1.2346")
                                 : QStringLiteral("select id from x where v = '1.23456'")),
                  QStringLiteral("1"));
      } catch (const db::DbError& e) {
        ADD_FAILURE() << "raised: " << e.Description().toStdString();
      }
      if (s.inTransaction) cn_.CommitTrans();
    }
  }
}

// 6c. A text of several statements: each is typed on its own (money written
// with four decimals by each), a query among them gives the rows, and a
// trigger's body keeps its statements.
TEST_P(DialectMoney, EachStatementOfABatchIsTypedOnItsOwn) {
  const Case cases[] = {
      {"update t set m = m * 0.3 where id = 1; update t set m = m * 0.3 where id = 2",
       "select m from t where id in (1, 2) order by id", "0.03,0.0002", K::Currency},
      {nullptr, "select id from t where m = 0.0002", "2", K::Integer},
      {"update t set m = m * 0.3; update v set n = 1", "select m from t order by id", "0.009,0.0001,0", K::Currency},
      {nullptr, "select sum(n) from v", "2", K::Currency},
      {"update t set m = 0.1 where id = 1;;\n update w set n = n + 1 ; ", "select m from t where id = 1", "0.1",
       K::Currency},
      {nullptr, "select n from w order by id", "8,9", K::Integer},
      {nullptr, "select m * 0.3 from t where id = 1; update t set c = 'a;b' where id = 3", "0.03", K::Currency},
      {nullptr, "select c from t where id = 3", "a;b", K::Text},
      {nullptr, "update w set n = 5 where id = 2; select m * 0.3 from t where id = 1; select 7", "0.03",
       K::Currency},
      {nullptr, "select n from w where id = 2", "5", K::Integer},
      {"insert into t (id, m) values (7, 0.12345); insert into t (id, m) values (8, 0.33333)",
       "select m from t where id in (7, 8) order by id", "0.1235,0.3333", K::Currency},
      {nullptr, "select count(*) from t where m = 0.1235 or m = 0.3333", "2", K::Integer},
  };
  RunCases([&](const QString& s) { return Column(s); }, [&](const QString& s) { return First(s); }, cn_,
           cases, std::size(cases));
  // A trigger whose body holds ';' and a CASE ... END, made in a batch with
  // a write that fires it.
  cn_.Execute(QStringLiteral(
      "create trigger tg after update of g on t begin"
      " update w set n = n + 1 where id = new.id;"
      " update w set n = case when new.g > 5 then n + 100 else n end where id = 1;"
      " end; update t set g = 9 where id = 1"));
  EXPECT_EQ(Column(QStringLiteral("select n from w where id = 1")), QStringLiteral("109"));
  EXPECT_EQ(Column(QStringLiteral("select count(*) from sqlite_master where type = 'trigger'")), QStringLiteral("1"));
  EXPECT_THROW(cn_.Execute(QStringLiteral("update t set g = 1 where id = 1; update nosuch set g = 1")), db::DbError);
  EXPECT_EQ(Column(QStringLiteral("select g from t where id = 1")), QStringLiteral("1"));
}

// 6c'. What a star writes into money columns, and triggers and views, which
// the engine runs later by itself: exact or refused, and nothing written.
TEST_P(DialectMoney, StarWritesTriggersAndViewsExactOrRefused) {
  const bool jet = GetParam() == Dialect::Jet;
  cn_.Execute(QString::fromUtf8(jet ? "CREATE TABLE x (id LONG, m CURRENCY, d DATETIME, g LONG, c TEXT(20))"
                                    : "CREATE TABLE x (id int, m money NULL, d datetime NULL, g int, c nvarchar(20) NULL)"));
  cn_.Execute(QString::fromUtf8(jet ? "CREATE TABLE r (id LONG, m DOUBLE, d DATETIME, g LONG, c TEXT(20))"
                                    : "CREATE TABLE r (id int, m float, d datetime NULL, g int, c nvarchar(20) NULL)"));
  cn_.Execute(QStringLiteral("insert into r (id, m, g) values (9, 0.00015, 1)"));

  // A table's money column copied through a star is already four decimals.
  cn_.Execute(QStringLiteral("insert into x select * from t"));
  EXPECT_EQ(Stored("select count(*) from x where m = 0.0005 or m = -0.0001 or m = 0.1"), "3");
  cn_.Execute(QStringLiteral("insert into x select t.* from t where id = 2"));
  EXPECT_EQ(Stored("select count(*) from x where m = 0.0005"), "2");

  // Anything else a star would write into a money column is refused.
  const char* const refused[] = {
      "insert into x select * from r",
      "insert into x select r.* from r",
      "insert into x select * from (select id, m * 0.3 as m, d, g, c from t) y",
      "insert into x (id, m) select * from (select id, m from t) y",
      "create trigger tx after insert on w begin update t set m = m * 0.3 where id = new.id; end",
      "create trigger ty after insert on w begin insert into t (id, m) select id, n from v; end",
      "create view vx as select id, m * 0.3 as e from t",
      "create view vy as select g, sum(m) as e from t group by g",
  };
  for (const char* sql : refused) {
    SCOPED_TRACE(sql);
    EXPECT_THROW(cn_.Execute(QString::fromUtf8(sql)), db::DbError);
  }
  EXPECT_EQ(Stored("select count(*) from x"), "4");
  EXPECT_EQ(Stored("select count(*) from sqlite_master where type in ('trigger', 'view')"), "0");

  // Named columns are rounded; a trigger or view that neither computes with
  // nor writes money is made.
  cn_.Execute(QStringLiteral("insert into x (id, m) select id, m from r"));
  EXPECT_EQ(Stored("select count(*) from x where id = 9 and m = 0.0002"), "1");
  cn_.Execute(QStringLiteral("update x set m = '0.00015' where id = 3"));
  EXPECT_EQ(Stored("select count(*) from x where id = 3 and m = 0.0002"), "1");
  cn_.Execute(QStringLiteral("create trigger ok before delete on t when old.m > 1 begin select raise(abort, 'kept'); end"));
  cn_.Execute(QStringLiteral("create view vz as select id, m from t"));
  EXPECT_EQ(Stored("select count(*) from sqlite_master where type in ('trigger', 'view')"), "2");
}

// 6d. select * and x.* over derived tables and CTEs keep the kinds of the
// items they stand for.
TEST_P(DialectMoney, StarsOverDerivedTablesKeepTheKinds) {
  cn_.Execute(QStringLiteral("insert into t (id, m, d) values (4, 3, '2026-12-13T08:00:00')"));
  const Case cases[] = {
      {nullptr, "select * from (select max(m) as e from t) x", "3", K::Currency},
      {nullptr, "select x.* from (select max(m) as e from t where id < 4) x", "0.1", K::Currency},
      {nullptr, "select * from (select m * CAST(0.3 AS money) as e, id from t where id = 2) x", "0.0002",
       K::Currency},
      {nullptr, "select x.e, x.* from (select id, m * CAST(0.3 AS money) as e from t where id = 2) x", "0.0002",
       K::Currency},
      {nullptr, "select x.*, 1 from (select id, m * CAST(0.3 AS money) as e from t where id = 2) x", "2",
       K::Integer},
      {nullptr, "select * from (select max(d) as e from t) x", "2026/12/14 10:00:00", K::DateTime},
      {nullptr, "select * from (select * from (select min(d) as e from t) y) x", "2026/12/13 8:00:00",
       K::DateTime},
      {nullptr, "with y as (select max(m) as e from t) select * from y", "3", K::Currency},
      {nullptr, "with y (f) as (select sum(m) from t where id < 4) select * from y", "0.1004", K::Currency},
      {nullptr, "select * from (select sum(m) as s from t) x, w where w.id = 1", "3.1004", K::Currency},
  };
  RunCases([&](const QString& s) { return Column(s); }, [&](const QString& s) { return First(s); }, cn_,
           cases, std::size(cases));
  // The second column of x.* (the product, 0.00015 to four decimals).
  db::Recordset rs = cn_.Execute(
      QStringLiteral("select x.* from (select id, m * CAST(0.3 AS money) as e from t where id = 2) x"));
  ASSERT_FALSE(rs.Eof());
  EXPECT_EQ(rs.Fields(QStringLiteral("e")).kind(), K::Currency);
  EXPECT_EQ(rs.Fields(QStringLiteral("e")).ToString(), QStringLiteral("0.0002"));
  rs = cn_.Execute(QStringLiteral("select * from (select sum(m) as s from t) x, w where w.id = 1"));
  ASSERT_FALSE(rs.Eof());
  EXPECT_EQ(rs.Fields(QStringLiteral("s")).kind(), K::Currency);
  EXPECT_EQ(rs.Fields(QStringLiteral("s")).ToString(), QStringLiteral("3.1004"));
  EXPECT_EQ(rs.Fields(QStringLiteral("n")).kind(), K::Integer);
}

// 7. A text that begins with U+FEFF keeps it.
TEST_P(DialectMoney, LeadingByteOrderMarkIsKept) {
  const QString text = QString(QChar(0xFEFF)) + QStringLiteral("顧客");
  const QString two = QString(2, QChar(0xFEFF));
  cn_.Execute(QStringLiteral("update t set c = '%1' where id = 1").arg(text));
  cn_.Execute(QStringLiteral("update t set c = '%1' where id = 2").arg(two));
  EXPECT_EQ(First(QStringLiteral("select c from t where id = 1")).ToString(), text);
  EXPECT_EQ(First(QStringLiteral("select c from t where id = 2")).ToString(), two);
  // Read and written back, the row stays as it was.
  const QString read = First(QStringLiteral("select c from t where id = 1")).ToString();
  cn_.Execute(QStringLiteral("update t set c = '%1' where id = 3").arg(read));
  EXPECT_EQ(Column(QStringLiteral("select id from t where c = '%1' order by id").arg(text)), QStringLiteral("1,3"));
}

// The customer pull's resend query reads its latest sale
// through two derived tables: a date-time.
TEST_P(DialectMoney, CustomerPullResendQueryReadsItsLatestSaleAsADateTime) {
  cn_.Execute(QStringLiteral("create table 売上テーブル (顧客コード nvarchar(10), 売上日時 datetime, 店舗コード nvarchar(4))"));
  cn_.Execute(QStringLiteral("create table 顧客マスタ (顧客コード nvarchar(10), 来店履歴１ nvarchar(10))"));
  cn_.Execute(QStringLiteral("insert into 売上テーブル values ('C1', '2026/12/14 9:05:00', '0001')"));
  cn_.Execute(QStringLiteral("insert into 売上テーブル values ('C1', '2026/12/14 10:00:00', '0001')"));
  cn_.Execute(QStringLiteral("insert into 顧客マスタ values ('C1', '2026/12/01')"));
  const QString query = QStringLiteral(
      " select tmp2.顧客コード,tmp2.最終売上日,cus.来店履歴１,tmp2.最終店舗"
      " from 顧客マスタ cus WITH (nolock),"
      " ( select distinct tmp.顧客コード,tmp.最新日 as 最終売上日,buy.店舗コード as 最終店舗"
      " from 売上テーブル buy,"
      " ( select 顧客コード,max(売上日時) as  最新日 from 売上テーブル group by 顧客コード ) as tmp"
      " Where tmp.顧客コード = buy.顧客コード and tmp.最新日=buy.売上日時 ) as tmp2"
      " Where tmp2.顧客コード = cus.顧客コード"
      " and convert(char(10),tmp2.最終売上日,111)>cus.来店履歴１"
      " and tmp2.最終店舗='0001' order by tmp2.顧客コード");
  db::Recordset rs = cn_.Execute(query);
  ASSERT_FALSE(rs.Eof());
  const Value latest = rs.Fields(QStringLiteral("最終売上日"));
  EXPECT_EQ(latest.kind(), K::DateTime);
  EXPECT_EQ(latest.ToDateTime(), QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
}

INSTANTIATE_TEST_SUITE_P(BothDialects, DialectMoney, ::testing::Values(Dialect::SqlServer, Dialect::Jet),
                         [](const ::testing::TestParamInfo<Dialect>& info) {
                           return std::string(info.param == Dialect::Jet ? "Jet" : "SqlServer");
                         });
INSTANTIATE_TEST_SUITE_P(BothDialects, DialectMoneyArithmetic, ::testing::Values(Dialect::SqlServer, Dialect::Jet),
                         [](const ::testing::TestParamInfo<Dialect>& info) {
                           return std::string(info.param == Dialect::Jet ? "Jet" : "SqlServer");
                         });

// 5. Each parenthesized group is resolved once: deep nesting rewrites in
// linear time.
class MoneySchema final : public db::dialect::Schema {
 public:
  bool HasTable(const QString& table) override { return table == QLatin1String("t"); }
  db::dialect::ColumnType TypeOf(const QString& table, const QString& column) override {
    if (table != QLatin1String("t")) return db::dialect::ColumnType::Unknown;
    return column == QLatin1String("m") ? db::dialect::ColumnType::Money : db::dialect::ColumnType::Other;
  }
};

TEST(DialectMoneyRewrite, DeepNestingRewritesInLinearTime) {
  for (Dialect dialect : {Dialect::SqlServer, Dialect::Jet}) {
    MoneySchema schema;
    std::vector<db::dialect::ResultItem> items;
    QString open, close;
    for (int k = 0; k < 8000; ++k) {
      open += QStringLiteral("(m + ");
      close += QLatin1Char(')');
    }
    const QString sql = QStringLiteral("select ") + open + QStringLiteral("0") + close + QStringLiteral(" from t");
    QElapsedTimer timer;
    timer.start();
    const QString out = db::dialect::Rewrite(sql, dialect, &schema, &items);
    EXPECT_LT(timer.elapsed(), 1500);  // 11.6 s before
    EXPECT_EQ(out.count(QStringLiteral("tp_mx(")), 8000);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].type, db::dialect::ColumnType::Money);
  }
}

// 6e. CTEs that each read the one before through two sources: each
// source's columns are resolved once (26 CTEs, under a millisecond).
TEST(DialectMoneyRewrite, ChainedCtesThroughStarsRewriteInLinearTime) {
  for (Dialect dialect : {Dialect::SqlServer, Dialect::Jet}) {
    MoneySchema schema;
    std::vector<db::dialect::ResultItem> items;
    QString sql = QStringLiteral("with c0 as (select id, m from t)");
    for (int k = 1; k <= 25; ++k) {
      sql += QStringLiteral(", c%1 as (select * from c%2 a join c%2 b on a.id = b.id)").arg(k).arg(k - 1);
    }
    sql += QStringLiteral(" select x.*, m * 0.3 from c25 x where m + 0.1 = 0.2");
    QElapsedTimer timer;
    timer.start();
    db::dialect::Rewrite(sql, dialect, &schema, &items);
    EXPECT_LT(timer.elapsed(), 1000);  // 7.3 s before
  }
}

}  // namespace
