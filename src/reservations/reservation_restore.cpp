// The restores of the reservation layout: reservations, their history and
// cancellations, each a configuration of one engine over the reservation
// record.

#include "reservations/reservations_restores.h"

#include "platform/db/db_error.h"
#include "reservations/detail/reservation_record.h"
#include "shell/ango.h"
#include "shell/column_probe.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/timeout_retry.h"

#include <exception>
#include <limits>
#include <vector>

namespace reservations {

namespace {

using G = Group;

// One optional column probe: the store side selects the piece from the
// store table, the head office the first row of its table.
struct ProbeDef {
  QString piece;
  Groups switches;
  QString storeCondition;
  QString headCondition;
  bool gate = false;    // head office only: without the column the step copies nothing
  bool window = false;  // its head-office answer chooses the WEB送信日 window
};

enum class Window {
  WebSendOrDate,  // WEB送信日 (or 予約日 at a head office without the web columns)
  CodeDay,        // the first eight characters of 予約コード
};

struct StepDef {
  const RecordConfig* record;
  QString headTable;
  bool tableGate;        // the head-office table itself is probed first
  bool earlyBeforeCipher;
  std::vector<ProbeDef> probes;
  Window window;
  bool describeErrors;   // the error line with description and statements
  QString endLine;
};

const QString kTag = QStringLiteral("(YoyakuCollect):");
const QString kCustomerCode = QStringLiteral("顧客コード");
const QString kByCode = QStringLiteral(" Where 予約コード = '1'");
const QString kByHistoryCode = QStringLiteral(" Where 更新予約コード = '1'");

ProbeDef P(const char* piece, std::initializer_list<Group> switches, const QString& cond,
           bool lesson = false) {
  return {QString::fromUtf8(piece), Groups(switches), cond, lesson ? QString() : cond};
}

ProbeDef Gate(const QString& cond) {
  ProbeDef p{QStringLiteral(" 暗号コード"), Groups(), cond, cond};
  p.gate = true;
  return p;
}

ProbeDef WebProbe(const QString& cond) {
  ProbeDef p = P(" WEB送信日, WEB予約表示日時", {G::WebSend, G::WebDisplay}, cond);
  p.window = true;
  return p;
}

const StepDef& ReservationStep() {
  static const StepDef s{
      &ReservationRecord(),
      QStringLiteral("予約テーブル"),
      false,
      true,
      {P(" 付箋内容", {G::StickyNote}, kByCode), P(" 予約時間_sub6", {G::LessonSlot}, kByCode, true),
       P(" 店舗", {G::StoreStaffNumber}, kByCode), P(" QKサイクル", {G::PartnerScheme}, kByCode),
       P(" 予約施術1", {G::TreatmentSlot}, kByCode), P(" 技術合計, 商品合計", {G::Totals}, kByCode),
       P(" カナ名, 電話番号", {G::KanaPhone}, kByCode), WebProbe(kByCode),
       P(" 予約施術", {G::TreatmentText}, kByCode), P(" 備考, メモ", {G::Memo}, kByCode)},
      Window::WebSendOrDate,
      true,
      QStringLiteral("　→予約関連の復元終了")};
  return s;
}

const StepDef& HistoryStep() {
  static const StepDef s{
      &ReservationHistoryRecord(),
      QStringLiteral("予約更新履歴テーブル2"),
      true,
      false,
      {P(" 付箋内容", {G::StickyNote}, kByHistoryCode),
       P(" 予約時間_sub6", {G::LessonSlot}, kByHistoryCode, true),
       P(" 店舗", {G::StoreStaffNumber}, kByHistoryCode),
       P(" 予約施術1", {G::TreatmentSlot}, kByHistoryCode),
       P(" 技術合計, 商品合計", {G::Totals}, kByCode), Gate(kByCode),
       P(" カナ名, 電話番号", {G::KanaPhone}, kByCode), WebProbe(kByCode),
       P(" 予約施術", {G::TreatmentText}, kByCode), P(" 備考, メモ", {G::Memo}, kByCode)},
      Window::WebSendOrDate,
      false,
      QStringLiteral("　→予約更新の復元終了")};
  return s;
}

const StepDef& CancellationStep() {
  static const StepDef s{
      &CancelledReservationRecord(),
      QStringLiteral("予約キャンセルテーブル"),
      true,
      false,
      {P(" 付箋内容", {G::StickyNote}, kByCode), P(" 予約時間_sub6", {G::LessonSlot}, kByCode, true),
       P(" 店舗", {G::StoreStaffNumber}, kByCode), P(" 予約施術1", {G::TreatmentSlot}, kByCode),
       P(" 技術合計, 商品合計", {G::Totals}, kByCode), Gate(kByCode),
       P(" カナ名, 電話番号", {G::KanaPhone}, kByCode),
       P(" WEB予約表示日時", {G::WebDisplay}, kByCode)},
      Window::CodeDay,
      false,
      QStringLiteral("　→予約キャンセルの復元終了")};
  return s;
}

// The key number of a head-office row (Null and non-numbers give 0, which
// no key has).
int KeyNumber(const db::Value& v) {
  if (v.IsNull()) return 0;
  bool ok = false;
  const std::int64_t n = v.ToInt64(&ok);
  if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return 0;
  return static_cast<int>(n);
}

class LayoutRestore {
 public:
  LayoutRestore(shell::Common& c, const StepDef& step)
      : c_(c),
        store_(c.StoreDb()),
        step_(step),
        staff_([&c](const QString& code) { return shell::StaffCodeCnv2(c, code); }),
        trail_(c, kTag) {}

