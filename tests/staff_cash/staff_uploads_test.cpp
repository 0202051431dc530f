// The staff uploads (TenStaffCollect, TenStaffCollect2) and the staff-number
// fix-up of the head office, on both kinds of store.

#include "platform/db/connection.h"
#include "shell/staff_number_fixup.h"
#include "staff_cash/staff_cash_senders.h"
#include "staff_cash/staff_cash_world.h"
#include "staff_cash/detail/staff_records.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace tpt::staff_cash;

const QString kStaff = QStringLiteral("従業者マスタ");
const QString kLink = QStringLiteral("店舗従業者テーブル");
const QString kHistory = QStringLiteral("店舗従業者履歴テーブル");

// Turns a UTF-8 literal into a QString for the non-ASCII names.
QString S(const char* t) { return QString::fromUtf8(t); }

// Builds a staff row with defaults for the columns the uploads read. Entries of over replace or
// add columns, and all values are SQL literal text.
Row Member(const char* code, const Row& over = {}) {
  Row r{{S("従業者コード"), Lit(code)}, {S("従業者名"), Lit(QStringLiteral("Name ") + S(code))},
        {S("呼名"), Lit("call")},       {S("スタッフ区分"), Lit("2")},
        {S("出力順"), QStringLiteral("3")}, {S("出社"), QStringLiteral("0")},
        {S("予約"), QStringLiteral("1")}};
  for (auto it = over.begin(); it != over.end(); ++it) r.insert(it.key(), it.value());
  return r;
}

// The value of one column of the row where selects ("<null>" for Null).
std::string Cell(World& w, db::Connection& cn, const QString& table, const QString& where, const char* col) {
  db::Recordset rs = w.One(cn, table, where);
  if (rs.Eof()) return "<none>";
  const db::Value& v = rs.Fields(S(col));
  return v.IsNull() ? "<null>" : v.ToString().toStdString();
}

class StaffUploads : public ::testing::TestWithParam<StoreKind> {
 protected:
  // S02 has a quote and a CR LF in its name, a doubled quote in its call name, order 7, colour
  // 255, a start before 1900 and no staff number. S03 has left and has colour 1193046.
  // 0000123456999 ends in 999, and X990 is a code the head office already links.
  void SetUp() override {
    w = std::make_unique<World>(GetParam());
    // S01 (Hanako, E01) comes with the world: present flag Null, order Null.
    w->Insert(w->Store(), kStaff,
              Member("S02", {{S("従業者名"), QStringLiteral("'O''Brien\r\nJr'")},
                             {S("呼名"), Lit("Bo''b")},
                             {S("出社"), QStringLiteral("1")},
                             {S("出力順"), QStringLiteral("7")},
                             {S("色コード"), QStringLiteral("255")},
                             {S("入店日"), Lit("1899/12/31")},
                             {S("社員番号"), kNullLit}}));
    w->Insert(w->Store(), kStaff,
              Member("S03", {{S("退店日"), Lit("2020/01/31")}, {S("入店日"), Lit("1900/01/01")},
                             {S("社員番号"), Lit("E03")}, {S("色コード"), QStringLiteral("1193046")}}));
    w->Insert(w->Store(), kStaff, Member("0000123456999"));
    w->Insert(w->Store(), kStaff, Member("X990"));
    // The head office knows S01 and S03 already, and the store's pseudo staff.
    w->Head(kLink, {{S("従業者コード"), Lit("S01")}, {S("社員番号"), Lit("OLD")}, {S("枠数"), QStringLiteral("4")}});
    w->Head(kLink, {{S("従業者コード"), Lit("S03")}, {S("社員番号"), Lit("E03")}});
    w->Head(kLink, {{S("従業者コード"), Lit("X990")}, {S("社員番号"), Lit("X990")}});
    // The same code S03 at another store, which the leaver's delete must leave alone.
    w->Head(kLink, {{S("従業者コード"), Lit("S03")}, {S("社員番号"), Lit("Z03")}, {S("店舗コード"), Lit(kOtherStore)}});
  }

  // Builds the where clause for one staff code at one store, this store unless another is given.
  QString Key(const char* code, const QString& store = kStoreCode) {
    return S("従業者コード = '") + S(code) + S("' and 店舗コード = '") + store + S("'");
  }

