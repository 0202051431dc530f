// Attendance upkeep: future head-office attendance that the store has
// dropped, and the store's standard working-time pattern '0'.

#include "platform/db/recordset.h"
#include "shell/app_error.h"
#include "shell/column_probe.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "staff_cash/staff_cash_senders.h"
#include "staff_cash/detail/step_support.h"

#include <vector>

namespace staff_cash {

// Deletes the store's head-office attendance rows dated after now when the store database has no
// row for that staff member on that day. The head-office rows are copied into days first, so the
// read recordset is finished before any delete runs on cnHead.
void KintaiMiraiDel(shell::Common& c) {
  QString sql;
  try {
    sql = QStringLiteral("select") + QStringLiteral(" *") + QStringLiteral(" FROM 勤怠テーブル") +
          QStringLiteral(" WHERE convert(char(10),年月日,111) > getdate()") + QStringLiteral(" AND 店舗コード=") +
          shell::sql::Quote(c.StoreCode);
    struct Day { QDate day; QString number; };
    std::vector<Day> days;
    for (db::Recordset rs = c.cnHead.Execute(sql); !rs.Eof(); rs.MoveNext())
      days.push_back({rs.Fields(QStringLiteral("年月日")).ToDateTime().date(),
                      rs.Fields(QStringLiteral("社員番号")).ToString()});
    const bool server = c.StoreIsServer();
    for (const Day& d : days) {
      const QString code = shell::StaffCodeCnv2(c, d.number);
      if (code == d.number) continue;  // no store staff member has the number
      const QString dayText = shell::sql::DateText(d.day);
      sql = QStringLiteral("select") + QStringLiteral(" *") + QStringLiteral(" FROM 勤怠テーブル") +
            QStringLiteral(" WHERE スタッフコード=") + shell::sql::Quote(code) +
            // The day of 年月日 on both kinds of store: the attendance restore
            // writes the head office's value as it is, time of day included.
            (server ? QStringLiteral(" and convert(char(10),年月日,111) = ") + shell::sql::Quote(dayText)
                    : QStringLiteral(" and 年月日 >= ") + shell::sql::JetDate(d.day) + QStringLiteral(" and 年月日 < ") +
                          shell::sql::JetDate(d.day.addDays(1)));
      // The store still has the day, so the head-office row stays.
      if (c.StoreDb().Execute(sql).RecordCount() > 0) continue;
      // The delete matches by day, store and head-office number, so every head-office row of that
      // staff member on that day goes.
      sql = QStringLiteral("delete") + QStringLiteral(" FROM 勤怠テーブル") +
            QStringLiteral(" WHERE convert(char(10),年月日,111) = ") + shell::sql::Quote(dayText) +
            QStringLiteral(" AND 店舗コード=") + shell::sql::Quote(c.StoreCode) + QStringLiteral(" AND 社員番号=") +
            shell::sql::Quote(d.number);
      c.cnHead.Execute(sql);
    }
  } catch (...) {
    // Any error ends the loop and is logged with the last statement. Deletes already run stay, and
    // nothing is raised to the caller.
    shell::LogHandler(c, QStringLiteral("(KintaiMiraiDel):"), shell::CurrentErrorDescription(), sql);
  }
}

// Makes pattern 0 of 勤怠基準時間マスタ hold fixed start, end, short-name and flag values, inserting it
// when absent and overwriting it otherwise.
void KintaiKijyun_CHK(shell::Common& c) {
  QString sql;
  try {
    db::Connection& store = c.StoreDb();
    sql = QStringLiteral("SELECT *") + QStringLiteral(" FROM 勤怠基準時間マスタ") +
          QStringLiteral(" WHERE 基準時間コード = '0'");
    db::Recordset rs = store.Execute(sql);
    if (rs.Eof()) {
      sql = QStringLiteral("Insert Into 勤怠基準時間マスタ (") + QStringLiteral(" 基準時間コード,") +
            QStringLiteral(" 基準時間_開始,") + QStringLiteral(" 基準時間_終了,") + QStringLiteral(" 略称,") +
            QStringLiteral(" 使用_FLG)") + QStringLiteral(" Values(") + QStringLiteral(" '0',") +
            QStringLiteral(" '11:30',") + QStringLiteral(" '20:30',") + QStringLiteral(" '0',") +
            QStringLiteral(" -1)");
    } else {
      // The key is taken from the row found, so the update touches the same pattern the select
      // matched.
      sql = QStringLiteral("update 勤怠基準時間マスタ SET") + QStringLiteral(" 基準時間_開始 = '11:30',") +
            QStringLiteral(" 基準時間_終了 = '20:30',") + QStringLiteral(" 略称 = '0',") +
            QStringLiteral(" 使用_FLG = -1") + QStringLiteral(" Where 基準時間コード = ") +
            shell::sql::Quote(rs.Fields(QStringLiteral("基準時間コード")));
    }
    store.Execute(sql);
  } catch (...) {
    // Errors are only logged with the statement, as in KintaiMiraiDel.
    shell::LogHandler(c, QStringLiteral("(KintaiKijyun_CHK):"), shell::CurrentErrorDescription(), sql);
  }
}

}  // namespace staff_cash
