#pragma once
// The six cash tables of the register as data: for each, the store and
// head-office tables, the columns the two probes select, the window column,
// the columns of the insert with the form of their values, and how the step
// ends. One engine (cash_tables.cpp) runs them.

#include <cstdint>
#include <span>

namespace staff_cash {

// How a column's value is written into the insert.
enum class CashForm : std::uint8_t {
  Quoted,        // quoted text; Null as ''
  QuotedOrNull,  // quoted text, or Null
  Number,        // bare number (Null is an error)
  NumberOrNull,  // bare number, or Null
};

struct CashColumn {
  const char* name;  // as the statement names it (UTF-8, brackets where needed)
  CashForm form;
};

enum class CashEnd : std::uint8_t {
  EndLine,     // log the end line
  StatusText,  // hand "　→当日レジ金テーブル収集(" date ")" to TreatLogSet
};

struct CashTable {
  const char* tag;         // error tag, "(GinkoZankinCollect):"
  const char* store;       // store table
  const char* head;        // head-office table
  const char* storeProbe;  // column selected from the whole store table
  const char* headProbe;   // column selected from the head office's first row
  const char* window;      // the window column
  std::span<const CashColumn> columns;
  CashEnd end;
  const char* endLine;     // for CashEnd::EndLine
};

// Steps 22 to 27, in the order of the restore sequence.
std::span<const CashTable> CashTables();

// The sixteen bracketed piece counts of the count tables, [10000枚] to [1円].
std::span<const CashColumn> CashCountColumns();

}  // namespace staff_cash
