// The catalogue upload: both kinds, the statement of one item, the probes and
// the failure path.

#include "masters/masters_senders.h"
#include "masters/masters_world.h"

#include <gtest/gtest.h>

namespace tpt::masters {
namespace {

const QString kItems = QStringLiteral("技術商品マスタ");

// price is pasted into the SQL unquoted, so "NULL" stores a Null 単価. Every row gets 印刷Flg 1 and
// 表示順 5.
void Item(World& w, db::Connection& cn, const char* code, const char* name, const char* price = "1000") {
  w.Sql(cn, QStringLiteral("insert into 技術商品マスタ (技術商品コード, 技術商品名, 単価, 印刷Flg, 表示順) values ('") +
                QString::fromUtf8(code) + QStringLiteral("', '") + QString::fromUtf8(name) + QStringLiteral("', ") +
                QString::fromUtf8(price) + QStringLiteral(", 1, 5);"));
}

// Each head row becomes "店舗コード/技術商品コード", sorted by store and then code, so whole tables compare as
// one vector.
std::vector<std::string> Codes(World& w, const QString& where) {
  std::vector<std::string> out;
  for (db::Recordset rs = w.head.Execute(QStringLiteral("SELECT 店舗コード, 技術商品コード FROM 技術商品マスタ WHERE ") +
                                         where + QStringLiteral(" ORDER BY 店舗コード, 技術商品コード"));
       !rs.Eof(); rs.MoveNext())
    out.push_back((rs.Fields(0).ToString() + QLatin1Char('/') + rs.Fields(1).ToString()).toStdString());
  return out;
}

TEST(GiMstGet, EachKindReplacesOnlyItsOwnCodesOfThisStore) {
  World w;
  Item(w, w.file, "1001", "Cut");
  Item(w, w.file, "2001", "Shampoo");
  w.Sql(w.head,
        "insert into 技術商品マスタ (店舗コード, 技術商品コード) values ('0000123456', '1999');\n"
        "insert into 技術商品マスタ (店舗コード, 技術商品コード) values ('0000123456', '2999');\n"
        "insert into 技術商品マスタ (店舗コード, 技術商品コード) values ('0000999999', '1001');");
  // Kind 1 replaces only this store's codes starting with 1, so 1999 goes and 1001 arrives. 2999
  // and the other store's 1001 stay until kind 2 replaces 2999 with 2001.
  EXPECT_FALSE(::masters::GiMstGet(w.c(), 1));
  EXPECT_EQ(Codes(w, QStringLiteral("1=1")),
            (std::vector<std::string>{"0000123456/1001", "0000123456/2999", "0000999999/1001"}));
  EXPECT_FALSE(::masters::GiMstGet(w.c(), 2));
  EXPECT_EQ(Codes(w, QStringLiteral("1=1")),
            (std::vector<std::string>{"0000123456/1001", "0000123456/2001", "0000999999/1001"}));
  EXPECT_TRUE(w.Log().isEmpty());
}

TEST(GiMstGet, StatementOfOneItemWithItsNullRules) {
  World w;
  w.Sql(w.file,
        "insert into 技術商品マスタ (技術商品コード, 技術商品名, 技術商品名正式名称, 単価, 分類区分, 中区分, 仕入価格, "
        "印刷Flg, jan_cd, 表示順, FLG, 消化日数) values ('1001', 'Men''s' || char(13) || char(10) || 'Cut', '', 3000, "
        "'', '2', NULL, NULL, '4901', NULL, '1', 30);");
  // The failing insert puts the full statement in the log without writing the row. The next run,
  // without the fault, checks what was stored.
  w.FailHead(QStringLiteral("insert into 技術商品マスタ"));
  EXPECT_TRUE(::masters::GiMstGet(w.c(), 1));
  ASSERT_EQ(w.Log().size(), 1);
  // The statement shows these null rules: CR LF is dropped from the name, and an empty 技術商品名正式名称
  // takes the name. An empty 分類区分 becomes NULL. Null 仕入価格 and 印刷Flg become 0, and a Null 表示順
  // becomes 99999.
  EXPECT_TRUE(w.Log()[0].endsWith(Logged(QStringLiteral(
      "SELECT * FROM 技術商品マスタ WHERE 技術商品コード like '1%'"
      "insert into 技術商品マスタ ( 店舗コード, 技術商品コード, 技術商品名, 技術商品名正式名称, 単価, 分類区分, 中区分, "
      "税区分, 会員値引区分, 仕入価格, 仕入先コード, 品目コード, 店販商品区分, 値引対象区分, 発注点, 印刷Flg, "
      "ポイント対象外Flg, jan_cd, jan_cd2, jan_cd3, 早朝区分, 棚卸区分, 振替コード, 技術分類区分, 表示順_集計表, "
      "メーカーコード, ブランドコード, 契約金額, 商品区分, 消化区分, 消化日数, 備品FLG, 予約技術商品コード, "
      "会員値引区分_QK, 会員値引区分_ZP, 表示順, FLG ) VALUES ( '0000123456', '1001', 'Men''sCut', 'Men''sCut', "
      "3000, NULL, '2', NULL, NULL, 0, NULL, NULL, NULL, NULL, NULL, 0, NULL, '4901', NULL, NULL, NULL, NULL, NULL, "
      "NULL, NULL, NULL, NULL, NULL, NULL, NULL, 30, NULL, NULL, NULL, NULL, 99999, '1' );"))))
      << w.Log()[0].toStdString();
  w.c().cnHead.ClearFaults();
  EXPECT_FALSE(::masters::GiMstGet(w.c(), 1));
  db::Recordset rs = w.head.Execute(QStringLiteral("SELECT * FROM 技術商品マスタ"));
  ASSERT_EQ(rs.RecordCount(), 1);
  EXPECT_EQ(rs.Fields(QStringLiteral("技術商品名")).ToString(), QStringLiteral("Men'sCut"));
  EXPECT_EQ(rs.Fields(QStringLiteral("技術商品名正式名称")).ToString(), QStringLiteral("Men'sCut"));
  EXPECT_EQ(rs.Fields(QStringLiteral("仕入価格")).ToString(), QStringLiteral("0"));
  EXPECT_EQ(rs.Fields(QStringLiteral("表示順")).ToString(), QStringLiteral("99999"));
  EXPECT_EQ(rs.Fields(QStringLiteral("印刷Flg")).ToString(), QStringLiteral("0"));
}

TEST(GiMstGet, ColumnsMissingOnEitherSideAreLeftOut) {
  World w;
  // The store lacks jan_cd2 (so neither jan_cd2 nor jan_cd3 is written); the
  // head office lacks 商品区分 and ブランドコード.
  w.Sql(w.file, "ALTER TABLE 技術商品マスタ DROP COLUMN jan_cd2;");
  w.Sql(w.head, "ALTER TABLE 技術商品マスタ DROP COLUMN 商品区分;\nALTER TABLE 技術商品マスタ DROP COLUMN ブランドコード;");
  Item(w, w.file, "2001", "Shampoo");
  w.FailHead(QStringLiteral("insert into 技術商品マスタ"));
  EXPECT_TRUE(::masters::GiMstGet(w.c(), 2));
  ASSERT_EQ(w.Log().size(), 1);
  const QString line = w.Log()[0];
  // jan_cd is followed directly by 早朝区分, and ブランドコード and 商品区分 are missing between the columns
  // around them.
  EXPECT_TRUE(line.contains(QStringLiteral(" jan_cd, 早朝区分,"))) << line.toStdString();
  EXPECT_FALSE(line.contains(QStringLiteral("jan_cd3")));
  EXPECT_TRUE(line.contains(QStringLiteral(" メーカーコード, 契約金額, 消化区分,"))) << line.toStdString();
  w.c().cnHead.ClearFaults();
  EXPECT_FALSE(::masters::GiMstGet(w.c(), 2));
  EXPECT_EQ(w.Count(w.head, kItems), 1);
}

TEST(GiMstGet, NullPriceFailsAndTheHeadOfficeKeepsItsItems) {
  World w;
  Item(w, w.file, "1001", "Cut");
  // The Null price of 1002 fails the run with a type mismatch. The head office keeps 1500, and
  // 1001 is not written either.
  Item(w, w.file, "1002", "Colour", "NULL");
  w.Sql(w.head, "insert into 技術商品マスタ (店舗コード, 技術商品コード, 技術商品名) values ('0000123456', '1500', 'Kept');");
  EXPECT_TRUE(::masters::GiMstGet(w.c(), 1));
  EXPECT_EQ(Codes(w, QStringLiteral("1=1")), (std::vector<std::string>{"0000123456/1500"}));
  ASSERT_EQ(w.Log().size(), 1);
  EXPECT_TRUE(w.Log()[0].startsWith(QStringLiteral("TidepostPro(GiMstGet):型が一致しません。SELECT * FROM 技術商品マスタ")));
  // The code appears with doubled quotes inside the logged SELECT.
  EXPECT_TRUE(w.Log()[0].contains(QStringLiteral("''1002''")));
}

TEST(GiMstGet, StoreServerProbesAndAColumnTheFileLacks) {
  World w(StoreKind::Server);
  // The server's table has 契約金額 but the file's has not: the column is
  // written, and the first row fails, leaving the head office as it was.
  w.Sql(w.file, "ALTER TABLE 技術商品マスタ DROP COLUMN 契約金額;");
  Item(w, w.file, "1001", "Cut");
  w.Sql(w.head, "insert into 技術商品マスタ (店舗コード, 技術商品コード) values ('0000123456', '1500');");
  // The first row fails on 契約金額, so the head office still holds only 1500.
  EXPECT_TRUE(::masters::GiMstGet(w.c(), 1));
  EXPECT_EQ(Codes(w, QStringLiteral("1=1")), (std::vector<std::string>{"0000123456/1500"}));
  ASSERT_EQ(w.Log().size(), 1);

  // A column that only the file has is left out.
  w.Sql(w.server, "ALTER TABLE 技術商品マスタ DROP COLUMN 契約金額;\nALTER TABLE 技術商品マスタ DROP COLUMN 表示順;");
  // 表示順 is now only in the file, so it is left out and the head row's 表示順 stays Null instead of
  // 99999.
  EXPECT_FALSE(::masters::GiMstGet(w.c(), 1));
  EXPECT_EQ(Codes(w, QStringLiteral("1=1")), (std::vector<std::string>{"0000123456/1001"}));
  EXPECT_TRUE(w.head.Execute(QStringLiteral("SELECT 表示順 FROM 技術商品マスタ")).Fields(0).IsNull());
}

}  // namespace
}  // namespace tpt::masters
