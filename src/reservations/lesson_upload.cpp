// The lesson upload: the store's lessons of a day (and of every later day
// when the day is today) sent to the head office's レッスンテーブル.

#include "platform/db/db_error.h"
#include "platform/db/recordset.h"
#include "reservations/detail/reservation_record.h"
#include "reservations/reservations_senders.h"
#include "shell/app_error.h"
#include "shell/column_probe.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/timeout_retry.h"

namespace reservations {

namespace {

// Tag that marks this upload's log entries and statement trail.
const QString kTag = QStringLiteral("(ResunCollect):");
const QString kTable = QStringLiteral("レッスンテーブル");
const QString kCode = QStringLiteral("予約コード");
const QString kCustomerCode = QStringLiteral("顧客コード");

// Forms one column's value from the store's lesson row. CurrentTime gives getdate() without
// reading a field, and 店舗コード takes the run's store code rather than the row's. Every other column
// goes through RenderValue and is recorded in the personal values.
QString LessonValue(const PlannedColumn& c, const RowContext& row) {
  if (c.rule == Rule::CurrentTime) return QStringLiteral("getdate()");
  if (c.name == QStringLiteral("店舗コード")) return shell::sql::Quote(row.storeCode);
  const QString value = RenderValue(c.rule, c.mod, row.head.Fields(c.name), row);
  if (row.personal) row.personal->AddColumn(c.name, value);
  return value;
}

// Appends the head-office insert or update of the current store lesson to
// out, so that the text built so far stays in out when a value fails.
void AppendLesson(QString& out, const StatementPlan& plan, const RowContext& row) {
  // The lesson code is quoted once and used in the insert values, the update assignments and the
  // update's condition.
  const QString code = shell::sql::Quote(row.head.Fields(kCode));
  const QString store = shell::sql::Quote(row.storeCode);
  const auto& cols = plan.columns();
  if (plan.statement() == Statement::Insert) {
    // The lesson insert lists 予約コード first and then the planned columns, with commas only between
    // them, so no key column closes the list.
    out += QStringLiteral("insert into ") + kTable + QStringLiteral(" (") + QLatin1Char(' ') + kCode + QLatin1Char(',');
    for (std::size_t i = 0; i < cols.size(); ++i)
      out += QLatin1Char(' ') + cols[i].name + (i + 1 < cols.size() ? QStringLiteral(",") : QString());
    out += QStringLiteral(" ) VALUES (") + QLatin1Char(' ') + code + QLatin1Char(',');
    for (std::size_t i = 0; i < cols.size(); ++i)
      out += QLatin1Char(' ') + LessonValue(cols[i], row) + (i + 1 < cols.size() ? QStringLiteral(",") : QString());
    out += QStringLiteral(" )") + QStringLiteral(" ;");
    return;
  }
  // The update opens with 予約コード and ends each planned assignment with a comma. The final 店舗コード
  // assignment, dropped from the plan as insert-only, completes the list, and the condition
  // matches both the store code and the lesson code.
  out += QStringLiteral("update ") + kTable + QStringLiteral(" set") + QLatin1Char(' ') + kCode + QStringLiteral(" = ") +
         code + QLatin1Char(',');
  for (const auto& c : cols) out += QLatin1Char(' ') + c.name + QStringLiteral(" = ") + LessonValue(c, row) + QLatin1Char(',');
  out += QStringLiteral(" 店舗コード=") + store + QStringLiteral(" where 店舗コード=") + store +
         QStringLiteral(" AND 予約コード=") + code + QStringLiteral(" ;");
}

class LessonUpload {
 public:
  explicit LessonUpload(shell::Common& c) : c_(c), store_(c.StoreDb()), trail_(c, kTag) {}

