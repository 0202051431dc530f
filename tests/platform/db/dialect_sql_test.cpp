// SQL in, rows out: the statement forms the operations send, run through a
// real connection on a temporary SQLite file in each dialect (the store file
// with Jet forms, a "sqlite:" server with SQL Server forms).

#include "platform/db/connection.h"
#include "platform/db/db_error.h"
#include "support/db/db_fixture.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

namespace {

using db::Dialect;

// Rows in several stored date-time forms: midnight as a date alone, a time
// without leading zero, ISO with 'T' and a fraction, the empty text, Null,
// an explicit midnight and yyyymmdd.
const char* const kSchema = R"sql(
CREATE TABLE 予定 (
  コード TEXT NOT NULL,
  名前 TEXT,
  日時 DATETEXT COLLATE DT,
  金額 MONEY,
  数 INTEGER,
  住所１ TEXT,
  [10000枚] INTEGER
);
INSERT INTO 予定 VALUES ('A', '山田花子', '2026/12/14', 100, 1, '住所１', 5);
INSERT INTO 予定 VALUES ('B', '山田太郎', '2026/12/14 9:05:00', 200, 2, '住所1', 6);
INSERT INTO 予定 VALUES ('C', '佐藤', '2026-12-14T09:05:00.500', 300, 3, NULL, 7);
INSERT INTO 予定 VALUES ('D', '鈴木', '', 400, 4, NULL, 8);
INSERT INTO 予定 VALUES ('E', '田中', NULL, 500, 5, NULL, 9);
INSERT INTO 予定 VALUES ('F', '伊藤', '2026/12/15 0:00:00', 600, 6, NULL, 10);
INSERT INTO 予定 VALUES ('G', '渡辺', '20261213', 700, 7, NULL, 11);
)sql";

const QDateTime kNow(QDate(2026, 12, 14), QTime(10, 0, 0));

struct RowsCase {
  const char* sql;
  const char* rows;  // first column of each row, joined by ','
};

class DialectRows : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = tpt::CreateFileDatabase(dir_.File(QStringLiteral("front/Pelmo.mdb")));
    server_ = tpt::CreateServerDatabase(dir_.Path(), QStringLiteral("head"));
    for (db::Connection* cn : {&file_, &server_}) {
      cn->SetClock([] { return kNow; });
      tpt::ApplySql(*cn, QString::fromUtf8(kSchema));
    }
  }

  db::Connection& On(Dialect d) { return d == Dialect::Jet ? file_ : server_; }

  // The first column of every row, as text, joined by ','.
  QString Column(Dialect d, const char* sql) {
    db::Recordset rs = On(d).Execute(QString::fromUtf8(sql));
    QStringList values;
    for (; !rs.Eof(); rs.MoveNext()) values << rs.Fields(0).ToString();
    return values.join(QLatin1Char(','));
  }

  db::Value First(Dialect d, const char* sql) {
    db::Recordset rs = On(d).Execute(QString::fromUtf8(sql));
    EXPECT_FALSE(rs.Eof()) << sql;
    return rs.Eof() ? db::Value() : rs.Fields(0);
  }

  void ExpectRows(Dialect d, std::initializer_list<RowsCase> cases) {
    for (const RowsCase& c : cases) {
      SCOPED_TRACE(c.sql);
      try {
        EXPECT_EQ(Column(d, c.sql).toStdString(), std::string(c.rows));
      } catch (const db::DbError& e) {
        ADD_FAILURE() << e.Description().toStdString();
      }
    }
  }

  tpt::TempDir dir_;
  db::Connection file_;
  db::Connection server_;
};

}  // namespace

