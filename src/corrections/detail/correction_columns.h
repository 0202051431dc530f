#pragma once
// The correction queues of the head office as data: for each queue the queue
// table, the store table it corrects, the key of a record and the columns of
// the insert that replaces the store's record, each with its value form, the
// switch that turns it on and its Null rule. One engine (UriageUpdate_DORBI)
// runs every queue from these tables.

#include "platform/db/recordset.h"
#include "shell/value_forms.h"

#include <QString>
#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

namespace corrections {

using shell::forms::Form;

// What turns a column on.
enum class Switch : std::uint8_t {
  Fixed,              // always written
  Nominated,          // CompanyTag "DORBI" and the store's 売上テーブル has 指名担当者コード
  ExtraTotals,        // the store's 売上テーブル has g1
  LineTax,            // the store's 売上明細テーブル has 消費税
  SlipPreDiscount,    // プリ値引額計 in the store's 売上テーブル and in 売上修正テーブル
  LinePreDiscount,    // プリ値引額 in the store's 売上明細テーブル and in 売上明細修正テーブル
  Style,              // CompanyTag "QUILLOR"
  StyleSex,           // CompanyTag "QUILLOR" and 売上修正テーブル has 性別
  Prepaid,            // Hensu90004 = "1"
  Terminal,           // Hensu90028 = "1"
  PayPc,              // Hensu90028 = "1" and the store's 売上テーブル has 決済PC名 (asked per slip)
  SetMenu,            // Hensu90027 = "1"
  RedSlip,            // CompanyTag "DORBI"
  HistoryRunDate,     // 実行日 in the store's and the head office's プリペイド履歴テーブル
  HistorySaleAmount,  // the store's プリペイド履歴テーブル has 実売上金額
  Count
};

// A value that is not one column in one form.
enum class Special : std::uint8_t {
  None,
  SaleTime,  // 売上日 as yyyy/MM/dd, a blank, 売上時間 as HH:mm:ss
};

struct CorrectionColumn {
  const char* field;     // column of the queue row
  const char* sqlName;   // name in the insert's column list; nullptr: field
  Form form;
  Switch sw;
  const char* nullWith;  // written NULL when this column of the row is Null
  Special special;
};

// One part of a record's key: " name = 'value'" or " name = value".
struct KeyPart {
  const char* field;
  const char* sqlName;  // name in conditions; nullptr: field
  bool bare;            // a number written bare
};

enum class MarkOrder : std::uint8_t { StoreFirst, StoreLast };

struct QueueDef {
  const char* queueTable;
  const char* storeTable;
  std::span<const KeyPart> key;
  MarkOrder markOrder;
  std::span<const CorrectionColumn> columns;
  const char* namesClose;   // after the last column name
  const char* valuesClose;  // after the last value
};

// The five queues in the order in which they are applied.
std::span<const QueueDef> Queues();

// On/off for each switch.
class Switches {
 public:
  bool On(Switch s) const { return s == Switch::Fixed || bits_.test(static_cast<std::size_t>(s)); }
  void Set(Switch s, bool on = true) { bits_.set(static_cast<std::size_t>(s), on); }

 private:
  std::bitset<static_cast<std::size_t>(Switch::Count)> bits_;
};

// The columns of one queue's insert for one set of switches.
class InsertPlan {
 public:
  InsertPlan(const QueueDef& queue, const Switches& switches);
  const std::vector<const CorrectionColumn*>& columns() const { return columns_; }

 private:
  const QueueDef* queue_;
  std::vector<const CorrectionColumn*> columns_;
  friend void AppendInsert(QString&, const InsertPlan&, const db::Recordset&);
};

// Appends the insert of the current row to out; when a value cannot be formed
// the text built so far stays in out and the error propagates.
void AppendInsert(QString& out, const InsertPlan& plan, const db::Recordset& row);

// " WHERE a = 'x' AND b = 1" over the key of the queue.
QString KeyCondition(const QueueDef& queue, const db::Recordset& row);

// The mark of the current row: 更新結果 = '2', keyed by the record's key and
// the store's code.
QString MarkStatement(const QueueDef& queue, const db::Recordset& row, const QString& storeCode);

}  // namespace corrections
