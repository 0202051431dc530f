#pragma once
// The frame every master upload follows: its two statement texts (the last
// table statement and the last row statement), the probes, the head-office
// transaction that keeps a delete and its reload together, and the failure
// line.

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/db/transaction.h"
#include "shell/common.h"
#include "shell/personal_mask.h"
#include "shell/value_forms.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace masters {

using shell::forms::Form;

class Frame {
 public:
  Frame(shell::Common& c, QString name);

  shell::Common& c() { return c_; }
  const QString& name() const { return name_; }

  // A probe (db::Connection::Probe): runs the statement, "top 1" added to a
  // plain SELECT, and reads at most one row. The text stays the table
  // statement. True when no database error was raised.
  bool Probe(db::Connection& cn, const QString& text);
  // "SELECT <column> FROM <table>" on cn (the store side of a probe).
  bool ProbeStore(db::Connection& cn, const QString& table, const QString& column);
  // "SELECT top 1 <column> FROM <table>" on cnHead.
  bool ProbeHead(const QString& table, const QString& column);

  // A query (read, look-up): its text becomes the table statement.
  db::Recordset Query(db::Connection& cn, const QString& text);
  // A table statement that writes: the table statement too.
  void Exec(db::Connection& cn, const QString& text);
  // A head-office delete that opens a replace: the table statement, then the
  // head-office transaction begins (so that a closed head office logs this
  // statement), then it runs.
  void Delete(const QString& text);
  // The head-office transaction of a replace; Run commits an open one at its
  // end and rolls it back on a failure.
  void Begin();
  void Commit();
  void Rollback();
  // Whether the head-office transaction is still open after an error: false
  // once the head office has ended it by itself (its work is lost then).
  bool TransactionOpen() const { return tx_.IsOpen(); }

  // The row statement is built in place, so that after a value that cannot
  // be formed it holds the text as far as it got; then Write runs it.
  QString& Row() { return row_; }
  void Write(db::Connection& cn);

  // Runs body under the failure path. False when it ran to its end (an open
  // transaction committed); True after a rollback and the failure line.
  bool Run(const std::function<void()>& body);

  // The failure line: name, description, table statement, row statement.
  void LogFailure(const QString& description);

  // Row statements left out of the failure line (they carry passwords), and
  // values hidden wherever the error description repeats them.
  std::function<bool(const QString& rowStatement)> hideRow;
  QStringList secrets;
  // The personal values of the row statement (names, birth dates), hidden in
  // the failure line's row statement and description.
  shell::PersonalValues personal;

  QString table;  // the table statement
 private:
  shell::Common& c_;
  QString name_;
  QString row_;
  db::Transaction tx_;
};

// --- the table-driven replace ----------------------------------------------

// What decides whether a column is written.
enum Gate : short {
  Always = 0,
  // 1 .. n: the probe of that number
  IfCardTerminal = -1,  // Hensu90028 = "1"
  IfXedrun = -2,        // CompanyTag "XEDRUN"
};

struct ColumnDef {
  const char* head;      // head-office column as named in the statement
  const char* store;     // store field; nullptr: the same name
  Form form;             // A text, S escaped, B bare, G text of a date or time, F0, FN flags
  const char* rule;      // literal for a Null store value; nullptr: none
  bool emptyToo;         // the rule also replaces the empty text
  short gate;
  const char* fallback;  // store field rendered (escaped) for a Null or empty value
};

// Where the store side of a probe runs.
enum class StoreSide : unsigned char { None, Local, StoreDb };

// The store side is "SELECT <column> FROM <table>" and the condition; the
// head office "SELECT top 1 <column> FROM <table>", or, with headByStore, the
// store side's text and " And 店舗コード = '<StoreCode>'".
struct ProbeDef {
  const char* column;
  StoreSide store;
  bool head;
  const char* condition;
  bool headByStore;
};

// The literal of one column of the store row: its Null rule, its fallback,
// else its form (an escaped text without a rule gives '' for Null).
QString ColumnValue(const ColumnDef& col, const db::Recordset& rs);

// Builds "insert into <table> ( a, b ) VALUES ( va, vb" and close into row,
// value by value, so that a value that cannot be formed leaves the text as
// far as it got.
void BuildInsert(QString& row, const QString& table, const std::vector<const ColumnDef*>& cols,
                 const db::Recordset& rs, const QString& close = QStringLiteral(" );"));

enum class Scope : unsigned char { Chain, Store };

struct MasterDef {
  const char* name;
  const char* table;       // head-office table
  const char* storeTable;  // nullptr: the same name
  Scope scope;
  std::span<const ProbeDef> probes;
  std::span<const ColumnDef> columns;
  bool resume;             // a failing row is logged and skipped
};

// Runs the replace of one master: probes, DELETE (with deleteCondition after
// the table name), SELECT * (with selectCondition), one insert per row with a
// yield, in one head-office transaction. False after a run to its end (a
// resuming upload: False unless a row's line was written), True after the
// failure path.
bool Replace(shell::Common& c, const MasterDef& def, const QString& deleteCondition = {},
             const QString& selectCondition = {});

// The replaces of the module by name (for the tests).
const MasterDef* FindMaster(const QString& name);
std::span<const MasterDef> Masters();

}  // namespace masters
