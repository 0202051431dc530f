// Money and date-time semantics by declared type, as the original engines
// give them: tables created through the layer with the engines' own type
// names, money reckoned in decimal, date-time columns compared, ordered and
// aggregated as date-times, and texts that are no date-time refused.

#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "support/db/db_fixture.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

namespace {

using db::Dialect;
using db::Value;

// The same table in each engine's words.
const char* const kServerTable =
    "CREATE TABLE [売上] ([伝票コード] nvarchar(20) NOT NULL, [売上日時] [datetime] NULL, 登録日 smalldatetime, "
    "[合計] [money] NULL, 値引 smallmoney, 数量 int, 備考 nvarchar(50))";
const char* const kJetTable =
    "CREATE TABLE 売上 (伝票コード TEXT(20) NOT NULL, 売上日時 DATETIME, 登録日 DATE, 合計 CURRENCY, "
    "値引 MONEY, 数量 LONG, 備考 TEXT(50))";

// Date-times written in the forms the programs write: a one-digit hour, ISO
// with a fraction, a date alone.
const char* const kRows[] = {
    "insert into 売上 values ('A', '2026/12/14 9:05:00', '2026/12/14', 0.1, 0, 1, 'x')",
    "insert into 売上 values ('B', '2026/12/14 10:00:00', '2026/12/14', 0.2, 0.05, 2, 'x')",
    "insert into 売上 values ('C', '2026-12-13T23:59:59.500', '2026/12/13', 0.7, 0, 3, 'y')",
    "insert into 売上 values ('D', '2026/12/15', NULL, NULL, NULL, 4, 'y')",
};

class DialectTypes : public ::testing::TestWithParam<Dialect> {
 protected:
  void SetUp() override {
    if (GetParam() == Dialect::Jet) {
      cn_ = tpt::CreateFileDatabase(dir_.File(QStringLiteral("front/Pelmo.mdb")));
      cn_.Execute(QString::fromUtf8(kJetTable));
    } else {
      cn_ = tpt::CreateServerDatabase(dir_.Path(), QStringLiteral("head"));
      cn_.Execute(QString::fromUtf8(kServerTable));
    }
    for (const char* row : kRows) cn_.Execute(QString::fromUtf8(row));
  }

  Value First(const QString& sql) {
    db::Recordset rs = cn_.Execute(sql);
    EXPECT_FALSE(rs.Eof()) << sql.toStdString();
    return rs.Eof() ? Value() : rs.Fields(0);
  }

  QString Column(const QString& sql) {
    db::Recordset rs = cn_.Execute(sql);
    QStringList values;
    for (; !rs.Eof(); rs.MoveNext()) values << rs.Fields(0).ToString();
    return values.join(QLatin1Char(','));
  }

