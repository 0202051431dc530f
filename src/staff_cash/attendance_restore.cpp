// Attendance (勤怠テーブル) and planned shifts (勤怠テーブル_シフト): the
// head office's rows of the store from the restore date on are merged into
// the store database by day and store staff code. Both tables are data for
// one engine.

#include "platform/db/db_error.h"
#include "platform/db/recordset.h"
#include "shell/app_error.h"
#include "shell/column_probe.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "staff_cash/staff_cash_restores.h"
#include "staff_cash/detail/step_support.h"

#include <span>

namespace staff_cash {

namespace {

// How a column is written.
enum class Kind : std::uint8_t {
  Day,    // 年月日: the key, quoted
  Staff,  // スタッフコード: the converted staff code, the key
  Store,  // TENCD: StoreCode, on insert only
  Flag,   // quoted text of the head-office value ('' for Null)
  Time,   // quoted text, or NULL
};

struct Column {
  const char* store;
  const char* head;    // nullptr: the same name
  Kind kind;
  bool optional;       // one of the optional group
  const char* assign;  // the update's assignment up to the value; nullptr: " <store>="
};

constexpr Column kAttendance[] = {
    {"年月日", nullptr, Kind::Day, false, nullptr},
    {"スタッフコード", "社員番号", Kind::Staff, false, nullptr},
    {"TENCD", nullptr, Kind::Store, false, nullptr},
    {"出社", nullptr, Kind::Flag, false, nullptr},
    {"公休", nullptr, Kind::Flag, false, nullptr},
    {"有休", nullptr, Kind::Flag, false, nullptr},
    {"欠勤", nullptr, Kind::Flag, false, nullptr},
    {"月１_２", nullptr, Kind::Flag, false, nullptr},
    {"出張", nullptr, Kind::Flag, false, nullptr},
    {"出社時間", nullptr, Kind::Time, false, nullptr},
    {"退社時間", nullptr, Kind::Time, false, nullptr},
    {"外出時間2", nullptr, Kind::Time, true, nullptr},
    {"外出時間3", nullptr, Kind::Time, true, nullptr},
    {"再入時間2", nullptr, Kind::Time, true, nullptr},
    {"再入時間3", nullptr, Kind::Time, true, nullptr},
    {"外出時間", nullptr, Kind::Time, false, nullptr},
    {"再入時間", nullptr, Kind::Time, false, nullptr},
};

constexpr Column kShift[] = {
    {"年月日", nullptr, Kind::Day, false, nullptr},
    {"スタッフコード", "社員番号", Kind::Staff, false, nullptr},
    {"TENCD", nullptr, Kind::Store, false, nullptr},
    {"出社", nullptr, Kind::Flag, false, nullptr},
    {"公休", nullptr, Kind::Flag, false, nullptr},
    {"有休", nullptr, Kind::Flag, false, nullptr},
    {"欠勤", nullptr, Kind::Flag, false, nullptr},
    {"月１_２", "月1_2", Kind::Flag, false, nullptr},
    {"出張", nullptr, Kind::Flag, false, nullptr},
    {"出社時間", nullptr, Kind::Time, false, nullptr},
    {"退社時間", nullptr, Kind::Time, false, nullptr},
    {"TENCD_HELP", "ヘルプ先店舗コード", Kind::Time, false, " TENCD_HELP = "},
    {"基準時間コード", nullptr, Kind::Time, false, nullptr},
};

struct AttendanceTable {
  const char* tag;
  const char* table;
  std::span<const Column> columns;
  const char* optionalProbe;  // the column that decides the optional group; nullptr: none
  const char* staffCondition; // the key condition on the staff code, up to the value
  bool logNumber;             // the log line carries the error number
  const char* endLine;
};

constexpr AttendanceTable kAttendanceTable{"(KintaiCollect):", "勤怠テーブル", kAttendance, "外出時間2",
                                           " AND スタッフコード=", false, "　→勤怠の復元終了"};
constexpr AttendanceTable kShiftTable{"(KintaiShiftCollect):", "勤怠テーブル_シフト", kShift, nullptr,
                                      " AND スタッフコード = ", true, "　→シフトの復元終了"};

const QString kNull = QStringLiteral("NULL");

QString U(const char* text) { return QString::fromUtf8(text); }
QString HeadName(const Column& col) { return U(col.head ? col.head : col.store); }

class AttendanceRestore {
 public:
  AttendanceRestore(shell::Common& c, const AttendanceTable& t)
      : c_(c), t_(t), store_(c.StoreDb()), table_(U(t.table)), trail_(c, U(t.tag)) {}

