// The store profile, point rates, rewrite pattern and variables.

#include "masters/masters_senders.h"
#include "masters/masters_world.h"

#include <QDir>
#include <gtest/gtest.h>

namespace tpt::masters {
namespace {

using Rows = std::vector<std::string>;

// Seeds one 管理テーブル row for the store. The text in extra is appended to the same SQL, so a caller
// can add statements after the insert.
void Control(World& w, const char* extra = "") {
  w.Sql(w.file, QStringLiteral(
                    "insert into 管理テーブル (会員番号, 会員名, 決算月, 市外局番, 丸め区分, 開店時間, 電話番号, FAX番号, 郵便番号, "
                    "住所1, 住所2, 勤怠締日, 売上締日, 顧客コード開始, 顧客コード終了, 端数処理区分, ポイントレート, 店販ポイント単価, "
                    "ポイント丸め区分, 追加ポイント_来店期間_0) values ('123456', 'Salon O''Hara', 3, '03', 1, '10:00', "
                    "'03-1111', NULL, '100-0001', 'Tokyo', NULL, '20', '31', '1', '9999', NULL, 1.5, NULL, '1', 10);") +
                    QString::fromUtf8(extra));
}

// Reads one column of this store's 店舗マスタ row as text. A missing row or column is not handled here.
QString Profile(World& w, const char* column) {
  return w.head.Execute(QStringLiteral("SELECT ") + QString::fromUtf8(column) +
                        QStringLiteral(" FROM 店舗マスタ WHERE 店舗コード = '0000123456'"))
      .Fields(0)
      .ToString();
}

// The first run inserts the profile with defaults 坪数 1, セット数 1 and 再来店日数 60, and with the point
// columns Null. The second run updates the row but keeps the head office's own values for those
// three.
TEST(KanriMstGet, FirstRunInsertsWithDefaultsLaterRunsKeepThem) {
  World w;
  Control(w);
  EXPECT_FALSE(::masters::KanriMstGet(w.c()));
  // ポイントレート 1.5 and the other point values from 管理テーブル stay Null here. The next test shows these
  // columns are written only when HeadDbName is set to a particular name.
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("店舗マスタ")),
            Rows{"店舗コード=0000123456|店舗名=Salon O'Hara|決算月=3|市外局番=03|丸め区分=1|開店時間=10:00|電話番号=03-1111|"
                 "FAX番号=<null>|郵便番号=100-0001|住所1=Tokyo|住所2=<null>|勤怠締日=20|売上締日=31|顧客コード開始=1|"
                 "顧客コード終了=9999|坪数=1|セット数=1|再来店日数=60|端数処理区分=<null>|ポイントレート=<null>|"
                 "店販ポイント単価=<null>|ポイントレート_カード=<null>|店販ポイント単価_カード=<null>|ポイント割増係数=<null>|"
                 "ポイント丸め区分=<null>|追加ポイント_来店期間_0=<null>|追加ポイント_来店期間_日数_0=<null>|"
                 "追加ポイント_来店期間_1=<null>|追加ポイント_来店期間_日数_1=<null>|PATERN=<null>|ヌベリFLG=<null>"});
  // These head-office edits must survive the next upload.
  w.Sql(w.head, "update 店舗マスタ set 坪数 = 30, セット数 = 4, 再来店日数 = 90;");
  w.Sql(w.file, "update 管理テーブル set 会員名 = 'Renamed', FAX番号 = '', 端数処理区分 = '2';");
  // The empty FAX番号 and the new 端数処理区分 '2' do reach the head office, as the count below shows.
  EXPECT_FALSE(::masters::KanriMstGet(w.c()));
  EXPECT_EQ(Profile(w, "坪数"), QStringLiteral("30"));
  EXPECT_EQ(Profile(w, "セット数"), QStringLiteral("4"));
  EXPECT_EQ(Profile(w, "再来店日数"), QStringLiteral("90"));
  EXPECT_EQ(Profile(w, "店舗名"), QStringLiteral("Renamed"));
  EXPECT_EQ(w.Count(w.head, QStringLiteral("店舗マスタ"), QStringLiteral("FAX番号 = '' AND 端数処理区分 = '2'")), 1);
  EXPECT_TRUE(w.Log().isEmpty());
}

