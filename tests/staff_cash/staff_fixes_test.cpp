// The staff master fixes: StaffNoCollect and StaffSexSet (the store database
// file is written; the column test of StaffSexSet looks at the store side).

#include "platform/db/connection.h"
#include "staff_cash/staff_cash_senders.h"
#include "staff_cash/staff_cash_world.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::staff_cash;

// Turns a UTF-8 literal into a QString, since the table and column names here are not ASCII.
QString S(const char* t) { return QString::fromUtf8(t); }
const QString kStaff = S("従業者マスタ");

// Renders a value for comparison, with Null as "<null>" so that an empty text and a Null do not
// look alike.
std::string Text(const db::Value& v) { return v.IsNull() ? "<null>" : v.ToString().toStdString(); }

class StaffFixes : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Gives the file S02 and S04 with staff numbers and S03 without one. S02 and S04 start as F and
  // S03 as M, so each fix shows in a changed cell.
  void SetUp() override {
    w = std::make_unique<World>(GetParam());
    // The world's S01 (E01) is in the store side; the fixes write the file.
    if (GetParam() == StoreKind::Server)
      w->file.Execute(S("insert into 従業者マスタ (従業者コード, 従業者名, 社員番号) values ('S01', 'Hanako', 'E01')"));
    w->file.Execute(S("insert into 従業者マスタ (従業者コード, 社員番号, 性別) values ('S02', 'E02', 'F')"));
    w->file.Execute(S("insert into 従業者マスタ (従業者コード, 社員番号, 性別) values ('S03', NULL, 'M')"));
    w->file.Execute(S("insert into 従業者マスタ (従業者コード, 社員番号, 性別) values ('S04', 'E04', 'F')"));
  }
  // Reads one column of one staff row of the store file, where both fixes write.
  std::string Cell(const char* code, const char* col) {
    return Text(w->One(w->file, kStaff, S("従業者コード = '") + S(code) + S("'")).Fields(S(col)));
  }
  std::unique_ptr<World> w;
};

TEST_P(StaffFixes, StaffNumbersFromTheConversionTable) {
  w->head.Execute(S("insert into 社員番号変換テーブル values ('S01', 'N01')"));
  // The doubled quote stores N'03, which the fix must carry over as it stands.
  w->head.Execute(S("insert into 社員番号変換テーブル values ('S03', 'N''03')"));
  ASSERT_EQ(staff_cash::StaffNoCollect(w->c()), 0) << w->Log().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Cell("S01", "社員番号"), "N01");  // replaced
  EXPECT_EQ(Cell("S02", "社員番号"), "E02");  // absent from the table: kept
  EXPECT_EQ(Cell("S03", "社員番号"), "N'03");
  // A single failure of the update is enough for -1. The line ends with the lookup for S01 and its
  // update, quotes doubled.
  w->c().cnLocal.InjectFault(S("update 従業者マスタ set"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(staff_cash::StaffNoCollect(w->c()), -1);
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(StaffNoCollect):"))) << log[0].toStdString();
  EXPECT_TRUE(log[0].endsWith(S("SELECT 社員番号 FROM 社員番号変換テーブル where 従業者コード = ''S01''update 従業者マスタ set 社員番号 = ''N01'' where 従業者コード = ''S01''")))
      << log[0].toStdString();
}

TEST_P(StaffFixes, SexFromTheHeadOfficeStaffMaster) {
  w->head.Execute(S("ALTER TABLE 従業者マスタ ADD COLUMN 性別 TEXT"));
  // E01 carries M. E02 carries an empty text and E04 a Null, and both leave a Null in the store,
  // where S02 and S04 were F.
  w->head.Execute(S("insert into 従業者マスタ (社員番号, 性別) values ('E01', 'M')"));
  w->head.Execute(S("insert into 従業者マスタ (社員番号, 性別) values ('E02', '')"));
  w->head.Execute(S("insert into 従業者マスタ (社員番号, 性別) values ('E04', NULL)"));
  ASSERT_EQ(staff_cash::StaffSexSet(w->c()), 0) << w->Log().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Cell("S01", "性別"), "M");
  EXPECT_EQ(Cell("S02", "性別"), "<null>");
  EXPECT_EQ(Cell("S03", "性別"), "M");  // no staff number: kept
  EXPECT_EQ(Cell("S04", "性別"), "<null>");
}

TEST_P(StaffFixes, SexErrorIsLogged) {
  w->head.Execute(S("ALTER TABLE 従業者マスタ ADD COLUMN 性別 TEXT"));
  w->head.Execute(S("insert into 従業者マスタ (社員番号, 性別) values ('E02', 'M')"));
  w->c().cnLocal.InjectFault(S("update 従業者マスタ SET"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(staff_cash::StaffSexSet(w->c()), -1);
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(StaffSexSet):"))) << log[0].toStdString();
  // The line ends with the head office read for E02 and the update of S02 it led to.
  EXPECT_TRUE(log[0].endsWith(S("SELECT * FROM 従業者マスタ WHERE 社員番号 = ''E02''update 従業者マスタ SET 性別=''M'' WHERE 従業者コード = ''S02''")))
      << log[0].toStdString();
}

TEST_P(StaffFixes, SexWithoutTheColumnChangesNothing) {
  // The head office's staff master has no 性別.
  const auto before = w->Snapshot(w->file, kStaff);
  ASSERT_EQ(staff_cash::StaffSexSet(w->c()), 0);
  EXPECT_EQ(w->Snapshot(w->file, kStaff), before);
  EXPECT_TRUE(w->Log().isEmpty());
  // Nor does a store side without it.
  w->head.Execute(S("ALTER TABLE 従業者マスタ ADD COLUMN 性別 TEXT"));
  w->head.Execute(S("insert into 従業者マスタ (社員番号, 性別) values ('E02', 'X')"));
  w->DropColumn(w->Store(), kStaff, S("性別"));
  ASSERT_EQ(staff_cash::StaffSexSet(w->c()), 0);
  // On a file store the dropped column is in the file itself, so that snapshot would differ
  // anyway; only a server store is compared.
  if (GetParam() == StoreKind::Server) {
    EXPECT_EQ(w->Snapshot(w->file, kStaff), before);
  }
}

// With no staff rows, both fixes have nothing to match and still return 0.
TEST_P(StaffFixes, EmptyStaffMaster) {
  w->file.Execute(S("delete from 従業者マスタ"));
  w->head.Execute(S("insert into 社員番号変換テーブル values ('S01', 'N01')"));
  EXPECT_EQ(staff_cash::StaffNoCollect(w->c()), 0);
  EXPECT_EQ(staff_cash::StaffSexSet(w->c()), 0);
  EXPECT_EQ(w->Count(w->file, kStaff), 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, StaffFixes, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& i) { return KindName(i.param); });

}  // namespace
