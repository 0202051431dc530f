/*
 * Copies back to the store side, from a given day on, the head office's deleted-slip list and this
 * store's slip update history. Run first probes which optional history column groups both sides
 * have and records them in groups_. It then replaces the 売上削除テーブル rows in one store transaction,
 * and the header and line history in a second one. HistoryInsert builds each history insert from
 * the probed groups and maps staff codes through staff_. trail_ keeps the statement in flight so
 * Fail can log it.
 */
#include "sales/sales_restores.h"

#include "platform/db/db_error.h"
#include "platform/db/transaction.h"
#include "sales/detail/history_columns.h"
#include "sales/detail/restore_support.h"
#include "shell/column_probe.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"

#include <exception>

namespace sales {

namespace {

using shell::forms::Form;

// One optional group of phase 1: the store-side probe (on the store file or
// the store connection, from every row) and the head-office probe (first
// row), each with the same condition.
struct HistoryProbe {
  HistoryGroup group;
  const char* columns;
  const char* table;
  bool storeFile;         // the store side always on cnLocal
  const char* condition;  // nullptr: none
};

// A group is enabled only when both its probes succeed; each probe sends the same column list and
// condition to both sides.
constexpr HistoryProbe kProbes[] = {
    {HistoryGroup::Billing, "請求先＿１", "売上テーブル", true, nullptr},
    {HistoryGroup::Multiplier, "倍数", "売上更新履歴テーブル", false, nullptr},
    {HistoryGroup::BasePoints, "元ポイント", "売上更新履歴テーブル", false, nullptr},
    {HistoryGroup::ThirdCard, "カード種別_3", "売上テーブル", true, " Where 伝票コード = '1'"},
    {HistoryGroup::AutoSettle, "自動精算無しFLG, 自動値引ポイント", "売上明細更新履歴テーブル", false, nullptr},
    {HistoryGroup::CustomerName, "顧客名", "売上更新履歴テーブル", false, nullptr},
};

const QString kHeaderTable = QStringLiteral("売上更新履歴テーブル");
const QString kLineTable = QStringLiteral("売上明細更新履歴テーブル");

class DeletedSalesRestore {
 public:
  explicit DeletedSalesRestore(shell::Common& c)
      : c_(c),
        store_(c.StoreDb()),
        jet_(!c.StoreIsServer()),
        staff_([&c](const QString& code) { return shell::StaffCodeCnv2(c, code); }),
        trail_(c, QStringLiteral("(DelTblSend):")) {}

  // Only std::exception ends the step here. The end line is logged only when the history phase
  // reached its commit.
  int Run(const QDate& date) {
    bool historyDone = false;
    try {
      ProbeGroups();
      RestoreDeletedSlips(date);
      historyDone = RestoreHistory(date);
    } catch (const std::exception&) {
      return trail_.Fail();
    }
    if (historyDone) shell::LogSet(c_, QStringLiteral(" →売上削除関連の復元終了"), QStringLiteral("NO"));
    return 0;
  }

 private:
  void ProbeGroups() {
    for (const HistoryProbe& p : kProbes) {
      const QString columns = QString::fromUtf8(p.columns);
      const QString table = QString::fromUtf8(p.table);
      const QString cond = p.condition ? QString::fromUtf8(p.condition) : QString();
      db::Connection& cn = p.storeFile ? c_.cnLocal : store_;
      groups_.Set(p.group,
                  trail_.Probe(cn, QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + table + cond) &&
                      trail_.Probe(c_.cnHead, QStringLiteral("SELECT top 1 ") + columns + QStringLiteral(" FROM ") +
                                                  table + cond));
    }
    // These two groups come from settings, not from probes.
    groups_.Set(HistoryGroup::Quillor, c_.CompanyTag == QLatin1String("QUILLOR"));
    groups_.Set(HistoryGroup::Prepaid, c_.Hensu90004 == QLatin1String("1"));
  }

