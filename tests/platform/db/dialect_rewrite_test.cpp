// Statement text rewriting: the SQL Server and Jet forms the operations send,
// and the text SQLite is given for them.

#include "platform/db/db_error.h"
#include "platform/db/dialect.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using db::Dialect;
using db::dialect::Rewrite;

// One table row: name becomes the generated test's name, dialect chooses the SQL Server or Jet
// reading, and in and out are UTF-8 texts that must match exactly, spaces included.
struct Case {
  const char* name;
  Dialect dialect;
  const char* in;
  const char* out;
};

// Fixture for the table-driven cases. Each instance gets one Case through GetParam().
class RewriteText : public ::testing::TestWithParam<Case> {};

// The result is compared as std::string so that a failure prints both texts. The match is exact,
// so the spaces left where words are dropped (for example "top 1" leaving three spaces before the
// column) belong to the expected text.
TEST_P(RewriteText, GivesSqliteText) {
  const Case& c = GetParam();
  EXPECT_EQ(Rewrite(QString::fromUtf8(c.in), c.dialect).toStdString(), std::string(c.out));
}

// Short names keep each table row on one or two lines.
constexpr Dialect S = Dialect::SqlServer;
constexpr Dialect J = Dialect::Jet;

// Each row shows one form and its SQLite text. In top_order_by, "Top 3" is dropped, LIMIT 3 goes
// after ORDER BY and the trailing " ;" goes too. In top_union_member, the member carrying TOP is
// wrapped in SELECT * FROM (...) so that its LIMIT binds only that member. In convert_varchar,
// char gives a last argument of 1 and varchar gives 0, and nvarchar with no length and no style
// gives 30 and -1. getdate() becomes tp_now(3) for SQL Server and tp_now(0) for Jet, each followed
// by COLLATE DT. Full-width characters outside quotes are folded, and a name that then starts with
// a digit is quoted ("1000枚").
const Case kCases[] = {
    // nothing to do
    {"plain", S, "SELECT * FROM 売上テーブル WHERE 伝票コード = '1'",
     "SELECT * FROM 売上テーブル WHERE 伝票コード = '1'"},
    {"trailing_semicolon", S, " SELECT  従業者コード FROM 従業者マスタ WHERE 社員番号 = 'A' ;",
     " SELECT  従業者コード FROM 従業者マスタ WHERE 社員番号 = 'A'"},
    // TOP n
    {"top", S, "SELECT top 1 店舗コード from 管理テーブル", "SELECT   店舗コード from 管理テーブル LIMIT 1"},
    {"top_order_by", S, "SELECT Top 3 * FROM t ORDER BY a DESC ;", "SELECT   * FROM t ORDER BY a DESC LIMIT 3"},
    {"top_parenthesised", S, "select top (2) a from t", "select   a from t LIMIT 2"},
    {"top_distinct", S, "select distinct top 5 a from t", "select distinct   a from t LIMIT 5"},
    {"top_subselect", S, "select a from t where b = (select top 1 c from u order by c) and d = 1",
     "select a from t where b = (select   c from u order by c LIMIT 1) and d = 1"},
    {"top_as_column_name", S, "select a, top from t where top = 1", "select a, top from t where top = 1"},
    // A member of a UNION takes its TOP alone.
    {"top_union_member", S, "select top 2 a from t union select b from u",
     "SELECT * FROM (select   a from t  LIMIT 2) union select b from u"},
    {"top_last_union_member", S, "select a from t union all select top 1 b from u order by 1",
     "select a from t union all SELECT * FROM (select   b from u  LIMIT 1) order by 1"},
    {"top_jet", J, "SELECT top 1 会員番号 FROM 管理テーブル", "SELECT   会員番号 FROM 管理テーブル LIMIT 1"},
    // convert
    {"convert_111", S, " WHERE convert(char(10),売上日時,111) >= '2026/12/14'",
     " WHERE tp_convert(売上日時, 10, 111, 1) >= '2026/12/14'"},
    {"convert_120", S, "select convert(char(19),WEXUM更新日時,120) from t",
     "select tp_convert(WEXUM更新日時, 19, 120, 1) from t"},
    {"convert_varchar", S, "select CONVERT(varchar(8), d, 112), convert(nvarchar, x) from t",
     "select tp_convert( d, 8, 112, 0), tp_convert( x, 30, -1, 0) from t"},
    {"convert_nested", S, "HAVING Convert(Char(10),払出テーブル.日付,111) = '2012/10/31'",
     "HAVING tp_convert(払出テーブル.日付, 10, 111, 1) = '2012/10/31'"},
    // getdate / Now
    {"getdate", S, " 更新日=getdate() WHERE a = 1", " 更新日=tp_now(3) COLLATE DT WHERE a = 1"},
    {"getdate_no_from", S, "select getdate() as サーバ日付", "select tp_now(3) COLLATE DT as サーバ日付"},
    {"getdate_jet", J, "update t set WEB送信日 = getdate(), a = 1", "update t set WEB送信日 = tp_now(0) COLLATE DT, a = 1"},
    {"now_jet", J, "update t set d = Now()", "update t set d = tp_now(0) COLLATE DT"},
    // table hints
    {"with_nolock", S, "SELECT * FROM 担当者テーブル WITH (nolock) WHERE a = 1",
     "SELECT * FROM 担当者テーブル   WHERE a = 1"},
    {"updlock", S, "update 顧客マスタ With(UPDLOCK) SET a = 1", "update 顧客マスタ   SET a = 1"},
    {"alias_then_hint", S, " from 顧客マスタ cus WITH (nolock), ( select 1 as x ) as tmp2",
     " from 顧客マスタ cus  , ( select 1 as x ) as tmp2"},
    {"bare_nolock", S, "select * from t (nolock) where a = 1", "select * from t   where a = 1"},
    // left / right
    {"left_right", S, " where left(伝票コード,8) = '20261214' and right(予約コード,4) < '9000'",
     " where tp_left(伝票コード,8) = '20261214' and tp_right(予約コード,4) < '9000'"},
    {"left_join_untouched", S, "select * from a left join b on a.x = b.x",
     "select * from a left join b on a.x = b.x"},
    // money
    {"cast_money", S, "values ( CAST(1234.5 as money), CAST(0 as money) )",
     "values ( tp_money(1234.5  ), tp_money(0  ) )"},
    {"cast_int_untouched", S, "select CAST(a as int) from t", "select CAST(a as int) from t"},
    // brackets, quotes and width
    {"brackets", S, "SELECT [ID], [PASSWORD], [10000枚] FROM T_DB管理",
     "SELECT \"ID\", \"PASSWORD\", \"10000枚\" FROM T_DB管理"},
    {"sqlserver_quoted_name", S, "select \"a b\" from t", "select \"a b\" from t"},
    {"width_folded", S, "select 住所１, 請求先＿１, ＩＤ from t where 住所１ = '住所１'",
     "select 住所1, 請求先_1, ID from t where 住所1 = '住所１'"},
    {"width_digit_first", S, "select １０００枚 from t", "select \"1000枚\" from t"},
    {"width_in_brackets", S, "select [来店履歴１] from t", "select \"来店履歴1\" from t"},
    {"comment_untouched", S, "select a -- [x] '\nfrom t", "select a -- [x] '\nfrom t"},
    // Jet forms
    {"jet_date", J, " WHERE 削除日 >= #2026/12/14#", " WHERE 削除日 >= '2026/12/14 00:00:00' COLLATE DT"},
    {"jet_date_time", J, " WEB送信日=#2026/1/5 9:05:00#", " WEB送信日='2026/01/05 09:05:00' COLLATE DT"},
    {"jet_date_us", J, "where d = #12/14/2026#", "where d = '2026/12/14 00:00:00' COLLATE DT"},
    {"jet_string", J, "and cdate(format(登録日,\"yyyy/MM/dd\")) = #2026/12/14#",
     "and tp_cdate(tp_format_vb(登録日,'yyyy/MM/dd')) COLLATE DT = '2026/12/14 00:00:00' COLLATE DT"},
    {"jet_string_quotes", J, "select \"it's \"\"x\"\"\" as a", "select 'it''s \"x\"' as a"},
    {"distinctrow", J, " SELECT DISTINCTROW 社員番号 FROM 従業者マスタ WHERE trim(従業者名) = '店売上' ;",
     " SELECT   社員番号 FROM 従業者マスタ WHERE trim(従業者名) = '店売上'"},
    {"format_net", S, "select format(d, 'yyyy/MM/dd') from t", "select tp_format_net(d, 'yyyy/MM/dd') from t"},
    // delete without FROM
    {"delete_without_from", S, " DELETE 店舗従業者テーブル  where 従業者コード = '1'",
     " DELETE FROM 店舗従業者テーブル  where 従業者コード = '1'"},
    {"delete_from", S, "Delete FROM t", "Delete FROM t"},
    {"delete_star_jet", J, "DELETE * FROM t WHERE a = 1", "DELETE   FROM t WHERE a = 1"},
    {"on_delete_untouched", S, "CREATE TABLE t (a TEXT REFERENCES u(a) ON DELETE CASCADE)",
     "CREATE TABLE t (a TEXT REFERENCES u(a) ON DELETE CASCADE)"},
    // '+' chains
    {"plus_text", S, "select '%' + a + '%' from t", "select tp_plus('%' , a , '%') from t"},
    {"plus_numbers", S, " sum(主技術者分配額 + 明細者分配額) as 明細分配者額",
     " sum(tp_plus(主技術者分配額 , 明細者分配額)) as 明細分配者額"},
    {"plus_in_where", S, "where a = b + 1 and c = 2", "where a = tp_plus(b , 1) and c = 2"},
    {"plus_with_minus_untouched", S, "set a = a + 1 - b", "set a = a + 1 - b"},
    {"plus_unary_untouched", S, "set a = +1", "set a = +1"},
    {"plus_function_operands", S, "select left(a,2) + getdate() from t",
     "select tp_plus(tp_left(a,2) , tp_now(3) COLLATE DT) from t"},
    {"plus_two_chains", S, "update t set a = b + c, d = 'x' + e where f = g + 1",
     "update t set a = tp_plus(b , c), d = tp_plus('x' , e) where f = tp_plus(g , 1)"},
    {"plus_in_arguments", S, "select f(a + b, c), (a + b) * 2 from t",
     "select f(tp_plus(a , b), c), (tp_plus(a , b)) * 2 from t"},
    {"plus_alias_without_as", S, "select a + 'x' 別名, b + 1 [n 1] from t",
     "select tp_plus(a , 'x') 別名, tp_plus(b , 1) \"n 1\" from t"},
    {"plus_with_product", S, "select a + b * c from t", "select tp_plus(a , b * c) from t"},
    {"plus_subselect", S, "select 'a' + (select top 1 x from u) from t",
     "select tp_plus('a' , (select   x from u LIMIT 1)) from t"},
    {"plus_case", S, "select case when a + 1 > 2 then b + 'x' else c end from t",
     "select case when tp_plus(a , 1) > 2 then tp_plus(b , 'x') else c end from t"},
    {"sqlserver_hash_date", S, "where d = #2026/12/14#", "where d = '2026/12/14 00:00:00' COLLATE DT"},
    // the engines' type names in table definitions
    {"create_types", S,
     "CREATE TABLE t (a [datetime] NULL, b money NOT NULL, c smalldatetime COLLATE NOCASE, d datetime2(7), "
     "e nvarchar(10), date int, PRIMARY KEY (e))",
     "CREATE TABLE t (a DATETEXT COLLATE DT NULL, b MONEY NOT NULL, c DATETEXT COLLATE NOCASE, "
     "d DATETEXT COLLATE DT, e nvarchar(10), date int, PRIMARY KEY (e))"},
    {"create_jet_types", J, "create table t (a DATETIME, b CURRENCY, c DATE, d TIME)",
     "create table t (a DATETEXT COLLATE DT, b MONEY, c DATETEXT COLLATE DT, d DATETEXT COLLATE DT)"},
    {"alter_add", S, "ALTER TABLE t ADD 送信日 datetime NULL", "ALTER TABLE t ADD 送信日 DATETEXT COLLATE DT NULL"},
    {"alter_add_column", J, "alter table t add column 金額 money", "alter table t add column 金額 MONEY"},
    // money arithmetic in decimal
    {"money_chain", S, "select CAST(a as money) - b * c + d from t",
     "select tp_mx('+m-n*n+n', tp_money(a  ) , b , c , d) from t"},
    {"money_product_and_quotient", S, "select CAST(a as money) * b / c * d from t",
     "select tp_mx('+m*n/n*n', tp_money(a  ) , b , c , d) from t"},
    {"plus_inside_cast", S, "select CAST(a + b as money) from t", "select tp_money(tp_mx('x+n+n', a , b)  ) from t"},
};

