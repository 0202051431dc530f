/*
 * Applies the head office's pending change queues for this store: each selected queue row is
 * written into the store database and into the head office's copy of the same data, then marked as
 * processed at the head office. QueueRun holds both connections and a StatementTrail whose read
 * and write texts are set before each statement runs, so the error log names the statement that
 * failed. EachRow drives every queue, and the free helpers assemble the SQL text from the queue
 * row's fields. Each row's mark comes after its writes, so a failure leaves the row pending and a
 * later run repeats the same updates.
 */
#include "corrections/corrections_senders.h"

#include "platform/db/db_error.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"

#include <exception>
#include <functional>
#include <span>

namespace corrections {

namespace {

using shell::sql::Number;
using shell::sql::Quote;

// U turns a UTF-8 literal into a QString; F looks up a field of the row's current record by such a
// name.
QString U(const char* text) { return QString::fromUtf8(text); }
const db::Value& F(const db::Recordset& row, const char* field) { return row.Fields(U(field)); }

// One table and column of an item-code replacement.
struct CodeColumn {
  const char* table;
  const char* column;
};

// 商品コード変更テーブル: the item code in the sales, catalogue and set data.
constexpr CodeColumn kItemStore[] = {
    {"技術商品マスタ", "技術商品コード"},
    {"売上明細テーブル", "技術商品コード"},
    {"売上明細更新履歴テーブル", "技術商品コード"},
    {"セット構成マスタ", "技術商品コード"},
    {"予約施術", "技術商品コード"},
};
// Matches kItemStore except for its last table, 技術商品履歴テーブル in place of 予約施術; ReplaceCodes narrows
// every head-office statement to this store's rows.
constexpr CodeColumn kItemHead[] = {
    {"技術商品マスタ", "技術商品コード"},
    {"売上明細テーブル", "技術商品コード"},
    {"売上明細更新履歴テーブル", "技術商品コード"},
    {"セット構成マスタ", "技術商品コード"},
    {"技術商品履歴テーブル", "技術商品コード"},
};

// Expands to six entries, one per 技術コード column from the plain name to _sub5, so each table given
// to it takes six slots of the list.
#define TP_SIX_SLOTS(table)                                                                    \
  {table, "技術コード"}, {table, "技術コード_sub"}, {table, "技術コード_sub2"},                 \
      {table, "技術コード_sub3"}, {table, "技術コード_sub4"}, {table, "技術コード_sub5"}

// 予約技術変更テーブル: the item code in the reservation data.
constexpr CodeColumn kReservationStore[] = {
    {"予約技術商品マスタ", "技術商品コード"},
    TP_SIX_SLOTS("予約テーブル"),
    TP_SIX_SLOTS("予約更新履歴テーブル"),
    {"予約お断りテーブル", "希望技術コード"},
    TP_SIX_SLOTS("予約キャンセルテーブル"),
};
// Matches kReservationStore except that its last six entries name WEB予約削除テーブル instead of
// 予約キャンセルテーブル; both lists hold 1 + 6 + 6 + 1 + 6 = 20 entries.
constexpr CodeColumn kReservationHead[] = {
    {"予約技術商品マスタ", "技術商品コード"},
    TP_SIX_SLOTS("予約テーブル"),
    TP_SIX_SLOTS("予約更新履歴テーブル"),
    {"予約お断りテーブル", "希望技術コード"},
    TP_SIX_SLOTS("WEB予約削除テーブル"),
};

#undef TP_SIX_SLOTS

// The runner of one call: the connections, the statement texts of the error
// line and the steps every row takes.
class QueueRun {
 public:
  // The store connection is fetched once from StoreDb and kept by reference, so it must outlive
  // the run; the tag is handed to the trail for its log line.
  QueueRun(shell::Common& c, QString tag) : c_(c), store_(c.StoreDb()), trail_(c, std::move(tag)) {}

  // Runs body; an error is logged (with the selection and, when asked, the
  // last write) and gives false.
  bool Guard(bool withWrite, const std::function<void()>& body) {
    // Only std::exception and its subclasses are caught here; anything else passes out of Guard.
    try {
      body();
      return true;
    } catch (const std::exception&) {
      // Clearing the write text makes the log line carry only the last selection or look-up, which
      // is what DataUpadte asks for.
      if (!withWrite) trail_.write.clear();
      trail_.Fail();
    }
    return false;
  }