TEST_F(DialectRows, DateTimeComparisonsInBothDialects) {
  for (Dialect d : {Dialect::SqlServer, Dialect::Jet}) {
    SCOPED_TRACE(d == Dialect::Jet ? "Jet" : "SQL Server");
    ExpectRows(d,
               {
                   // Midnight only, whatever the stored form.
                   {"select コード from 予定 where 日時 = '2026/12/14' order by コード", "A"},
                   {"select コード from 予定 where 日時 = '2026-12-14 00:00:00' order by コード", "A"},
                   {"select コード from 予定 where 日時 >= '2026/12/14 9:05:00' order by コード", "B,C,F"},
                   {"select コード from 予定 where 日時 > '2026/12/14 9:05:00' order by コード", "C,F"},
                   {"select コード from 予定 where '2026/12/14 9:05' = 日時 order by コード", "B"},
                   // The empty text is 1900/01/01 00:00:00.
                   {"select コード from 予定 where 日時 > '' order by コード", "A,B,C,F,G"},
                   {"select コード from 予定 where 日時 = '' order by コード", "D"},
                   {"select コード from 予定 where 日時 < '2026/12/14' order by コード", "D,G"},
                   {"select コード from 予定 where 日時 = '1900/01/01' order by コード", "D"},
                   // Ordering by the collation.
                   {"select コード from 予定 where 日時 is not null order by 日時, コード", "D,G,A,B,C,F"},
                   {"select コード from 予定 where 日時 between '2026/12/14' and '2026/12/14 23:59:59' order by コード",
                    "A,B,C"},
                   // The clock.
                   {"select コード from 予定 where 日時 < getdate() order by コード", "A,B,C,D,G"},
                   {"select コード from 予定 where 日時 > getdate() order by コード", "F"},
               });
  }
  ExpectRows(Dialect::SqlServer,
             {
                 {"select コード from 予定 where convert(char(10),日時,111) = '2026/12/14' order by コード", "A,B,C"},
                 {"select コード from 予定 where convert(char(10),日時,111) >= '2026/12/14' order by コード",
                  "A,B,C,F"},
                 // The text is compared with the current date and time: today is not after now.
                 {"select コード from 予定 where convert(char(10),日時,111) > getdate() order by コード", "F"},
             });
  ExpectRows(Dialect::Jet,
             {
                 {"select コード from 予定 where 日時 = #2026/12/14# order by コード", "A"},
                 {"select コード from 予定 where 日時 >= #2026/12/14 9:05:00# order by コード", "B,C,F"},
                 {"select コード from 予定 where 日時 >= #2026/12/14# and 日時 < #2026/12/15# order by コード",
                  "A,B,C"},
                 {"SELECT コード FROM 予定 where 日時 is not null and 日時 <> '' and "
                  "cdate(format(日時,\"yyyy/MM/dd\")) = #2026/12/14# order by コード",
                  "A,B,C"},
                 {"select コード from 予定 where 日時 < Now() order by コード", "A,B,C,D,G"},
             });
}

// A stored text that is not a date-time sorts after every date-time, so that
// the order stays one order; such a text in a condition is refused.
TEST_F(DialectRows, NonDateTextsSortAfterDates) {
  for (Dialect d : {Dialect::SqlServer, Dialect::Jet}) {
    On(d).Execute(QStringLiteral("insert into 予定 (コード, 日時) values ('X', '未定')"));
    On(d).Execute(QStringLiteral("insert into 予定 (コード, 日時) values ('Y', '2026/12')"));
    EXPECT_THROW(On(d).Execute(QStringLiteral("select コード from 予定 where 日時 = '未定'")), db::DbError);
    ExpectRows(d, {
                      {"select コード from 予定 where 日時 is not null order by 日時 desc, コード", "X,Y,F,C,B,A,G,D"},
                      {"select コード from 予定 where 日時 > '2099/01/01' order by コード", "X,Y"},
                  });
  }
}

// The SQL Server forms; the store file is sent the same forms (TOP, CAST,
// getdate()) and the layer accepts every one of them on both.
TEST_F(DialectRows, SqlServerFormsInBothDialects) {
  for (Dialect d : {Dialect::SqlServer, Dialect::Jet}) {
    SCOPED_TRACE(d == Dialect::Jet ? "Jet" : "SQL Server");
    ExpectRows(d,
             {
                 {"SELECT top 1 コード from 予定 order by コード desc", "G"},
                 {"SELECT Top 2 コード from 予定 WITH (nolock) order by コード ;", "A,B"},
                 {"select distinct top 2 名前 from 予定 where 名前 like '山田%' order by 名前", "山田太郎,山田花子"},
                 {"select コード from 予定 where 日時 = (select top 1 日時 from 予定 where 日時 is not null "
                  "order by 日時 desc) order by コード",
                  "F"},
                 // TOP in a member of a UNION limits that member only.
                 {"select top 1 コード from 予定 where 数 = 7 union select コード from 予定 where 数 <= 2 order by 1",
                  "A,B,G"},
                 {"select コード from 予定 where 数 = 7 union all select top 3 コード from 予定 where 数 <= 3 "
                  "order by 1",
                  "A,B,C,G"},
                 {"select convert(char(10),日時,111) from 予定 where コード in ('B','C','G') order by コード",
                  "2026/12/14,2026/12/14,2026/12/13"},
                 {"select convert(char(19),日時,120) from 予定 where コード = 'C'", "2026-12-14 09:05:00"},
                 {"select convert(char(12),日時,111) + '|' from 予定 where コード = 'A'", "2026/12/14  |"},
                 {"select convert(varchar(12),日時,111) + '|' from 予定 where コード = 'A'", "2026/12/14|"},
                 {"select convert(char(7),日時,111) from 予定 where コード = 'A'", "2026/12"},
                 {"select left(名前,2) from 予定 where コード = 'A'", "山田"},
                 {"select right(名前,2) from 予定 where コード = 'A'", "花子"},
                 {"select left(コード,8) from 予定 where left(名前, 2) = '山田' order by コード", "A,B"},
                 {"select count(*) as 件数 from 予定 With(NOLOCK) where 数 >= 3", "5"},
                 {"select t.コード from 予定 t WITH (nolock), (select max(数) as 最大 from 予定) as x "
                  "where t.数 = x.最大",
                  "G"},
                 {"select [10000枚] from 予定 where [コード] = 'A'", "5"},
                 {"select 名前 + 'さん' from 予定 where コード = 'A'", "山田花子さん"},
                 {"select 名前 + 'さん' 呼び名 from 予定 where コード = 'A'", "山田花子さん"},
                 {"select 数 + 金額 + 1 from 予定 where コード = 'A'", "102"},
                 {"select コード from 予定 where 名前 like '%' + '藤' + '%' order by コード", "C,F"},
             });
  }
  // "..." names a column on SQL Server.
  ExpectRows(Dialect::SqlServer, {{"select \"名前\" from 予定 where \"コード\" = 'A'", "山田花子"}});
}