  tpt::TempDir dir_;
  db::Connection cn_;
};

struct MoneyCase {
  const char* sql;
  const char* text;  // the value by the general conversion; "" for Null
};

TEST_P(DialectTypes, MoneyExpressionsAreExactAndReadAsCurrency) {
  const MoneyCase cases[] = {
      {"select sum(合計) as s from 売上 where 伝票コード in ('A','B')", "0.3"},
      {"select sum(合計) + sum(値引) as s from 売上", "1.05"},
      {"select sum(合計 - 値引) as s from 売上", "0.95"},
      {"select 合計 + 0.2 as s from 売上 where 伝票コード = 'A'", "0.3"},
      {"select 合計 * 3 from 売上 where 伝票コード = 'A'", "0.3"},
      {"select 数量 * 合計 - 0.3 from 売上 where 伝票コード = 'B'", "0.1"},
      {"select (合計 + 0.2) * 10 from 売上 where 伝票コード = 'A'", "3"},
      {"select CAST(0.1 as money) + CAST(0.2 as money) as s", "0.3"},
      {"select avg(合計) from 売上 where 伝票コード in ('A','B')", "0.15"},
      {"select max(合計) from 売上", "0.7"},
      {"select coalesce(sum(合計), 0) from 売上 where 伝票コード = 'Z'", "0"},
      // A sum of Nulls only, and of no rows, is Null.
      {"select sum(合計) from 売上 where 伝票コード = 'D'", ""},
      {"select sum(合計) from 売上 where 伝票コード = 'Z'", ""},
  };
  for (const MoneyCase& c : cases) {
    SCOPED_TRACE(c.sql);
    const Value v = First(QString::fromUtf8(c.sql));
    EXPECT_EQ(v.ToString().toStdString(), std::string(c.text));
    EXPECT_EQ(v.kind(), *c.text ? Value::Kind::Currency : Value::Kind::Null);
  }
  // A condition on a money sum or sum finds the rows it should.
  EXPECT_EQ(Column(QStringLiteral("select 伝票コード from 売上 where 合計 + 0.2 = 0.3 or 合計 * 3 = 0.6 "
                                  "order by 伝票コード")),
            QStringLiteral("A,B"));
  EXPECT_EQ(Column(QStringLiteral("select 備考 from 売上 group by 備考 having sum(合計) = 0.3")),
            QStringLiteral("x"));
  EXPECT_EQ(Column(QStringLiteral("select count(*) from (select sum(合計) as s from 売上 where 伝票コード "
                                  "in ('A','B')) x where x.s = 0.3")),
            QStringLiteral("1"));
  // Ten tenths make exactly one.
  for (int i = 0; i < 10; ++i) cn_.Execute(QStringLiteral("insert into 売上 (伝票コード, 合計) values ('T%1', 0.1)").arg(i));
  EXPECT_EQ(First(QStringLiteral("select sum(合計) from 売上 where 伝票コード like 'T%'")).ToString(),
            QStringLiteral("1"));
  // A money result written back stays exact.
  cn_.Execute(QStringLiteral("update 売上 set 合計 = 合計 + 0.2 where 伝票コード = 'A'"));
  EXPECT_EQ(First(QStringLiteral("select 合計 from 売上 where 伝票コード = 'A'")).ToString(), QStringLiteral("0.3"));
  EXPECT_EQ(Column(QStringLiteral("select 伝票コード from 売上 where 合計 = 0.3")), QStringLiteral("A"));
  // A text that is no amount fails as the engines fail it.
  EXPECT_THROW(cn_.Execute(QStringLiteral("select 合計 + 'abc' from 売上")), db::DbError);
}

TEST_P(DialectTypes, DateTimeColumnsCompareOrderAndAggregateAsDateTimes) {
  // Text order would put 10:00 before 9:05 and the ISO row after both.
  EXPECT_EQ(Column(QStringLiteral("select 伝票コード from 売上 order by 売上日時")), QStringLiteral("C,A,B,D"));
  EXPECT_EQ(Column(QStringLiteral("select 伝票コード from 売上 where 売上日時 >= '2026/12/14' order by 伝票コード")),
            QStringLiteral("A,B,D"));
  EXPECT_EQ(Column(QStringLiteral("select 伝票コード from 売上 where 売上日時 < '2026/12/14 9:30:00' order by 伝票コード")),
            QStringLiteral("A,C"));
  EXPECT_EQ(Column(QStringLiteral("select 伝票コード from 売上 where 登録日 = '2026/12/14' order by 伝票コード")),
            QStringLiteral("A,B"));

  const Value latest = First(QStringLiteral("select max(売上日時) as m from 売上 where 伝票コード <> 'D'"));
  EXPECT_EQ(latest.kind(), Value::Kind::DateTime);
  EXPECT_EQ(latest.ToDateTime(), QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
  const Value earliest = First(QStringLiteral("select min(売上日時) from 売上"));
  EXPECT_EQ(earliest.kind(), Value::Kind::DateTime);
  EXPECT_EQ(earliest.ToDateTime(), QDateTime(QDate(2026, 12, 13), QTime(23, 59, 59, 500)));
  EXPECT_EQ(Column(QStringLiteral("select 伝票コード from 売上 where 売上日時 = (select max(売上日時) from 売上 "
                                  "where 数量 < 3)")),
            QStringLiteral("B"));

  // A column added later takes the same declaration.
  cn_.Execute(QStringLiteral("ALTER TABLE 売上 ADD 送信日 datetime NULL"));
  cn_.Execute(QStringLiteral("update 売上 set 送信日 = '2026/12/14 9:05:00' where 伝票コード = 'A'"));
  cn_.Execute(QStringLiteral("update 売上 set 送信日 = '2026/12/14 10:00:00' where 伝票コード = 'B'"));
  EXPECT_EQ(Column(QStringLiteral("select 伝票コード from 売上 where 送信日 is not null order by 送信日 desc")),
            QStringLiteral("B,A"));
  EXPECT_EQ(First(QStringLiteral("select max(送信日) from 売上")).ToDateTime(),
            QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
}

TEST_P(DialectTypes, TextThatIsNoDateTimeAgainstADateTimeColumnRaises) {
  const char* refused[] = {
      "select 伝票コード from 売上 where 売上日時 >= 'abc'",
      "select 伝票コード from 売上 where '2026/13/01' < 売上日時",
      "select 伝票コード from 売上 where 売上日時 between '2026/12/01' and '12月末'",
      "select 伝票コード from 売上 where 売上日時 not in ('2026/12/14', 'x')",
      "select 伝票コード from 売上 s where s.登録日 = '20261314'",
      "update 売上 set 数量 = 0 where 売上日時 < '不明'",
      "delete from 売上 where 売上日時 = '2026/12/14 25:00:00'",
  };
  for (const char* sql : refused) {
    SCOPED_TRACE(sql);
    try {
      cn_.Execute(QString::fromUtf8(sql));
      ADD_FAILURE() << "accepted";
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.Number(), db::kConversionFailed);
      EXPECT_EQ(e.Description(), QString::fromUtf8(db::kDateConversionDescription));
    }
  }
  EXPECT_EQ(Column(QStringLiteral("select count(*) from 売上 where 数量 = 0")), QStringLiteral("0"));
  EXPECT_EQ(Column(QStringLiteral("select count(*) from 売上")), QStringLiteral("4"));
  // Texts against other columns, and date-times in every written form, pass.
  EXPECT_EQ(Column(QStringLiteral("select 伝票コード from 売上 where 備考 = 'abc' or 伝票コード = 'A'")),
            QStringLiteral("A"));
  EXPECT_EQ(Column(QStringLiteral("select 伝票コード from 売上 where 売上日時 in ('20261215', '2026-12-14 09:05') "
                                  "order by 1")),
            QStringLiteral("A,D"));
}

TEST_P(DialectTypes, DistinctRowKeepsDuplicatesOfOneTable) {
  EXPECT_EQ(Column(QStringLiteral("SELECT DISTINCTROW 備考 FROM 売上 order by 備考")), QStringLiteral("x,x,y,y"));
}

INSTANTIATE_TEST_SUITE_P(BothDialects, DialectTypes, ::testing::Values(Dialect::SqlServer, Dialect::Jet),
                         [](const ::testing::TestParamInfo<Dialect>& info) {
                           return std::string(info.param == Dialect::Jet ? "Jet" : "SqlServer");
                         });

// A table another connection made after this one read the schema is typed
// all the same.
TEST(DialectTypesSchema, TablesMadeByAnotherConnectionAreTyped) {
  tpt::TempDir dir;
  db::Connection cn = tpt::CreateServerDatabase(dir.Path(), QStringLiteral("head"));
  cn.Execute(QStringLiteral("create table 先 (a int)"));
  cn.Execute(QStringLiteral("select * from 先"));
  db::Connection other;
  other.Open(tpt::ServerConnectionString(dir.Path(), QStringLiteral("head")));
  other.Execute(QStringLiteral("create table 後 (金額 money, 日時 datetime)"));
  other.Execute(QStringLiteral("insert into 後 values (0.1, '2026/12/14 9:00:00')"));
  other.Execute(QStringLiteral("insert into 後 values (0.2, '2026/12/14 10:00:00')"));
  db::Recordset rs = cn.Execute(QStringLiteral("select sum(金額) as s, max(日時) as m from 後"));
  EXPECT_EQ(rs.Fields(QStringLiteral("s")).kind(), Value::Kind::Currency);
  EXPECT_EQ(rs.Fields(QStringLiteral("s")).ToString(), QStringLiteral("0.3"));
  EXPECT_EQ(rs.Fields(QStringLiteral("m")).ToString(), QStringLiteral("2026/12/14 10:00:00"));
  EXPECT_THROW(cn.Execute(QStringLiteral("select * from 後 where 日時 > 'abc'")), db::DbError);
}


// A name asked of a table while it was none of its columns (an alias
// reckoned with in ORDER BY) is typed as the column once a column of that
// name is added, by this connection or another.
TEST(DialectTypesSchema, ANameThatWasNoColumnIsTypedOnceItIsOne) {
  tpt::TempDir dir;
  db::Connection cn = tpt::CreateServerDatabase(dir.Path(), QStringLiteral("head"));
  db::Connection other;
  other.Open(tpt::ServerConnectionString(dir.Path(), QStringLiteral("head")));
  cn.Execute(QStringLiteral("create table z (id int, a int)"));
  cn.Execute(QStringLiteral("insert into z values (1, 5)"));
  const struct {
    db::Connection* by;
    const char* name;
  } steps[] = {{&cn, "q"}, {&other, "r"}};
  for (const auto& s : steps) {
    const QString name = QString::fromLatin1(s.name);
    SCOPED_TRACE(s.name);
    EXPECT_EQ(cn.Execute(QStringLiteral("select a + 1 as %1 from z order by %1 + 0").arg(name)).Fields(0).ToString(),
              QStringLiteral("6"));
    s.by->Execute(QStringLiteral("alter table z add %1 money").arg(name));
    s.by->Execute(QStringLiteral("update z set %1 = 0.1").arg(name));
    const Value v = cn.Execute(QStringLiteral("select %1 * 3 from z").arg(name)).Fields(0);
    EXPECT_EQ(v.kind(), Value::Kind::Currency);
    EXPECT_EQ(v.ToString(), QStringLiteral("0.3"));
  }
}

// Inside a transaction the schema is checked once for its snapshot: a table
// another connection made again between two transactions, or one this
// connection changed and then rolled back to a savepoint, is typed as it
// now stands.
TEST(DialectTypesSchema, TypesFollowTheSchemaAcrossTransactionsAndSavepoints) {
  tpt::TempDir dir;
  db::Connection cn = tpt::CreateServerDatabase(dir.Path(), QStringLiteral("head"));
  cn.Execute(QStringLiteral("create table z (id int, e nvarchar(20))"));
  cn.Execute(QStringLiteral("insert into z values (1, 'abc')"));
  cn.BeginTrans();
  EXPECT_EQ(cn.Execute(QStringLiteral("select id from z where e = 'abc'")).Fields(QStringLiteral("id")).ToString(),
            QStringLiteral("1"));
  cn.CommitTrans();
  {
    db::Connection other;
    other.Open(tpt::ServerConnectionString(dir.Path(), QStringLiteral("head")));
    other.Execute(QStringLiteral("drop table z"));
    other.Execute(QStringLiteral("create table z (id int, e datetime)"));
    other.Execute(QStringLiteral("insert into z values (1, '2026/12/14')"));
  }
  cn.BeginTrans();
  EXPECT_THROW(cn.Execute(QStringLiteral("select id from z where e = 'abc'")), db::DbError);
  // An inner transaction (a savepoint) makes the column a text; rolled back,
  // the column is a date-time again.
  cn.BeginTrans();
  cn.Execute(QStringLiteral("drop table z"));
  cn.Execute(QStringLiteral("create table z (id int, e nvarchar(20))"));
  cn.Execute(QStringLiteral("insert into z values (2, 'abc')"));
  EXPECT_EQ(cn.Execute(QStringLiteral("select id from z where e = 'abc'")).Fields(QStringLiteral("id")).ToString(),
            QStringLiteral("2"));
  cn.RollbackTrans();
  EXPECT_THROW(cn.Execute(QStringLiteral("select id from z where e = 'abc'")), db::DbError);
  EXPECT_EQ(cn.Execute(QStringLiteral("select id from z where e = '2026/12/14'")).Fields(QStringLiteral("id")).ToString(),
            QStringLiteral("1"));
  cn.CommitTrans();
}

// A query outside a transaction ends its read when it is done: another
// connection's write and checkpoint go through, and a write of this one
// waits for no read of its own.
TEST(DialectTypesSchema, AQueryOutsideATransactionLeavesNoReadOpen) {
  tpt::TempDir dir;
  db::Connection cn = tpt::CreateServerDatabase(dir.Path(), QStringLiteral("head"));
  cn.Execute(QStringLiteral("create table z (id int, e datetime)"));
  cn.Execute(QStringLiteral("insert into z values (1, '2026/12/14')"));
  EXPECT_EQ(cn.Execute(QStringLiteral("select id from z where e = '2026/12/14'")).Fields(QStringLiteral("id")).ToString(),
            QStringLiteral("1"));
  db::Connection other;
  other.Open(tpt::ServerConnectionString(dir.Path(), QStringLiteral("head")));
  other.Execute(QStringLiteral("insert into z values (2, '2026/12/15')"));
  // A full checkpoint completes only when no connection reads an older
  // snapshot.
  db::Recordset rs = other.Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
  EXPECT_EQ(rs.Fields(0).ToString(), QStringLiteral("0"));
  cn.Execute(QStringLiteral("update z set e = '2026/12/16' where id = 2"));
  EXPECT_EQ(other.Execute(QStringLiteral("select id from z where e = '2026/12/16'")).Fields(QStringLiteral("id")).ToString(),
            QStringLiteral("2"));
}

}  // namespace
