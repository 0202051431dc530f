#pragma once
// The daily totals as data, the one layout of the system: the
// 104 columns of the store's 日次集計テーブル (DailyTotal, category letters
// full-width: Ｃ税抜, ＳＰ売上) in the order of the table and of the restore
// insert, each with its column in the head office's 日次集計テーブル2
// (DailyTotal2, half-width: C税抜, SP売上), the kind in which the restore
// writes it, the optional group that switches it, and the column of the
// head office's reduced 日次集計テーブル that the daily totals upload
// fills from it.

#include "platform/db/recordset.h"
#include "shell/value_forms.h"

#include <QString>
#include <cstdint>
#include <span>

namespace sales {

// How the restore writes a head-office value into the store row.
enum class DailyKind : std::uint8_t {
  Key,       // 日付: the key of the row, quoted; not read from the row
  Number,    // bare; 0 when Null
  Money,     // CAST(v as money); CAST(0 as money) when Null
  Text,      // quoted; NULL when Null
  TextZero,  // quoted; '0' when Null
  Staff,     // StaffCodeCnv2, quoted; NULL when Null
};

enum class DailyGroup : std::uint8_t {
  Fixed,
  Refund,    // 他店チェック返金 group: 他店チェック返金, 調整金, 残金登録
  Approval,  // 承認日時 group: 承認者, 承認日時
};

struct DailyTotalColumn {
  const char* store;   // 日次集計テーブル of the store (UTF-8)
  const char* head2;   // 日次集計テーブル2 of the head office; nullptr: the same name
  DailyKind kind;
  DailyGroup group;
  const char* upload;  // head-office 日次集計テーブル column; nullptr: not uploaded
};

std::span<const DailyTotalColumn> DailyTotalColumns();

// The column of 日次集計テーブル2 that a store column comes from.
QString Head2Name(const DailyTotalColumn& column);

// The statement text of one value (kind Key: the key itself).
QString DailyValue(const DailyTotalColumn& column, const db::Recordset& head2, const QString& key,
                   const shell::forms::StaffConverter& staff);

// Appends the restore insert of one store row:
// "insert into 日次集計テーブル ( [日付], ... [実ドロア残金]) Values( 'key', ... );"
// from the current row of head2 (日次集計テーブル2), leaving out the groups that
// are off. When a value cannot be formed it raises, and the text built so far
// stays in out.
void AppendDailyTotalInsert(QString& out, const QString& key, bool refund, bool approval,
                            const db::Recordset& head2, const shell::forms::StaffConverter& staff);

}  // namespace sales