  std::unique_ptr<World> w;
};

TEST_P(StaffUploads, LinksActiveStaffAndDropsLeavers) {
  w->c().Has2Kanri = QStringLiteral("1");
  ASSERT_EQ(staff_cash::TenStaffCollect(w->c()), 0) << w->Log().join(QLatin1Char('\n')).toStdString();
  // The run's TreatName ends in (2) here, and in (0) when the master is empty.
  EXPECT_EQ(w->c().TreatName, S("店舗従業者マスタ送信(2)"));
  db::Connection& h = w->head;
  // Inserted: no 社員番号 gives the store code; plain order; names cleaned.
  EXPECT_EQ(Cell(*w, h, kLink, Key("S02"), "社員番号"), "S02");
  // Order 7 is written as two digits before the code; S01, with no order, gets "1S01".
  EXPECT_EQ(Cell(*w, h, kLink, Key("S02"), "並び"), "07S02");
  // CR and LF are taken out of the name, and the doubled quotes of the literals come through as
  // single quotes.
  EXPECT_EQ(Cell(*w, h, kLink, Key("S02"), "従業者名"), "O'BrienJr");
  EXPECT_EQ(Cell(*w, h, kLink, Key("S02"), "呼名"), "Bo'b");
  // The colour's byte order is reversed: 255, that is 0x0000FF, becomes 0xFF0000, which is
  // 16711680.
  EXPECT_EQ(Cell(*w, h, kLink, Key("S02"), "色コード"), "16711680");
  EXPECT_EQ(Cell(*w, h, kLink, Key("S02"), "予約"), "1");
  EXPECT_EQ(Cell(*w, h, kLink, Key("S02"), "スタッフ区分"), "2");
  // Updated: absent from duty and without an order; 枠数 left alone.
  EXPECT_EQ(Cell(*w, h, kLink, Key("S01"), "社員番号"), "E01");
  EXPECT_EQ(Cell(*w, h, kLink, Key("S01"), "並び"), "1S01");
  // S01's link gets an empty colour, not a Null.
  EXPECT_EQ(Cell(*w, h, kLink, Key("S01"), "色コード"), "");
  EXPECT_EQ(Cell(*w, h, kLink, Key("S01"), "枠数"), "4");
  // The leaver is gone at this store only; pseudo staff are neither sent nor deleted.
  EXPECT_EQ(w->Count(h, kLink, Key("S03")), 0);
  EXPECT_EQ(w->Count(h, kLink, Key("S03", kOtherStore)), 1);
  EXPECT_EQ(w->Count(h, kLink, Key("X990")), 1);
  EXPECT_EQ(w->Count(h, kLink, Key("0000123456999")), 0);
}

TEST_P(StaffUploads, WithoutSecondGenerationNoColour) {
  w->DropColumn(w->Store(), kStaff, S("色コード"));
  ASSERT_EQ(staff_cash::TenStaffCollect(w->c()), 0) << w->Log().join(QLatin1Char('\n')).toStdString();
  // Without the column in the store, the colour goes over as Null.
  EXPECT_EQ(Cell(*w, w->head, kLink, Key("S02"), "色コード"), "<null>");
  ASSERT_EQ(staff_cash::TenStaffCollect2(w->c()), 0) << w->Log().join(QLatin1Char('\n')).toStdString();
  // The history still gets S01, S02 and S03 without the colour.
  EXPECT_EQ(w->Count(w->head, kHistory), 3);
}

