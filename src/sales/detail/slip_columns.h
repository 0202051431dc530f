#pragma once
// The sales slip records as data: every column of 売上テーブル (SalesSlip) and
// 売上明細テーブル (SalesSlipLine) that the restore writes, in the order of the
// insert, with the head-office column it comes from, the switch that turns it
// on and the value form of the insert and of the update. The provisional
// twins (売上テーブル_仮, 売上明細テーブル_仮) share the layout; the last field
// says what the provisional restore does differently.
//
// From the tables a column plan is compiled for one set of switches, and the
// four statements of one head-office row are built from the plan.

#include "platform/db/recordset.h"
#include "shell/value_forms.h"

#include <QString>
#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

namespace shell { class PersonalValues; }

namespace sales {

using shell::forms::Form;

// What turns a column on.
enum class Switch : std::uint8_t {
  Fixed,       // always written
  Key,         // 伝票コード: last value of the insert, condition of the update
  Quillor,     // CompanyTag "QUILLOR"
  QuillorSex,  // CompanyTag "QUILLOR" and the head-office table has 性別
  Prepaid,     // Hensu90004 = "1"
  SetMenu,     // Hensu90027 = "1"
  Terminal,    // Hensu90028 = "1"
  PayPc,       // Hensu90028 = "1" and the store table has 決済PC名 (asked per slip)
  Probe1, Probe2, Probe3, Probe4, Probe5, Probe6, Probe7, Probe8, Probe9, Probe10,
  Probe11, Probe12, Probe13, Probe14, Probe15, Probe16, Probe17, Probe18, Probe19,
  Count
};

constexpr Switch ProbeSwitch(int row) {
  return static_cast<Switch>(static_cast<int>(Switch::Probe1) + row - 1);
}

// What the provisional restore does with a column.
enum class Provisional : std::uint8_t {
  Same,            // written as in the sales restore
  NotWritten,      // left out of both statements
  InsertOnly,      // the update leaves it out
  InsertFullTime,  // the insert writes yyyy/MM/dd HH:mm:ss; the update as usual
  UpdateLast,      // the update sets it last
};

struct ColumnDef {
  short no;             // row of the record's table (the insert order)
  const char* store;    // store column (UTF-8)
  const char* head;     // head-office source column; nullptr: the same name
  Switch sw;
  Form insert;
  Form update;
  short updateOrder;    // position among the update's assignments
  Provisional provisional;
  const char* nullWith; // written NULL when this head-office column is Null
};

std::span<const ColumnDef> SlipColumns();
std::span<const ColumnDef> LineColumns();

// On/off for each switch.
class Switches {
 public:
  bool On(Switch s) const { return bits_.test(static_cast<std::size_t>(s)); }
  void Set(Switch s, bool on = true) { bits_.set(static_cast<std::size_t>(s), on); }

 private:
  std::bitset<static_cast<std::size_t>(Switch::Count)> bits_;
};

enum class Record { Slip, Line };
enum class Statement { Insert, Update };

// One column of a compiled statement.
struct PlannedColumn {
  QString store;
  QString head;
  Form form;
  QString nullWith;  // empty: no such rule
};

// The table names of one restore (the sales tables or their provisional twins).
struct SlipTableNames {
  QString slip;
  QString line;
};
SlipTableNames SalesTables();
SlipTableNames ProvisionalTables();

// The columns of one statement, key excluded, in the statement's order.
class StatementPlan {
 public:
  StatementPlan(Record record, Statement statement, const Switches& switches, bool provisional);

  Record record() const { return record_; }
  Statement statement() const { return statement_; }
  const std::vector<PlannedColumn>& columns() const { return columns_; }

 private:
  Record record_;
  Statement statement_;
  std::vector<PlannedColumn> columns_;
};

// Appends the statement for the current row of head to out, so that when a
// value cannot be formed the text built so far stays in out. staff converts
// the K-form staff codes; personal, when given, receives the values of the
// personal columns (the customer's name and kana name) for the error line.
//  - slip insert: insert into <table> ( cols..., 伝票コード ) VALUES ( ... );
//  - slip update: update <table> set ... WHERE 伝票コード = '<code>'
//  - line update: update <table>  set ... WHERE 伝票コード = '<code>' and 行No = <n>
void AppendStatement(QString& out, const QString& table, const StatementPlan& plan,
                     const db::Recordset& head, const shell::forms::StaffConverter& staff,
                     shell::PersonalValues* personal = nullptr);

}  // namespace sales
