// Keyed upserts and the reconciles of sets and prepaid plans.

#include "masters/masters_senders.h"
#include "masters/masters_world.h"

#include <gtest/gtest.h>

namespace tpt::masters {
namespace {

using Rows = std::vector<std::string>;

// The head office's 商品ブランドマスタ has lost its 表示順 column, so ShoBrandMstGet must stop after one
// statement. It returns false, writes no brand row and logs nothing; the old row B1 'Old' is still
// there afterwards.
TEST(GoodsUpsert, MissingOrderColumnStopsQuietly) {
  World w;
  w.Sql(w.head, "ALTER TABLE 商品ブランドマスタ DROP COLUMN 表示順;\ninsert into 商品ブランドマスタ values ('M1', 'B1', 'Old', NULL);");
  w.Sql(w.file, "insert into 商品ブランドマスタ values ('M1', 'B1', 'New', 1, '1');");
  // The count is read just before the upload, so the difference below counts only the statements
  // the upload itself sent to the head office.
  const long before = w.c().cnHead.StatementCount();
  EXPECT_FALSE(::masters::ShoBrandMstGet(w.c()));
  EXPECT_EQ(w.c().cnHead.StatementCount(), before + 1) << "only the probe ran";
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("商品ブランドマスタ")), Rows{"メーカーコード=M1|ブランドコード=B1|ブランド名=Old|FLG=<null>"});
  EXPECT_TRUE(w.Log().isEmpty());
}

// Null and empty values from the store are checked here. Each Null 表示順 becomes 999, the empty
// maker name for M2 becomes Null, the empty FLG for M1 becomes Null while '0' is kept, and O''Neil
// arrives with one apostrophe.
TEST(GoodsUpsert, InsertsAndUpdatesWith999ForAnUnsetOrder) {
  World w;
  // M1 starts with an old name and order 3, so the maker upload has to overwrite it. B1 is seeded
  // under maker M9, so the brand upload below has a same-named brand under another maker.
  w.Sql(w.head, "insert into 商品メーカーマスタ values ('M1', 'Old', 3, '1');\n"
                "insert into 商品ブランドマスタ values ('M9', 'B1', 'Other maker', 1, NULL);");
  w.Sql(w.file, "insert into 商品メーカーマスタ values ('M1', 'O''Neil', NULL, '');\n"
                "insert into 商品メーカーマスタ values ('M2', '', NULL, '0');\n"
                "insert into 商品ブランドマスタ values ('M1', 'B1', 'Brand', NULL, NULL);");
  // A clean run returns false, as every successful upload in this file does.
  EXPECT_FALSE(::masters::ShoMakerMstGet(w.c()));
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("商品メーカーマスタ")),
            (Rows{"メーカーコード=M1|メーカー名=O'Neil|表示順=999|FLG=<null>",
                  "メーカーコード=M2|メーカー名=<null>|表示順=999|FLG=0"}));
  // A brand code known under another maker is a new brand.
  EXPECT_FALSE(::masters::ShoBrandMstGet(w.c()));
  // B1 already exists under M9, but the store's M1/B1 is still inserted beside it, which leaves
  // two rows.
  EXPECT_EQ(w.Count(w.head, QStringLiteral("商品ブランドマスタ")), 2);
  EXPECT_TRUE(w.Log().isEmpty());
}

