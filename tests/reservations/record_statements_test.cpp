// The reservation record: which columns a statement names, in which order,
// and the text of one row's insert and update.

#include "platform/db/db_error.h"
#include "reservations/detail/reservation_record.h"
#include "shell/ango.h"
#include "shell/personal_mask.h"

#include <gtest/gtest.h>

namespace {

using namespace reservations;

// Sets each Group from 0 up to Group::Count, which relies on the groups being numbered without
// gaps below Count.
Groups AllOptional() {
  Groups g;
  for (int i = 0; i < static_cast<int>(Group::Count); ++i) g.Set(static_cast<Group>(i));
  return g;
}

TEST(ReservationRecord, ColumnCountsOfTheInsert) {
  const StatementPlan bare(ReservationRecord(), Statement::Insert, Groups{Group::Base, Group::StoreCode}, false);
  // With the key: 32 base columns, 店舗コード and 予約コード.
  EXPECT_EQ(bare.columns().size() + 1, 34u);
  // In the bare insert the store code comes last among the named columns, and the key is added
  // after it, outside columns().
  EXPECT_EQ(bare.Names().last(), QStringLiteral("店舗コード"));
  const StatementPlan full(ReservationRecord(), Statement::Insert, AllOptional(), false);
  // Turning on every optional group adds 94 columns to the 34 of the bare insert.
  EXPECT_EQ(full.columns().size() + 1, 128u);
  EXPECT_FALSE(full.Names().contains(QStringLiteral("キャンセル日")));
  // The history: 予約コード first, 更新予約コード last, no store code, no partner scheme.
  const StatementPlan history(ReservationHistoryRecord(), Statement::Insert, AllOptional(), false);
  // Two columns, the leading key and the trailing update code, sit outside columns() here, hence
  // the +2.
  EXPECT_EQ(history.columns().size() + 2, 126u);
  // Lesson slots only inside the extended slots.
  Groups noExtended = AllOptional();
  // Set with false clears one group, leaving every other optional group on.
  noExtended.Set(Group::ExtendedSlot, false);
  const QStringList names = StatementPlan(ReservationRecord(), Statement::Insert, noExtended, false).Names();
  EXPECT_FALSE(names.contains(QStringLiteral("予約時間_sub6")));
  EXPECT_FALSE(names.contains(QStringLiteral("コメント")));
  EXPECT_TRUE(names.contains(QStringLiteral("予約時間_sub2")));
}

TEST(ReservationRecord, UpdateOrderAndInsertOnlyColumns) {
  const QStringList update = StatementPlan(ReservationRecord(), Statement::Update, AllOptional(), false).Names();
  // Neither マス目_sub2 nor 店舗コード is updated, so an update keeps the store's own values of both.
  EXPECT_FALSE(update.contains(QStringLiteral("マス目_sub2")));
  EXPECT_FALSE(update.contains(QStringLiteral("店舗コード")));
  const auto at = [&update](const char* n) { return update.indexOf(QString::fromUtf8(n)); };
  EXPECT_LT(at("グループ"), at("誕生日"));
  EXPECT_LT(at("誕生日"), at("カナ名"));
  EXPECT_LT(at("電話番号"), at("WEB送信日"));
  EXPECT_LT(at("備考"), at("早予約FLG"));
  EXPECT_LT(at("商品合計"), at("QKサイクル"));
  // The update order is checked by pairs only, plus the fixed last column.
  EXPECT_EQ(update.last(), QStringLiteral("ZP会員"));
  // Cancellations update in the order of their insert.
  const QStringList cancel =
      StatementPlan(CancelledReservationRecord(), Statement::Update, AllOptional(), false).Names();
  EXPECT_EQ(cancel.last(), QStringLiteral("キャンセル時間"));
  EXPECT_LT(cancel.indexOf(QStringLiteral("早予約FLG")), cancel.indexOf(QStringLiteral("カナ名")));
  // Cancellations leave out the same insert-only column and also 誕生日.
  EXPECT_FALSE(cancel.contains(QStringLiteral("マス目_sub2")));
  EXPECT_FALSE(cancel.contains(QStringLiteral("誕生日")));
}

TEST(ReservationRecord, StatementTextsOfOneRow) {
  const QStringList cols{QStringLiteral("予約コード"), QStringLiteral("店舗コード"), QStringLiteral("顧客コード"),
                         QStringLiteral("技術者コード"), QStringLiteral("新規区分"), QStringLiteral("顧客名")};
  std::vector<std::vector<db::Value>> rows{{db::Value("202404010001"), db::Value("0000999999"), db::Value("C'1"),
                                            db::Value("E01"), db::Value(std::int64_t{0}), db::Value()}};
  db::Recordset head(cols, rows);
  shell::PersonalValues personal;
  // The staff mapper prefixes "S", so the code E01 renders as SE01; the store code 0000123456
  // differs from the row's 0000999999 on purpose.
  const RowContext row{head, [](const QString& s) { return QStringLiteral("S") + s; }, nullptr,
                       QStringLiteral("0000123456"), &personal};
  Groups base{Group::Base, Group::StoreCode};
  // Only the columns this row holds: a plan trimmed to them.
  QString insert;
  // The head recordset holds only six columns, so the plan reaches 予約日 and throws, leaving the
  // text built so far in insert.
  EXPECT_THROW(AppendStatement(insert, StatementPlan(ReservationRecord(), Statement::Insert, base, false), row),
               db::DbError);  // the row lacks 予約日: the text so far stays
  // The column list follows the plan's order, not the recordset's: 予約コード and 店舗コード are not first,
  // and 顧客名 precedes 技術者コード.
  EXPECT_TRUE(insert.startsWith(
      QStringLiteral("insert into 予約テーブル ( 顧客コード, 顧客名, 予約日,")));
  // C'1 gets its quote doubled, and the null 顧客名 renders as an empty quoted string rather than
  // NULL.
  EXPECT_TRUE(insert.endsWith(QStringLiteral(" VALUES ( 'C''1', '',"))) << insert.toStdString();

  // Under NullIfBlankOrZero an integer 0 becomes NULL, while the text "00" stays quoted.
  EXPECT_EQ(RenderValue(Rule::NullIfBlankOrZero, Modifier::None, db::Value(std::int64_t{0}), row), QStringLiteral("NULL"));
  EXPECT_EQ(RenderValue(Rule::NullIfBlankOrZero, Modifier::None, db::Value("00"), row), QStringLiteral("'00'"));
  EXPECT_EQ(RenderValue(Rule::NullIfNull, Modifier::Staff, db::Value("E01"), row), QStringLiteral("'SE01'"));
  EXPECT_EQ(RenderValue(Rule::NullIfNull, Modifier::Staff, db::Value(), row), QStringLiteral("NULL"));
  // A Currency of 15000 renders as 1.5, so its value is held in ten-thousandths and written
  // without quotes.
  EXPECT_EQ(RenderValue(Rule::BareNumber, Modifier::None, db::Value(db::Currency{15000}), row), QStringLiteral("1.5"));
  EXPECT_THROW(RenderValue(Rule::BareNumber, Modifier::None, db::Value("x"), row), db::DbError);
  EXPECT_EQ(RenderValue(Rule::CurrentTime, Modifier::None, db::Value("x"), row), QStringLiteral("getdate()"));
  // The expected text is the value quoted with its inner quote doubled and nothing more.
  EXPECT_EQ(RenderValue(Rule::NullIfBlank, Modifier::Decipher, db::Value("0'3"), row), QStringLiteral("'0''3'"));

  // 店舗コード is the store's own code, whatever the head-office row holds.
  const std::vector<ColumnDef> all = ReservationColumns();
  // Builds a row holding every reservation column, all "1" except 店舗コード, so no column is missing
  // and the full statement can be checked.
  QStringList allNames{QStringLiteral("予約コード")};
  std::vector<db::Value> values{db::Value("202404010001")};
  for (const ColumnDef& c : all) {
    allNames << c.name;
    values.push_back(c.name == QStringLiteral("店舗コード") ? db::Value("0000999999") : db::Value("1"));
  }
  db::Recordset full(allNames, {values});
  const RowContext fullRow{full, row.staff, nullptr, QStringLiteral("0000123456"), &personal};
  QString text;
  AppendStatement(text, StatementPlan(ReservationRecord(), Statement::Insert, base, false), fullRow);
  // The insert writes the context's store code, not the row's 0000999999, and the key goes last.
  EXPECT_TRUE(text.endsWith(QStringLiteral(" '1', '0000123456', '202404010001' ) ;"))) << text.toStdString();
  text.clear();
  // Cleared so only the values collected by the update are counted.
  personal.Clear();
  AppendStatement(text, StatementPlan(ReservationRecord(), Statement::Update, base, false), fullRow);
  // Of the base columns only the customer's name is personal.
  EXPECT_EQ(personal.Values(), QStringList{QStringLiteral("1")});
  // The update sets the key as well as matching on it in the Where clause, and writes no store
  // code.
  EXPECT_TRUE(text.startsWith(QStringLiteral("update 予約テーブル set 顧客コード = '1', 顧客名 = '1',")));
  EXPECT_TRUE(text.endsWith(QStringLiteral(
      " 来店動機 = '1', 予約コード = '202404010001' Where 予約コード='202404010001' ;")))
      << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("店舗コード")));
}

}  // namespace
