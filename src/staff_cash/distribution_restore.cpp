// Flyer distributions (配布登録テーブル): the head office's rows of the store
// from the restore date on are merged into the store database by staff code,
// visit motive and day.

#include "platform/db/recordset.h"
#include "shell/app_error.h"
#include "shell/column_probe.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/value_forms.h"
#include "staff_cash/staff_cash_restores.h"
#include "staff_cash/detail/step_support.h"

namespace staff_cash {

namespace {

const QString kNull = QStringLiteral("Null");

// " <column> = 'value'", or " <column> Is Null" for a Null key value, so that
// a row written with a Null key is found again instead of added once more.
QString KeyEquals(const QString& column, const db::Value& headValue, const QString& text) {
  if (headValue.IsNull()) return QLatin1Char(' ') + column + QStringLiteral(" Is Null");
  return QLatin1Char(' ') + column + QStringLiteral(" = ") + shell::sql::Quote(text);
}

}  // namespace

void HaifuCollect(shell::Common& c, const QDate& date) {
  db::Connection& store = c.StoreDb();
  const QString table = QStringLiteral(" FROM 配布登録テーブル");
  const bool server = c.StoreIsServer();

  // The failure line gives the one statement being built or run.
  shell::StatementTrail trail(c, QStringLiteral("(HaifuCollect):"));
  QString& sql = trail.read;
  try {
    if (!trail.Probe(store, QStringLiteral("SELECT 日付") + table) ||
        !trail.Probe(c.cnHead, QStringLiteral("SELECT top 1 日付") + table))
      return;
    // The head office's sent date decides the window; it is written only
    // where the store has the column too.
    const bool sentWindow = trail.Probe(c.cnHead, QStringLiteral("SELECT top 1 WEB送信日") + table);
    const bool sentWritten = sentWindow && trail.Probe(store, QStringLiteral("SELECT WEB送信日") + table);

    sql = QStringLiteral("select *") + table + QStringLiteral(" Where convert(char(10),") +
          (sentWindow ? QStringLiteral("WEB送信日") : QStringLiteral("日付")) +
          QStringLiteral(",111) >= ") + shell::sql::QuoteDate(date) + QStringLiteral(" And 店舗コード = ") +
          shell::sql::Quote(c.StoreCode);
    db::Recordset rows = c.cnHead.Execute(sql);

    const long count = rows.RecordCount();
    for (long i = 0; i < count; ++i, rows.MoveNext()) {
      const db::Value& staffNo = rows.Fields(QStringLiteral("社員番号"));
      const db::Value& motive = rows.Fields(QStringLiteral("来店動機コード"));
      const db::Value& day = rows.Fields(QStringLiteral("日付"));
      const db::Value& count_ = rows.Fields(QStringLiteral("枚数"));
      const QString staff = shell::StaffCodeCnv2(c, staffNo.ToString());

      sql = QStringLiteral("select *") + table + QStringLiteral(" Where");
      QString where = KeyEquals(QStringLiteral("従業者コード"), staffNo, staff) + QStringLiteral(" AND") +
                      KeyEquals(QStringLiteral("来店動機コード"), motive, motive.ToString());
      // The day of 日付 on both kinds of store: the head office's value is
      // written with its time of day, and the next run must find that row.
      const QDate theDay = shell::forms::DateTimeOf(day).date();
      if (server)
        where += QStringLiteral(" AND convert(char(10),日付,111) = ") + shell::sql::QuoteDate(theDay);
      else
        where += QStringLiteral(" AND 日付 >= ") + shell::sql::JetDate(theDay) + QStringLiteral(" AND 日付 < ") +
                 shell::sql::JetDate(theDay.addDays(1));
      sql += where;
      const bool found = store.Execute(sql).RecordCount() > 0;

      const QString number = count_.IsNull() ? QStringLiteral("0") : detail::Number(count_);
      if (!found) {
        sql = QStringLiteral("Insert Into 配布登録テーブル( 日付, 従業者コード, 来店動機コード,");
        if (sentWritten) sql += QStringLiteral(" WEB送信日,");
        sql += QStringLiteral(" 枚数) VALUES( ") + detail::Quoted(day) + QLatin1Char(',');
        sql += QLatin1Char(' ') + (staffNo.IsNull() ? kNull : shell::sql::Quote(staff)) + QLatin1Char(',');
        sql += QLatin1Char(' ') + detail::QuotedOr(motive, kNull) + QLatin1Char(',');
        if (sentWritten)
          sql += QLatin1Char(' ') + detail::QuotedOr(rows.Fields(QStringLiteral("WEB送信日")), kNull) +
                 QLatin1Char(',');
        sql += QLatin1Char(' ') + number + QLatin1Char(')');
      } else {
        sql = QStringLiteral("Update 配布登録テーブル Set");
        if (sentWritten)
          sql += QStringLiteral(" WEB送信日 = ") + detail::QuotedOr(rows.Fields(QStringLiteral("WEB送信日")), kNull) +
                 QLatin1Char(',');
        sql += QStringLiteral(" 枚数 = ") + number + QStringLiteral(" Where") + where;
      }
      store.Execute(sql);
    }
  } catch (...) {
    trail.Fail();
    return;
  }
  shell::LogSet(c, QStringLiteral("　→配布の復元終了"), QStringLiteral("NO"));
}

}  // namespace staff_cash