// The first run inserts S01 and skips S02, whose 社員番号 is Null. In the first row 店舗コード is Null and
// the empty 予約 arrives as an empty 予約表示.
TEST(StaffMstGet, FirstUploadThenUpdateWithItsAsymmetries) {
  World w;
  w.Sql(w.file,
        "insert into 従業者マスタ (従業者コード, 従業者名, 従業者カナ名, 呼名, 誕生日, 予約, スタッフ区分, 部門コード, 社員番号) "
        "values ('S01', 'Hanako', 'ハナコ', 'Hana', '1990/05/06', '', '1', 'D1', 'E01');\n"
        "insert into 従業者マスタ (従業者コード, 従業者名, 社員番号) values ('S02', 'No number', NULL);");
  EXPECT_FALSE(::masters::StaffMstGet(w.c()));
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("従業者マスタ")),
            Rows{"店舗コード=<null>|従業者名=Hanako|従業者カナ名=ハナコ|呼名=Hana|誕生日=1990/05/06|予約表示=|"
                 "スタッフ区分=1|部門コード=D1|社員番号=E01"});
  // Only 部門コード and 誕生日 change in the store. The expected row after this run shows which columns
  // the second run writes.
  w.Sql(w.file, "update 従業者マスタ set 部門コード = 'D2', 誕生日 = NULL where 従業者コード = 'S01';");
  EXPECT_FALSE(::masters::StaffMstGet(w.c()));
  // After the second run, 店舗コード is filled in and 誕生日 and 予約表示 become Null. 部門コード stays D1 even
  // though the store now has D2, so the insert and update paths do not write the same columns.
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("従業者マスタ")),
            Rows{"店舗コード=0000123456|従業者名=Hanako|従業者カナ名=ハナコ|呼名=Hana|誕生日=<null>|予約表示=<null>|"
                 "スタッフ区分=1|部門コード=D1|社員番号=E01"});
  EXPECT_TRUE(w.Log().isEmpty());
}

// Each test runs twice, once for each store kind named in the instantiation below.
class YoyaGiStaff : public ::testing::TestWithParam<StoreKind> {};

// The items come from the store file; the staff codes are looked up where the
// store keeps its staff (the store-side server when it has one).
TEST_P(YoyaGiStaff, StaffListItemByItemAndFlags) {
  World w(GetParam());
  // The staff rows that map 従業者コード to 社員番号 are seeded where this kind of store keeps its staff.
  // The item rows are always seeded in the file.
  w.Sql(GetParam() == StoreKind::Server ? w.server : w.file,
        "insert into 従業者マスタ (従業者コード, 従業者名, 社員番号) values ('S01', 'A', 'E01');\n"
        "insert into 従業者マスタ (従業者コード, 従業者名, 社員番号) values ('S02', 'B', 'E02');");
  // Item 1001 lists S01, an empty entry and S02, and should come out as E01,,E02 with the empty
  // slot kept. Item 1002 lists S77, which has no staff row.
  w.Sql(w.file,
        "insert into 予約技術商品マスタ values ('1001', 'Cut', '1', 'C', 60, NULL, '1', 'S01,,S02', '0', 2);\n"
        "insert into 予約技術商品マスタ values ('1002', 'Perm', NULL, 'P', NULL, '', NULL, 'S77', NULL, 1);");
  // The head office already holds 1002 with 表示FLG '1', so 1002 meets an existing row while 1001 is
  // new.
  w.Sql(w.head, "insert into 予約技術商品マスタ (店舗コード, 技術商品コード, 表示FLG) values ('0000123456', '1002', '1');");
  EXPECT_FALSE(::masters::YoyaGiMstGet(w.c()));
  // The unmapped S77 is written as it stands. 1002's head-office 表示FLG of '1' ends as 0.
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("予約技術商品マスタ")),
            (Rows{"店舗コード=0000123456|技術商品コード=1001|技術商品名=Cut|分類区分=1|略称=C|分数=60|表示FLG=0|"
                  "WEB予約FLG=1|社員番号=E01,,E02|レッスンFLG=0|枠数=2",
                  "店舗コード=0000123456|技術商品コード=1002|技術商品名=Perm|分類区分=<null>|略称=P|分数=<null>|表示FLG=0|"
                  "WEB予約FLG=<null>|社員番号=S77|レッスンFLG=<null>|枠数=1"}));
  // The missing staff code gives the only log line, and the upload still returns false, so one
  // unknown code does not stop it.
  const QStringList log = w.Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0], QStringLiteral("TidepostPro(StaffCodeCnv):従業者マスタになし S77"));
}

