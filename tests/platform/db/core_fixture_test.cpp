// The fixture helpers: schemas from a file or a folder, applied through the
// layer, and every schema folder of tests/fixtures applies cleanly.

#include "platform/db/connection.h"
#include "support/db/db_fixture.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

void Write(const QString& path, const char* text) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

TEST(Fixtures, FolderFilesRunInNameOrder) {
  tpt::TempDir tmp;
  Write(tmp.File(QStringLiteral("schema/20_rows.sql")),
        "-- rows for the table of 10_table.sql\r\n"
        "INSERT INTO A (ID, 名前)\r\n  VALUES (1, 'a;b');\r\n"
        "INSERT INTO A (ID, 名前) VALUES (2, 'x')\r\n");  // the last ';' may be left out
  Write(tmp.File(QStringLiteral("schema/10_table.sql")), "CREATE TABLE A (\n  ID INTEGER,\n  名前 TEXT\n);\n");
  Write(tmp.File(QStringLiteral("schema/notes.txt")), "not SQL");
  db::Connection cn = tpt::CreateFileDatabase(tmp.File(QStringLiteral("t.mdb")), tmp.File(QStringLiteral("schema")));
  db::Recordset rs = cn.Execute(QStringLiteral("SELECT 名前 FROM A ORDER BY ID"));
  ASSERT_EQ(rs.RecordCount(), 2);
  EXPECT_EQ(rs.Fields(QStringLiteral("名前")).ToString(), QStringLiteral("a;b"));

  // A failing statement names its file.
  Write(tmp.File(QStringLiteral("bad.sql")), "INSERT INTO Missing VALUES (1);\n");
  try {
    tpt::ApplySchema(cn, tmp.File(QStringLiteral("bad.sql")));
    FAIL();
  } catch (const db::DbError& e) {
    EXPECT_TRUE(e.Description().startsWith(QStringLiteral("bad.sql: "))) << e.Description().toStdString();
  }
}

TEST(Fixtures, EverySchemaFolderApplies) {
  tpt::TempDir tmp;
  db::Connection store = tpt::CreateFileDatabase(tmp.File(QStringLiteral("front/Pelmo.mdb")), QStringLiteral("store"));
  for (const char* folder : {"head", "directory", "version"}) {
    const QString name = QString::fromUtf8(folder);
    EXPECT_NO_THROW(tpt::CreateServerDatabase(tmp.Path(), name, name)) << folder;
  }
  // The layer's own sample table: values typed by the declared types.
  store.Execute(QStringLiteral("INSERT INTO 基本テスト (ID, 名前, 金額, 日付, 有効) VALUES (1, 'a', 10.5, '2026/12/14', 1)"));
  db::Recordset rs = store.Execute(QStringLiteral("SELECT * FROM 基本テスト"));
  ASSERT_EQ(rs.RecordCount(), 1);
  EXPECT_EQ(rs.Fields(QStringLiteral("金額")), db::Value(db::Currency{105000}));
  EXPECT_EQ(rs.Fields(QStringLiteral("日付")).kind(), db::Value::Kind::DateTime);
  EXPECT_EQ(rs.Fields(QStringLiteral("有効")), db::Value(true));
}

}  // namespace
