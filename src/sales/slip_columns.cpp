/*
 * Holds the column tables of the sales slip and its lines, and turns a head-office row into the
 * insert or update text for the store. Each ColumnDef gives the store column, the head-office
 * field when it differs, the switch that enables it, its insert and update forms, its place in the
 * update and how provisional tables treat it. StatementPlan picks the enabled columns for one
 * record kind, statement and table family, and sets their order and forms once. AppendStatement
 * then renders a row through a plan and adds the key 伝票コード itself, so the key column never enters
 * a plan.
 */
#include "sales/detail/slip_columns.h"

#include "shell/personal_mask.h"
#include "shell/sql_literal.h"

#include <algorithm>

namespace sales {

namespace {

using F = Form;
using P = Provisional;

// 売上テーブル. Columns 84 to 87 are assigned before 78 to 83 in the update, so
// that 消費税_総額 is always its last assignment.
constexpr ColumnDef kSlip[] = {
    {1, "顧客コード", nullptr, Switch::Fixed, F::A, F::A, 1, P::InsertOnly, nullptr},
    {2, "売上日", "売上日時", Switch::Fixed, F::D, F::D, 2, P::Same, nullptr},
    {3, "売上時間", "売上日時", Switch::Fixed, F::G, F::G, 3, P::InsertFullTime, nullptr},
    {4, "売上曜日", nullptr, Switch::Fixed, F::A, F::A, 4, P::Same, nullptr},
    {5, "年齢", nullptr, Switch::Fixed, F::A, F::A, 5, P::Same, nullptr},
    {6, "地区コード", nullptr, Switch::Fixed, F::A, F::A, 6, P::Same, nullptr},
    {7, "新規区分", nullptr, Switch::Fixed, F::V, F::V, 7, P::Same, nullptr},
    {8, "予約区分", nullptr, Switch::Fixed, F::A, F::A, 8, P::Same, nullptr},
    {9, "予約時間", nullptr, Switch::Fixed, F::A, F::A, 9, P::Same, nullptr},
    {10, "小計", nullptr, Switch::Fixed, F::M, F::M, 10, P::Same, nullptr},
    {11, "消費税", nullptr, Switch::Fixed, F::M, F::M, 11, P::Same, nullptr},
    {12, "合計", nullptr, Switch::Fixed, F::M, F::M, 12, P::Same, nullptr},
    {13, "金額計", nullptr, Switch::Fixed, F::M, F::M, 13, P::Same, nullptr},
    {14, "値引額計", nullptr, Switch::Fixed, F::M, F::M, 14, P::Same, nullptr},
    {15, "支払区分", nullptr, Switch::Fixed, F::A, F::A, 15, P::Same, nullptr},
    {16, "カード種別", nullptr, Switch::Fixed, F::A, F::A, 16, P::Same, nullptr},
    {17, "現金", nullptr, Switch::Fixed, F::M, F::M, 17, P::Same, nullptr},
    {18, "カード", nullptr, Switch::Fixed, F::M, F::M, 18, P::Same, nullptr},
    {19, "プリペイド", nullptr, Switch::Fixed, F::M, F::M, 19, P::Same, nullptr},
    {20, "ポイント", nullptr, Switch::Fixed, F::A, F::A, 20, P::Same, nullptr},
    {21, "主担当者コード", nullptr, Switch::Fixed, F::K, F::K, 21, P::Same, nullptr},
    {22, "指名区分", nullptr, Switch::Fixed, F::V, F::V, 22, P::Same, nullptr},
    {23, "来店時間", nullptr, Switch::Fixed, F::T, F::T, 23, P::Same, nullptr},
    {24, "開始時間", nullptr, Switch::Fixed, F::T, F::T, 24, P::Same, nullptr},
    {25, "終了時間", nullptr, Switch::Fixed, F::T, F::T, 25, P::Same, nullptr},
    {26, "作業時間", nullptr, Switch::Fixed, F::A, F::A, 26, P::Same, nullptr},
    {27, "人数女", nullptr, Switch::Fixed, F::A, F::A, 27, P::Same, nullptr},
    {28, "人数男", nullptr, Switch::Fixed, F::A, F::A, 28, P::Same, nullptr},
    {29, "預金", nullptr, Switch::Fixed, F::M0, F::M0, 29, P::Same, nullptr},
    {30, "今回予定日", nullptr, Switch::Fixed, F::T, F::T, 30, P::Same, nullptr},
    {31, "次回予定日", nullptr, Switch::Fixed, F::Y, F::Y, 31, P::Same, nullptr},
    {32, "人数_cnt", nullptr, Switch::Fixed, F::A, F::A, 32, P::Same, nullptr},
    {33, "端数処理額", nullptr, Switch::Fixed, F::M, F::M, 33, P::Same, nullptr},
    {34, "予約コード", nullptr, Switch::Fixed, F::A, F::A, 34, P::UpdateLast, nullptr},
    {35, "送信日", nullptr, Switch::Fixed, F::T, F::T, 35, P::NotWritten, nullptr},
    {36, "ポイント_追加", nullptr, Switch::Fixed, F::A, F::A, 36, P::NotWritten, nullptr},
    {37, "ポイント_追加_来店期間", nullptr, Switch::Fixed, F::A, F::A, 37, P::Same, nullptr},
    {38, "お直しFLG", nullptr, Switch::Fixed, F::V, F::V, 38, P::Same, nullptr},
    {39, "カード種別_2", nullptr, Switch::Fixed, F::A, F::A, 39, P::Same, nullptr},
    {40, "カード支払額", nullptr, Switch::Fixed, F::M, F::M, 40, P::Same, nullptr},
    {41, "カード支払額_2", nullptr, Switch::Fixed, F::M, F::M, 41, P::Same, nullptr},
    {42, "メモ", nullptr, Switch::Fixed, F::S, F::S, 42, P::Same, nullptr},
    {43, "chk_flg", nullptr, Switch::Fixed, F::F, F::F, 43, P::Same, nullptr},
    {44, "会計者コード", nullptr, Switch::Fixed, F::K, F::K, 44, P::Same, nullptr},
    {45, "スタイルコード", nullptr, Switch::Quillor, F::T, F::T, 45, P::Same, nullptr},
    {46, "性別", nullptr, Switch::QuillorSex, F::T, F::T, 46, P::Same, nullptr},
    {47, "プリペイド支払額", nullptr, Switch::Prepaid, F::MV, F::BV, 47, P::Same, nullptr},
    {48, "プリペイド支払額_2", nullptr, Switch::Prepaid, F::MV, F::BV, 48, P::Same, nullptr},
    {49, "内金", nullptr, Switch::Prepaid, F::M, F::B, 49, P::Same, nullptr},
    {50, "指名担当者コード", nullptr, ProbeSwitch(1), F::K, F::K, 50, P::Same, nullptr},
    {51, "指名担当者", nullptr, ProbeSwitch(1), F::T, F::T, 51, P::Same, "指名担当者コード"},
    {52, "g1", nullptr, ProbeSwitch(2), F::B, F::B, 52, P::Same, nullptr},
    {53, "g2", nullptr, ProbeSwitch(2), F::B, F::B, 53, P::Same, nullptr},
    {54, "g3", nullptr, ProbeSwitch(2), F::B, F::B, 54, P::Same, nullptr},
    {55, "g4", nullptr, ProbeSwitch(2), F::B, F::B, 55, P::Same, nullptr},
    {56, "g5", nullptr, ProbeSwitch(2), F::B, F::B, 56, P::Same, nullptr},
    {57, "s1", nullptr, ProbeSwitch(2), F::B, F::B, 57, P::Same, nullptr},
    {58, "s2", nullptr, ProbeSwitch(2), F::B, F::B, 58, P::Same, nullptr},
    {59, "シーケンス番号", nullptr, Switch::Terminal, F::A, F::A, 59, P::Same, nullptr},
    {60, "決済PC名", nullptr, Switch::PayPc, F::T, F::T, 60, P::Same, nullptr},
    {61, "プリ値引額計", nullptr, ProbeSwitch(4), F::T, F::T, 61, P::Same, nullptr},
    {62, "請求先＿１", "請求先_1", ProbeSwitch(7), F::T, F::T, 62, P::Same, nullptr},
    {63, "請求先＿２", "請求先_2", ProbeSwitch(7), F::T, F::T, 63, P::Same, nullptr},
    {64, "付箋FLG", nullptr, ProbeSwitch(6), F::T, F::T, 64, P::Same, nullptr},
    {65, "付箋内容", nullptr, ProbeSwitch(6), F::T, F::T, 65, P::Same, nullptr},
    {66, "倍数", nullptr, ProbeSwitch(8), F::T, F::T, 66, P::Same, nullptr},
    {67, "元ポイント", nullptr, ProbeSwitch(9), F::N, F::N, 67, P::Same, nullptr},
    {68, "来店動機", nullptr, ProbeSwitch(10), F::T, F::T, 68, P::Same, nullptr},
    {69, "店舗", nullptr, ProbeSwitch(10), F::T, F::T, 69, P::Same, nullptr},
    {70, "社員番号", nullptr, ProbeSwitch(10), F::T, F::T, 70, P::Same, nullptr},
    {71, "赤伝票コード", nullptr, ProbeSwitch(12), F::T, F::T, 71, P::Same, nullptr},
    {72, "優待カード1", nullptr, ProbeSwitch(13), F::T, F::T, 72, P::Same, nullptr},
    {73, "優待カード2", nullptr, ProbeSwitch(13), F::T, F::T, 73, P::Same, nullptr},
    {74, "カード種別_3", nullptr, ProbeSwitch(14), F::T, F::T, 74, P::Same, nullptr},
    {75, "カード支払額_3", nullptr, ProbeSwitch(14), F::MN, F::MN, 75, P::Same, nullptr},
    {76, "カード種別_4", nullptr, ProbeSwitch(14), F::T, F::T, 76, P::Same, nullptr},
    {77, "カード支払額_4", nullptr, ProbeSwitch(14), F::MN, F::MN, 77, P::Same, nullptr},
    {78, "値引額計_2", nullptr, ProbeSwitch(19), F::N, F::N, 82, P::NotWritten, nullptr},
    {79, "顧客名", nullptr, ProbeSwitch(19), F::T, F::T, 83, P::NotWritten, nullptr},
    {80, "カナ名", nullptr, ProbeSwitch(19), F::T, F::T, 84, P::NotWritten, nullptr},
    {81, "QKサイクル", nullptr, ProbeSwitch(19), F::T, F::T, 85, P::NotWritten, nullptr},
    {82, "ZP会員", nullptr, ProbeSwitch(19), F::T, F::T, 86, P::NotWritten, nullptr},
    {83, "消費税_総額", nullptr, Switch::Fixed, F::M, F::M, 87, P::NotWritten, nullptr},
    {84, "元伝票コード", nullptr, ProbeSwitch(15), F::T, F::T, 78, P::Same, nullptr},
    {85, "先伝票コード", nullptr, ProbeSwitch(15), F::T, F::T, 79, P::Same, nullptr},
    {86, "先伝票区分", nullptr, ProbeSwitch(15), F::T, F::T, 80, P::Same, nullptr},
    {87, "元伝票区分", nullptr, ProbeSwitch(16), F::T, F::T, 81, P::NotWritten, nullptr},
    {88, "伝票コード", nullptr, Switch::Key, F::A, F::A, 0, P::Same, nullptr},
};

// 売上明細テーブル. 行No is both listed and part of the update's condition;
// サービスカード is the update's last assignment.
constexpr ColumnDef kLine[] = {
    {1, "行No", nullptr, Switch::Fixed, F::A, F::B, 1, P::Same, nullptr},
    {2, "技術商品コード", nullptr, Switch::Fixed, F::A, F::A, 2, P::Same, nullptr},
    {3, "数量", nullptr, Switch::Fixed, F::A, F::B, 3, P::Same, nullptr},
    {4, "単価", nullptr, Switch::Fixed, F::M0, F::B0, 4, P::Same, nullptr},
    {5, "金額", nullptr, Switch::Fixed, F::M0, F::B0, 5, P::Same, nullptr},
    {6, "値引区分", nullptr, Switch::Fixed, F::A, F::A, 6, P::Same, nullptr},
    {7, "値引額", nullptr, Switch::Fixed, F::M0, F::B0, 7, P::Same, nullptr},
    {8, "値引入力", nullptr, Switch::Fixed, F::M0, F::B0, 8, P::Same, nullptr},
    {9, "税区分", nullptr, Switch::Fixed, F::A, F::A, 9, P::Same, nullptr},
    {10, "値引理由", nullptr, Switch::Fixed, F::A, F::A, 10, P::Same, nullptr},
    {11, "配布者コード", nullptr, Switch::Fixed, F::K, F::K, 11, P::Same, nullptr},
    {12, "明細担当者コード", nullptr, Switch::Fixed, F::K, F::K, 12, P::Same, nullptr},
    {13, "明細指名区分", nullptr, Switch::Fixed, F::T, F::T, 13, P::Same, nullptr},
    {14, "明細部門コード", nullptr, Switch::Fixed, F::T, F::T, 14, P::Same, nullptr},
    {15, "売上分配コード", nullptr, Switch::Fixed, F::T, F::T, 15, P::Same, nullptr},
    {16, "明細者比", nullptr, Switch::Fixed, F::T, F::T, 16, P::Same, nullptr},
    {17, "明細者分配額", nullptr, Switch::Fixed, F::M0, F::B0, 17, P::Same, nullptr},
    {18, "主技術者分配額", nullptr, Switch::Fixed, F::M, F::B0, 18, P::NotWritten, nullptr},
    {19, "消費税", nullptr, ProbeSwitch(3), F::N, F::B0, 19, P::Same, nullptr},
    {20, "サービスカード", nullptr, Switch::Fixed, F::T, F::T, 100, P::Same, nullptr},
    {21, "セットコード", nullptr, Switch::SetMenu, F::T, F::T, 21, P::Same, nullptr},
    {22, "セット管理番号", nullptr, Switch::SetMenu, F::N, F::T, 22, P::Same, nullptr},
    {23, "プリ値引額", nullptr, ProbeSwitch(5), F::T, F::T, 23, P::Same, nullptr},
    {24, "販促品FLG", nullptr, ProbeSwitch(11), F::T, F::T, 24, P::Same, nullptr},
    {25, "変更不可", nullptr, ProbeSwitch(17), F::T, F::T, 25, P::Same, nullptr},
    {26, "自動精算無しFLG", nullptr, ProbeSwitch(18), F::T, F::T, 26, P::Same, nullptr},
    {27, "自動値引ポイント", nullptr, ProbeSwitch(18), F::N, F::N, 27, P::Same, nullptr},
    {28, "値引理由_2", nullptr, ProbeSwitch(19), F::T, F::T, 28, P::NotWritten, nullptr},
    {29, "値引区分_2", nullptr, ProbeSwitch(19), F::T, F::T, 29, P::NotWritten, nullptr},
    {30, "値引入力_2", nullptr, ProbeSwitch(19), F::T, F::T, 30, P::NotWritten, nullptr},
    {31, "値引額_2", nullptr, ProbeSwitch(19), F::N, F::N, 31, P::NotWritten, nullptr},
    {32, "伝票コード", nullptr, Switch::Key, F::A, F::A, 0, P::Same, nullptr},
};

// 伝票コード closes every insert and conditions every update; 行No, read from the head-office row, joins
// the condition of line updates.
const QString kKey = QStringLiteral("伝票コード");
const QString kLineNo = QStringLiteral("行No");

// Decides whether a column enters a plan. Key columns never do, and a switched column needs its
// switch on. Ordinary tables take every other column. Provisional ones drop NotWritten columns,
// such as 消費税_総額 and the _2 discount columns of the lines, and keep InsertOnly ones (顧客コード) for
// inserts only.
bool Enabled(const ColumnDef& c, Statement statement, const Switches& sw, bool provisional) {
  if (c.sw == Switch::Key) return false;
  if (c.sw != Switch::Fixed && !sw.On(c.sw)) return false;
  if (!provisional) return true;
  switch (c.provisional) {
    case P::NotWritten: return false;
    case P::InsertOnly: return statement == Statement::Insert;
    default: return true;
  }
}

// Updates always use the update form. 売上日 and 売上時間 both read the head-office 売上日時; an insert
// renders 売上時間 with form G, but an insert into a provisional table renders it with FullDateTime
// because of InsertFullTime.
Form FormOf(const ColumnDef& c, Statement statement, bool provisional) {
  if (statement == Statement::Update) return c.update;
  if (provisional && c.provisional == P::InsertFullTime) return Form::FullDateTime;
  return c.insert;
}

// A column with nullWith writes NULL when that other head-office field is Null: 指名担当者 becomes NULL
// whenever 指名担当者コード is Null, whatever 指名担当者 holds. Otherwise the field is rendered in the plan's
// form, with the staff converter passed on to Render.
QString ValueOf(const PlannedColumn& col, const db::Recordset& head,
                const shell::forms::StaffConverter& staff) {
  if (!col.nullWith.isEmpty() && head.Fields(col.nullWith).IsNull()) return QStringLiteral("NULL");
  return shell::forms::Render(col.form, head.Fields(col.head), staff);
}

}  // namespace

// The spans view constant tables of static storage, so they stay valid for the whole run.
std::span<const ColumnDef> SlipColumns() { return kSlip; }
std::span<const ColumnDef> LineColumns() { return kLine; }

SlipTableNames SalesTables() {
  return {QStringLiteral("売上テーブル"), QStringLiteral("売上明細テーブル")};
}
SlipTableNames ProvisionalTables() {
  return {QStringLiteral("売上テーブル_仮"), QStringLiteral("売上明細テーブル_仮")};
}

// Filters the table's entries through Enabled and reorders them for updates only. Inserts keep the
// table's order, so on the slip 値引額計_2 to 消費税_総額 come before 元伝票コード to 元伝票区分 in the insert but
// after them in the update.
StatementPlan::StatementPlan(Record record, Statement statement, const Switches& switches,
                             bool provisional)
    : record_(record), statement_(statement) {
  const auto defs = record == Record::Slip ? SlipColumns() : LineColumns();
  std::vector<const ColumnDef*> chosen;
  for (const ColumnDef& c : defs)
    if (Enabled(c, statement, switches, provisional)) chosen.push_back(&c);
  if (statement == Statement::Update) {
    // Provisional updates move UpdateLast columns to the end: 予約コード ranks 1000, above the highest
    // updateOrder (87 on the slip), so it is the last assignment there; other updates keep it at
    // place 34.
    auto rank = [provisional](const ColumnDef* c) {
      return provisional && c->provisional == P::UpdateLast ? 1000 : c->updateOrder;
    };
    // Stable, so columns of equal rank keep their table order.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [&](const ColumnDef* a, const ColumnDef* b) { return rank(a) < rank(b); });
  }
  columns_.reserve(chosen.size());
  for (const ColumnDef* c : chosen) {
    // The head-office field defaults to the store name: 売上時間 reads 売上日時 and 請求先＿１ reads 請求先_1. An
    // empty nullWith means no Null check.
    columns_.push_back({QString::fromUtf8(c->store), QString::fromUtf8(c->head ? c->head : c->store),
                        FormOf(*c, statement, provisional),
                        c->nullWith ? QString::fromUtf8(c->nullWith) : QString()});
  }
}

// Appends one statement for the head-office row to out piece by piece, so a value that throws
// leaves the text built so far in out.
void AppendStatement(QString& out, const QString& table, const StatementPlan& plan,
                     const db::Recordset& head, const shell::forms::StaffConverter& staff,
                     shell::PersonalValues* personal) {
  const auto& cols = plan.columns();
  // When personal is given, each planned column's rendered value is passed to it under its store
  // name, in statement order; the key is not.
  const auto value = [&](const auto& c) {
    const QString v = ValueOf(c, head, staff);
    if (personal) personal->AddColumn(c.store, v);
    return v;
  };
  if (plan.statement() == Statement::Insert) {
    out += QStringLiteral("insert into ") + table + QStringLiteral(" (");
    // Every listed column takes a trailing comma because the key always closes the list: ( 顧客コード,
    // 売上日, …, 伝票コード ) VALUES ( v1, v2, …, key );
    for (const auto& c : cols) out += QLatin1Char(' ') + c.store + QLatin1Char(',');
    out += QLatin1Char(' ') + kKey + QStringLiteral(" ) VALUES (");
    for (const auto& c : cols) out += QLatin1Char(' ') + value(c) + QLatin1Char(',');
    // The key is rendered in form A directly, without nullWith, the staff converter or personal.
    out += QLatin1Char(' ') + shell::forms::Render(Form::A, head.Fields(kKey)) + QStringLiteral(" );");
    return;
  }
  // Line updates carry two blanks before set and slips one; only the text differs.
  out += QStringLiteral("update ") + table +
         (plan.record() == Record::Line ? QStringLiteral("  set") : QStringLiteral(" set"));
  bool first = true;
  for (const auto& c : cols) {
    // A comma goes before every assignment but the first: set a=v1, b=v2.
    if (!first) out += QLatin1Char(',');
    first = false;
    out += QLatin1Char(' ') + c.store + QLatin1Char('=') + value(c);
  }
  // Slips are matched by their quoted 伝票コード alone; lines also by 行No, rendered bare through
  // Number.
  out += QStringLiteral(" WHERE 伝票コード = ") + shell::sql::Quote(head.Fields(kKey));
  if (plan.record() == Record::Line)
    out += QStringLiteral(" and 行No = ") + shell::sql::Number(head.Fields(kLineNo));
}

}  // namespace sales