// Setting HeadDbName adds the point columns. Refusing first the insert and then the update puts
// each statement's text into the last log line, where its columns and values can be checked.
TEST(KanriMstGet, PointColumnsOnlyForTheNamedHeadOffice) {
  World w;
  Control(w);
  w.c().HeadDbName = QStringLiteral("DB_ベリサント本社_01");
  w.FailHead(QStringLiteral("insert into 店舗マスタ"));
  // The refused insert makes the run return true, and its statement is logged.
  EXPECT_TRUE(::masters::KanriMstGet(w.c()));
  w.c().cnHead.ClearFaults();
  const QString line = w.Log().last();
  EXPECT_TRUE(line.contains(QStringLiteral(
      " 顧客コード終了, 坪数, セット数, 再来店日数, 端数処理区分, ポイントレート, 店販ポイント単価, ポイントレート_カード, "
      "店販ポイント単価_カード, ポイント割増係数, ポイント丸め区分, 追加ポイント_来店期間_0, 追加ポイント_来店期間_日数_0, "
      "追加ポイント_来店期間_1, 追加ポイント_来店期間_日数_1, 店舗コード ) VALUES (")))
      << line.toStdString();
  // The values appear as logged: text quoted with doubled apostrophes, Null written NULL, and the
  // rate 1.5 and the count 10 unquoted.
  EXPECT_TRUE(line.contains(QStringLiteral(" 1, 1, 60, NULL, 1.5, NULL, NULL, NULL, NULL, ''1'', 10, NULL, NULL, NULL, ''0000123456'' );")))
      << line.toStdString();
  // With the fault cleared, this run inserts the row, so the next run meets an existing row and
  // takes the update path.
  EXPECT_FALSE(::masters::KanriMstGet(w.c()));
  w.FailHead(QStringLiteral("update 店舗マスタ"));
  EXPECT_TRUE(::masters::KanriMstGet(w.c()));
  // In the logged update, ポイントレート follows 顧客コード終了 directly, so 坪数, セット数 and 再来店日数 are not among
  // the columns it sets.
  EXPECT_TRUE(w.Log().last().contains(QStringLiteral(
      " 顧客コード終了 = ''9999'', ポイントレート = 1.5, 店販ポイント単価 = NULL, ポイントレート_カード = NULL, "
      "店販ポイント単価_カード = NULL, ポイント割増係数 = NULL, ポイント丸め区分 = ''1'', 追加ポイント_来店期間_0 = 10, "
      "追加ポイント_来店期間_日数_0 = NULL, 追加ポイント_来店期間_1 = NULL, 追加ポイント_来店期間_日数_1 = NULL, "
      "端数処理区分 = NULL where 店舗コード = ''0000123456''")))
      << w.Log().last().toStdString();
}

// With no 管理テーブル row the upload returns true, logs one line and writes no profile.
TEST(KanriMstGet, EmptyControlTableFailsAndWritesNothing) {
  World w;
  EXPECT_TRUE(::masters::KanriMstGet(w.c()));
  EXPECT_EQ(w.Count(w.head, QStringLiteral("店舗マスタ")), 0);
  ASSERT_EQ(w.Log().size(), 1);
  EXPECT_TRUE(w.Log()[0].startsWith(QStringLiteral("TidepostPro(KanriMstGet):")));
}

// Two runs leave a single row, so the table is rebuilt rather than added to.
TEST(PointrateGet, RebuildsOneRowAndKeepsItWhenThereIsNothingToWrite) {
  World w;
  Control(w);
  EXPECT_FALSE(::masters::PointrateGet(w.c()));
  EXPECT_FALSE(::masters::PointrateGet(w.c()));
  const Rows expected{"店舗コード=0000123456|ポイントレート=1.5|店販ポイント単価=<null>|ポイントレート_カード=<null>|"
                      "店販ポイント単価_カード=<null>|ポイント割増係数=<null>|ポイント丸め区分=1|追加ポイント_来店期間_0=10|"
                      "追加ポイント_来店期間_日数_0=<null>|追加ポイント_来店期間_1=<null>|追加ポイント_来店期間_日数_1=<null>"};
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("店舗ポイントレートテーブル")), expected);

  // A refused insert and an empty settings row leave the store's row.
  w.FailHead(QStringLiteral("insert into 店舗ポイントレートテーブル"));
  // The refused insert fails the run, but the row written by the earlier runs survives.
  EXPECT_TRUE(::masters::PointrateGet(w.c()));
  w.c().cnHead.ClearFaults();
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("店舗ポイントレートテーブル")), expected);
  ASSERT_EQ(w.Log().size(), 1);
  // The select on 管理テーブル and the refused insert are joined with ";" in one logged text.
  EXPECT_TRUE(w.Log()[0].contains(QStringLiteral("SELECT * FROM 管理テーブル ;insert into 店舗ポイントレートテーブル")));
  // With 管理テーブル empty there is nothing to write, so the existing row stays and no further line is
  // logged.
  w.Sql(w.file, "delete from 管理テーブル;");
  EXPECT_FALSE(::masters::PointrateGet(w.c()));
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("店舗ポイントレートテーブル")), expected);
  EXPECT_EQ(w.Log().size(), 1);
}

// The rewrite database c:\front\rewrite\rewrite.mdb with the given patterns.
void Rewrite(World& w, const QStringList& patterns) {
  // Creates front/rewrite under the test root and the file database rewrite.mdb in it.
  QDir(w.env.Root()).mkpath(QStringLiteral("front/rewrite"));
  db::Connection cn = CreateFileDatabase(w.env.Root() + QStringLiteral("/front/rewrite/rewrite.mdb"));
  w.Sql(cn, "CREATE TABLE rewrite_kanri_TBL (ID INTEGER, PATERN TEXT);");
  // IDs run 1, 2, … in the order of the list; an empty list leaves the table empty.
  int id = 0;
  for (const QString& p : patterns)
    cn.Execute(QStringLiteral("insert into rewrite_kanri_TBL values (%1, '%2')").arg(++id).arg(p));
}