// The lambda names each instance by Case::name. The names must therefore be unique and use only
// letters, digits and underscores, as every row in kCases does.
INSTANTIATE_TEST_SUITE_P(Forms, RewriteText, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The buffer pointers are compared, not the texts. A statement that needs no change must come back
// sharing the input's QString data rather than as an equal new string.
TEST(RewriteText, UnchangedStatementIsNotCopied) {
  const QString sql = QStringLiteral("select a from t where b = 'x'");
  const QString out = Rewrite(sql, Dialect::SqlServer);
  EXPECT_EQ(out.constData(), sql.constData());
}

// Statements broken by a missing value are refused before SQLite sees them.
TEST(RewriteText, MissingValueRaisesGeneralFailure) {
  // Each text has an empty value, an unclosed quote or parenthesis, or a non-number after TOP.
  // Each must be refused before any SQL runs.
  const char* broken[] = {
      "update t set a = , b = 1",
      "update t set a = 1, b =",
      "insert into t (a, b, c) values (1,,2)",
      "insert into t (a, b) values (1, )",
      "insert into t (a, b) values (, 1)",
      "select CAST( as money)",
      "select a from t where b = and c = 1",
      "select a from t where b in () and c = 1",
      "select a, from t",
      "select a from t where b + = 1",
      "select convert(char(10), , 111)",
      "select 'unterminated",
      "select a from t where (b = 1",
      "select top x a from t",
  };
  // Each broken text is tried under both dialects, because the check for a missing value is
  // expected in both.
  for (const char* sql : broken) {
    for (Dialect d : {Dialect::SqlServer, Dialect::Jet}) {
      // A normal return is itself the failure. An exception other than db::DbError is not caught
      // here and fails the test through gtest.
      try {
        Rewrite(QString::fromUtf8(sql), d);
        ADD_FAILURE() << "accepted: " << sql;
      } catch (const db::DbError& e) {
        // Refusals use the general-failure number, not a conversion number, and must still
        // describe themselves.
        EXPECT_EQ(e.Number(), db::kGeneralFailure) << sql;
        EXPECT_FALSE(e.Description().isEmpty()) << sql;
      }
    }
  }
}

// IsCanonicalDateTime takes a pointer and a length, not a terminated string. The passing inputs
// are yyyy/MM/dd HH:mm:ss, optionally followed by a three-digit fraction.
TEST(CanonicalDateTime, OnlyTheFormTheLayerWrites) {
  using db::dialect::IsCanonicalDateTime;
  // The length passed is strlen, which excludes the terminator.
  for (const char* yes : {"2026/12/14 10:00:00", "2026/12/14 10:00:00.123"}) {
    EXPECT_TRUE(IsCanonicalDateTime(yes, static_cast<int>(std::strlen(yes)))) << yes;
  }
  // In turn these are refused: a date alone, a one-digit hour, dashes as separators, month 13, a
  // two-digit fraction and letters in place of the year.
  for (const char* no : {"2026/12/14", "2026/12/14 9:00:00", "2026-12-14 10:00:00", "2026/13/14 10:00:00",
                         "2026/12/14 10:00:00.12", "abcd/12/14 10:00:00"}) {
    EXPECT_FALSE(IsCanonicalDateTime(no, static_cast<int>(std::strlen(no)))) << no;
  }
}

// These are an empty #...#, an impossible month and a # with no closing one. Only the exception
// type is checked; the number is not.
TEST(RewriteText, BadJetDateRaises) {
  for (const char* sql : {"select a from t where d = ##", "select a from t where d = #2026/13/01#",
                          "select a from t where d = #2026/12/14"}) {
    EXPECT_THROW(Rewrite(QString::fromUtf8(sql), Dialect::Jet), db::DbError) << sql;
  }
}

// Forms that would run into their neighbours in SQLite's reading.
TEST(RewriteText, MalformedFormsRaiseTheSyntaxError) {
  // Each form would run into its neighbour in SQLite's reading. These are a #date# right after a
  // literal or a name, the x"..", X'..' and x'..' forms, and CAST with extra tokens or a second
  // argument.
  const struct {
    Dialect dialect;
    const char* sql;
  } cases[] = {
      {Dialect::Jet, "select a from t where b = 'x'#2026/12/14#"},
      {Dialect::Jet, "select a from t where b = c #2026/12/14#"},
      {Dialect::Jet, "select a from t where b = x\"41\""},
      {Dialect::Jet, "select a from t where b = X'41'"},
      {Dialect::SqlServer, "select a from t where b = x'41'"},
      {Dialect::SqlServer, "select CAST(a as money b) from t"},
      {Dialect::Jet, "select CAST(a as datetime) x) from t"},
      {Dialect::SqlServer, "update t set a = CAST(1 as money, 2)"},
  };
  // Every case must raise kGeneralFailure whose description carries the engine's incorrect-syntax
  // phrase.
  for (const auto& c : cases) {
    try {
      Rewrite(QString::fromUtf8(c.sql), c.dialect);
      ADD_FAILURE() << "accepted: " << c.sql;
    } catch (const db::DbError& e) {
      EXPECT_EQ(e.Number(), db::kGeneralFailure) << c.sql;
      // contains() is used because the description also names the place, as checked exactly below.
      EXPECT_TRUE(e.Description().contains(QStringLiteral("付近に不適切な構文があります"))) << c.sql;
    }
  }
}

// For "a = , b = 1" the description quotes the comma, the first token found where a value was due,
// ahead of the syntax phrase and its full stop.
TEST(RewriteText, MissingValueDescriptionNamesThePlace) {
  try {
    Rewrite(QStringLiteral("update t set a = , b = 1"), Dialect::SqlServer);
    FAIL();
  } catch (const db::DbError& e) {
    EXPECT_EQ(e.Description(), QStringLiteral("',' 付近に不適切な構文があります。"));
  }
}

}  // namespace
