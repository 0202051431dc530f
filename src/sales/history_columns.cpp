/*
 * Keeps the column tables of the two update-history inserts and turns them into insert text.
 * HistoryInsert keeps, in table order, only the columns whose group is on, each with the
 * head-office field it reads and its form. Append then renders each kept column from the current
 * head-office row through shell::forms::Render and passes the names and values to AppendInsert. In
 * the header table, 売上日 and 売上時間 both read 売上日時, and 請求先＿１/＿２ read the half-width 請求先_1/_2; every
 * other column reads the field of its own name.
 */
#include "sales/detail/history_columns.h"

#include "sales/detail/restore_support.h"
#include "shell/personal_mask.h"

namespace sales {

namespace {

using F = shell::forms::Form;
using G = HistoryGroup;

// 売上更新履歴テーブル; the head office keeps the time of sale in 売上日時.
constexpr HistoryColumn kHeader[] = {
    {"更新伝票コード", nullptr, F::A, G::Fixed},
    {"伝票コード", nullptr, F::A, G::Fixed},
    {"顧客コード", nullptr, F::A, G::Fixed},
    {"売上日", "売上日時", F::D, G::Fixed},
    {"売上時間", "売上日時", F::FullDateTime, G::Fixed},
    {"売上曜日", nullptr, F::A, G::Fixed},
    {"年齢", nullptr, F::A, G::Fixed},
    {"地区コード", nullptr, F::A, G::Fixed},
    {"新規区分", nullptr, F::A, G::Fixed},
    {"予約区分", nullptr, F::A, G::Fixed},
    {"予約時間", nullptr, F::A, G::Fixed},
    {"小計", nullptr, F::M, G::Fixed},
    {"消費税", nullptr, F::M, G::Fixed},
    {"合計", nullptr, F::M, G::Fixed},
    {"金額計", nullptr, F::M, G::Fixed},
    {"値引額計", nullptr, F::M, G::Fixed},
    {"支払区分", nullptr, F::A, G::Fixed},
    {"カード種別", nullptr, F::A, G::Fixed},
    {"現金", nullptr, F::M, G::Fixed},
    {"カード", nullptr, F::M, G::Fixed},
    {"プリペイド", nullptr, F::M, G::Fixed},
    {"ポイント", nullptr, F::A, G::Fixed},
    {"主担当者コード", nullptr, F::K, G::Fixed},
    {"指名区分", nullptr, F::A, G::Fixed},
    {"来店時間", nullptr, F::T, G::Fixed},
    {"開始時間", nullptr, F::T, G::Fixed},
    {"終了時間", nullptr, F::T, G::Fixed},
    {"作業時間", nullptr, F::A, G::Fixed},
    {"人数女", nullptr, F::A, G::Fixed},
    {"人数男", nullptr, F::A, G::Fixed},
    {"預金", nullptr, F::M0, G::Fixed},
    {"今回予定日", nullptr, F::T, G::Fixed},
    {"次回予定日", nullptr, F::Y, G::Fixed},
    {"人数_cnt", nullptr, F::A, G::Fixed},
    {"端数処理額", nullptr, F::B, G::Fixed},
    {"予約コード", nullptr, F::A, G::Fixed},
    {"送信日", nullptr, F::T, G::Fixed},
    {"ポイント_追加", nullptr, F::A, G::Fixed},
    {"ポイント_追加_来店期間", nullptr, F::A, G::Fixed},
    {"お直しFLG", nullptr, F::A, G::Fixed},
    {"カード種別_2", nullptr, F::A, G::Fixed},
    {"カード支払額", nullptr, F::B, G::Fixed},
    {"カード支払額_2", nullptr, F::B, G::Fixed},
    {"メモ", nullptr, F::S, G::Fixed},
    {"chk_flg", nullptr, F::F, G::Fixed},
    {"会計者コード", nullptr, F::K, G::Fixed},
    {"スタイルコード", nullptr, F::T, G::Quillor},
    {"プリペイド支払額", nullptr, F::BV, G::Prepaid},
    {"プリペイド支払額_2", nullptr, F::BV, G::Prepaid},
    {"内金", nullptr, F::B0, G::Prepaid},
    {"消費税_総額", nullptr, F::B, G::Fixed},
    {"請求先＿１", "請求先_1", F::T, G::Billing},
    {"請求先＿２", "請求先_2", F::T, G::Billing},
    {"倍数", nullptr, F::T, G::Multiplier},
    {"元ポイント", nullptr, F::N, G::BasePoints},
    {"カード種別_3", nullptr, F::T, G::ThirdCard},
    {"カード支払額_3", nullptr, F::MN, G::ThirdCard},
    {"カード種別_4", nullptr, F::T, G::ThirdCard},
    {"カード支払額_4", nullptr, F::MN, G::ThirdCard},
    {"顧客名", nullptr, F::T, G::CustomerName},
    {"カナ名", nullptr, F::T, G::CustomerName},
    {"QKサイクル", nullptr, F::T, G::CustomerName},
    {"ZP会員", nullptr, F::T, G::CustomerName},
    {"更新区分", nullptr, F::A, G::Fixed},
};

// 売上明細更新履歴テーブル.
constexpr HistoryColumn kLine[] = {
    {"更新伝票コード", nullptr, F::A, G::Fixed},
    {"伝票コード", nullptr, F::A, G::Fixed},
    {"行No", nullptr, F::A, G::Fixed},
    {"技術商品コード", nullptr, F::A, G::Fixed},
    {"数量", nullptr, F::A, G::Fixed},
    {"単価", nullptr, F::M0, G::Fixed},
    {"金額", nullptr, F::M0, G::Fixed},
    {"値引区分", nullptr, F::A, G::Fixed},
    {"値引額", nullptr, F::M0, G::Fixed},
    {"値引入力", nullptr, F::M0, G::Fixed},
    {"税区分", nullptr, F::A, G::Fixed},
    {"値引理由", nullptr, F::A, G::Fixed},
    {"配布者コード", nullptr, F::K, G::Fixed},
    {"明細担当者コード", nullptr, F::K, G::Fixed},
    {"明細指名区分", nullptr, F::T, G::Fixed},
    {"明細部門コード", nullptr, F::T, G::Fixed},
    {"売上分配コード", nullptr, F::T, G::Fixed},
    {"明細者比", nullptr, F::T, G::Fixed},
    {"明細者分配額", nullptr, F::M0, G::Fixed},
    {"主技術者分配額", nullptr, F::M, G::Fixed},
    {"自動精算無しFLG", nullptr, F::T, G::AutoSettle},
    {"自動値引ポイント", nullptr, F::N, G::AutoSettle},
    {"値引理由_2", nullptr, F::T, G::CustomerName},
    {"値引区分_2", nullptr, F::T, G::CustomerName},
    {"値引入力_2", nullptr, F::T, G::CustomerName},
    {"値引額_2", nullptr, F::N, G::CustomerName},
    {"サービスカード", nullptr, F::T, G::Fixed},
};

}  // namespace

// Both spans view constant namespace-scope arrays, so they stay valid for the whole run and keep
// the tables' insert order.
std::span<const HistoryColumn> HistoryHeaderColumns() { return kHeader; }
std::span<const HistoryColumn> HistoryLineColumns() { return kLine; }

HistoryInsert::HistoryInsert(const QString& table, std::span<const HistoryColumn> columns,
                             const HistoryGroups& groups)
    : table_(table) {
  // Filtering happens once here, so every Append works on three lists of equal length indexed
  // alike.
  for (const HistoryColumn& c : columns) {
    // HistoryGroups::On returns true for Fixed without looking at a bit, so a Fixed column is kept
    // under any set of groups.
    if (!groups.On(c.group)) continue;
    store_ << QString::fromUtf8(c.store);
    // A null head means the head-office field has the store column's name: 顧客コード reads 顧客コード,
    // while 売上日 reads 売上日時.
    head_ << QString::fromUtf8(c.head ? c.head : c.store);
    forms_.push_back(c.form);
  }
}

void HistoryInsert::Append(QString& out, const db::Recordset& head, const shell::forms::StaffConverter& staff,
                           shell::PersonalValues* personal) const {
  // Value i is rendered only when AppendInsert asks for it. So when Render raises at column i, out
  // keeps the names and the values before i, and personal has received only those earlier values.
  AppendInsert(
      out, QStringLiteral("insert into ") + table_ + QStringLiteral(" ("), store_,
      QStringLiteral(" ) VALUES ("),
      [&](qsizetype i) {
        // The form, the field name and the store name all sit at index i, because the constructor
        // pushed all three for each kept column.
        const QString value =
            shell::forms::Render(forms_[static_cast<std::size_t>(i)], head.Fields(head_[i]), staff);
        // Each kept column, not only the name columns, is offered to personal under its store
        // name, in insert order, after it rendered.
        if (personal) personal->AddColumn(store_[i], value);
        return value;
      },
      QStringLiteral(" );"));
}

}  // namespace sales
