// The monthly figures: customer statistics per staff member, the profit and
// loss of a fiscal year, and the staff head count.

#include "platform/db/recordset.h"
#include "platform/db/transaction.h"
#include "shell/app_error.h"
#include "shell/column_probe.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/staff_number_fixup.h"
#include "staff_cash/staff_cash_senders.h"

#include <vector>

namespace staff_cash {

namespace {

// Zero-pads the month and appends it to the year, so month 4 becomes 04. With four-digit years
// every key has six characters and sorts as text in calendar order.
QString YearMonth(int year, int month) {
  return QString::number(year) + QString::number(month).rightJustified(2, QLatin1Char('0'));
}

// A statistic: Null gives a bare 0 whatever its form.
QString StatQuoted(const db::Value& v) { return v.IsNull() ? QStringLiteral("0") : shell::sql::Quote(v); }
// Unlike StatQuoted, a non-Null value goes in as an unquoted numeric literal.
QString StatBare(const db::Value& v) { return v.IsNull() ? QStringLiteral("0") : shell::sql::Number(v); }
QString StatMoney(const db::Value& v) {
  // A non-Null value is wrapped in a CAST to money. Null stays a bare 0 without the cast.
  return v.IsNull() ? QStringLiteral("0") : QStringLiteral(" CAST(") + shell::sql::Number(v) + QStringLiteral(" as money)");
}

// An amount of 科目マスタ as money; Null as NULL.
QString Amount(const db::Value& v) {
  // Unlike the Stat helpers, a Null amount becomes CAST(NULL as money), so a missing amount stays
  // Null in the target row instead of turning into 0.
  return QStringLiteral(" CAST(") + (v.IsNull() ? QStringLiteral("NULL") : shell::sql::Number(v)) +
         QStringLiteral(" as money)");
}

// The income accounts and their fixed group numbers.
int IncomeGroup(const QString& code) {
  // The group number is the code's position in this list plus one, so "101" gives 1 and "299"
  // gives 10.
  static const char* const kCodes[] = {"101", "102", "103", "104", "199", "201", "202", "203", "204", "299"};
  // The bound 10 must match the length of kCodes.
  for (int i = 0; i < 10; ++i)
    if (code == QLatin1String(kCodes[i])) return i + 1;
  // Any other code gives 0.
  return 0;
}

}  // namespace

// --- FMRCollect ---------------------------------------------------------------

int FMRCollect(shell::Common& c) {
  // The trail holds the statement being read and the one being written, so that logError can
  // report the statement that failed.
  shell::StatementTrail trail(c, QStringLiteral("(FMRCollect):"));
  auto logError = [&] { trail.Fail(); };
  // Moves back to the first of the current month: on day 17, addDays(-16) gives day 1.
  const QDate first = c.Now().date().addDays(1 - c.Now().date().day());
  // The deletes and inserts for all three months share one head-office transaction. A nonzero rc
  // means the transaction failed and logError has already run.
  const int rc = db::RunTransaction(
      c.cnHead,
      [&] {
        // back runs 0, 1 and 2, which are the current month and the two months before it.
        for (int back = 0; back < 3; ++back) {
          const QDate month = first.addMonths(-back);
          const QString m = YearMonth(month.year(), month.month());
          // The store-side read filters only by month. The store code comes from c.StoreCode when
          // the head row is written.
          trail.read = QStringLiteral(" SELECT ") + QStringLiteral(" *") + QStringLiteral(" FROM 月別FMR集計テーブル") +
                       QStringLiteral(" WHERE 集計年月=") + shell::sql::Quote(m) + QStringLiteral(" ;");
          db::Recordset rs = c.StoreDb().Execute(trail.read);
          for (; !rs.Eof(); rs.MoveNext()) {
            auto f = [&](const char* n) { return rs.Fields(QString::fromUtf8(n)); };
            // The staff code is converted before it is used as the head-office key, so the delete
            // and the insert both use the converted number.
            const QString number = shell::StaffCodeCnv(c, f("従業者コード").ToString());
            // Deleting the head row for this store, staff member and month before inserting makes
            // a rerun replace the row instead of adding a duplicate.
            trail.write = QStringLiteral("DELETE") + QStringLiteral(" FROM 月別FMR集計テーブル") +
                          QStringLiteral(" WHERE 店舗コード=") + shell::sql::Quote(c.StoreCode) +
                          QStringLiteral(" AND 従業者コード=") + shell::sql::Quote(number) +
                          QStringLiteral(" AND 集計年月=") + shell::sql::Quote(m);
            c.cnHead.Execute(trail.write);
            QStringList cols{QStringLiteral("店舗コード"), QStringLiteral("従業者コード"), QStringLiteral("集計年月"),
                             QStringLiteral("総人数"), QStringLiteral("客単価"), QStringLiteral("平均売上額"),
                             QStringLiteral("平均来店回数")};
            // Column names and values are appended pairwise, so the two lists must stay the same
            // length and in the same order for the insert to line up.
            QStringList vals{shell::sql::Quote(c.StoreCode), shell::sql::Quote(number),
                             shell::sql::Quote(f("集計年月")), StatQuoted(f("総人数")),
                             StatMoney(f("客単価")), StatMoney(f("平均売上額")), StatBare(f("平均来店回数"))};
            // Adds eight columns, エリア_人数_A through エリア_人数_D and then エリア_率_A through エリア_率_D, each
            // read under the same name from the store row.
            for (const char* kind : {"人数", "率"})
              for (const char* area : {"A", "B", "C", "D"}) {
                const QString col = QStringLiteral("エリア_") + QString::fromUtf8(kind) + QLatin1Char('_') +
                                    QString::fromUtf8(area);
                cols << col;
                vals << StatBare(rs.Fields(col));
              }
            cols << QStringLiteral("再来店率") << QStringLiteral("新規再来店率");
            vals << StatQuoted(f("再来店率")) << StatQuoted(f("新規再来店率"));
            trail.write = QStringLiteral("insert into 月別FMR集計テーブル (") + cols.join(QStringLiteral(", ")) +
                          QStringLiteral(" ) VALUES (") + vals.join(QStringLiteral(",")) + QStringLiteral(" );");
            c.cnHead.Execute(trail.write);
            // Yields to the UI once per copied row.
            c.ui->DoEvents();
          }
        }
      },
      logError);
  // On failure the fixup is skipped and the transaction's code is returned.
  if (rc != 0) return rc;
  // The staff-number fixup runs only for the CompanyTag value tested here. For any other company
  // the collection ends with 0.
  if (c.CompanyTag != QStringLiteral("BELIS")) return 0;
  try {
    trail.write.clear();
    // Runs after the commit, outside the transaction. trail.write was cleared just before, so a
    // failure logs only the fixup's read.
    shell::RunStaffNumberFixup(
        c, {QStringLiteral("月別FMR集計テーブル"), QStringLiteral("従業者コード"), {}, QStringLiteral("集計年月")},
        trail.read);
    return 0;
  } catch (...) {
    logError();
    return -1;
  }
}

// --- KaMstCollect -------------------------------------------------------------

QString FiscalWindow::Month(int i) const {
  // zero counts months from January of firstYear. With firstMonth 4 and i 11, zero is 14, which
  // gives firstYear+1 and month 3.
  const int zero = firstMonth - 1 + i;
  return YearMonth(firstYear + zero / 12, zero % 12 + 1);
}

// Same arithmetic without the year, giving 1–12: firstMonth 4 and i 11 give 3.
int FiscalWindow::CalendarMonth(int i) const { return (firstMonth - 1 + i) % 12 + 1; }

// The fiscal year starts in the month after closingMonth. previous is set when day falls before
// the recorded year start, and that selects the other column family in KaMstCollect.
FiscalWindow KaMstWindow(int closingMonth, const QDate& day, const QDate& yearStart) {
  FiscalWindow w;
  w.firstMonth = closingMonth == 12 ? 1 : closingMonth + 1;
  // An invalid yearStart (for example from a Null field) never counts as before the start.
  const bool beforeStart = yearStart.isValid() && day < yearStart;
  // With closing month 3: a day in May gives firstYear equal to the day's year (one less if before
  // yearStart), and a day in February gives the day's year minus one. With closing month 12,
  // firstYear is always the day's year, and beforeStart only changes previous.
  if (closingMonth == 12) w.firstYear = day.year();
  else if (day.month() > closingMonth) w.firstYear = day.year() - (beforeStart ? 1 : 0);
  else w.firstYear = day.year() - 1;
  w.previous = beforeStart;
  return w;
}

// An empty date is filled with the current time as text, and the caller's string is updated with
// it.
int KaMstCollect(shell::Common& c, QString& date) {
  shell::StatementTrail trail(c, QStringLiteral("(KaMstCollect):"));
  auto logError = [&] { trail.Fail(); };
  return db::RunTransaction(
      c.cnHead,
      [&] {
        db::Connection& store = c.StoreDb();
        trail.read = QStringLiteral("select * from 管理テーブル");
        // Only the first row of 管理テーブル is used.
        db::Recordset control = store.Execute(trail.read);
        // A Null closing month is invalid use of Null, not January.
        const int closing = shell::ReadInt16(control.Fields(QStringLiteral("決算月")));
        const QDate yearStart = control.Fields(QStringLiteral("年度開始日")).ToDateTime().date();
        if (date.isEmpty()) date = db::DateTimeToText(c.Now());
        const QDate day = db::ParseDateTimeText(date).date();
        // An unparsable date throws inside the transaction, so nothing is deleted or written.
        if (!day.isValid()) shell::sql::ThrowTypeMismatch();
        const FiscalWindow w = KaMstWindow(closing, day, yearStart);
        // The leading space lets the prefix go straight into the SELECT. The calendar month 1–12
        // appended to it picks the amount column.
        const QString prefix = w.previous ? QStringLiteral(" KAMO_ZEN") : QStringLiteral(" KAMO_KIN");

        // For each of the twelve months: delete the store's 損益売上テーブル row, read the ten income
        // accounts' amounts for that calendar month, and insert them as one wide row.
        for (int i = 0; i < 12; ++i) {
          const QString n = w.Month(i);
          trail.write = QStringLiteral("DELETE ") + QStringLiteral(" FROM 損益売上テーブル") +
                        QStringLiteral(" WHERE 店舗コード=") + shell::sql::Quote(c.StoreCode) +
                        QStringLiteral(" AND 年月=") + shell::sql::Quote(n) + QStringLiteral(" ;");
          c.cnHead.Execute(trail.write);
          trail.read = QStringLiteral(" SELECT ") + QStringLiteral(" 科目コード,") + QStringLiteral(" 科目名,") +
                       prefix + QString::number(w.CalendarMonth(i)) + QStringLiteral(" as 金額") +
                       QStringLiteral(" FROM 科目マスタ") + QStringLiteral(" WHERE 科目コード='101'") +
                       QStringLiteral(" OR 科目コード='102'") + QStringLiteral(" OR 科目コード='103'") +
                       QStringLiteral(" OR 科目コード='104'") + QStringLiteral(" OR 科目コード='199'") +
                       QStringLiteral(" OR 科目コード='201'") + QStringLiteral(" OR 科目コード='202'") +
                       QStringLiteral(" OR 科目コード='203'") + QStringLiteral(" OR 科目コード='204'") +
                       QStringLiteral(" OR 科目コード='299'") + QStringLiteral(" ;");
          // Each account found adds 科目コードN, 科目名N and 金額N, with N taken from IncomeGroup. Account
          // "201", for example, fills group 6.
          QString cols = QStringLiteral("insert into 損益売上テーブル (") + QStringLiteral(" 年月,");
          QString vals = shell::sql::Quote(n) + QLatin1Char(',');
          for (db::Recordset rs = store.Execute(trail.read); !rs.Eof(); rs.MoveNext()) {
            const QString code = rs.Fields(QStringLiteral("科目コード")).ToString();
            const QString g = QString::number(IncomeGroup(code));
            cols += QStringLiteral(" 科目コード") + g + QLatin1Char(',') + QStringLiteral(" 科目名") + g +
                    QLatin1Char(',') + QStringLiteral(" 金額") + g + QLatin1Char(',');
            vals += shell::sql::Quote(code) + QLatin1Char(',') +
                    shell::sql::Quote(rs.Fields(QStringLiteral("科目名"))) + QLatin1Char(',') +
                    Amount(rs.Fields(QStringLiteral("金額"))) + QLatin1Char(',');
          }
          // The store code goes last and closes the trailing commas left by the loop. If no
          // accounts are found, the row holds only 年月 and 店舗コード.
          trail.write = cols + QStringLiteral(" 店舗コード") + QStringLiteral(" ) VALUES (") + vals +
                        shell::sql::Quote(c.StoreCode) + QStringLiteral(" );");
          c.cnHead.Execute(trail.write);
          c.ui->DoEvents();
        }

        // The range compares six-character yyyymm keys as text, covering the whole fiscal window
        // from w.Month(0) to w.Month(11).
        trail.write = QStringLiteral("DELETE ") + QStringLiteral(" FROM 損益支出テーブル") +
                      QStringLiteral(" WHERE 店舗コード=") + shell::sql::Quote(c.StoreCode) +
                      QStringLiteral(" AND 年月 >= ") + shell::sql::Quote(w.Month(0)) +
                      QStringLiteral(" AND 年月 <= ") + shell::sql::Quote(w.Month(11)) + QStringLiteral(" ;");
        c.cnHead.Execute(trail.write);
        // Selects accounts whose codes start with 4, excluding those that end in 00.
        trail.read = QStringLiteral(" SELECT ") + QStringLiteral(" *") + QStringLiteral(" FROM 科目マスタ") +
                     QStringLiteral(" WHERE 科目コード like '4%'") + QStringLiteral(" and 科目コード not like '%00'") +
                     QStringLiteral(" ;");
        for (db::Recordset rs = store.Execute(trail.read); !rs.Eof(); rs.MoveNext()) {
          const db::Value code = rs.Fields(QStringLiteral("科目コード"));
          const db::Value name = rs.Fields(QStringLiteral("科目名"));
          for (int i = 0; i < 12; ++i) {
            // prefix.mid(1) drops the leading space, so the field read is, for example, KAMO_KIN4
            // for April. Each account gets one row per month of the window.
            trail.write = QStringLiteral("insert into 損益支出テーブル (") + QStringLiteral(" 年月,") +
                          QStringLiteral(" 店舗コード,") + QStringLiteral(" 科目コード,") + QStringLiteral(" 科目名,") +
                          QStringLiteral(" 金額") + QStringLiteral(" ) VALUES (") + shell::sql::Quote(w.Month(i)) +
                          QLatin1Char(',') + shell::sql::Quote(c.StoreCode) + QLatin1Char(',') +
                          shell::sql::Quote(code) + QLatin1Char(',') + shell::sql::Quote(name) + QLatin1Char(',') +
                          Amount(rs.Fields(prefix.mid(1) + QString::number(w.CalendarMonth(i)))) +
                          QStringLiteral(" );");
            c.cnHead.Execute(trail.write);
            c.ui->DoEvents();
          }
          c.ui->DoEvents();
        }
      },
      logError);
}

// --- MMemDataCollect ------------------------------------------------------------

int MMemDataCollect(shell::Common& c, const QDate& date) {
  // No transaction is used here: each statement stands alone, and the catch turns any error into
  // Fail's result.
  shell::StatementTrail trail(c, QStringLiteral("(MMemDataCollect):"));
  try {
    const QString m = YearMonth(date.year(), date.month());
    trail.read = QStringLiteral(" SELECT ") + QStringLiteral(" *") + QStringLiteral(" FROM 月在籍従業者テーブル") +
                 QStringLiteral(" WHERE 摘要年月=") + shell::sql::Quote(m) + QStringLiteral(";");
    // The store table is filtered only by month, and only the first row's 人数 is sent.
    db::Recordset own = c.StoreDb().Execute(trail.read);
    // With no store row for the month there is nothing to send, and that counts as success.
    if (own.Eof()) return 0;
    const db::Value count = own.Fields(QStringLiteral("人数"));
    const QString key = QStringLiteral(" WHERE 摘要年月=") + shell::sql::Quote(m) + QStringLiteral(" AND 店舗コード=") +
                        shell::sql::Quote(c.StoreCode);
    trail.write = QStringLiteral("select *") + QStringLiteral(" FROM 月在籍従業者テーブル") + key;
    if (!c.cnHead.Execute(trail.write).Eof()) {
      // Narrows the existence check. If the head row exists but 手動更新 is set, the query finds
      // nothing and the head value is kept.
      trail.write += QStringLiteral(" and 手動更新 is null");
      if (c.cnHead.Execute(trail.write).Eof()) return 0;  // edited by hand at the head office
      // Rewrites the key columns with the values they already have, along with the new count.
      trail.write = QStringLiteral("update 月在籍従業者テーブル SET") + QStringLiteral(" 摘要年月 = ") +
                    shell::sql::Quote(m) + QLatin1Char(',') + QStringLiteral(" 店舗コード = ") +
                    shell::sql::Quote(c.StoreCode) + QLatin1Char(',') + QStringLiteral(" 人数 = ") +
                    shell::sql::Quote(count) + key + QStringLiteral(" ;");
    } else {
      trail.write = QStringLiteral("insert into 月在籍従業者テーブル (") + QStringLiteral(" 摘要年月,") +
                    QStringLiteral(" 店舗コード,") + QStringLiteral(" 人数") + QStringLiteral(" ) VALUES (") +
                    shell::sql::Quote(m) + QLatin1Char(',') + shell::sql::Quote(c.StoreCode) + QLatin1Char(',') +
                    shell::sql::Quote(count) + QStringLiteral(" );");
    }
    c.cnHead.Execute(trail.write);
    return 0;
  } catch (...) {
    // The value returned by Fail becomes the step's result.
    return trail.Fail();
  }
}

}  // namespace staff_cash