// The Jet forms; all but "..." texts and Format's Jet letters are taken on
// the SQL Server side too.
TEST_F(DialectRows, JetFormsInBothDialects) {
  for (Dialect d : {Dialect::SqlServer, Dialect::Jet}) {
    SCOPED_TRACE(d == Dialect::Jet ? "Jet" : "SQL Server");
    ExpectRows(d,
               {
                   {" SELECT DISTINCTROW 名前 FROM 予定 WHERE trim(名前) = '山田花子' ;", "山田花子"},
                   {"SELECT top 1 コード FROM 予定 order by コード", "A"},
                   {"select Left(名前, 2) from 予定 where コード = 'B'", "山田"},
                   {"select format(日時, 'yyyy/MM/dd') from 予定 where コード = 'C'", "2026/12/14"},
                   {"select cdate('2026/1/5') ", "2026/01/05"},
                   {"select コード from 予定 where 日時 = #2026/12/14# order by コード", "A"},
                   {"select コード from 予定 where cdate(format(日時,'yyyy/MM/dd')) = #2026/12/14# order by コード",
                    "A,B,C"},
                   {"select コード from 予定 where 名前 like '%藤' order by コード", "C,F"},
                   {"select コード from 予定 where 日時 < Now() order by コード", "A,B,C,D,G"},
               });
  }
  // Jet's own: "..." texts, Format with m after an hour and n as minutes.
  ExpectRows(Dialect::Jet,
             {
                 {"select コード from 予定 where 名前 = \"山田太郎\"", "B"},
                 {"select format(日時, \"yyyy/MM/dd\") from 予定 where コード = 'C'", "2026/12/14"},
                 {"select format(日時, 'yyyymmdd hh:nn') from 予定 where コード = 'B'", "20261214 09:05"},
                 {"select format(日時, 'hh:mm') from 予定 where コード = 'B'", "09:05"},
                 // The empty text that Jet could not hold: no match, no failure.
                 {"SELECT コード FROM 予定 where cdate(format(日時,\"yyyy/MM/dd\")) >= #1900/01/01# order by コード",
                  "A,B,C,F,G"},
                 {"select 名前 + 'さん' from 予定 where コード = \"A\"", "山田花子さん"},
             });
  // SQL Server's FORMAT letters: MM month, mm minute, HH hours.
  ExpectRows(Dialect::SqlServer,
             {{"select format(日時, 'yyyyMMdd HH:mm') from 予定 where コード = 'B'", "20261214 09:05"}});
}