TEST_P(StaffUploads, HistoryHoldsTheWholeListWithDates) {
  w->c().Has2Kanri = QStringLiteral("1");
  // GONE is a history row of this store and KEEP one of another store; only this store's rows are
  // replaced.
  w->Head(kHistory, {{S("従業者コード"), Lit("GONE")}});
  w->Head(kHistory, {{S("従業者コード"), Lit("KEEP")}, {S("店舗コード"), Lit(kOtherStore)}});
  ASSERT_EQ(staff_cash::TenStaffCollect2(w->c()), 0) << w->Log().join(QLatin1Char('\n')).toStdString();
  db::Connection& h = w->head;
  // The leaver S03 is in the history although its link was deleted, while X990 and the code ending
  // in 999 are not.
  EXPECT_EQ(w->Count(h, kHistory, S("店舗コード = '") + kStoreCode + S("'")), 3);  // S01, S02, S03
  EXPECT_EQ(w->Count(h, kHistory, S("従業者コード = 'KEEP'")), 1);
  // The history pads the order to four digits, where the link used two.
  EXPECT_EQ(Cell(*w, h, kHistory, Key("S02"), "並び"), "0007S02");
  EXPECT_EQ(Cell(*w, h, kHistory, Key("S02"), "入店日"), "<null>");  // before 1900
  EXPECT_EQ(Cell(*w, h, kHistory, Key("S02"), "色コード"), "16711680");
  EXPECT_EQ(Cell(*w, h, kHistory, Key("S03"), "色コード"), "5649426");  // 123456 as 563412
  EXPECT_EQ(Cell(*w, h, kHistory, Key("S03"), "入店日"), "1900/01/01");
  EXPECT_EQ(Cell(*w, h, kHistory, Key("S03"), "退店日"), "2020/01/31");
  EXPECT_EQ(Cell(*w, h, kHistory, Key("S03"), "社員番号"), "E03");
  EXPECT_EQ(Cell(*w, h, kHistory, Key("S01"), "並び"), "1S01");
}

TEST_P(StaffUploads, HistoryFailureKeepsTheHeadOfficeRows) {
  w->Head(kHistory, {{S("従業者コード"), Lit("OLD1")}});
  w->Head(kHistory, {{S("従業者コード"), Lit("OLD2")}});
  const auto before = w->Snapshot(w->head, kHistory);
  // One failure of the second history insert is enough: the step gives -1, and the delete of OLD1
  // and OLD2 is undone.
  w->c().cnHead.InjectFault(S("insert into 店舗従業者履歴テーブル"), 2, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(staff_cash::TenStaffCollect2(w->c()), -1);
  EXPECT_EQ(w->Snapshot(w->head, kHistory), before);
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(TenStaffCollect2):"))) << log[0].toStdString();
  // The read leaves out codes ending in 999.
  EXPECT_TRUE(log[0].contains(S(" FROM 従業者マスタ WHERE 従業者コード Not Like ''%999''"))) << log[0].toStdString();
  EXPECT_TRUE(log[0].contains(S("insert into 店舗従業者履歴テーブル ("))) << log[0].toStdString();
  EXPECT_FALSE(log[0].contains(S("Name S"))) << log[0].toStdString();  // staff names are hidden
}

TEST_P(StaffUploads, LinkErrorIsLoggedWithTheStatements) {
  // The first link insert, that of S02, fails once and the step gives -1.
  w->c().cnHead.InjectFault(S("insert into 店舗従業者テーブル"), 1, 1, db::FaultKind::GeneralFailure);
  EXPECT_EQ(staff_cash::TenStaffCollect(w->c()), -1);
  const QStringList log = w->Log();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(S("TidepostPro(TenStaffCollect):"))) << log[0].toStdString();
  EXPECT_TRUE(log[0].contains(S("Select 従業者コード From 店舗従業者テーブル where 従業者コード = ''S02''")))
      << log[0].toStdString();
  EXPECT_TRUE(log[0].contains(S("insert into 店舗従業者テーブル ("))) << log[0].toStdString();
  // O''''Brien is how the name's doubled quote would look after the log's own doubling, so its
  // absence shows the name is kept out of the line.
  EXPECT_FALSE(log[0].contains(S("O''''Brien"))) << log[0].toStdString();
}