// The store kind becomes the test-name suffix, so the two runs can be told apart.
INSTANTIATE_TEST_SUITE_P(Masters, YoyaGiStaff, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& info) { return info.param == StoreKind::File ? "File" : "Server"; });

// The store file lacks 表示FLG and the head office lacks 社員番号. The head office keeps its 表示FLG '1'
// and レッスンFLG '0', while 技術商品名 and 枠数 come from the store.
TEST(YoyaGiMstGet, ColumnsMissingOnOneSideAreLeftOutOfBothStatements) {
  World w;
  w.Sql(w.file, "ALTER TABLE 予約技術商品マスタ DROP COLUMN 表示FLG;\n"
                "insert into 予約技術商品マスタ (技術商品コード, 技術商品名, 従業者コード, レッスンFLG, 枠数) values ('1001', 'Cut', 'S01', '1', 1);");
  w.Sql(w.head, "ALTER TABLE 予約技術商品マスタ DROP COLUMN 社員番号;\n"
                "insert into 予約技術商品マスタ (店舗コード, 技術商品コード, 表示FLG, レッスンFLG) values ('0000123456', '1001', '1', '0');");
  EXPECT_FALSE(::masters::YoyaGiMstGet(w.c()));
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("予約技術商品マスタ")),
            Rows{"店舗コード=0000123456|技術商品コード=1001|技術商品名=Cut|分類区分=<null>|略称=<null>|分数=<null>|"
                 "表示FLG=1|WEB予約FLG=<null>|レッスンFLG=0|枠数=1"});
  EXPECT_TRUE(w.Log().isEmpty());
}

TEST(PriNebikiGakuGet, RaisesOnlySlipsTheHeadOfficeHolds) {
  World w;
  w.Sql(w.file, "insert into 売上テーブル (伝票コード, プリ値引額計) values ('202404010001', 500);\n"
                "insert into 売上テーブル (伝票コード, プリ値引額計) values ('202404010002', 0);\n"
                "insert into 売上テーブル (伝票コード, プリ値引額計) values ('202404010003', 700);");
  w.Sql(w.head, "insert into 売上テーブル (店舗コード, 伝票コード, プリ値引額計) values ('0000123456', '202404010001', 0);\n"
                "insert into 売上テーブル (店舗コード, 伝票コード, プリ値引額計) values ('0000123456', '202404010002', 300);");
  EXPECT_FALSE(::masters::PriNebikiGakuGet(w.c()));
  // A recordset ordered by 伝票コード is read directly, so the first record is slip ...0001 and the
  // second is ...0002.
  db::Recordset rs = w.head.Execute(QStringLiteral("SELECT 伝票コード, プリ値引額計 FROM 売上テーブル ORDER BY 伝票コード"));
  ASSERT_EQ(rs.RecordCount(), 2);
  EXPECT_EQ(rs.Fields(1).ToString(), QStringLiteral("500"));
  rs.MoveNext();
  EXPECT_EQ(rs.Fields(1).ToString(), QStringLiteral("300")) << "never lowered";
}

// --- sets -----------------------------------------------------------------------

