/*
 * Applies the head office's pending correction rows to the store through SlipCorrections. Run
 * probes the store and head-office schemas once and turns the company tag, the settings and the
 * columns found into Switches, then applies the queues in the order Queues() gives. For each
 * queue, two InsertPlans are built, one with and one without 決済PC名. Every pending row replaces the
 * store's record by look-up, delete and insert under one store transaction, and is then marked at
 * the head office. The first std::exception stops every remaining row and queue and is reported
 * through trail_.Fail().
 */
#include "corrections/corrections_senders.h"

#include "corrections/detail/correction_columns.h"
#include "platform/db/db_error.h"
#include "platform/db/transaction.h"
#include "shell/column_probe.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"

#include <exception>

namespace corrections {

namespace {

const QString kTag = QStringLiteral("(UriageUpdate_DORBI):");

class SlipCorrections {
 public:
  explicit SlipCorrections(shell::Common& c) : c_(c), store_(c.StoreDb()), trail_(c, kTag) {}

  void Run() {
    ProbeColumns();
    try {
      for (const QueueDef& queue : Queues()) Apply(queue);
    } catch (const std::exception&) {
      trail_.Fail();
    }
  }

 private:
  // Each probe only asks whether its column exists: one row at most.
  bool StoreHas(const QString& table, const QString& column) {
    return store_.Probe(QStringLiteral("SELECT top 1 ") + column + QStringLiteral(" FROM ") + table);
  }
  bool HeadHas(const QString& table, const QString& column) {
    return c_.cnHead.Probe(QStringLiteral("SELECT top 1 ") + column + QStringLiteral(" FROM ") + table);
  }

  // Probe results hold for the whole call; a column added while it runs is not seen.
  void ProbeColumns() {
    const QString slips = QStringLiteral("売上テーブル");
    const QString lines = QStringLiteral("売上明細テーブル");
    const QString history = QStringLiteral("プリペイド履歴テーブル");
    const bool dorbi = c_.CompanyTag == QLatin1String("DORBI");
    const bool quillor = c_.CompanyTag == QLatin1String("QUILLOR");
    switches_.Set(Switch::Nominated, dorbi && StoreHas(slips, QStringLiteral("指名担当者コード")));
    switches_.Set(Switch::ExtraTotals, StoreHas(slips, QStringLiteral("g1")));
    switches_.Set(Switch::LineTax, StoreHas(lines, QStringLiteral("消費税")));
    switches_.Set(Switch::SlipPreDiscount,
                  StoreHas(slips, QStringLiteral("プリ値引額計")) &&
                      HeadHas(QStringLiteral("売上修正テーブル"), QStringLiteral("プリ値引額計")));
    switches_.Set(Switch::LinePreDiscount,
                  StoreHas(lines, QStringLiteral("プリ値引額")) &&
                      HeadHas(QStringLiteral("売上明細修正テーブル"), QStringLiteral("プリ値引額")));
    const bool saleAmount = StoreHas(history, QStringLiteral("実売上金額"));
    const bool runDate = StoreHas(history, QStringLiteral("実行日")) && HeadHas(history, QStringLiteral("実行日"));
    switches_.Set(Switch::HistorySaleAmount, saleAmount);
    switches_.Set(Switch::HistoryRunDate, runDate);
    switches_.Set(Switch::Style, quillor);
    // 性別 is written from the correction when the correction table keeps it.
    switches_.Set(Switch::StyleSex,
                  quillor && HeadHas(QStringLiteral("売上修正テーブル"), QStringLiteral("性別")));
    switches_.Set(Switch::Prepaid, c_.Hensu90004 == QLatin1String("1"));
    switches_.Set(Switch::SetMenu, c_.Hensu90027 == QLatin1String("1"));
    switches_.Set(Switch::Terminal, c_.Hensu90028 == QLatin1String("1"));
    switches_.Set(Switch::RedSlip, dorbi);
  }

  void Apply(const QueueDef& queue) {
    // The slip-header queue is recognised by its address, as the first entry of Queues().
    const bool slipHeader = &queue == &Queues()[0];
    Switches withPc = switches_;
    withPc.Set(Switch::PayPc);
    const InsertPlan plain(queue, switches_);
    const InsertPlan withPayPc(queue, withPc);
    const QString storeTable = QString::fromUtf8(queue.storeTable);

    trail_.read = QStringLiteral("SELECT  * FROM ") + QString::fromUtf8(queue.queueTable) +
                  QStringLiteral(" WHERE 店舗コード = ") + shell::sql::Quote(c_.StoreCode) +
                  QStringLiteral(" AND 更新結果 Is Null");
    db::Recordset rows = c_.cnHead.Execute(trail_.read);
    const long count = rows.RecordCount();
    for (long i = 0; i < count; ++i, rows.MoveNext()) {
      // 決済PC名 is asked of the store's table for every slip.
      const bool payPc = slipHeader && switches_.On(Switch::Terminal) &&
                         shell::ColumnChk(store_, storeTable, QStringLiteral("決済PC名"));
      const QString condition = KeyCondition(queue, rows);
      {
        db::Transaction tx(store_);
        tx.Begin();
        trail_.read = QStringLiteral("SELECT  * FROM ") + storeTable + condition;
        // A record absent from the store is simply inserted; the delete runs only when the look-up
        // finds the record.
        if (store_.Execute(trail_.read).RecordCount() > 0) {
          trail_.read = QStringLiteral("Delete FROM ") + storeTable + condition;
          store_.Execute(trail_.read);
        }
        // write is cleared so that, after a failing AppendInsert, it holds only this row's partly
        // built insert.
        trail_.write.clear();
        AppendInsert(trail_.write, payPc ? withPayPc : plain, rows);
        store_.Execute(trail_.write);
        tx.Commit();
      }
      // The mark follows the commit. If the mark fails, the store keeps the new record and the row
      // stays pending, so the next call deletes and inserts that record again.
      trail_.read = MarkStatement(queue, rows, c_.StoreCode);
      c_.cnHead.Execute(trail_.read);
    }
  }

  shell::Common& c_;
  db::Connection& store_;
  Switches switches_;
  // read: the last selection, look-up, delete or mark built; write: the last
  // insert, as far as it was built
  shell::StatementTrail trail_;
};

}  // namespace

void UriageUpdate_DORBI(shell::Common& c) { SlipCorrections(c).Run(); }

}  // namespace corrections
