/*
 * Replaces, for each of six register cash tables, the store database's rows from a given date on
 * with the head office's rows of this store. Each table is a CashTable record in kTables that
 * names its two tables, its probe columns, its window column, its insert columns and how the step
 * ends. Each public Collect function picks one record by index and hands it to RunCashTable.
 * RunCashTable probes both sides, then, inside one Replacement transaction, deletes the store
 * rows, reads the head rows and inserts each row through AppendInsert. kCount serves four tables
 * and is also exposed in part through CashCountColumns.
 */
#include "staff_cash/detail/cash_tables.h"

#include "platform/db/recordset.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "staff_cash/staff_cash_restores.h"
#include "staff_cash/detail/step_support.h"

namespace staff_cash {

namespace {

using F = CashForm;

// 登録日 and 行No are written without a Null test.
constexpr CashColumn kCount[] = {
    {"登録日", F::Quoted},         {"行No", F::Number},          {"登録金額", F::NumberOrNull},
    {"[10000枚]", F::NumberOrNull}, {"[5000枚]", F::NumberOrNull}, {"[2000枚]", F::NumberOrNull},
    {"[1000枚]", F::NumberOrNull},  {"[500枚]", F::NumberOrNull},  {"[100枚]", F::NumberOrNull},
    {"[50枚]", F::NumberOrNull},    {"[10枚]", F::NumberOrNull},   {"[5枚]", F::NumberOrNull},
    {"[1枚]", F::NumberOrNull},     {"[500円]", F::NumberOrNull},  {"[100円]", F::NumberOrNull},
    {"[50円]", F::NumberOrNull},    {"[10円]", F::NumberOrNull},   {"[5円]", F::NumberOrNull},
    {"[1円]", F::NumberOrNull},     {"更新日時", F::QuotedOrNull},
};

// Used only by the 元金管理 entry: there is no 行No, and 登録者コード takes the place of 更新日時.
constexpr CashColumn kBaseFund[] = {
    {"登録日", F::Quoted},          {"登録金額", F::NumberOrNull},  {"[10000枚]", F::NumberOrNull},
    {"[5000枚]", F::NumberOrNull},  {"[2000枚]", F::NumberOrNull},  {"[1000枚]", F::NumberOrNull},
    {"[500枚]", F::NumberOrNull},   {"[100枚]", F::NumberOrNull},   {"[50枚]", F::NumberOrNull},
    {"[10枚]", F::NumberOrNull},    {"[5枚]", F::NumberOrNull},     {"[1枚]", F::NumberOrNull},
    {"[500円]", F::NumberOrNull},   {"[100円]", F::NumberOrNull},   {"[50円]", F::NumberOrNull},
    {"[10円]", F::NumberOrNull},    {"[5円]", F::NumberOrNull},     {"[1円]", F::NumberOrNull},
    {"登録者コード", F::QuotedOrNull},
};

// Every column, 日付 included, is QuotedOrNull, so a Null 日付 is written as Null rather than ''.
constexpr CashColumn kDayClose[] = {
    {"日付", F::QuotedOrNull},      {"[処理0]", F::QuotedOrNull},  {"[処理1]", F::QuotedOrNull},
    {"[処理2]", F::QuotedOrNull},   {"[処理3]", F::QuotedOrNull},  {"[処理4]", F::QuotedOrNull},
    {"[処理5]", F::QuotedOrNull},   {"[処理6]", F::QuotedOrNull},  {"[処理7]", F::QuotedOrNull},
    {"[処理8]", F::QuotedOrNull},   {"[処理9]", F::QuotedOrNull},  {"[処理10]", F::QuotedOrNull},
    {"[処理11]", F::QuotedOrNull},  {"[処理12]", F::QuotedOrNull}, {"[処理13]", F::QuotedOrNull},
    {"[処理14]", F::QuotedOrNull},  {"[処理15]", F::QuotedOrNull},
};

// Indexes 0 to 5 are fixed by the Collect functions at the end of the file, so reordering entries
// changes which table each one runs. 元金管理 reads the head table 元金管理テーブル2, not the store's name.
// 元金管理 and 締め完了 probe the head side on 店舗コード, while their store side probes the window column.
constexpr CashTable kTables[] = {
    {"(GinkoZankinCollect):", "銀行入金額テーブル", "銀行入金額テーブル", "登録日", "登録日", "更新日時",
     kCount, CashEnd::EndLine, "　→銀行入金額の復元終了"},
    {"(RejiTuriZankinCollect):", "レジつり銭準備金テーブル", "レジつり銭準備金テーブル", "登録日", "登録日",
     "更新日時", kCount, CashEnd::EndLine, "　→レジ釣銭準備金の復元終了"},
    {"(TodayLastRejiZankinCollect):", "当日最終レジ金テーブル", "当日最終レジ金テーブル", "登録日", "登録日",
     "更新日時", kCount, CashEnd::StatusText, nullptr},
    {"(NyusyukinZankinCollect):", "入出金現金計算テーブル", "入出金現金計算テーブル", "登録日", "登録日",
     "更新日時", kCount, CashEnd::EndLine, "　→入出金現金計算の復元終了"},
    {"(MotokinKanriCollect):", "元金管理テーブル", "元金管理テーブル2", "登録日", "店舗コード", "登録日",
     kBaseFund, CashEnd::EndLine, "　→元金管理の復元終了"},
    {"(ShimeKanryoCollect):", "締め完了テーブル", "締め完了テーブル", "日付", "店舗コード", "日付",
     kDayClose, CashEnd::EndLine, "　→締めの復元終了"},
};

const QString kNull = QStringLiteral("Null");

QString U(const char* text) { return QString::fromUtf8(text); }

// The field a column names: without its brackets.
QString FieldName(const char* name) {
  QString field = U(name);
  // For example, "[10000枚]" gives 10000枚 and 登録日 comes back unchanged; the head recordset is read
  // by the bare name.
  if (field.startsWith(QLatin1Char('[')) && field.endsWith(QLatin1Char(']')))
    field = field.mid(1, field.size() - 2);
  return field;
}

QString ValueText(CashForm form, const db::Value& v) {
  switch (form) {
    case F::Quoted: return detail::Quoted(v);
    case F::QuotedOrNull: return detail::QuotedOr(v, kNull);
    case F::Number: return detail::Number(v);
    case F::NumberOrNull: return detail::NumberOr(v, kNull);
  }
  // Reached only for a form value outside the four enumerators, which would be written as Null.
  return kNull;
}

// insert into T ( c1, c2, ... ) VALUES ( v1, v2, ...), appended to out value
// by value, so that the text built so far stays when a value cannot be formed.
void AppendInsert(QString& out, const CashTable& t, const db::Recordset& head) {
  out += QStringLiteral("insert into ") + U(t.store) + QStringLiteral(" (");
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    out += QLatin1Char(' ') + U(t.columns[i].name);
    if (i + 1 < t.columns.size()) out += QLatin1Char(',');
  }
  out += QStringLiteral(" ) VALUES (");
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    const CashColumn& col = t.columns[i];
    // Each value is looked up in the head row by its bracket-free name and formed by its column's
    // CashForm, e.g. a Null field 500円 under NumberOrNull becomes Null.
    out += QLatin1Char(' ') + ValueText(col.form, head.Fields(FieldName(col.name)));
    // Every value but the last is followed by a comma, and the last one closes the list, so three
    // columns end as " v1, v2, v3)".
    out += i + 1 < t.columns.size() ? QLatin1Char(',') : QLatin1Char(')');
  }
}