TEST(ItemSetMstGet, ReconcilesSetsAndLinesAndStampsTheStore) {
  // Sets are reconciled for this store. S1 is updated and its lines rebuilt, S2 is added, and this
  // store's GONE is removed with its line. The GONE of store 0000999999 stays untouched.
  World w;
  w.Sql(w.head,
        "insert into セットマスタ values ('0000123456', 'S1', 'Old', 1, '1');\n"
        "insert into セットマスタ values ('0000123456', 'GONE', 'Gone', 2, '1');\n"
        "insert into セットマスタ values ('0000999999', 'GONE', 'Other store', 2, '1');\n"
        "insert into セット構成マスタ values ('0000123456', 'S1', 1, '1001', 100, 1);\n"
        "insert into セット構成マスタ values ('0000123456', 'S1', 2, '1002', 200, 1);\n"
        "insert into セット構成マスタ values ('0000123456', 'GONE', 1, '1003', 300, 1);");
  // The store rows carry no store code; the expected head-office rows show 0000123456 stamped on
  // each.
  w.Sql(w.file,
        "insert into セットマスタ (セットコード, セット名, 表示順, 表示FLG) values ('S1', 'Cut''n colour', 1, '1');\n"
        "insert into セットマスタ (セットコード, セット名, 表示順, 表示FLG) values ('S2', 'New', 2, '0');\n"
        "insert into セット構成マスタ values ('S1', 1, '1009', 150, 2);\n"
        "insert into セット構成マスタ values ('S2', 1, '2001', 500, 1);");
  EXPECT_FALSE(::masters::ItemSetMstGet(w.c()));
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("セットマスタ")),
            (Rows{"店舗コード=0000123456|セットコード=S1|セット名=Cut'n colour|表示順=1|表示FLG=1",
                  "店舗コード=0000123456|セットコード=S2|セット名=New|表示順=2|表示FLG=0",
                  "店舗コード=0000999999|セットコード=GONE|セット名=Other store|表示順=2|表示FLG=1"}));
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("セット構成マスタ")),
            (Rows{"店舗コード=0000123456|セットコード=S1|行No=1|技術商品コード=1009|セット単価=150|セット数量=2",
                  "店舗コード=0000123456|セットコード=S2|行No=1|技術商品コード=2001|セット単価=500|セット数量=1"}));
  // After a clean upload both store sets have WEB送信日 set to the world's current time, which is the
  // same stamp 更新日 gets in the profile tests.
  EXPECT_EQ(w.Rows(w.file, QStringLiteral("セットマスタ"), QStringLiteral("WEB送信日 = '2024/04/01 10:00:00'")).size(), 2u);
  EXPECT_TRUE(w.Log().isEmpty());
}

// The inner braces end the first World before the second one is built.
TEST(ItemSetMstGet, WithoutTheStampColumnNothingIsWrittenBackAndAFailureSkipsTheStamp) {
  {
    World w;
    // The store file has no WEB送信日 column. The set is still uploaded, and nothing is stamped back.
    w.Sql(w.file, "ALTER TABLE セットマスタ DROP COLUMN WEB送信日;\n"
                  "insert into セットマスタ (セットコード, セット名, 表示順, 表示FLG) values ('S1', 'A', 1, '1');");
    EXPECT_FALSE(::masters::ItemSetMstGet(w.c()));
    EXPECT_EQ(w.Count(w.head, QStringLiteral("セットマスタ")), 1);
  }
  World w;
  // A Null 表示順 makes the head-office write fail with the 型が一致しません。 message. ItemSetMstGet then
  // returns true and leaves WEB送信日 Null on the store row.
  w.Sql(w.file, "insert into セットマスタ (セットコード, セット名, 表示順, 表示FLG) values ('S1', 'A', NULL, '1');");
  EXPECT_TRUE(::masters::ItemSetMstGet(w.c()));
  EXPECT_EQ(w.Count(w.file, QStringLiteral("セットマスタ"), QStringLiteral("WEB送信日 IS NULL")), 1);
  ASSERT_EQ(w.Log().size(), 1);
  EXPECT_TRUE(w.Log()[0].startsWith(QStringLiteral("TidepostPro(ItemSetMstGet):型が一致しません。")));
}

// --- prepaid plans ------------------------------------------------------------

