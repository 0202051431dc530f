// The repair of the provisional-sale flag of the day's reservations.

#include "platform/db/recordset.h"
#include "reservations/reservations_senders.h"
#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"

namespace reservations {

// Clears 仮売上_FLG on the day's reservations whose flag is '1' and that already have a sale on that
// same day. Any error is logged together with the last statement and not passed on to the caller.
void KariYoyakuChk(shell::Common& c, const QDate& day) {
  QString sql;
  try {
    db::Connection& store = c.StoreDb();
    const bool server = c.StoreIsServer();
    sql = QStringLiteral(" SELECT 予約コード") + QStringLiteral(" FROM 予約テーブル") +
          QStringLiteral(" WHERE left(予約コード,8) =") + shell::sql::Quote(day.toString(QStringLiteral("yyyyMMdd"))) +
          QStringLiteral(" AND 仮売上_FLG = '1'");
    QStringList codes;
    // All codes are gathered before any update, so no update runs while the select is still being
    // walked.
    for (db::Recordset rs = store.Execute(sql); !rs.Eof(); rs.MoveNext())
      codes << rs.Fields(QStringLiteral("予約コード")).ToString();
    const QString dayText = shell::sql::DateText(day);
    for (const QString& code : codes) {
      // A server store compares 売上日 as text in convert style 111 against DateText. Other stores
      // compare against a Jet date literal.
      sql = QStringLiteral(" SELECT 伝票コード") + QStringLiteral(" FROM 売上テーブル") +
            QStringLiteral(" WHERE 予約コード = ") + shell::sql::Quote(code) +
            (server ? QStringLiteral(" AND convert(char(10),売上日,111) = ") + shell::sql::Quote(dayText)
                    : QStringLiteral(" AND 売上日 = ") + shell::sql::JetDate(day));
      // Without a sale, the flag stays set.
      if (store.Execute(sql).Eof()) continue;
      sql = QStringLiteral(" UPDATE 予約テーブル SET") + QStringLiteral(" 仮売上_FLG = Null") +
            QStringLiteral(" WHERE 予約コード = ") + shell::sql::Quote(code);
      store.Execute(sql);
    }
  } catch (...) {
    shell::LogHandler(c, QStringLiteral("(KariYoyakuChk):"), shell::CurrentErrorDescription(), sql);
  }
}

}  // namespace reservations