// With patterns A and B, only A, the first, is written to PATERN, and cnRewrite's State() is 0
// after the run.
TEST(RiraitoGet, FirstPatternOfTheRewriteDatabase) {
  World w;
  w.Sql(w.head, "insert into 店舗マスタ (店舗コード) values ('0000123456');");
  Rewrite(w, {QStringLiteral("A"), QStringLiteral("B")});
  EXPECT_FALSE(::masters::RiraitoGet(w.c()));
  EXPECT_EQ(Profile(w, "PATERN"), QStringLiteral("A"));
  EXPECT_EQ(w.c().cnRewrite.State(), 0);
  EXPECT_TRUE(w.Log().isEmpty());
}

// An empty rewrite table leaves the existing PATERN 'OLD' as it was.
TEST(RiraitoGet, EmptyRewriteTableWritesNothing) {
  World w;
  w.Sql(w.head, "insert into 店舗マスタ (店舗コード, PATERN) values ('0000123456', 'OLD');");
  Rewrite(w, {});
  EXPECT_FALSE(::masters::RiraitoGet(w.c()));
  EXPECT_EQ(Profile(w, "PATERN"), QStringLiteral("OLD"));
  EXPECT_EQ(w.c().cnRewrite.State(), 0);
}

// Without the rewrite database, MdbConnect3 logs first and RiraitoGet second. With the database
// present but the head office closed, the run still fails and State() is 0 afterwards.
TEST(RiraitoGet, FailuresCloseTheRewriteDatabase) {
  World w;
  EXPECT_TRUE(::masters::RiraitoGet(w.c())) << "no rewrite database";
  ASSERT_EQ(w.Log().size(), 2);
  EXPECT_TRUE(w.Log()[0].startsWith(QStringLiteral("TidepostPro(MdbConnect3):")));
  EXPECT_TRUE(w.Log()[1].startsWith(QStringLiteral("TidepostPro(RiraitoGet):")));

  Rewrite(w, {QStringLiteral("A")});
  w.c().cnHead.Close();
  EXPECT_TRUE(::masters::RiraitoGet(w.c()));
  EXPECT_EQ(w.c().cnRewrite.State(), 0);
}

// Only this store's two variables are inserted, each stamped with 更新日 from the world's clock. The
// Null 変数 and the Null 備考 both become '', and the head office's own 99999 row is kept.
TEST(HensuGet, InsertsThenUpdatesTheStoresVariables) {
  World w;
  w.Sql(w.file,
        "insert into 変数テーブル values ('0000123456', '00004', NULL, 'Server''s', 'Salon');\n"
        "insert into 変数テーブル values ('0000123456', '90004', '1', NULL, 'Salon');\n"
        "insert into 変数テーブル values ('0000999999', '90004', '0', NULL, 'Other');");
  w.Sql(w.head, "insert into 変数テーブル values ('0000123456', '99999', 'kept', NULL, NULL, NULL);");
  EXPECT_FALSE(::masters::HensuGet(w.c()));
  const Rows first{"店舗コード=0000123456|コード=00004|変数=|備考=Server's|更新日=2024/04/01 10:00:00|店舗名=Salon",
                   "店舗コード=0000123456|コード=90004|変数=1|備考=|更新日=2024/04/01 10:00:00|店舗名=Salon",
                   "店舗コード=0000123456|コード=99999|変数=kept|備考=<null>|更新日=<null>|店舗名=<null>"};
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("変数テーブル")), first);

  // The clock moves a day and the store deletes 90004. Only one row gets the new stamp, and 90004
  // is not deleted at the head office.
  w.env.SetNow(QDateTime(QDate(2024, 4, 2), QTime(9, 0)));
  w.Sql(w.file, "delete from 変数テーブル where コード = '90004';");
  EXPECT_FALSE(::masters::HensuGet(w.c()));
  EXPECT_EQ(w.Count(w.head, QStringLiteral("変数テーブル")), 3) << "a variable deleted at the store stays";
  EXPECT_EQ(w.Count(w.head, QStringLiteral("変数テーブル"), QStringLiteral("更新日 = '2024/04/02 09:00:00'")), 1);
  EXPECT_TRUE(w.Log().isEmpty());
}

// The head office has no 更新日 column. Both runs succeed, and the second meets the row from the
// first and leaves a single row without a stamp.
TEST(HensuGet, HeadOfficeWithoutTheStampColumn) {
  World w;
  w.Sql(w.head, "ALTER TABLE 変数テーブル DROP COLUMN 更新日;");
  w.Sql(w.file, "insert into 変数テーブル values ('0000123456', '00004', 'x', 'y', 'Salon');");
  EXPECT_FALSE(::masters::HensuGet(w.c()));
  EXPECT_FALSE(::masters::HensuGet(w.c()));
  EXPECT_EQ(w.Rows(w.head, QStringLiteral("変数テーブル")),
            Rows{"店舗コード=0000123456|コード=00004|変数=x|備考=y|店舗名=Salon"});
}

}  // namespace
}  // namespace tpt::masters