  // Returns 0 once every lesson in the window has been written to the head office, or -1 after the
  // first failure has been logged.
  int Run(const QDate& date) {
    const QString day8 = date.toString(QStringLiteral("yyyyMMdd"));
    const bool dorbi = c_.CompanyTag == QStringLiteral("DORBI");

    // Base and StoreCode are always on. ExtendedSlot and IntroducerBirth depend on the company
    // tag. The probed groups are on only when both the store and the head office answer the probe.
    Groups on{Group::Base, Group::StoreCode};
    on.Set(Group::ExtendedSlot, c_.CompanyTag != QStringLiteral("QUILLOR"));
    on.Set(Group::IntroducerBirth, dorbi);
    on.Set(Group::EarlyBooking, shell::ColumnChk(store_, kTable, QStringLiteral("早予約FLG")) &&
                                    shell::ColumnChk(c_.cnHead, kTable, QStringLiteral("早予約FLG")));
    // stamp tells whether the store's lessons take a WEB送信日 stamp after each send. Only the store
    // side is probed for it.
    const bool stamp = store_.Probe(QStringLiteral("select") + QStringLiteral(" WEB送信日") +
                                         QStringLiteral(" from レッスンテーブル") +
                                         QStringLiteral(" WHERE left(予約コード,8) =") + shell::sql::Quote(day8));
    const QString sticky = QStringLiteral("SELECT") + QStringLiteral(" 付箋内容") + QStringLiteral(" FROM レッスンテーブル") +
                           QStringLiteral(" Where 予約コード = '1'");
    on.Set(Group::StickyNote, store_.Probe(sticky) && c_.cnHead.Probe(sticky));
    on.Set(Group::CapacitySlot,
           store_.Probe(QStringLiteral("SELECT") + QStringLiteral(" 予約時間_sub6") +
                             QStringLiteral(" FROM レッスンテーブル") + QStringLiteral(" Where 予約コード = '1'")) &&
               c_.cnHead.Probe(QStringLiteral("SELECT Top 1") + QStringLiteral(" 予約時間_sub6") +
                                    QStringLiteral(" FROM レッスンテーブル")));

    // The timeout budget starts afresh here and is spent by every Exec of this run.
    budget_.Reset();
    const shell::forms::StaffConverter staff = [this](const QString& code) { return shell::StaffCodeCnv(c_, code); };
    try {
      // When the day is today, both phases cover today and every later day; any other day is
      // handled on its own.
      const bool today = date == c_.Now().date();
      const StatementPlan insert(LessonRecord(), Statement::Insert, on, dorbi);
      const StatementPlan update(LessonRecord(), Statement::Update, on, dorbi);

      // Delete phase: the head office's lessons of the store that the store
      // no longer has.
      trail_.read =
          QStringLiteral(" SELECT 予約コード") + QStringLiteral(" FROM レッスンテーブル") +
          (today ? QStringLiteral(" WHERE left(予約コード,8) >=") : QStringLiteral(" WHERE left(予約コード,8) =")) +
          shell::sql::Quote(day8) + QStringLiteral(" and right(予約コード,4) < '9000'") +
          QStringLiteral(" AND 店舗コード=") + shell::sql::Quote(c_.StoreCode) + QStringLiteral(" ;");
      // The key's first eight characters are the day as yyyyMMdd. The text comparison on the last
      // four characters leaves codes ending 9000 to 9999 untouched. All codes are read before any
      // delete runs.
      QStringList headCodes;
      for (db::Recordset rs = Exec(c_.cnHead, trail_.read); !rs.Eof(); rs.MoveNext())
        headCodes << rs.Fields(kCode).ToString();
      for (const QString& code : headCodes) {
        trail_.read = QStringLiteral(" SELECT ") + QStringLiteral(" 予約コード") +
                      QStringLiteral(" FROM レッスンテーブル") + QStringLiteral(" where 予約コード = ") +
                      shell::sql::Quote(code);
        // A head-office lesson is deleted only when the store has no lesson with that code at all,
        // whatever its day.
        if (Exec(store_, trail_.read).Eof()) {
          trail_.read = QStringLiteral(" delete from レッスンテーブル") + QStringLiteral(" where 店舗コード = ") +
                        shell::sql::Quote(c_.StoreCode) + QStringLiteral(" and 予約コード = ") +
                        shell::sql::Quote(code);
          Exec(c_.cnHead, trail_.read);
        }
        c_.ui->DoEvents();
      }

      // Send phase.
      const QString dayLit = shell::sql::StoreDate(c_, date);
      // The store side selects by 予約日, while the delete phase goes by the date prefix of the code.
      QString window = today ? QStringLiteral(" WHERE 予約日 >= ") + dayLit : QStringLiteral(" WHERE 予約日 = ") + dayLit;
      // For DORBI on today, only lessons that have not yet been stamped are sent.
      if (today && dorbi) window += QStringLiteral(" and WEB送信日 is null");
      trail_.read = QStringLiteral(" SELECT ") + QStringLiteral(" *") + QStringLiteral(" FROM レッスンテーブル") +
                    window + QStringLiteral(" and right(予約コード,4) < '9000'") +
                    QStringLiteral(" order by 予約コード") + QStringLiteral(" ;");
      db::Recordset rows = Exec(store_, trail_.read);
      // The context holds rows by reference, so each MoveNext changes the row that AppendLesson
      // reads. Its ango is null, so no column is deciphered.
      const RowContext row{rows, staff, nullptr, c_.StoreCode, &trail_.personal};
      for (; !rows.Eof(); rows.MoveNext()) {
        c_.ui->DoEvents();
        const QString code = rows.Fields(kCode).ToString();
        trail_.read = QStringLiteral(" SELECT *") + QStringLiteral(" FROM レッスンテーブル") +
                      QStringLiteral(" where 店舗コード=") + shell::sql::Quote(c_.StoreCode) +
                      QStringLiteral(" AND 予約コード=") + shell::sql::Quote(code) + QStringLiteral(" ;");
        // Whether the head office already has this store's lesson with this code decides between
        // update and insert.
        const bool found = !Exec(c_.cnHead, trail_.read).Eof();
        // The values of the statement last built stay hidden as long as it
        // is the one the error line shows.
        trail_.write.clear();
        trail_.personal.Clear();
        // The customer code is marked to stay readable among the personal values.
        if (rows.HasField(kCustomerCode)) trail_.personal.KeepReadable(rows.Fields(kCustomerCode).ToString());
        AppendLesson(trail_.write, found ? update : insert, row);
        Exec(c_.cnHead, trail_.write);
        // The stamp runs only after the head-office write has returned, because a throw from Exec
        // jumps to the catch.
        if (stamp) {
          trail_.read = QStringLiteral("update レッスンテーブル set") + QStringLiteral(" WEB送信日 = ") +
                        shell::sql::Quote(shell::sql::DateTimeText(c_.Now())) + QStringLiteral(" where 予約コード = ") +
                        shell::sql::Quote(code);
          Exec(store_, trail_.read);
        }
      }
      return 0;
    } catch (const db::DbError& e) {
      return Fail(e.Description(), e.Number());
    } catch (...) {
      // Errors other than database errors are reported with the general failure number.
      return Fail(shell::CurrentErrorDescription(), db::kGeneralFailure);
    }
  }

 private:
  db::Recordset Exec(db::Connection& cn, const QString& sql) {
    // Every statement of the run goes through the shared timeout budget.
    return budget_.Run(cn, sql);
  }

  int Fail(const QString& description, std::int32_t number) {
    // Hands the description to the trail, logs the error number under the tag, and returns -1 as
    // Run's failure result.
    trail_.Fail(description);
    shell::LogHandler(c_, kTag, QString::number(number));
    return -1;
  }

  shell::Common& c_;
  db::Connection& store_;
  shell::TimeoutBudget budget_;
  // read: the last read, look-up, delete or stamp; write: the last insert or
  // update, as far as it was built; personal: of write
  shell::StatementTrail trail_;
};

}  // namespace

// Runs one upload for the given day on a fresh LessonUpload.
int ResunCollect(shell::Common& c, const QDate& date) { return LessonUpload(c).Run(date); }

}  // namespace reservations
