/*
 * Sends three kinds of store records to the head office connection cnHead by building SQL text
 * with quoted literals and running it one statement at a time. HankyoCollect deletes the head
 * office's rows for the store and day, then re-inserts the local file's rows, all in one
 * head-office transaction, so a failure undoes both steps. Mirone_Karute and Mirone_Brimwell read
 * the store database from StoreDb, look up each customer on the head office and then insert,
 * update or skip it. They run without a transaction, so an error stops the loop after the
 * statements already run, and the last SQL text is logged.
 */
#include "customers/customers_senders.h"

#include "platform/db/transaction.h"
#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/value_forms.h"

#include <exception>

namespace customers {

namespace {

using shell::sql::Quote;

// Matches SQL Server's convert(...,111) style, yyyy/mm/dd, so the day text compares equal to the
// converted column in the head-office WHERE clauses.
const QString kDayFormat = QStringLiteral("yyyy/MM/dd");

// A text value quoted, or Null when Null or empty.
QString TextOrNull(const db::Value& v) {
  return shell::forms::IsNullOrEmpty(v) ? QStringLiteral("Null") : Quote(shell::forms::GeneralText(v));
}

// The chart columns with their update items (" ネイリスト= Null," has no
// blank before its equals sign).
struct ChartColumn {
  const char* name;
  // Appended word for word when the field is empty; each entry except the last carries its own
  // trailing comma, so the update never has to add a comma after a null column.
  const char* nullItem;
};
// Order matters: the insert's column list is written out in this order, and the update treats the
// last entry as the end of the SET list.
constexpr ChartColumn kChart[] = {
    {"カルテ_こだわり", " カルテ_こだわり = Null,"},
    {"スタイリスト", " スタイリスト = Null,"},
    {"アシスタント", " アシスタント = Null,"},
    {"ネイリスト", " ネイリスト= Null,"},
    {"エステ", " エステ = Null,"},
    {"マツエク", " マツエク = Null,"},
    {"レセプショニスト", " レセプショニスト = Null"},
};

}  // namespace

std::int16_t HankyoCollect(shell::Common& c, const QDate& day) {
  const QString dayText = day.toString(kDayFormat);
  shell::StatementTrail trail(c, QStringLiteral("(HankyoCollect):"), shell::JoinSpaced);
  // The transaction covers only cnHead, and the read from cnLocal is outside it; a rollback undoes
  // both the delete and any inserts already made.
  db::Transaction tx(c.cnHead);
  try {
    tx.Begin();
    // Removes the whole day first, so running twice for the same day replaces the counts instead
    // of duplicating them.
    trail.read = QStringLiteral("DELETE FROM 反響入力テーブル WHERE 店舗コード=") + Quote(c.StoreCode) +
                 QStringLiteral(" and convert(char(10),日付,111) = ") + Quote(dayText);
    c.cnHead.Execute(trail.read);
    trail.read = QStringLiteral("SELECT * FROM 反響入力テーブル WHERE 日付 = ") + shell::sql::JetDate(day);
    db::Recordset rows = c.cnLocal.Execute(trail.read);
    for (; !rows.Eof(); rows.MoveNext()) {
      trail.write =
          QStringLiteral("insert into 反響入力テーブル ( [店舗コード], [日付], [来店動機コード], [件数] ) VALUES ( ") +
          Quote(c.StoreCode) + QStringLiteral(", ") + shell::sql::Quote(rows.Fields(QStringLiteral("日付"))) +
          QStringLiteral(", ") + shell::sql::Quote(rows.Fields(QStringLiteral("来店動機コード"))) +
          QStringLiteral(", ") + shell::sql::Quote(rows.Fields(QStringLiteral("件数"))) + QStringLiteral(" );");
      c.cnHead.Execute(trail.write);
      c.ui->DoEvents();
    }
    rows.Close();
    tx.Commit();
    return 0;
  } catch (...) {
    const QString description = shell::CurrentErrorDescription();
    tx.Rollback();
    return trail.Fail(description);
  }
}

void Mirone_Karute(shell::Common& c, const QDate& day, const QString& mode) {
  db::Connection& store = c.StoreDb();
  const QString dayText = day.toString(kDayFormat);
  QString sql = QStringLiteral("SELECT * FROM mironeカルテテーブル");
  try {
    // An empty mode limits the read to the reservation day; the filter text depends on whether the
    // store database is a server (convert with style 111) or a local file (JetDate).
    if (mode.isEmpty()) {
      sql += c.StoreIsServer() ? QStringLiteral(" Where convert(char(10),予約日,111) = ") + Quote(dayText)
                               : QStringLiteral(" Where 予約日 = ") + shell::sql::JetDate(day);
    }
    db::Recordset rows = store.Execute(sql);
    const long count = rows.RecordCount();
    for (long i = 0; i < count; ++i, rows.MoveNext()) {
      const db::Value& at = rows.Fields(QStringLiteral("予約日"));
      // Entries are found by the day of the reservation, whatever its time.
      const QString reserved = Quote(shell::forms::DateTimeOf(at).toString(kDayFormat));
      const QString code = shell::sql::Quote(rows.Fields(QStringLiteral("顧客コード")));
      const QString storeCode = Quote(c.StoreCode);
      sql = QStringLiteral("Select 顧客コード FROM mironeカルテテーブル WHERE convert(char(10),予約日,111) = ") +
            reserved + QStringLiteral(" AND 顧客コード=") + code + QStringLiteral(" AND 店舗コード=") + storeCode;
      // If the head office has no entry for this store, customer and reservation day, the entry is
      // inserted; if it has one or more, every matching entry is updated.
      if (c.cnHead.Execute(sql).RecordCount() < 1) {
        sql = QStringLiteral("Insert Into mironeカルテテーブル( 店舗コード, 顧客コード, 予約日, カルテ_こだわり, スタイリスト,"
                             " アシスタント, ネイリスト, エステ, マツエク, レセプショニスト) Values( ") +
              storeCode + QStringLiteral(", ") + code + QStringLiteral(", ") + shell::sql::Quote(at);
        for (const ChartColumn& col : kChart) sql += QStringLiteral(", ") + TextOrNull(rows.Fields(QString::fromUtf8(col.name)));
        sql += QLatin1Char(')');
      } else {
        sql = QStringLiteral("Update mironeカルテテーブル SET");
        for (const ChartColumn& col : kChart) {
          const QString name = QString::fromUtf8(col.name);
          const db::Value& v = rows.Fields(name);
          if (shell::forms::IsNullOrEmpty(v)) {
            sql += QString::fromUtf8(col.nullItem);
          } else {
            sql += QLatin1Char(' ') + name + QStringLiteral(" = ") + Quote(shell::forms::GeneralText(v));
            // A non-null value adds its own comma unless it belongs to the last column; null items
            // carry theirs in nullItem, so the SET list never ends in a comma.
            if (&col != &kChart[std::size(kChart) - 1]) sql += QLatin1Char(',');
          }
        }
        sql += QStringLiteral(" where 店舗コード = ") + storeCode + QStringLiteral(" and 顧客コード = ") + code +
               QStringLiteral(" and convert(char(10),予約日,111) = ") + reserved;
      }
      c.cnHead.Execute(sql);
    }
  } catch (...) {
    const QString description = shell::CurrentErrorDescription();
    // The log holds the last SQL text built: the statement that failed, or the first SELECT if the
    // read itself failed.
    shell::LogSet(c, c.ProgramName + QStringLiteral("(Mirone_Karute):") + description + QLatin1Char(' ') + sql,
                  QStringLiteral("NO"));
  }
}

void Mirone_Brimwell(shell::Common& c) {
  QString sql = QStringLiteral("SELECT * FROM 顧客マスタ Where 顧客区分 Is Not Null");
  try {
    db::Recordset rows = c.StoreDb().Execute(sql);
    const long count = rows.RecordCount();
    for (long i = 0; i < count; ++i, rows.MoveNext()) {
      const QString code = shell::sql::Quote(rows.Fields(QStringLiteral("顧客コード")));
      sql = QStringLiteral("Select 顧客コード FROM 顧客マスタ WHERE 顧客コード=") + code;
      // Only the code is matched on the head office, so the category is written to whichever
      // head-office row has that code.
      if (c.cnHead.Execute(sql).RecordCount() < 1) continue;
      const db::Value& category = rows.Fields(QStringLiteral("顧客区分"));
      const db::Value& since = rows.Fields(QStringLiteral("顧客区分登録日"));
      sql = QStringLiteral("Update 顧客マスタ SET 顧客区分 = ") + TextOrNull(category) +
            QStringLiteral(", 顧客区分登録日 = ") + TextOrNull(since) + QStringLiteral(" Where 顧客コード = ") + code;
      c.cnHead.Execute(sql);
    }
  } catch (...) {
    const QString description = shell::CurrentErrorDescription();
    shell::LogSet(c, c.ProgramName + QStringLiteral("(Mirone_Brimwell):") + description + QLatin1Char(' ') + sql,
                  QStringLiteral("NO"));
  }
}

}  // namespace customers
