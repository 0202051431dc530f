/*
 * Describes, as constant tables, how each head-office correction queue is copied into a store
 * table, and builds the statements from those tables. Each QueueDef names the queue table, the
 * store table, its key parts, the order of its mark's conditions and its column list; Queues
 * exposes all five. InsertPlan keeps the columns whose switch is on, and AppendInsert renders one
 * queue row through that plan into an insert. KeyCondition builds the row's key predicate, and
 * MarkStatement builds the update that sets the queue row's 更新結果 to '2'.
 */
#include "corrections/detail/correction_columns.h"

#include "shell/sql_literal.h"

namespace corrections {

namespace {

using F = Form;
using S = Switch;
// Each column entry holds, in order: the field name used both in the row and in the store table;
// an optional SQL spelling used in place of the name (as "[No]"); the Form passed to Render; the
// Switch that must be on for the column to be written; an optional field whose NULL forces this
// column to NULL; and a Special that replaces the usual rendering. For example, 指名担当者 is written
// as NULL whenever the row's 指名担当者コード is NULL, and 売上時間 is built by SaleTime.
constexpr Special kNone = Special::None;

// 売上テーブル from 売上修正テーブル. 消費税_総額 is always the last column.
constexpr CorrectionColumn kSlip[] = {
    {"伝票コード", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"顧客コード", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"売上日", nullptr, F::D, S::Fixed, nullptr, kNone},
    {"売上時間", nullptr, F::A, S::Fixed, nullptr, Special::SaleTime},
    {"売上曜日", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"年齢", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"地区コード", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"新規区分", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"予約区分", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"予約時間", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"小計", nullptr, F::M, S::Fixed, nullptr, kNone},
    {"消費税", nullptr, F::M, S::Fixed, nullptr, kNone},
    {"合計", nullptr, F::M, S::Fixed, nullptr, kNone},
    {"金額計", nullptr, F::M, S::Fixed, nullptr, kNone},
    {"値引額計", nullptr, F::M, S::Fixed, nullptr, kNone},
    {"支払区分", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"カード種別", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"現金", nullptr, F::M, S::Fixed, nullptr, kNone},
    {"カード", nullptr, F::M, S::Fixed, nullptr, kNone},
    {"プリペイド", nullptr, F::M, S::Fixed, nullptr, kNone},
    {"ポイント", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"主担当者コード", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"指名区分", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"来店時間", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"開始時間", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"終了時間", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"作業時間", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"人数女", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"人数男", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"預金", nullptr, F::B0, S::Fixed, nullptr, kNone},
    {"今回予定日", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"次回予定日", nullptr, F::Y, S::Fixed, nullptr, kNone},
    {"人数_cnt", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"端数処理額", nullptr, F::B, S::Fixed, nullptr, kNone},
    {"予約コード", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"送信日", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"ポイント_追加", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"ポイント_追加_来店期間", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"お直しFLG", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"カード種別_2", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"カード支払額", nullptr, F::B, S::Fixed, nullptr, kNone},
    {"カード支払額_2", nullptr, F::B, S::Fixed, nullptr, kNone},
    {"メモ", nullptr, F::S, S::Fixed, nullptr, kNone},
    {"chk_flg", nullptr, F::F, S::Fixed, nullptr, kNone},
    {"会計者コード", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"スタイルコード", nullptr, F::T, S::Style, nullptr, kNone},
    {"性別", nullptr, F::T, S::StyleSex, nullptr, kNone},
    {"プリペイド支払額", nullptr, F::BV, S::Prepaid, nullptr, kNone},
    {"プリペイド支払額_2", nullptr, F::BV, S::Prepaid, nullptr, kNone},
    {"内金", nullptr, F::B, S::Prepaid, nullptr, kNone},
    {"指名担当者コード", nullptr, F::T, S::Nominated, nullptr, kNone},
    {"指名担当者", nullptr, F::A, S::Nominated, "指名担当者コード", kNone},
    {"g1", nullptr, F::B, S::ExtraTotals, nullptr, kNone},
    {"g2", nullptr, F::B, S::ExtraTotals, nullptr, kNone},
    {"g3", nullptr, F::B, S::ExtraTotals, nullptr, kNone},
    {"g4", nullptr, F::B, S::ExtraTotals, nullptr, kNone},
    {"g5", nullptr, F::B, S::ExtraTotals, nullptr, kNone},
    {"s1", nullptr, F::B, S::ExtraTotals, nullptr, kNone},
    {"s2", nullptr, F::B, S::ExtraTotals, nullptr, kNone},
    {"シーケンス番号", nullptr, F::T, S::Terminal, nullptr, kNone},
    {"決済PC名", nullptr, F::T, S::PayPc, nullptr, kNone},
    {"プリ値引額計", nullptr, F::N, S::SlipPreDiscount, nullptr, kNone},
    {"赤伝票コード", nullptr, F::T, S::RedSlip, nullptr, kNone},
    {"消費税_総額", nullptr, F::B, S::Fixed, nullptr, kNone},
};

// 売上明細テーブル from 売上明細修正テーブル. 行No, 数量 and 明細者比 are
// written between apostrophes as the store has always received them.
constexpr CorrectionColumn kLine[] = {
    {"伝票コード", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"行No", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"技術商品コード", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"数量", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"単価", nullptr, F::B0, S::Fixed, nullptr, kNone},
    {"金額", nullptr, F::B0, S::Fixed, nullptr, kNone},
    {"値引区分", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"値引額", nullptr, F::B0, S::Fixed, nullptr, kNone},
    {"値引入力", nullptr, F::B0, S::Fixed, nullptr, kNone},
    {"税区分", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"値引理由", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"配布者コード", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"明細担当者コード", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"明細指名区分", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"明細部門コード", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"売上分配コード", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"明細者比", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"明細者分配額", nullptr, F::B0, S::Fixed, nullptr, kNone},
    {"主技術者分配額", nullptr, F::B, S::Fixed, nullptr, kNone},
    {"消費税", nullptr, F::N, S::LineTax, nullptr, kNone},
    {"サービスカード", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"セットコード", nullptr, F::T, S::SetMenu, nullptr, kNone},
    {"セット管理番号", nullptr, F::N, S::SetMenu, nullptr, kNone},
    {"プリ値引額", nullptr, F::N, S::LinePreDiscount, nullptr, kNone},
    {"自動精算無しFLG", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"自動値引ポイント", nullptr, F::B0, S::Fixed, nullptr, kNone},
};

// プリペイドテーブル from プリペイド修正テーブル.
constexpr CorrectionColumn kSlipPrepaid[] = {
    {"伝票コード", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"No", "[No]", F::B, S::Fixed, nullptr, kNone},
    {"技術商品コード", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"発行No", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"プリペイドコード", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"プリペイド名", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"プリペイド残金", nullptr, F::B0, S::Fixed, nullptr, kNone},
    {"引落額", nullptr, F::B0, S::Fixed, nullptr, kNone},
    {"割引率", nullptr, F::B0, S::Fixed, nullptr, kNone},
    {"割引額", nullptr, F::B0, S::Fixed, nullptr, kNone},
    {"差額", nullptr, F::B0, S::Fixed, nullptr, kNone},
    {"有効期限", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"更新FLG", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"端数", nullptr, F::N, S::Fixed, nullptr, kNone},
    {"日付", nullptr, F::T, S::Fixed, nullptr, kNone},
};

// プリペイド技術明細テーブル from プリペイド技術明細修正テーブル.
constexpr CorrectionColumn kPrepaidItem[] = {
    {"伝票コード", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"No", "[No]", F::B, S::Fixed, nullptr, kNone},
    {"技術商品コード", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"技術商品名", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"数量", nullptr, F::B0, S::Fixed, nullptr, kNone},
    {"単価", nullptr, F::B0, S::Fixed, nullptr, kNone},
    {"金額", nullptr, F::B0, S::Fixed, nullptr, kNone},
    {"プリペイド金額", nullptr, F::N, S::Fixed, nullptr, kNone},
    {"FLG", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"割引額", nullptr, F::N, S::Fixed, nullptr, kNone},
};

// プリペイド履歴テーブル from プリペイド履歴修正テーブル.
constexpr CorrectionColumn kPrepaidHistory[] = {
    {"プリペイド履歴コード", nullptr, F::A, S::Fixed, nullptr, kNone},
    {"プリペイド入出金区分", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"プリペイド発行コード", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"プリペイドコード", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"販売価格", nullptr, F::B0, S::Fixed, nullptr, kNone},
    {"プリペイド金額", nullptr, F::B0, S::Fixed, nullptr, kNone},
    {"顧客コード", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"伝票コード", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"金額", nullptr, F::B0, S::Fixed, nullptr, kNone},
    {"残金", nullptr, F::B0, S::Fixed, nullptr, kNone},
    {"プリペイド値引理由", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"値引金額", nullptr, F::N, S::Fixed, nullptr, kNone},
    {"ポイント精算額", nullptr, F::N, S::Fixed, nullptr, kNone},
    {"購入日", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"使用日", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"有効期限", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"購入店コード", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"使用店コード", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"従業者コード", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"標準販売価格", nullptr, F::N, S::Fixed, nullptr, kNone},
    {"支払区分", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"実行日", nullptr, F::T, S::HistoryRunDate, nullptr, kNone},
    {"カード種別", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"現金", nullptr, F::N, S::Fixed, nullptr, kNone},
    {"カード", nullptr, F::N, S::Fixed, nullptr, kNone},
    {"カード種別_2", nullptr, F::T, S::Fixed, nullptr, kNone},
    {"カード支払額", nullptr, F::N, S::Fixed, nullptr, kNone},
    {"カード支払額_2", nullptr, F::N, S::Fixed, nullptr, kNone},
    {"実売上金額", nullptr, F::N, S::HistorySaleAmount, nullptr, kNone},
};

// Key parts hold a field name, an optional SQL spelling and bare; a bare part is rendered with
// Number and the rest with Quote, so 行No and No go in unquoted.
constexpr KeyPart kSlipKey[] = {{"伝票コード", nullptr, false}};
constexpr KeyPart kLineKey[] = {{"伝票コード", nullptr, false}, {"行No", nullptr, true}};
// The bracketed spellings are used only in the SQL text; the row's value is still read under the
// plain field name.
constexpr KeyPart kSlipPrepaidKey[] = {{"伝票コード", nullptr, false},
                                       {"No", "[No]", true},
                                       {"技術商品コード", "[技術商品コード]", false},
                                       {"発行No", "[発行No]", false}};
constexpr KeyPart kPrepaidItemKey[] = {{"伝票コード", nullptr, false},
                                       {"No", "[No]", true},
                                       {"技術商品コード", "[技術商品コード]", false}};
constexpr KeyPart kPrepaidHistoryKey[] = {{"プリペイド履歴コード", nullptr, false}};

// The slip queues and the prepaid queues close their name and value lists with different spacing,
// and only the slip pair ends with a semicolon; AppendInsert shows the resulting text.
constexpr const char* kSlipNamesClose = " ) VALUES (";
constexpr const char* kSlipValuesClose = " );";
constexpr const char* kPrepaidNamesClose = ") VALUES(";
constexpr const char* kPrepaidValuesClose = ")";

// Each entry holds the queue table, store table, key, mark order, columns and the two closers.
// Only プリペイド修正テーブル puts the store condition last in its mark.
constexpr QueueDef kQueues[] = {
    {"売上修正テーブル", "売上テーブル", kSlipKey, MarkOrder::StoreFirst, kSlip, kSlipNamesClose,
     kSlipValuesClose},
    {"売上明細修正テーブル", "売上明細テーブル", kLineKey, MarkOrder::StoreFirst, kLine, kSlipNamesClose,
     kSlipValuesClose},
    {"プリペイド修正テーブル", "プリペイドテーブル", kSlipPrepaidKey, MarkOrder::StoreLast, kSlipPrepaid,
     kPrepaidNamesClose, kPrepaidValuesClose},
    {"プリペイド技術明細修正テーブル", "プリペイド技術明細テーブル", kPrepaidItemKey, MarkOrder::StoreFirst,
     kPrepaidItem, kPrepaidNamesClose, kPrepaidValuesClose},
    {"プリペイド履歴修正テーブル", "プリペイド履歴テーブル", kPrepaidHistoryKey, MarkOrder::StoreFirst,
     kPrepaidHistory, kPrepaidNamesClose, kPrepaidValuesClose},
};

QString U(const char* text) { return QString::fromUtf8(text); }

// Joins the date part of 売上日, as yyyy/MM/dd, a space, and the time part of 売上時間, as HH:mm:ss, into
// one quoted literal.
QString SaleTime(const db::Recordset& row) {
  const db::Value& day = row.Fields(QStringLiteral("売上日"));
  const db::Value& time = row.Fields(QStringLiteral("売上時間"));
  // When either field is null or empty, the time is rendered on its own through Form::A, with no
  // date.
  if (shell::forms::IsNullOrEmpty(day) || shell::forms::IsNullOrEmpty(time))
    return shell::forms::Render(Form::A, time);
  return shell::sql::Quote(shell::forms::DateTimeOf(day).toString(QStringLiteral("yyyy/MM/dd")) +
                           QLatin1Char(' ') +
                           shell::forms::DateTimeOf(time).toString(QStringLiteral("HH:mm:ss")));
}

// The order of precedence is the SaleTime special, then a NULL forced by nullWith, then the
// column's own Form.
QString ValueOf(const CorrectionColumn& col, const db::Recordset& row) {
  if (col.special == Special::SaleTime) return SaleTime(row);
  if (col.nullWith && row.Fields(U(col.nullWith)).IsNull()) return QStringLiteral("NULL");
  return shell::forms::Render(col.form, row.Fields(U(col.field)));
}

QString KeyValue(const KeyPart& part, const db::Recordset& row) {
  const db::Value& v = row.Fields(U(part.field));
  return part.bare ? shell::sql::Number(v) : shell::sql::Quote(v);
}

}  // namespace

std::span<const QueueDef> Queues() { return kQueues; }

// Columns keep the order of the queue's table, so names and values line up in AppendInsert; the
// stored pointers refer into the constant tables.
InsertPlan::InsertPlan(const QueueDef& queue, const Switches& switches) : queue_(&queue) {
  for (const CorrectionColumn& c : queue.columns)
    if (switches.On(c.sw)) columns_.push_back(&c);
}

// Appends to out rather than replacing it. With the slip queue's 伝票コード and 顧客コード the result is
// "insert into 売上テーブル ( 伝票コード, 顧客コード ) VALUES ( v1, v2 );", while a prepaid queue with 伝票コード and
// No gives "insert into プリペイドテーブル ( 伝票コード, [No]) VALUES( v1, v2)".
void AppendInsert(QString& out, const InsertPlan& plan, const db::Recordset& row) {
  const auto& cols = plan.columns_;
  out += QStringLiteral("insert into ") + U(plan.queue_->storeTable) + QStringLiteral(" (");
  for (std::size_t i = 0; i < cols.size(); ++i) {
    out += QLatin1Char(' ') + U(cols[i]->sqlName ? cols[i]->sqlName : cols[i]->field);
    // No comma is written after the last entry.
    if (i + 1 < cols.size()) out += QLatin1Char(',');
  }
  out += U(plan.queue_->namesClose);
  for (std::size_t i = 0; i < cols.size(); ++i) {
    out += QLatin1Char(' ') + ValueOf(*cols[i], row);
    if (i + 1 < cols.size()) out += QLatin1Char(',');
  }
  out += U(plan.queue_->valuesClose);
}

// The first part opens with WHERE and each later one with AND: for the line queue this gives "
// WHERE 伝票コード = q AND 行No = 3", where q is the quoted slip code and 行No a bare number. An empty
// key gives an empty string.
QString KeyCondition(const QueueDef& queue, const db::Recordset& row) {
  QString out;
  bool first = true;
  for (const KeyPart& part : queue.key) {
    out += first ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ");
    first = false;
    out += U(part.sqlName ? part.sqlName : part.field) + QStringLiteral(" = ") + KeyValue(part, row);
  }
  return out;
}

// Both orders test the same conditions and differ only in their order in the text. The line queue
// gives "Update 売上明細修正テーブル Set  更新結果 = '2' WHERE 店舗コード = s AND 伝票コード = q AND 行No = 3", while
// プリペイド修正テーブル puts " AND 店舗コード = s" after its key.
QString MarkStatement(const QueueDef& queue, const db::Recordset& row, const QString& storeCode) {
  const QString store = QStringLiteral("店舗コード = ") + shell::sql::Quote(storeCode);
  QString out = QStringLiteral("Update ") + U(queue.queueTable) + QStringLiteral(" Set  更新結果 = '2'");
  // StoreLast relies on KeyCondition to open the WHERE clause, so it needs a non-empty key.
  if (queue.markOrder == MarkOrder::StoreLast) return out + KeyCondition(queue, row) + QStringLiteral(" AND ") + store;
  out += QStringLiteral(" WHERE ") + store;
  for (const KeyPart& part : queue.key)
    out += QStringLiteral(" AND ") + U(part.sqlName ? part.sqlName : part.field) + QStringLiteral(" = ") +
           KeyValue(part, row);
  return out;
}

}  // namespace corrections