  // Selects the pending rows of a queue and runs each through apply, letting
  // the window breathe after each row.
  void EachRow(const QString& selection, const std::function<void(const db::Recordset&)>& apply) {
    // The selection is recorded before it runs so that a failing selection is the text logged; a
    // Query inside apply replaces it later.
    trail_.read = selection;
    db::Recordset rows = c_.cnHead.Execute(trail_.read);
    for (; !rows.Eof(); rows.MoveNext()) {
      apply(rows);
      // Rows are handled one at a time, with window events processed while the recordset is still
      // open.
      c_.ui->DoEvents();
    }
  }

  // Recorded as a read, so the look-up stays in the log even when Guard is told to drop the write.
  db::Recordset Query(db::Connection& cn, const QString& sql) {
    trail_.read = sql;
    return cn.Execute(sql);
  }
  void Store(const QString& sql) { Write(store_, sql); }
  void Head(const QString& sql) { Write(c_.cnHead, sql); }

  shell::Common& c() { return c_; }
  db::Connection& store() { return store_; }
  QString StoreCode() const { return Quote(c_.StoreCode); }

 private:
  // The text is stored before execution so that the statement that throws is the one left in the
  // trail.
  void Write(db::Connection& cn, const QString& sql) {
    trail_.write = sql;
    cn.Execute(sql);
  }
  shell::Common& c_;
  db::Connection& store_;
  shell::StatementTrail trail_;  // read: the last selection or look-up; write: the last write
};

// Yields the rows of table whose 店舗コード equals the quoted store code and whose 処理日 is still null,
// that is, the rows pending for this store.
QString PerStoreSelection(QueueRun& run, const char* table) {
  return QStringLiteral("SELECT * FROM ") + U(table) + QStringLiteral(" where 店舗コード = ") + run.StoreCode() +
         QStringLiteral(" and 処理日 is null");
}

// Ends with the store condition only; every caller appends the row's key with " and ...",
// otherwise all of the store's rows in the queue would get 処理日.
QString MarkDone(QueueRun& run, const char* table) {
  return QStringLiteral("update ") + U(table) + QStringLiteral(" set 処理日 = getdate() where 店舗コード = ") +
         run.StoreCode();
}

// " where 伝票コード = 'x' and 行No = n"
QString LineKey(const db::Recordset& row) {
  return QStringLiteral(" where 伝票コード = ") + Quote(F(row, "伝票コード")) + QStringLiteral(" and 行No = ") +
         Number(F(row, "行No"));
}

// Uses the queue row's own 店舗コード; the selection has already restricted rows to this store's code.
QString OwnRows(const db::Recordset& row) {
  return QStringLiteral(" and 店舗コード = ") + Quote(F(row, "店舗コード"));
}

// 明細担当変更テーブル, shared by both processors.
void LineStaffQueue(QueueRun& run) {
  // The store side takes 従業者コード and the head office 社員番号 from the same queue row; both writes
  // precede the mark, which is keyed by slip and line.
  run.EachRow(PerStoreSelection(run, "明細担当変更テーブル"), [&](const db::Recordset& row) {
    const QString set = QStringLiteral("update 売上明細テーブル set 明細担当者コード = ");
    run.Store(set + Quote(F(row, "従業者コード")) + LineKey(row));
    run.Head(set + Quote(F(row, "社員番号")) + LineKey(row) + OwnRows(row));
    run.Head(MarkDone(run, "明細担当変更テーブル") + QStringLiteral(" and 伝票コード = ") +
             Quote(F(row, "伝票コード")) + QStringLiteral(" and 行No = ") + Number(F(row, "行No")));
  });
}

// A NULL field becomes the bare NULL keyword, so the column is cleared instead of being set to a
// quoted value.
QString NullOr(const db::Value& v) { return v.IsNull() ? QStringLiteral("NULL") : Quote(v); }

// Replaces old by new in every listed table and column; at the head office in
// the store's own rows.
void ReplaceCodes(QueueRun& run, std::span<const CodeColumn> columns, bool head, const db::Recordset& row) {
  // Example: a row with old code X and new code Y gives "update T set C = Y where C = X" for every
  // listed pair, with " AND 店舗コード = " and the store code added on the head-office side.
  const QString from = Quote(F(row, "旧技術商品コード"));
  const QString to = Quote(F(row, "新技術商品コード"));
  for (const CodeColumn& c : columns) {
    const QString col = U(c.column);
    QString sql = QStringLiteral("update ") + U(c.table) + QStringLiteral(" set ") + col + QStringLiteral(" = ") +
                  to + QStringLiteral(" where ") + col + QStringLiteral(" = ") + from;
    // Store-side statements carry no store filter.
    if (head) {
      run.Head(sql + QStringLiteral(" AND 店舗コード = ") + run.StoreCode());
    } else {
      run.Store(sql);
    }
  }
}

void ItemFeed(QueueRun& run, const char* table, std::span<const CodeColumn> store,
              std::span<const CodeColumn> head) {
  // This queue's pending rows are those whose 更新日 is null rather than 処理日, and the mark below sets
  // 更新日.
  run.EachRow(QStringLiteral("SELECT * FROM ") + U(table) + QStringLiteral(" Where 更新日 Is Null And 店舗コード = ") +
                  run.StoreCode(),
              [&](const db::Recordset& row) {
                ReplaceCodes(run, store, false, row);
                ReplaceCodes(run, head, true, row);
                // The mark is keyed by old code and store only, so every row of this store sharing
                // that old code gets 更新日 set, whatever its new code.
                run.Head(QStringLiteral("update ") + U(table) +
                         QStringLiteral(" set 更新日 = getdate() where 旧技術商品コード = ") +
                         Quote(F(row, "旧技術商品コード")) + QStringLiteral(" AND 店舗コード = ") + run.StoreCode());
              });
}

}  // namespace

// Runs five queues in fixed order inside one Guard: guest counts, line staff, nominated staff,
// line item codes and customer removals. The first exception skips the remaining rows and queues,
// logs the selection together with the last write, and yields -1; otherwise the result is 0.
int DORBITblEdit(shell::Common& c) {
  QueueRun run(c, QStringLiteral("(DORBITblEdit):"));
  const bool done = run.Guard(true, [&] {
    run.EachRow(PerStoreSelection(run, "売上人数変更テーブル"), [&](const db::Recordset& row) {
      const QString count = Number(F(row, "人数_cnt"));
      const QString code = Quote(F(row, "伝票コード"));
      // The store matches by slip code alone; the head-office statement adds this store's code so
      // that it stays within this store's rows.
      run.Store(QStringLiteral("update 売上テーブル set 人数_cnt = ") + count + QStringLiteral(" where 伝票コード = ") + code);
      run.Head(QStringLiteral("update 売上テーブル set 人数_cnt = ") + count + QStringLiteral(" where 店舗コード = ") +
               run.StoreCode() + QStringLiteral(" and 伝票コード = ") + code);
      run.Head(MarkDone(run, "売上人数変更テーブル") + QStringLiteral(" and 伝票コード = ") + code);
    });
    LineStaffQueue(run);
    run.EachRow(PerStoreSelection(run, "指名担当者変更テーブル"), [&](const db::Recordset& row) {
      const QString code = Quote(F(row, "伝票コード"));
      // Either value may be NULL, which NullOr turns into a cleared column.
      const QString name = QStringLiteral(" 指名担当者 = ") + NullOr(F(row, "指名担当者"));
      const QString set = QStringLiteral("update 売上テーブル set 指名担当者コード = ");
      run.Store(set + NullOr(F(row, "従業者コード")) + QLatin1Char(',') + name + QStringLiteral(" where 伝票コード = ") + code);
      run.Head(set + NullOr(F(row, "社員番号")) + QLatin1Char(',') + name + QStringLiteral(" where 伝票コード = ") + code +
               OwnRows(row));
      run.Head(MarkDone(run, "指名担当者変更テーブル") + QStringLiteral(" and 伝票コード = ") + code);
    });
    run.EachRow(PerStoreSelection(run, "技術商品変更テーブル"), [&](const db::Recordset& row) {
      // Unlike the staff queues, the store and the head office receive the same code.
      const QString set = QStringLiteral("update 売上明細テーブル set 技術商品コード = ") + Quote(F(row, "技術商品コード"));
      run.Store(set + LineKey(row));
      run.Head(set + LineKey(row) + OwnRows(row));
      run.Head(MarkDone(run, "技術商品変更テーブル") + QStringLiteral(" and 伝票コード = ") +
               Quote(F(row, "伝票コード")) + QStringLiteral(" and 行No = ") + Number(F(row, "行No")));
    });
    run.EachRow(PerStoreSelection(run, "顧客削除テーブル"), [&](const db::Recordset& row) {
      const QString customer = Quote(F(row, "顧客コード"));
      // A customer with slips in the store stays; the row is marked either way.
      if (run.Query(run.store(), QStringLiteral("select 伝票コード from 売上テーブル where 顧客コード=") + customer)
              .RecordCount() == 0)
        run.Store(QStringLiteral("delete from 顧客マスタ where 顧客コード=") + customer);
      // The mark runs whether or not the customer was deleted, and it is keyed by the row's store
      // code and customer code.
      run.Head(QStringLiteral("update 顧客削除テーブル set 処理日 = getdate() where 店舗コード = ") +
               Quote(F(row, "店舗コード")) + QStringLiteral(" and 顧客コード = ") + customer);
    });
  });
  return done ? 0 : -1;
}

// Runs the main-staff, line-staff, customer-code and two item-code queues in that order inside one
// Guard with withWrite false, so an error logs only the last selection or look-up; the call
// returns nothing that would report the failure.
void DataUpadte(shell::Common& c) {
  QueueRun run(c, QStringLiteral("(DataUpadte):"));
  run.Guard(false, [&] {
    run.EachRow(PerStoreSelection(run, "売上担当変更テーブル"), [&](const db::Recordset& row) {
      const QString code = Quote(F(row, "伝票コード"));
      const QString set = QStringLiteral("update 売上テーブル set 主担当者コード = ");
      run.Store(set + Quote(F(row, "従業者コード")) + QStringLiteral(" where 伝票コード = ") + code);
      run.Head(set + Quote(F(row, "社員番号")) + QStringLiteral(" where 伝票コード = ") + code + OwnRows(row));
      run.Head(MarkDone(run, "売上担当変更テーブル") + QStringLiteral(" and 伝票コード = ") + code);
    });
    LineStaffQueue(run);
    // Unlike the other queues this one is chain-wide: a row stays pending for this store while
    // 更新店舗 is null or does not contain the store code anywhere.
    run.EachRow(QStringLiteral("SELECT * FROM 顧客変更テーブル where 更新店舗 Not Like ") +
                    Quote(QLatin1Char('%') + c.StoreCode + QLatin1Char('%')) +
                    QStringLiteral(" or 更新店舗 is Null"),
                [&](const db::Recordset& row) {
                  const QString from = Quote(F(row, "旧顧客コード"));
                  const QString to = Quote(F(row, "新顧客コード"));
                  // The store is updated before the head office, and 売上テーブル before 顧客マスタ; the
                  // head-office updates here carry no store filter and change the rows of every
                  // store.
                  for (bool head : {false, true}) {
                    for (const char* table : {"売上テーブル", "顧客マスタ"}) {
                      const QString sql = QStringLiteral("update ") + U(table) + QStringLiteral(" set 顧客コード = ") +
                                          to + QStringLiteral(" where 顧客コード = ") + from;
                      head ? run.Head(sql) : run.Store(sql);
                    }
                  }
                  // The store is appended to the list: a null list becomes "S", and "A,B" becomes
                  // "A,B,S" for store code S.
                  const db::Value& list = F(row, "更新店舗");
                  const QString stores =
                      list.IsNull() ? c.StoreCode : list.ToString() + QLatin1Char(',') + c.StoreCode;
                  // The mark is keyed by the code pair, so every row with the same old and new
                  // codes receives the new list.
                  run.Head(QStringLiteral("update 顧客変更テーブル set 更新店舗 = ") + Quote(stores) +
                           QStringLiteral(" where 旧顧客コード = ") + from + QStringLiteral(" And 新顧客コード = ") + to);
                });
    // The sales and catalogue queue runs before the reservation queue; both mark their rows
    // through 更新日 at the head office.
    ItemFeed(run, "商品コード変更テーブル", kItemStore, kItemHead);
    ItemFeed(run, "予約技術変更テーブル", kReservationStore, kReservationHead);
  });
}

}  // namespace corrections