int RunCashTable(shell::Common& c, const CashTable& t, const QDate& date) {
  db::Connection& store = c.StoreDb();
  const QString table = U(t.store);
  const QString head = U(t.head);
  const QString window = U(t.window);

  // read: the delete, then the head-office read; write: the insert, as far
  // as it was built
  detail::Replacement step(c, store, U(t.tag));
  // Without the table on either side there is nothing to replace.
  try {
    // A probe that comes back false on either side skips the table and returns 0, the same as
    // success; only an exception from a probe is logged through trail.Fail.
    if (!step.trail.Probe(store, QStringLiteral("SELECT ") + U(t.storeProbe) + QStringLiteral(" FROM ") + table) ||
        !step.trail.Probe(c.cnHead, QStringLiteral("SELECT top 1 ") + U(t.headProbe) + QStringLiteral(" FROM ") + head))
      return 0;
  } catch (...) {
    return step.trail.Fail();
  }
  const int result = step.Run([&] {
    step.Do([&] {
      step.trail.read = QStringLiteral(" Delete FROM ") + table;
      // A server store compares the window column's day, as SQL Server style-111 text, with the
      // quoted date; any other store compares it with a Jet date literal. Both forms keep the rows
      // dated on or after date.
      if (c.StoreIsServer())
        step.trail.read += QStringLiteral(" Where convert(char(10),") + window + QStringLiteral(",111) >= ") +
                           shell::sql::QuoteDate(date);
      else
        step.trail.read += QStringLiteral(" WHERE ") + window + QStringLiteral(" >= ") + shell::sql::JetDate(date);
      store.Execute(step.trail.read);
    });
    // The head read always uses the style-111 text form and adds the store-code filter, which the
    // store delete does not have.
    db::Recordset rows = step.Do([&] {
      step.trail.read = QStringLiteral(" SELECT  * FROM ") + head + QStringLiteral(" Where convert(char(10),") +
                        window + QStringLiteral(",111) >= ") + shell::sql::QuoteDate(date) +
                        QStringLiteral(" AND 店舗コード = ") + shell::sql::Quote(c.StoreCode);
      return c.cnHead.Execute(step.trail.read);
    });
    for (; !rows.Eof(); rows.MoveNext()) {
      c.ui->DoEvents();
      step.Do([&] {
        // Cleared inside the lambda so the first run and the retry both build the insert from
        // empty; AppendInsert only appends, so the previous row's statement would otherwise stay
        // in front.
        step.trail.write.clear();
        AppendInsert(step.trail.write, t, rows);
        store.Execute(step.trail.write);
      });
    }
  });
  // After a rollback no end line is logged.
  if (result != 0) return -1;

  // Only the 当日最終レジ金 entry ends with StatusText; it reports the date through TreatLogSet instead
  // of logging an end line.
  if (t.end == CashEnd::StatusText)
    shell::TreatLogSet(c, QStringLiteral("　→当日レジ金テーブル収集(") + shell::sql::DateText(date) +
                              QLatin1Char(')'));
  else
    shell::LogSet(c, U(t.endLine), QStringLiteral("NO"));
  return 0;
}

}  // namespace

// Entries 3 to 18 of kCount, from [10000枚] to [1円]; 登録日, 行No, 登録金額 and 更新日時 are left out.
std::span<const CashColumn> CashCountColumns() { return std::span<const CashColumn>(kCount).subspan(3, 16); }

std::span<const CashTable> CashTables() { return kTables; }

// Each index must match the entry's tag in kTables, e.g. index 0 is the (GinkoZankinCollect)
// entry.
int GinkoZankinCollect(shell::Common& c, const QDate& date) { return RunCashTable(c, kTables[0], date); }
int RejiTuriZankinCollect(shell::Common& c, const QDate& date) { return RunCashTable(c, kTables[1], date); }
int TodayLastRejiZankinCollect(shell::Common& c, const QDate& date) {
  return RunCashTable(c, kTables[2], date);
}
int NyusyukinZankinCollect(shell::Common& c, const QDate& date) { return RunCashTable(c, kTables[3], date); }
int MotokinKanriCollect(shell::Common& c, const QDate& date) { return RunCashTable(c, kTables[4], date); }
int ShimeKanryoCollect(shell::Common& c, const QDate& date) { return RunCashTable(c, kTables[5], date); }

}  // namespace staff_cash
