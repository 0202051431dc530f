/*
 * Runs the three customer-log restore steps through one LogRestore, each driven by its LogStep
 * entry in the tables below. Run first probes the store (and, for optional columns, the head
 * office) for the columns a step needs. Inside a store transaction, Restore deletes the store's
 * rows in the date window, reads the head office's rows of the store, and inserts each one with
 * values formed by ValueOf. The trail keeps the statement being run and its personal values, so a
 * failure can be logged and the store rolled back.
 */
#include "customers/customers_restores.h"

#include "platform/db/transaction.h"
#include "shell/app_error.h"
#include "shell/column_probe.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/value_forms.h"

#include <QStringList>
#include <cstdint>
#include <exception>
#include <span>

namespace customers {

namespace {

using shell::forms::Form;

// How a column's value goes into the insert.
enum class Put : std::uint8_t {
  Text,        // quoted ('' for Null)
  TextOrNull,  // quoted, NULL for Null
  Number,      // bare, NULL for Null
  Staff,       // head-office staff code converted to the store's, quoted; NULL for Null
  Check,       // '1' when the head office's flag is true, else '0' (also Null)
  RunningNo,   // the row's running number within its customer, quoted
};

// Store and head names differ where the store needs brackets ([check], [列]) or calls the field
// differently (従業者コード from 社員番号).
struct LogColumn {
  const char* store;   // as the insert names it
  const char* head;    // the head-office field
  Put put;
  bool optional;       // written only when the step's optional columns are on
};

// How the store file's delete cuts the window.
enum class JetWindow {
  From,     // <column> >= #date#
  FromDay,  // the day of <column>, cut by format() and cdate(), >= #date#
};

// A null gate or optStore means the step has no such probe. order is appended verbatim after the
// store-code test, so it must start with a space.
struct LogStep {
  const char* table;
  const char* window;      // the date-time column of the window
  JetWindow jetWindow;
  const char* gate;        // store column without which the step does nothing
  const char* optStore;    // the optional columns as the store names them
  const char* optHead;     // and as the head office names them
  const char* order;       // appended to the head-office read
  const char* endLine;
  const char* tag;
  std::span<const LogColumn> columns;
};

// The two PC-name columns are optional: they are written only when both the store and the head
// office have them.
constexpr LogColumn kCallColumns[] = {
    {"着信伝票コード", "着信伝票コード", Put::Text, false},
    {"着信日時", "着信日時", Put::Text, false},
    {"顧客コード", "顧客コード", Put::Text, false},
    {"顧客名", "顧客名", Put::Text, false},
    {"電話番号", "電話番号", Put::Text, false},
    {"同番件数", "同番件数", Put::Number, false},
    {"表示済PC名", "表示済PC名", Put::TextOrNull, true},
    {"消去済PC名", "消去済PC名", Put::TextOrNull, true},
    {"表示FLG", "表示FLG", Put::TextOrNull, false},
};

// The staff code is written only when the store has 従業者コード and the head office has 社員番号; otherwise
// the insert names three columns.
constexpr LogColumn kIdLogColumns[] = {
    {"日時", "日時", Put::Text, false},
    {"ID", "ID", Put::Text, false},
    {"名称", "名称", Put::Text, false},
    {"従業者コード", "社員番号", Put::Staff, true},
};

constexpr LogColumn kApproachColumns[] = {
    {"DM発行日", "DM発行日", Put::Text, false},
    {"DM種別", "DM種別", Put::Text, false},
    {"DM区分", "DM区分", Put::Text, false},
    {"顧客コード", "顧客コード", Put::Text, false},
    {"[check]", "check", Put::Check, false},
    {"[列]", "列", Put::RunningNo, false},
};

const LogStep kCalls{"着信履歴テーブル",
                     "着信日時",
                     JetWindow::From,
                     nullptr,
                     "表示済PC名, 消去済PC名",
                     "表示済PC名, 消去済PC名",
                     "",
                     "　→着信履歴の復元終了",
                     "(TelTblCollect):",
                     kCallColumns};

const LogStep kIdLog{"IDアクセスログテーブル",
                     "日時",
                     JetWindow::FromDay,
                     "ID",
                     "従業者コード",
                     "社員番号",
                     "",
                     "　→IDアクセスログの復元終了",
                     "(IdLogCollect):",
                     kIdLogColumns};

// Ordering by 顧客コード keeps each customer's rows together, which the running number of [列] relies on
// to restart at 1 per customer.
const LogStep kApproach{"アプローチ履歴テーブル",
                        "DM発行日",
                        JetWindow::From,
                        nullptr,
                        nullptr,
                        nullptr,
                        " order by 顧客コード",
                        "　→アプローチの復元終了",
                        "(ApRirekiCollect):",
                        kApproachColumns};

QString U(const char* text) { return QString::fromUtf8(text); }


class LogRestore {
 public:
  LogRestore(shell::Common& c, const LogStep& step)
      : c_(c),
        store_(c.StoreDb()),
        step_(step),
        table_(U(step.table)),
        trail_(c, U(step.tag), shell::JoinWriteMasked) {}