TEST(PriWariMstGet, QuietStops) {
  // Two quiet stops are checked: first with the detail table missing at the head office, then with
  // the plan table itself gone. Neither stop logs anything.
  World w;
  // The name contains a line feed built with char(10) and an apostrophe. The expected row shows
  // the line feed removed and the apostrophe kept.
  w.Sql(w.file, "insert into プリペイドマスタ (プリペイドコード, プリペイド名, 販売価格, プリペイド金額, 有効期限月数) values "
                "('P1', 'A' || char(10) || 'B''s', 1000, 1100, '6');\n"
                "insert into プリペイドマスタ明細 values ('P1', 1, '1001');");
  w.Sql(w.head, "DROP TABLE プリペイドマスタ明細_店舗;\n"
                "insert into プリペイドマスタ_店舗 (店舗コード, プリペイドコード) values ('0000123456', 'GONE');");
  // P1 is still upserted before the missing detail table ends the run. GONE is not removed, so the
  // run stops before anything is deleted.
  EXPECT_FALSE(::masters::PriWariMstGet(w.c()));
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("プリペイドマスタ_店舗"), QStringLiteral("プリペイドコード = 'P1'")),
            Rows{"店舗コード=0000123456|プリペイドコード=P1|プリペイド名=AB's|販売価格=1000|プリペイド金額=1100|"
                 "新規_FLG=<null>|表示_FLG=<null>|印刷_FLG=0|印字タイトル=<null>|回数単価=<null>|回数=<null>|表示順=<null>|"
                 "割引率=<null>|g1=<null>|g2=<null>|g3=<null>|g4=<null>|g5=<null>|店販=<null>|有効期限月数=6"});
  EXPECT_EQ(w.Count(w.head, QStringLiteral("プリペイドマスタ_店舗")), 2) << "nothing deleted";
  EXPECT_TRUE(w.Log().isEmpty());

  // With the plan table gone as well, the upload still returns false and logs nothing.
  w.Sql(w.head, "DROP TABLE プリペイドマスタ_店舗;");
  EXPECT_FALSE(::masters::PriWariMstGet(w.c()));
  EXPECT_TRUE(w.Log().isEmpty());
}

TEST(PriWariMstGet, UpsertsThenDeletesWhatTheStoreDropped) {
  World w;
  w.Sql(w.file, "insert into プリペイドマスタ (プリペイドコード, プリペイド名, 販売価格, プリペイド金額, 印刷_FLG, 表示順, 有効期限月数) "
                "values ('P1', 'Ten', 1000, 1100, 1, 3, '6');\n"
                "insert into プリペイドマスタ明細 values ('P1', 1, '1001');\n"
                "insert into プリペイドマスタ明細 values ('P1', 2, '1002');");
  w.Sql(w.head, "insert into プリペイドマスタ_店舗 (店舗コード, プリペイドコード, プリペイド名) values ('0000123456', 'P1', 'Old');\n"
                "insert into プリペイドマスタ_店舗 (店舗コード, プリペイドコード) values ('0000123456', 'GONE');\n"
                "insert into プリペイドマスタ_店舗 (店舗コード, プリペイドコード) values ('0000999999', 'GONE');\n"
                "insert into プリペイドマスタ明細_店舗 values ('0000123456', 'P1', 1, '9999');\n"
                "insert into プリペイドマスタ明細_店舗 values ('0000123456', 'P1', 3, '3003');");
  EXPECT_FALSE(::masters::PriWariMstGet(w.c()));
  EXPECT_TRUE(w.Log().isEmpty());
  // Two rows remain: P1 and the GONE that belongs to 0000999999.
  EXPECT_EQ(w.Count(w.head, QStringLiteral("プリペイドマスタ_店舗")), 2);
  EXPECT_EQ(w.Count(w.head, QStringLiteral("プリペイドマスタ_店舗"),
                    QStringLiteral("プリペイドコード = 'P1' AND プリペイド名 = 'Ten' AND 印刷_FLG = 1 AND 表示順 = 3")), 1);
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("プリペイドマスタ明細_店舗")),
            (Rows{"店舗コード=0000123456|プリペイドコード=P1|行No=1|技術商品コード=1001",
                  "店舗コード=0000123456|プリペイドコード=P1|行No=2|技術商品コード=1002"}));
}

}  // namespace
}  // namespace tpt::masters