  int Run(const QDate& date) {
    try {
      Restore(date, ProbeGroup());
    } catch (...) {
      QString description = shell::CurrentErrorDescription();
      if (t_.logNumber) description += QString::number(shell::CurrentErrorNumber());
      return trail_.Fail(description);
    }
    shell::LogSet(c_, U(t_.endLine), QStringLiteral("NO"));
    return 0;
  }

 private:
  bool ProbeGroup() {
    if (!t_.optionalProbe) return false;
    const QString column = U(t_.optionalProbe);
    return trail_.Probe(store_, QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table_) &&
           trail_.Probe(c_.cnHead, QStringLiteral("SELECT top 1 ") + column + QStringLiteral(" FROM ") + table_);
  }

  void Restore(const QDate& date, bool group) {
    trail_.read = QStringLiteral(" SELECT  * FROM ") + table_;
    if (c_.StoreIsServer()) trail_.read += QStringLiteral(" WITH (nolock)");
    trail_.read += QStringLiteral(" WHERE convert(char(10),年月日,111) >= ") + shell::sql::QuoteDate(date) +
                 QStringLiteral(" AND 店舗コード=") + shell::sql::Quote(c_.StoreCode);
    db::Recordset rows = c_.cnHead.Execute(trail_.read);
    if (rows.RecordCount() < 1) return;

    for (; !rows.Eof(); rows.MoveNext()) {
      c_.ui->DoEvents();
      const QString staff = shell::StaffCodeCnv2(c_, rows.Fields(QStringLiteral("社員番号")).ToString());
      if (staff.isEmpty()) continue;

      const QString key = QStringLiteral(" WHERE 年月日=") + detail::Quoted(rows.Fields(QStringLiteral("年月日"))) +
                          U(t_.staffCondition) + shell::sql::Quote(staff);
      trail_.write = QStringLiteral("SELECT スタッフコード FROM ") + table_ + key;
      const bool found = store_.Execute(trail_.write).RecordCount() > 0;

      trail_.write.clear();
      if (found)
        AppendUpdate(rows, group, key);
      else
        AppendInsert(rows, group, staff);
      store_.Execute(trail_.write);
    }
  }

  bool Written(const Column& col, bool group) const { return !col.optional || group; }

  QString Value(const Column& col, const db::Recordset& row, const QString& staff) const {
    switch (col.kind) {
      case Kind::Staff: return shell::sql::Quote(staff);
      case Kind::Store: return shell::sql::Quote(c_.StoreCode);
      case Kind::Day:
      case Kind::Flag: return detail::Quoted(row.Fields(HeadName(col)));
      case Kind::Time: return detail::QuotedOr(row.Fields(HeadName(col)), kNull);
    }
    return kNull;
  }

  // insert into T ( c1, ... ) VALUES ( v1, ... );
  void AppendInsert(const db::Recordset& row, bool group, const QString& staff) {
    trail_.write = QStringLiteral("insert into ") + table_ + QStringLiteral(" (");
    QString sep;
    for (const Column& col : t_.columns) {
      if (!Written(col, group)) continue;
      trail_.write += sep + QLatin1Char(' ') + U(col.store);
      sep = QStringLiteral(",");
    }
    trail_.write += QStringLiteral(" ) VALUES (");
    sep.clear();
    for (const Column& col : t_.columns) {
      if (!Written(col, group)) continue;
      trail_.write += sep + QLatin1Char(' ') + Value(col, row, staff);
      sep = QStringLiteral(",");
    }
    trail_.write += QStringLiteral(" );");
  }

  // update T SET c=v, ... WHERE <key>; the keys and TENCD stay.
  void AppendUpdate(const db::Recordset& row, bool group, const QString& key) {
    trail_.write = QStringLiteral("update ") + table_ + QStringLiteral(" SET");
    QString sep;
    for (const Column& col : t_.columns) {
      if (col.kind != Kind::Flag && col.kind != Kind::Time) continue;
      if (!Written(col, group)) continue;
      const QString assign =
          col.assign ? U(col.assign) : QLatin1Char(' ') + U(col.store) + QLatin1Char('=');
      trail_.write += sep + assign + Value(col, row, QString());
      sep = QStringLiteral(",");
    }
    trail_.write += key;
  }

  shell::Common& c_;
  const AttendanceTable& t_;
  db::Connection& store_;
  const QString table_;
  // read: the head-office read; write: the current row's statement (its
  // look-up, then its insert or update), as far as it was built
  shell::StatementTrail trail_;
};

}  // namespace

int KintaiCollect(shell::Common& c, const QDate& date) {
  return AttendanceRestore(c, kAttendanceTable).Run(date);
}

int KintaiShiftCollect(shell::Common& c, const QDate& date) {
  return AttendanceRestore(c, kShiftTable).Run(date);
}

}  // namespace staff_cash