TEST_P(StaffUploads, EmptyStaffMasterChangesNothing) {
  w->Store().Execute(S("delete from 従業者マスタ"));
  const auto before = w->Snapshot(w->head, kLink);
  // With no staff in the store nothing is linked or deleted, not even S03's link.
  ASSERT_EQ(staff_cash::TenStaffCollect(w->c()), 0);
  EXPECT_EQ(w->c().TreatName, S("店舗従業者マスタ送信(0)"));
  EXPECT_EQ(w->Snapshot(w->head, kLink), before);
  w->Head(kHistory, {{S("従業者コード"), Lit("OLD1")}});
  // The history step still clears this store's rows, so OLD1 goes and nothing replaces it.
  ASSERT_EQ(staff_cash::TenStaffCollect2(w->c()), 0);
  EXPECT_EQ(w->Count(w->head, kHistory), 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, StaffUploads, ::testing::Values(StoreKind::File, StoreKind::Server),
                         [](const auto& i) { return KindName(i.param); });

// --- the staff-number fix-up ------------------------------------------------

TEST(StaffNumberFixup, StatementTexts) {
  shell::StaffNumberFixup plain{S("月進捗管理テーブル"), S("スタッフコード"), {}, {}};
  // The read joins each row to the link of the same staff code and store. It keeps only links
  // whose number differs from the code, giving one line per code, number and store.
  EXPECT_EQ(shell::StaffNumberFixupQuery(plain),
            S("select mei.スタッフコード, mst.社員番号, mei.店舗コード from 月進捗管理テーブル mei, "
              "店舗従業者テーブル mst Where mei.スタッフコード = mst.従業者コード and mst.社員番号 <> "
              "mst.従業者コード and mst.店舗コード = mei.店舗コード group by mei.スタッフコード, mst.社員番号, "
              "mei.店舗コード"));
  // The quote in S'1 is doubled in the update, and the store code limits it to that store.
  EXPECT_EQ(shell::StaffNumberFixupStatements(plain, S("0001"), S("S'1"), S("E1")),
            QStringList{S("update 月進捗管理テーブル set スタッフコード = 'E1' where スタッフコード = 'S''1' and "
                          "店舗コード = '0001'")});
  shell::StaffNumberFixup aliased{S("プリペイド履歴テーブル"), S("社員番号"), S("プリ社員"), {}};
  // With an alias, the column is selected under that name.
  EXPECT_TRUE(shell::StaffNumberFixupQuery(aliased).startsWith(S("select mei.社員番号 As プリ社員, mst.社員番号, mei.店舗コード from")));
}

TEST(StaffNumberFixup, RewritesEachStoreThroughItsOwnLink) {
  World w(StoreKind::File);
  const QString t = S("月進捗管理テーブル");
  // Two stores share the store code S01, linked to different numbers; S02 is
  // linked to itself.
  w.Head(kLink, {{S("従業者コード"), Lit("S01")}, {S("社員番号"), Lit("E01")}});
  w.Head(kLink, {{S("従業者コード"), Lit("S01")}, {S("社員番号"), Lit("E77")}, {S("店舗コード"), Lit(kOtherStore)}});
  w.Head(kLink, {{S("従業者コード"), Lit("S02")}, {S("社員番号"), Lit("S02")}});
  // Each month adds one row per store for S01 and one for S02, so each kind of row appears twice.
  for (const char* month : {"202404", "202405"}) {
    w.Head(t, {{S("日付"), Lit(month)}, {S("スタッフコード"), Lit("S01")}});
    w.Head(t, {{S("日付"), Lit(month)}, {S("スタッフコード"), Lit("S01")}, {S("店舗コード"), Lit(kOtherStore)}});
    w.Head(t, {{S("日付"), Lit(month)}, {S("スタッフコード"), Lit("S02")}});
  }
  QString current;
  // Afterwards current holds an update of the table.
  shell::RunStaffNumberFixup(w.c(), {t, S("スタッフコード"), {}, {}}, current);
  EXPECT_EQ(w.Count(w.head, t, S("スタッフコード = 'E01' and 店舗コード = '") + kStoreCode + S("'")), 2);
  EXPECT_EQ(w.Count(w.head, t, S("スタッフコード = 'E77' and 店舗コード = '") + kOtherStore + S("'")), 2);
  // S02 is linked to itself, so the read skips it and its rows stay.
  EXPECT_EQ(w.Count(w.head, t, S("スタッフコード = 'S02'")), 2);
  EXPECT_EQ(w.Count(w.head, t, S("スタッフコード = 'S01'")), 0);
  EXPECT_TRUE(current.startsWith(S("update 月進捗管理テーブル set スタッフコード = ")));
}

}  // namespace