  int Run(const QDate& date) {
    // The probes are the step's own: a failed read fails the step, a missing
    // table or column is an answer.
    if (step_.earlyBeforeCipher) {
      if (const auto failed = Guarded([&] { ProbeEarlyBooking(); })) return *failed;
    }
    ReadCipherFlag();  // errors here leave the step
    bool gateOpen = false;
    if (const auto failed = Guarded([&] { gateOpen = ProbeGroups(); })) return *failed;
    if (!gateOpen) return 0;

    on_.Set(G::ExtendedSlot, c_.CompanyTag != QLatin1String("QUILLOR"));
    const bool dorbi = c_.CompanyTag == QLatin1String("DORBI");
    on_.Set(G::IntroducerBirth, dorbi || c_.HeadDbName.contains(QStringLiteral("ノルヴァ本社")) ||
                                    c_.HeadDbName.contains(QStringLiteral("ノルヴァテスト本社")));

    if (const auto failed = Guarded([&] { Restore(date, on_, dorbi); })) return *failed;
    shell::LogSet(c_, step_.endLine, QStringLiteral("NO"));
    return 0;
  }

 private:
  // Runs f; after an error the step's failure lines, and -1.
  template <typename F>
  std::optional<int> Guarded(F&& f) {
    try {
      f();
      return std::nullopt;
    } catch (const db::DbError& e) {
      return Fail(e.Description(), e.Number());
    } catch (const shell::AngoError& e) {
      return Fail(e.Description(), db::kGeneralFailure);
    } catch (const std::exception& e) {
      return Fail(QString::fromUtf8(e.what()), db::kGeneralFailure);
    }
  }

  void ProbeEarlyBooking() {
    const QString column = QStringLiteral("早予約FLG");
    on_.Set(G::EarlyBooking, trail_.ProbeColumn(store_, step_.record->table, column) &&
                                 trail_.ProbeColumn(c_.cnHead, step_.headTable, column));
  }

  // The table probe, the early-booking probe (after the cipher flag) and the
  // column probes; false when the table or the gate column is not there.
  bool ProbeGroups() {
    const RecordConfig& rec = *step_.record;
    if (step_.tableGate &&
        !trail_.Probe(c_.cnHead, QStringLiteral("SELECT top 1 店舗コード FROM ") + step_.headTable))
      return false;
    if (!step_.earlyBeforeCipher) ProbeEarlyBooking();

    for (const ProbeDef& p : step_.probes) {
      const QString head = QStringLiteral("SELECT Top 1") + p.piece + QStringLiteral(" FROM ") +
                           step_.headTable + p.headCondition;
      if (p.gate) {
        if (!trail_.Probe(c_.cnHead, head)) return false;
        continue;
      }
      const bool storeHas = trail_.Probe(store_, QStringLiteral("SELECT") + p.piece + QStringLiteral(" FROM ") +
                                                     rec.table + p.storeCondition);
      const bool headHas = trail_.Probe(c_.cnHead, head);
      if (p.window) headHasWeb_ = headHas;
      for (int g = 0; g < static_cast<int>(G::Count); ++g)
        if (p.switches.On(static_cast<Group>(g))) on_.Set(static_cast<Group>(g), storeHas && headHas);
    }
    return true;
  }

