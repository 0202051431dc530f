/*
 * Replaces a store's 日次集計テーブル rows for the run day and its month with the head office's rows for
 * the same store. Both optional column groups are probed before the transaction starts. Each key
 * is then deleted, read and re-inserted through AppendDailyTotalInsert inside that transaction.
 */
#include "sales/sales_restores.h"

#include "platform/db/db_error.h"
#include "platform/db/transaction.h"
#include "sales/detail/daily_total_columns.h"
#include "sales/detail/restore_support.h"
#include "shell/column_probe.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"

#include <exception>

namespace sales {

namespace {

class DailyTotalsRestore {
 public:
  explicit DailyTotalsRestore(shell::Common& c)
      : c_(c),
        store_(c.StoreDb()),
        staff_([&c](const QString& code) { return shell::StaffCodeCnv2(c, code); }),
        trail_(c, QStringLiteral("(NichijiCollect2):")) {}

  // No value (nullopt) means the step did nothing; 0 means done, and failures return whatever
  // trail_.Fail() yields.
  std::optional<int> Run(const QDate& date) {
    try {
      // A head office without the table has nothing to restore.
      if (!trail_.Probe(c_.cnHead, QStringLiteral("SELECT top 1 店舗コード FROM 日次集計テーブル2")))
        return std::nullopt;
      // Probing happens before Begin, so a missing column only switches its group off and never
      // aborts the transaction.
      const bool approval = BothHave(QStringLiteral("承認日時"));
      const bool refund = BothHave(QStringLiteral("他店チェック返金"));
      db::Transaction tx(store_);
      tx.Begin();
      // The day key is yyyyMMdd and the month key is yyyyMM followed by 99, so the month row's key
      // can never equal any real day's.
      for (const QString& key : {date.toString(QStringLiteral("yyyyMMdd")),
                                 date.toString(QStringLiteral("yyyyMM")) + QStringLiteral("99")}) {
        const QString quoted = shell::sql::Quote(key);
        // The delete runs before the read, so a key with no head-office row leaves the store
        // without that row rather than with a stale one.
        trail_.read = QStringLiteral("Delete FROM 日次集計テーブル WHERE 日付=") + quoted;
        store_.Execute(trail_.read);
        trail_.read = QStringLiteral("SELECT * FROM 日次集計テーブル2 WHERE 店舗コード=") +
                      shell::sql::Quote(c_.StoreCode) + QStringLiteral(" AND 日付=") + quoted;
        const db::Recordset rs = c_.cnHead.Execute(trail_.read);
        if (rs.RecordCount() < 1) continue;
        trail_.write.clear();
        AppendDailyTotalInsert(trail_.write, key, refund, approval, rs, staff_);
        store_.Execute(trail_.write);
      }
      tx.Commit();
    } catch (const std::exception&) {
      return trail_.Fail();
    }
    shell::LogSet(c_, QStringLiteral("　→日次データの復元終了"), QStringLiteral("NO"));
    return 0;
  }

 private:
  // An optional group is written when the head office's 日次集計テーブル2
  // and the store's 日次集計テーブル both have its column.
  bool BothHave(const QString& column) {
    return trail_.Probe(c_.cnHead,
                        QStringLiteral("SELECT top 1 ") + column + QStringLiteral(" FROM 日次集計テーブル2")) &&
           trail_.Probe(store_, QStringLiteral("SELECT ") + column + QStringLiteral(" FROM 日次集計テーブル"));
  }

  shell::Common& c_;
  db::Connection& store_;
  shell::forms::StaffConverter staff_;
  shell::StatementTrail trail_;  // read: the current read or delete; write: the current insert
};

}  // namespace

std::optional<int> NichijiCollect2(shell::Common& c, const QDate& date) {
  return DailyTotalsRestore(c).Run(date);
}

}  // namespace sales