  // The probes run before Begin, so a step skipped for a missing gate column returns 0 without a
  // transaction, an end line or an error line.
  int Run(const QDate& date) {
    db::Transaction tx(store_);
    try {
      if (step_.gate &&
          !trail_.Probe(store_, QStringLiteral("SELECT ") + U(step_.gate) + QStringLiteral(" FROM ") + table_))
        return 0;
      if (step_.optStore) {
        // Both probes must succeed; a store with the columns but a head office without them writes
        // the step without its optional columns.
        optional_ =
            trail_.Probe(store_, QStringLiteral("SELECT ") + U(step_.optStore) + QStringLiteral(" FROM ") + table_) &&
            trail_.Probe(c_.cnHead,
                         QStringLiteral("SELECT top 1 ") + U(step_.optHead) + QStringLiteral(" FROM ") + table_);
      }
      tx.Begin();
      Restore(date);
      tx.Commit();
    } catch (...) {
      // The description is taken before Rollback, so the logged text is that of the original
      // failure.
      const QString description = shell::CurrentErrorDescription();
      tx.Rollback();
      return trail_.Fail(description);
    }
    // The end line is logged only after a commit.
    shell::LogSet(c_, U(step_.endLine), QStringLiteral("NO"));
    return 0;
  }

 private:
  void Restore(const QDate& date) {
    const QString window = U(step_.window);
    // Style 111 turns the column into yyyy/mm/dd text, and the quoted date is compared with that
    // text, so the whole restore day is included whatever its time of day.
    const QString headWindow = QStringLiteral("convert(char(10),") + window + QStringLiteral(",111) >= ") +
                               shell::sql::QuoteDate(date);
    trail_.read = QStringLiteral("DELETE FROM ") + table_ + QStringLiteral(" WHERE ");
    // A server-hosted store takes the same text comparison as the head office; a file store
    // compares with a #date# literal.
    if (c_.StoreIsServer())
      trail_.read += headWindow;
    else if (step_.jetWindow == JetWindow::FromDay)
      trail_.read +=
          QStringLiteral("cdate(format(") + window + QStringLiteral(",'yyyy/MM/dd')) >= ") + shell::sql::JetDate(date);
    else
      trail_.read += window + QStringLiteral(" >= ") + shell::sql::JetDate(date);
    store_.Execute(trail_.read);

    // The read reuses trail_.read after the delete has run, so an error logged during the read
    // shows the select rather than the delete.
    trail_.read = QStringLiteral("SELECT * FROM ") + table_ + QStringLiteral(" WHERE ") + headWindow +
                  QStringLiteral(" AND 店舗コード = ") + shell::sql::Quote(c_.StoreCode) + U(step_.order);
    db::Recordset rows = c_.cnHead.Execute(trail_.read);

    QStringList names;
    // The same optional test is used in the value loop below, so the named columns and the values
    // always match in count and order.
    for (const LogColumn& col : step_.columns)
      if (!col.optional || optional_) names << U(col.store);
    const QString head = QStringLiteral("INSERT INTO ") + table_ + QStringLiteral(" (") +
                         names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (");

    for (; !rows.Eof(); rows.MoveNext()) {
      trail_.write = head;
      // Cleared for each row, so a logged failing insert masks only that row's personal values.
      trail_.personal.Clear();
      bool first = true;
      for (const LogColumn& col : step_.columns) {
        if (col.optional && !optional_) continue;
        if (!first) trail_.write += QStringLiteral(", ");
        first = false;
        const QString value = ValueOf(col, rows);
        trail_.personal.AddColumn(U(col.store), value);
        trail_.write += value;
      }
      trail_.write += QLatin1Char(')');
      store_.Execute(trail_.write);
      // Yields to the UI after every insert, since a long history can take many rows.
      c_.ui->DoEvents();
    }
    rows.Close();
  }

  QString ValueOf(const LogColumn& col, const db::Recordset& rows) {
    const db::Value& v = rows.Fields(U(col.head));
    switch (col.put) {
      case Put::Text: return shell::forms::Render(Form::A, v);
      case Put::TextOrNull: return shell::forms::Render(Form::T, v);
      case Put::Number: return shell::forms::Render(Form::N, v);
      case Put::Staff:
        return shell::forms::Render(Form::K, v, [this](const QString& code) {
          return shell::StaffCodeCnv2(c_, code);
        });
      case Put::Check:
        // Null, and any value IsFalse accepts, become '0'.
        return !v.IsNull() && !shell::forms::IsFalse(v) ? QStringLiteral("'1'") : QStringLiteral("'0'");
      case Put::RunningNo: {
        // Numbered from 1 for every customer, in the order of delivery.
        const QString customer = shell::forms::GeneralText(rows.Fields(QStringLiteral("顧客コード")));
        // For delivered customers A, A, B the numbers are 1, 2, 1. running_ is needed because the
        // first row must get 1 even when its code equals the empty initial lastCustomer_.
        runningNo_ = running_ && customer == lastCustomer_ ? runningNo_ + 1 : 1;
        running_ = true;
        lastCustomer_ = customer;
        return shell::sql::Quote(QString::number(runningNo_));
      }
    }
    return QStringLiteral("NULL");
  }

  shell::Common& c_;
  db::Connection& store_;
  const LogStep& step_;
  const QString table_;
  bool optional_ = false;
  // read: the delete or the head-office read; write: the insert being built
  // or run; personal: of write
  shell::StatementTrail trail_;
  bool running_ = false;
  QString lastCustomer_;
  long runningNo_ = 0;
};

}  // namespace

// Each call builds a fresh LogRestore, so optional_ and the running number never carry over
// between calls.
int TelTblCollect(shell::Common& c, const QDate& date) { return LogRestore(c, kCalls).Run(date); }

int IdLogCollect(shell::Common& c, const QDate& date) { return LogRestore(c, kIdLog).Run(date); }

int ApRirekiCollect(shell::Common& c, const QDate& date) { return LogRestore(c, kApproach).Run(date); }

}  // namespace customers
