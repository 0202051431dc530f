/*
 * Restores one store's day and month rows of 日次集計テーブル from the head office's 日次集計テーブル2 using a
 * fixed column table. kDaily lists every store column once, in the order the insert names them,
 * with the head-office column it is read from, how its value is rendered and which optional group
 * it belongs to. On picks the columns whose group the caller switched on. AppendDailyTotalInsert
 * builds the insert from those columns, and DailyValue turns each one into an SQL literal read
 * from the current head-office row.
 */
#include "sales/detail/daily_total_columns.h"

#include "sales/detail/restore_support.h"
#include "shell/sql_literal.h"

#include <stdexcept>
#include <vector>

namespace sales {

namespace {

using K = DailyKind;
using G = DailyGroup;

// store column, 日次集計テーブル2 column, kind, group, uploaded to.
constexpr DailyTotalColumn kDaily[] = {
    {"日付", nullptr, K::Key, G::Fixed, "日付"},
    {"曜日", nullptr, K::Text, G::Fixed, nullptr},
    {"技術税抜", nullptr, K::Number, G::Fixed, "技術税抜"},
    {"Ｃ税抜", "C税抜", K::Number, G::Fixed, nullptr},
    {"Ｐ税抜", "P税抜", K::Number, G::Fixed, nullptr},
    {"Ｃｏ税抜", "Co税抜", K::Number, G::Fixed, nullptr},
    {"Ｔ税抜", "T税抜", K::Number, G::Fixed, nullptr},
    {"他税抜", nullptr, K::Number, G::Fixed, nullptr},
    {"商品税抜", nullptr, K::Number, G::Fixed, "商品税抜"},
    {"値引", nullptr, K::Number, G::Fixed, nullptr},
    {"Ｃ値引", "C値引", K::Number, G::Fixed, nullptr},
    {"Ｐ値引", "P値引", K::Number, G::Fixed, nullptr},
    {"Ｃｏ値引", "Co値引", K::Number, G::Fixed, nullptr},
    {"Ｔ値引", "T値引", K::Number, G::Fixed, nullptr},
    {"他値引", nullptr, K::Number, G::Fixed, nullptr},
    {"技術消費税", nullptr, K::Number, G::Fixed, nullptr},
    {"Ｃ消費税", "C消費税", K::Number, G::Fixed, nullptr},
    {"Ｐ消費税", "P消費税", K::Number, G::Fixed, nullptr},
    {"Ｃｏ消費税", "Co消費税", K::Number, G::Fixed, nullptr},
    {"Ｔ消費税", "T消費税", K::Number, G::Fixed, nullptr},
    {"他消費税", nullptr, K::Number, G::Fixed, nullptr},
    {"商品消費税", nullptr, K::Number, G::Fixed, nullptr},
    {"ＳＰ売上", "SP売上", K::Number, G::Fixed, nullptr},
    {"他売上", nullptr, K::Number, G::Fixed, nullptr},
    {"ＳＰ商品税抜", "SP商品税抜", K::Number, G::Fixed, nullptr},
    {"他商品税抜", nullptr, K::Number, G::Fixed, nullptr},
    {"総客数", nullptr, K::Number, G::Fixed, nullptr},
    {"新規客数", nullptr, K::Number, G::Fixed, nullptr},
    {"男性客数", nullptr, K::Number, G::Fixed, nullptr},
    {"女性客数", nullptr, K::Number, G::Fixed, nullptr},
    {"指名客数", nullptr, K::Number, G::Fixed, nullptr},
    {"予約客数", nullptr, K::Number, G::Fixed, nullptr},
    {"Ｃ客数", "C客数", K::Number, G::Fixed, nullptr},
    {"Ｐ客数", "P客数", K::Number, G::Fixed, nullptr},
    {"Ｃｏ客数", "Co客数", K::Number, G::Fixed, nullptr},
    {"Ｔ客数", "T客数", K::Number, G::Fixed, nullptr},
    {"他客数", nullptr, K::Number, G::Fixed, nullptr},
    {"ＳＰ商品数", "SP商品数", K::Number, G::Fixed, nullptr},
    {"他商品数", nullptr, K::Number, G::Fixed, nullptr},
    {"スタッフ数", nullptr, K::Number, G::Fixed, "アシスタント数"},
    {"スタッフ数_1", nullptr, K::Number, G::Fixed, "技術者数"},
    {"元金", nullptr, K::Number, G::Fixed, "元金"},
    {"払出金額", nullptr, K::Number, G::Fixed, "払出金額"},
    {"営業日数", nullptr, K::Number, G::Fixed, nullptr},
    {"集計FLG", nullptr, K::Text, G::Fixed, "集計FLG"},
    {"売上目標", nullptr, K::Number, G::Fixed, "売上目標"},
    {"指名客数_既存", nullptr, K::Number, G::Fixed, nullptr},
    {"指名客数_新規", nullptr, K::Number, G::Fixed, nullptr},
    {"店販客数", nullptr, K::Number, G::Fixed, nullptr},
    {"残金差額", nullptr, K::Number, G::Fixed, "残金差額"},
    {"銀行入金額", nullptr, K::Number, G::Fixed, "銀行入金額"},
    {"技術売上_単価", nullptr, K::Number, G::Fixed, nullptr},
    {"技術値引額", nullptr, K::Number, G::Fixed, nullptr},
    {"技術純売上", nullptr, K::Number, G::Fixed, nullptr},
    {"店販売上_単価", nullptr, K::Number, G::Fixed, nullptr},
    {"店販値引額", nullptr, K::Number, G::Fixed, nullptr},
    {"店販純売上", nullptr, K::Number, G::Fixed, nullptr},
    {"C_人数", nullptr, K::Number, G::Fixed, nullptr},
    {"P_人数", nullptr, K::Number, G::Fixed, nullptr},
    {"Co_人数", nullptr, K::Number, G::Fixed, nullptr},
    {"C_Co_人数", nullptr, K::Number, G::Fixed, nullptr},
    {"P_Co_人数", nullptr, K::Number, G::Fixed, nullptr},
    {"C_P_人数", nullptr, K::Number, G::Fixed, nullptr},
    {"C_P_Co_人数", nullptr, K::Number, G::Fixed, nullptr},
    {"他_人数", nullptr, K::Number, G::Fixed, nullptr},
    {"C_数", nullptr, K::Number, G::Fixed, nullptr},
    {"P_数", nullptr, K::Number, G::Fixed, nullptr},
    {"Co_数", nullptr, K::Number, G::Fixed, nullptr},
    {"T_数", nullptr, K::Number, G::Fixed, nullptr},
    {"フリー客売上", nullptr, K::Number, G::Fixed, nullptr},
    {"指名客売上", nullptr, K::Number, G::Fixed, nullptr},
    {"C_額", nullptr, K::Number, G::Fixed, nullptr},
    {"P_額", nullptr, K::Number, G::Fixed, nullptr},
    {"Co_額", nullptr, K::Number, G::Fixed, nullptr},
    {"T_額", nullptr, K::Number, G::Fixed, nullptr},
    {"他_額", nullptr, K::Number, G::Fixed, nullptr},
    {"お直し", nullptr, K::Number, G::Fixed, nullptr},
    {"webflg", nullptr, K::Text, G::Fixed, nullptr},
    {"cnt_1", nullptr, K::TextZero, G::Fixed, "cnt_1"},
    {"cnt_2", nullptr, K::TextZero, G::Fixed, "cnt_2"},
    {"cnt_3", nullptr, K::TextZero, G::Fixed, "cnt_3"},
    {"cnt_4", nullptr, K::TextZero, G::Fixed, "cnt_4"},
    {"cnt_5", nullptr, K::TextZero, G::Fixed, "cnt_5"},
    {"cnt_6", nullptr, K::TextZero, G::Fixed, "cnt_6"},
    {"cnt_7", nullptr, K::TextZero, G::Fixed, "cnt_7"},
    {"cnt_8", nullptr, K::TextZero, G::Fixed, "cnt_8"},
    {"cnt_9", nullptr, K::TextZero, G::Fixed, "cnt_9"},
    {"cnt_10", nullptr, K::TextZero, G::Fixed, "cnt_10"},
    {"str_1", nullptr, K::Text, G::Fixed, "str_1"},
    {"str_2", nullptr, K::Text, G::Fixed, "str_2"},
    {"str_3", nullptr, K::Text, G::Fixed, "str_3"},
    {"str_4", nullptr, K::Text, G::Fixed, "str_4"},
    {"str_5", nullptr, K::Text, G::Fixed, "str_5"},
    {"str_6", nullptr, K::Text, G::Fixed, "str_6"},
    {"str_7", nullptr, K::Text, G::Fixed, "str_7"},
    {"str_8", nullptr, K::Text, G::Fixed, "str_8"},
    {"str_9", nullptr, K::Text, G::Fixed, "str_9"},
    {"str_10", nullptr, K::Text, G::Fixed, "str_10"},
    {"他店チェック返金", nullptr, K::Money, G::Refund, "他店チェック返金"},
    {"調整金", nullptr, K::Money, G::Refund, "調整金"},
    {"残金登録", nullptr, K::Text, G::Refund, "残金登録"},
    {"承認者", nullptr, K::Staff, G::Approval, "承認者"},
    {"承認日時", nullptr, K::Text, G::Approval, "承認日時"},
    {"実ドロア残金", nullptr, K::Money, G::Fixed, "実ドロア残金"},
};

// The table must hold exactly 104 rows, so adding or removing a column means changing this count
// too; a wrong count stops the build.
static_assert(std::size(kDaily) == 104);

// Refund covers three columns (他店チェック返金, 調整金, 残金登録) and Approval covers two (承認者, 承認日時). Fixed
// falls through to true, so 実ドロア残金 is always written even though it sits after the refund rows.
// With refund off and approval on, 101 of the 104 columns go into the insert.
bool On(const DailyTotalColumn& c, bool refund, bool approval) {
  switch (c.group) {
    case G::Refund: return refund;
    case G::Approval: return approval;
    case G::Fixed: break;
  }
  return true;
}

}  // namespace

// The span views the static table directly, so callers see the same rows and order that the insert
// uses.
std::span<const DailyTotalColumn> DailyTotalColumns() { return kDaily; }

// A null head2 means the head office spells the column the same way. For example, "Ｃ税抜" with
// full-width letters is read from "C税抜", while "技術税抜" is read under its own name.
QString Head2Name(const DailyTotalColumn& column) {
  return QString::fromUtf8(column.head2 ? column.head2 : column.store);
}

// The key argument is the 日付 value being restored (a day or a month key). head2 must be positioned
// on the head-office row whose fields are read.
QString DailyValue(const DailyTotalColumn& column, const db::Recordset& head2, const QString& key,
                   const shell::forms::StaffConverter& staff) {
  using shell::forms::Form;
  using shell::forms::Render;
  // The field is only fetched when a case needs it. The Key case therefore never reads from head2
  // and takes 日付 from the key argument instead of the head-office row.
  const auto field = [&]() -> const db::Value& { return head2.Fields(Head2Name(column)); };
  switch (column.kind) {
    case K::Key: return shell::sql::Quote(key);
    case K::Number: return Render(Form::B0, field());
    case K::Money: return Render(Form::M0, field());
    case K::Text: return Render(Form::T, field());
    // A Null cnt_ value becomes the text literal '0' rather than whatever Form::A would render for
    // Null. Non-null values go through Form::A.
    case K::TextZero: return field().IsNull() ? QStringLiteral("'0'") : Render(Form::A, field());
    // 承認者 is passed through the staff converter, which maps the head office's code with
    // StaffCodeCnv2.
    case K::Staff: return Render(Form::K, field(), staff);
  }
  // Reached only for a kind value outside the enum's listed cases, for example one produced by a
  // cast.
  throw std::invalid_argument("unknown kind of a daily total column");
}

void AppendDailyTotalInsert(QString& out, const QString& key, bool refund, bool approval,
                            const db::Recordset& head2, const shell::forms::StaffConverter& staff) {
  // plan and names are filled in the same loop, so index i of the value callback refers to the
  // column of the i-th name. Both lists must stay in step.
  std::vector<const DailyTotalColumn*> plan;
  QStringList names;
  for (const DailyTotalColumn& c : kDaily) {
    if (!On(c, refund, approval)) continue;
    plan.push_back(&c);
    // Names are bracketed because many store columns use full-width characters, underscores or
    // start with letters like cnt_.
    names << QLatin1Char('[') + QString::fromUtf8(c.store) + QLatin1Char(']');
  }
  AppendInsert(
      out, QStringLiteral("insert into 日次集計テーブル ("), names, QStringLiteral(") Values("),
      [&](qsizetype i) { return DailyValue(*plan[static_cast<std::size_t>(i)], head2, key, staff); },
      QStringLiteral(" );"));
}

}  // namespace sales