TEST_F(DialectRows, ClockGivesGetdateAndNow) {
  for (Dialect d : {Dialect::SqlServer, Dialect::Jet}) {
    EXPECT_EQ(First(d, "SELECT getdate() as サーバ日付").ToDateTime(), kNow);
    On(d).Execute(QStringLiteral("update 予定 set 日時 = getdate() where コード = 'A'"));
    EXPECT_EQ(First(d, "select 日時 from 予定 where コード = 'A'").ToDateTime(), kNow);
  }
  EXPECT_EQ(First(Dialect::Jet, "select Now() as 時間").ToDateTime(), kNow);
  // A clock set later is the one that counts.
  server_.SetClock([] { return QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5, 600)); });
  // An expression column holding a date-time reads as a date-time.
  const db::Value server = First(Dialect::SqlServer, "select getdate() as t");
  EXPECT_EQ(server.kind(), db::Value::Kind::DateTime);
  EXPECT_EQ(server.ToString(), QStringLiteral("2027/01/02 3:04:05"));
  // No clock: the system's local time.
  file_.SetClock({});
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  const QDateTime got = First(Dialect::Jet, "select getdate() as t").ToDateTime();
  EXPECT_GE(got, before);
  EXPECT_LE(got, QDateTime::currentDateTime().addSecs(1));
}

TEST_F(DialectRows, MoneyCastsRoundToFourDecimals) {
  for (Dialect d : {Dialect::SqlServer, Dialect::Jet}) {
    db::Connection& cn = On(d);
    cn.Execute(QStringLiteral("update 予定 set 金額 = CAST(1234.56785 as money) where コード = 'A'"));
    cn.Execute(QStringLiteral("update 予定 set 金額 = CAST(-0.00005 as money) where コード = 'B'"));
    cn.Execute(QStringLiteral("update 予定 set 金額 = CAST('12.5' as money) where コード = 'C'"));
    cn.Execute(QStringLiteral("insert into 予定 (コード, 金額) values ('H', CAST(0 as money))"));
    EXPECT_EQ(Column(d, "select 金額 from 予定 where コード in ('A','B','C','H') order by コード").toStdString(),
              "1234.5679,-0.0001,12.5,0");
    EXPECT_EQ(First(d, "select 金額 from 予定 where コード = 'A'").kind(), db::Value::Kind::Currency);
    EXPECT_THROW(cn.Execute(QStringLiteral("update 予定 set 金額 = CAST('abc' as money)")), db::DbError);
  }
}

TEST_F(DialectRows, NamesFoldedForWidthOutsideLiterals) {
  for (Dialect d : {Dialect::SqlServer, Dialect::Jet}) {
    // The column was created as 住所１ and is named 住所1; the literal keeps its full-width digit.
    EXPECT_EQ(Column(d, "select コード from 予定 where 住所１ = '住所１'").toStdString(), "A");
    EXPECT_EQ(Column(d, "select コード from 予定 where 住所1 = '住所1'").toStdString(), "B");
    db::Recordset rs = On(d).Execute(QStringLiteral("select 住所１ from 予定 where コード = 'A'"));
    EXPECT_EQ(rs.FieldNames().value(0), QStringLiteral("住所1"));
    EXPECT_EQ(rs.Fields(QStringLiteral("住所１")).ToString(), QStringLiteral("住所１"));
  }
}

TEST_F(DialectRows, DeleteWithoutFromAndTrailingSemicolon) {
  server_.Execute(QStringLiteral(" DELETE 予定  where コード = 'A' ;"));
  EXPECT_EQ(Column(Dialect::SqlServer, "select count(*) from 予定 ;").toStdString(), "6");
  file_.Execute(QStringLiteral("DELETE * FROM 予定 WHERE コード in ('A', 'B');"));
  EXPECT_EQ(Column(Dialect::Jet, "select count(*) from 予定 ;").toStdString(), "5");
}

TEST_F(DialectRows, BrokenStatementsRaiseGeneralFailure) {
  const char* broken[] = {
      "update 予定 set 数 = , 名前 = 'x'",
      "insert into 予定 (コード, 数, 金額) values ('X',,2)",
      "update 予定 set 金額 = CAST( as money)",
      "select 不明な列 from 予定",
      "select top 1 [不明な列] from 予定",  // a bracketed name is never read as a text
      "select コード from 不明な表",
      "select 名前 + 数 from 予定 where コード = 'A'",  // a text that is no number
      "select cdate('abc')",
  };
  for (Dialect d : {Dialect::SqlServer, Dialect::Jet}) {
    for (const char* sql : broken) {
      try {
        On(d).Execute(QString::fromUtf8(sql));
        ADD_FAILURE() << "accepted: " << sql;
      } catch (const db::DbError& e) {
        EXPECT_EQ(e.Number(), db::kGeneralFailure) << sql;
        EXPECT_FALSE(e.Description().isEmpty()) << sql;
      }
    }
  }
  // Nothing was written by the refused statements.
  EXPECT_EQ(Column(Dialect::SqlServer, "select count(*) from 予定 where 名前 = 'x' or コード = 'X'").toStdString(), "0");
}