  void ReadCipherFlag() {
    trail_.write = QStringLiteral("SELECT") + QStringLiteral(" 暗号FLG") + QStringLiteral(" FROM システム管理テーブル");
    const db::Recordset rs = c_.cnHead.Execute(trail_.write);
    const db::Value flag = rs.Fields(QStringLiteral("暗号FLG"));
    enciphers_ = !flag.IsNull() && flag.ToString() == QLatin1String("1");
    if (enciphers_) c_.ango->KeySet(shell::AngoKeyOf(c_, c_.AngoCode));
  }

  // Runs a statement; a time-out runs it again while the call has re-runs left.
  db::Recordset Exec(db::Connection& cn, const QString& sql) {
    return budget_.Run(cn, sql);
  }

  QString WindowCondition(const QDate& date) const {
    if (step_.window == Window::CodeDay)
      return QStringLiteral(" WHERE left(予約コード,8) >=") +
             shell::sql::Quote(date.toString(QStringLiteral("yyyyMMdd")));
    const QString column = headHasWeb_ ? QStringLiteral("WEB送信日") : QStringLiteral("予約日");
    return QStringLiteral(" WHERE convert(char(10),") + column + QStringLiteral(",111) >=") +
           shell::sql::QuoteDate(date);
  }

  void Restore(const QDate& date, const Groups& on, bool dorbi) {
    const RecordConfig& rec = *step_.record;
    const StatementPlan insert(rec, Statement::Insert, on, dorbi);
    const StatementPlan update(rec, Statement::Update, on, dorbi);
    budget_.Reset();
    trail_.read = (step_.window == Window::CodeDay ? QStringLiteral(" SELECT   *") : QStringLiteral(" SELECT *")) +
                  QStringLiteral(" FROM ") + step_.headTable + WindowCondition(date) +
                  QStringLiteral(" AND 店舗コード=") + shell::sql::Quote(c_.StoreCode);
    db::Recordset rows = Exec(c_.cnHead, trail_.read);
    const RowContext row{rows, staff_, enciphers_ ? c_.ango.get() : nullptr, c_.StoreCode, &trail_.personal};
    for (; !rows.Eof(); rows.MoveNext()) {
      c_.ui->DoEvents();
      trail_.read = QStringLiteral(" SELECT *") + QStringLiteral(" FROM ") + rec.table + QStringLiteral(" Where ") +
                    rec.key + QLatin1Char('=') + shell::sql::Quote(rows.Fields(rec.key));
      const bool found = Exec(store_, trail_.read).RecordCount() > 0;
      if (enciphers_) c_.ango->KeySet(shell::AngoKeyOf(c_, KeyNumber(rows.Fields(QStringLiteral("暗号コード")))));
      trail_.personal.Clear();
      if (rows.HasField(kCustomerCode)) trail_.personal.KeepReadable(rows.Fields(kCustomerCode).ToString());
      trail_.write.clear();
      AppendStatement(trail_.write, found ? update : insert, row);
      Exec(store_, trail_.write);
    }
  }

  int Fail(const QString& description, std::int32_t number) {
    if (step_.describeErrors) trail_.Fail(description);
    shell::LogHandler(c_, kTag, QString::number(number));
    return -1;
  }

  shell::Common& c_;
  db::Connection& store_;
  const StepDef& step_;
  shell::forms::StaffConverter staff_;
  Groups on_{G::Base, G::StoreCode, G::Cancellation};
  bool enciphers_ = false;
  bool headHasWeb_ = false;
  shell::TimeoutBudget budget_;
  // read: the head-office read, then the last row look-up; write: the last
  // statement built, as far as it was built; personal: of the row in write,
  // its customer's code readable
  shell::StatementTrail trail_;
};

}  // namespace

int YoyakuCollect(shell::Common& c, const QDate& date) {
  return LayoutRestore(c, ReservationStep()).Run(date);
}

int YoyakuKoushinCollect(shell::Common& c, const QDate& date) {
  return LayoutRestore(c, HistoryStep()).Run(date);
}

int YoyakuCancelCollect(shell::Common& c, const QDate& date) {
  return LayoutRestore(c, CancellationStep()).Run(date);
}

}  // namespace reservations