  // Phase 2: 売上削除テーブル of the window, replaced in one transaction.
  void RestoreDeletedSlips(const QDate& date) {
    // The delete and the inserts commit together. On a file store the delete uses the Jet date
    // literal; on a server it uses convert style 111.
    db::Transaction tx(store_);
    tx.Begin();
    trail_.write = QStringLiteral("delete from 売上削除テーブル") +
                   (jet_ ? QStringLiteral(" WHERE 削除日 >= ") + shell::sql::JetDate(date)
                         : QStringLiteral(" WHERE convert(char(10),削除日,111) >= ") + shell::sql::QuoteDate(date));
    store_.Execute(trail_.write);

    // The head-office read always uses the convert form because it goes through cnHead, and it
    // takes only this store's rows.
    trail_.read = QStringLiteral("SELECT * FROM 売上削除テーブル WHERE convert(char(10),削除日,111) >= ") +
                  shell::sql::QuoteDate(date) + QStringLiteral(" AND 店舗コード=") + shell::sql::Quote(c_.StoreCode);
    db::Recordset rs = c_.cnHead.Execute(trail_.read);
    for (; !rs.Eof(); rs.MoveNext()) {
      trail_.write.clear();
      AppendInsert(
          trail_.write, QStringLiteral("insert into 売上削除テーブル ("),
          {QStringLiteral("削除日"), QStringLiteral("伝票コード")}, QStringLiteral(" ) VALUES ("),
          [&rs](qsizetype i) {
            // The callback gets index 0 for 削除日 and 1 for 伝票コード, matching the order of the column
            // names.
            return shell::forms::Render(Form::A, rs.Fields(i == 0 ? QStringLiteral("削除日")
                                                                  : QStringLiteral("伝票コード")));
          },
          QStringLiteral(" );"));
      store_.Execute(trail_.write);
      c_.ui->DoEvents();
    }
    tx.Commit();
  }

  // Phase 3: the update history from the restore day on. False when either
  // side has no header history (nothing touched); a read that fails
  // otherwise is the step's error.
  bool RestoreHistory(const QDate& date) {
    // The bound is the day's yyyyMMdd followed by 0000, compared as text, so the update codes of
    // that day and every later day sort at or above it.
    const QString from = shell::sql::Quote(date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("0000"));
    const QString store = shell::sql::Quote(c_.StoreCode);

    trail_.read = QStringLiteral("SELECT * FROM ") + kHeaderTable + QStringLiteral(" WHERE 更新伝票コード >= ") + from +
                  QStringLiteral(" ;");
    // If the store side cannot run the header read, the phase ends with false before anything is
    // deleted.
    if (!trail_.Probe(store_, trail_.read)) return false;
    trail_.read = QStringLiteral("SELECT * FROM ") + kHeaderTable + QStringLiteral(" WHERE 更新伝票コード >= ") + from +
                  QStringLiteral(" AND 店舗コード = ") + store;
    db::Recordset headers;
    try {
      headers = c_.cnHead.Execute(trail_.read);
    } catch (const db::DbError& e) {
      // Only a missing head-office object becomes false; every other database error propagates to
      // Run.
      if (db::IsMissingObject(e)) return false;
      throw;
    }

    // Both builders take groups_ as phase 1 left them, so ProbeGroups must run first.
    const HistoryInsert headerInsert(kHeaderTable, HistoryHeaderColumns(), groups_);
    const HistoryInsert lineInsert(kLineTable, HistoryLineColumns(), groups_);

    db::Transaction tx(store_);
    tx.Begin();
    // Lines with the headers' bound: a line of a later day is replaced, never doubled.
    for (const QString& table : {kHeaderTable, kLineTable}) {
      trail_.read = QStringLiteral(" DELETE  FROM ") + table + QStringLiteral(" WHERE 更新伝票コード >= ") + from;
      store_.Execute(trail_.read);
    }
    for (; !headers.Eof(); headers.MoveNext()) {
      trail_.write.clear();
      // personal is cleared before each insert so the trail holds only the current row's data.
      trail_.personal.Clear();
      headerInsert.Append(trail_.write, headers, staff_, &trail_.personal);
      store_.Execute(trail_.write);

      // Lines are read per header by its exact 更新伝票コード and the store code, so each header's lines
      // are inserted right after that header.
      trail_.read = QStringLiteral("SELECT * FROM ") + kLineTable + QStringLiteral(" WHERE 更新伝票コード = ") +
                    shell::sql::Quote(headers.Fields(QStringLiteral("更新伝票コード"))) +
                    QStringLiteral(" AND 店舗コード = ") + store;
      db::Recordset lines = c_.cnHead.Execute(trail_.read);
      for (; !lines.Eof(); lines.MoveNext()) {
        trail_.write.clear();
        trail_.personal.Clear();
        lineInsert.Append(trail_.write, lines, staff_, &trail_.personal);
        store_.Execute(trail_.write);
        c_.ui->DoEvents();
      }
      c_.ui->DoEvents();
    }
    tx.Commit();
    return true;
  }

  shell::Common& c_;
  db::Connection& store_;
  const bool jet_;
  shell::forms::StaffConverter staff_;
  HistoryGroups groups_;
  // read: the current read, a head-office read or a history delete; write:
  // the current write, the delete of deleted slips or an insert; personal:
  // of the history insert
  shell::StatementTrail trail_;
};

}  // namespace

int DelTblSend(shell::Common& c, const QDate& date) { return DeletedSalesRestore(c).Run(date); }

}  // namespace sales
