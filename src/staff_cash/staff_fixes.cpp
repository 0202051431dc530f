// Fixes of the store's staff master from the head office: staff numbers and
// sex.

#include "platform/db/recordset.h"
#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "staff_cash/staff_cash_senders.h"
#include "staff_cash/detail/step_support.h"

#include <vector>

namespace staff_cash {

// Every code is read from cnLocal into a list before any update, so the store table is not written
// while its own recordset is still being read. Each code takes the 社員番号 of the first 社員番号変換テーブル
// row with that code, and a code with no such row keeps its number. An exception ends the run at
// that code, and the updates made before it stay.
int StaffNoCollect(shell::Common& c) {
  shell::StatementTrail trail(c, QStringLiteral("(StaffNoCollect):"));
  try {
    trail.read = QStringLiteral("SELECT") + QStringLiteral(" 従業者コード") + QStringLiteral(" FROM 従業者マスタ") +
                 QStringLiteral(" order by 従業者コード");
    QStringList codes;
    for (db::Recordset rs = c.cnLocal.Execute(trail.read); !rs.Eof(); rs.MoveNext())
      codes << rs.Fields(QStringLiteral("従業者コード")).ToString();
    for (const QString& code : codes) {
      trail.read = QStringLiteral("SELECT") + QStringLiteral(" 社員番号") +
                   QStringLiteral(" FROM 社員番号変換テーブル") + QStringLiteral(" where 従業者コード = ") +
                   shell::sql::Quote(code);
      db::Recordset rs = c.cnHead.Execute(trail.read);
      if (!rs.Eof()) {
        trail.write = QStringLiteral("update 従業者マスタ set") + QStringLiteral(" 社員番号 = ") +
                      shell::sql::Quote(rs.Fields(QStringLiteral("社員番号"))) +
                      QStringLiteral(" where 従業者コード = ") + shell::sql::Quote(code);
        c.cnLocal.Execute(trail.write);
      }
      c.ui->DoEvents();
    }
    return 0;
  } catch (...) {
    return trail.Fail();
  }
}

// Both probes must succeed, on the store database and at the head office, or the step returns 0
// without logging anything. Store staff are matched to head-office rows by 社員番号, not by 従業者コード,
// and the first match supplies the sex. A head value that is Null or empty text is written as
// NULL, and any other value is quoted. Staff with no head-office row keep their value.
int StaffSexSet(shell::Common& c) {
  const bool haveColumn =
      c.StoreDb().Probe(QStringLiteral("SELECT") + QStringLiteral(" 性別") + QStringLiteral(" FROM 従業者マスタ")) &&
      c.cnHead.Probe(QStringLiteral("SELECT top 1") + QStringLiteral(" 性別") + QStringLiteral(" FROM 従業者マスタ"));
  if (!haveColumn) return 0;
  shell::StatementTrail trail(c, QStringLiteral("(StaffSexSet):"));
  try {
    trail.read = QStringLiteral("SELECT") + QStringLiteral(" *") + QStringLiteral(" FROM 従業者マスタ");
    struct Member { QString code, number; };
    std::vector<Member> staff;
    for (db::Recordset rs = c.cnLocal.Execute(trail.read); !rs.Eof(); rs.MoveNext())
      staff.push_back({rs.Fields(QStringLiteral("従業者コード")).ToString(), rs.Fields(QStringLiteral("社員番号")).ToString()});
    for (const Member& m : staff) {
      trail.read = QStringLiteral("SELECT") + QStringLiteral(" *") + QStringLiteral(" FROM 従業者マスタ") +
                   QStringLiteral(" WHERE 社員番号 = ") + shell::sql::Quote(m.number);
      db::Recordset head = c.cnHead.Execute(trail.read);
      if (!head.Eof()) {
        const db::Value sex = head.Fields(QStringLiteral("性別"));
        trail.write = QStringLiteral("update 従業者マスタ SET") +
                      (sex.IsNull() || sex.ToString().isEmpty() ? QStringLiteral(" 性別=NULL")
                                                                : QStringLiteral(" 性別=") + shell::sql::Quote(sex)) +
                      QStringLiteral(" WHERE 従業者コード = ") + shell::sql::Quote(m.code);
        c.cnLocal.Execute(trail.write);
      }
      c.ui->DoEvents();
    }
    return 0;
  } catch (...) {
    return trail.Fail();
  }
}

}  // namespace staff_cash
