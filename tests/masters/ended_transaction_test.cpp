// The uploads that log a refused row and go on: when the head office ends
// their transaction with the error (a deadlock victim, an error that aborts
// the transaction; here a trigger's RAISE(ROLLBACK)), the delete and the rows
// before are undone, so the upload stops there instead of writing the later
// rows on top of the old ones.

#include "masters/masters_senders.h"
#include "masters/masters_world.h"

#include <gtest/gtest.h>

namespace tpt::masters {
namespace {

struct Case {
  const char* name;
  bool (*upload)(shell::Common&);
  const char* headTable;
  const char* keyColumn;
  const char* headOld;    // the head office's row before the upload
  const char* storeRows;  // the store's rows: K1, K2 (refused), K3
};

class EndedTransaction : public ::testing::TestWithParam<Case> {};

TEST_P(EndedTransaction, ResumingUploadStopsAndTheHeadOfficeKeepsItsRows) {
  const Case& p = GetParam();
  World w;
  const QString table = QString::fromUtf8(p.headTable);
  w.Sql(w.head, p.headOld);
  w.Sql(w.head, QStringLiteral("CREATE TRIGGER refuse_k2 BEFORE INSERT ON %1 WHEN NEW.%2 = 'K2' "
                               "BEGIN SELECT RAISE(ROLLBACK, 'deadlock victim'); END;")
                    .arg(table, QString::fromUtf8(p.keyColumn)));
  w.Sql(w.file, p.storeRows);
  const std::vector<std::string> before = w.Rows(w.head, table, QStringLiteral("1=1"));

  EXPECT_TRUE(p.upload(w.c()));
  EXPECT_EQ(w.Rows(w.head, table, QStringLiteral("1=1")), before);
  const QStringList log = w.Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(QStringLiteral("TidepostPro(") + QString::fromUtf8(p.name) +
                                QStringLiteral("):deadlock victim")))
      << log[0].toStdString();
  EXPECT_TRUE(log[0].contains(QStringLiteral("''K2''"))) << log[0].toStdString();
  EXPECT_EQ(w.HeadLog().size(), 1);
  EXPECT_EQ(w.c().cnHead.TransactionLevel(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Uploads, EndedTransaction,
    ::testing::Values(
        Case{"SagyouMstGet", ::masters::SagyouMstGet, "作業工程マスタ", "PROCES_CD",
             "insert into 作業工程マスタ (PROCES_CD, PROCES_NM) values ('K0', 'Old');",
             "insert into 作業工程マスタ values ('K1', 'Wash', '1', NULL, 1, 0, NULL, 0, 0, 1);\n"
             "insert into 作業工程マスタ values ('K2', 'Cut', '2', NULL, 1, 0, NULL, 0, 0, 1);\n"
             "insert into 作業工程マスタ values ('K3', 'Dry', '3', NULL, 1, 0, NULL, 0, 0, 1);"},
        Case{"NebikiMstGet2", ::masters::NebikiMstGet2, "値引理由マスタ_店舗", "コード",
             "insert into 値引理由マスタ_店舗 (店舗コード, コード, コード名) values ('0000123456', 'K0', 'old');",
             "insert into 値引理由マスタ (コード, コード名, 表示順, 表示FLG, FLG) values ('K1', 'a', '1', '1', 1);\n"
             "insert into 値引理由マスタ (コード, コード名, 表示順, 表示FLG, FLG) values ('K2', 'b', '2', '1', 1);\n"
             "insert into 値引理由マスタ (コード, コード名, 表示順, 表示FLG, FLG) values ('K3', 'c', '3', '1', 1);"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tpt::masters
