#pragma once
// The reservation record as data: every column of 予約テーブル (Reservation)
// in the order of the insert, with the group that switches it on, the rule by
// which a head-office value becomes statement text and the modifier applied
// after the rule (staff-code conversion, deciphering). The reservation
// history, the cancellations and the lessons keep the same layout in tables
// of their own; a RecordConfig says what each of them carries and how it is
// keyed.
//
// From the table a statement plan is compiled for one set of groups, and the
// insert or update of one head-office row is built from the plan.

#include "platform/db/recordset.h"
#include "shell/value_forms.h"

#include <QString>
#include <QStringList>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace shell {
class Ango;
class PersonalValues;
}  // namespace shell

namespace reservations {

// What switches a column on.
enum class Group : std::uint8_t {
  Base,              // always
  StoreCode,         // 店舗コード = StoreCode, insert only
  StoreStaffNumber,  // 店舗, 社員番号
  TreatmentSlot,     // 予約施術1 .. 予約施術5
  ExtendedSlot,      // CompanyTag is not "QUILLOR"
  LessonSlot,        // inside ExtendedSlot: レッスンコード, slots 7 to 10
  IntroducerBirth,   // 紹介者コード, 紹介者, 誕生年, 誕生月, 誕生日
  EarlyBooking,      // 早予約FLG
  StickyNote,        // 付箋FLG, 付箋内容
  Totals,            // 技術合計, 商品合計
  KanaPhone,         // カナ名, 電話番号
  WebSend,           // WEB送信日 (the time of the write)
  WebDisplay,        // WEB予約表示日時
  TreatmentText,     // 予約施術
  Memo,              // メモ, 備考
  PartnerScheme,     // QKサイクル, ZP会員
  Cancellation,      // キャンセル日, キャンセル時間
  CapacitySlot,      // lessons, inside ExtendedSlot: 定員 .. 待機FLG, slots 7 to 10
  Count
};

//   rule               Null      empty text   "0" or 0    other
//   QuotedAlways       ''        ''           quoted      quoted
//   NullIfNull         NULL      ''           quoted      quoted
//   NullIfBlank        NULL      NULL         quoted      quoted
//   NullIfBlankOrZero  NULL      NULL         NULL        quoted
//   BareNumber         NULL      (number)     0           the number, bare
//   CurrentTime        getdate() whatever the head office holds
//   ZeroTextIfNull     '0'       ''           quoted      quoted
enum class Rule : std::uint8_t {
  QuotedAlways, NullIfNull, NullIfBlank, NullIfBlankOrZero, BareNumber, CurrentTime, ZeroTextIfNull
};

// Applied once the rule has decided that a value is written.
enum class Modifier : std::uint8_t {
  None,
  Staff,     // head-office 社員番号 to the store's 従業者コード
  Decipher,  // Ango.Decrypt under the row's key when the head office enciphers
};

// The birth columns, whose rule depends on the company.
enum class Birth : std::uint8_t { No, YearMonth, Day };

struct ColumnDef {
  QString name;
  Group group;
  Rule rule;
  Modifier mod;
  bool insertOnly;  // the update leaves the store's value (マス目_sub2)
  Birth birth;
  std::optional<Rule> updateRule = {};  // the update's rule, where it differs
};

// 予約テーブル in insert order, 予約コード (the key) excluded.
const std::vector<ColumnDef>& ReservationColumns();

class Groups {
 public:
  Groups() = default;
  Groups(std::initializer_list<Group> on) {
    for (Group g : on) Set(g);
  }
  bool On(Group g) const { return bits_.test(static_cast<std::size_t>(g)); }
  void Set(Group g, bool on = true) { bits_.set(static_cast<std::size_t>(g), on); }
  Groups operator&(const Groups& o) const {
    Groups r;
    r.bits_ = bits_ & o.bits_;
    return r;
  }

 private:
  std::bitset<static_cast<std::size_t>(Group::Count)> bits_;
};

// How the company tag "DORBI" changes the rules of the birth columns.
enum class DorbiBirth : std::uint8_t {
  UpdateOfDay,  // the update writes 誕生日 by NullIfNull
  All,          // insert and update write 誕生年, 誕生月 and 誕生日 by NullIfNull
};

// One table of the reservation layout.
struct RecordConfig {
  QString table;          // the store table
  QString key;            // the key column: last of the insert, the update's condition
  bool codeFirst;         // 予約コード is an ordinary column written first
  Groups carried;         // the groups this table can carry
  DorbiBirth dorbi;
  bool updateInInsertOrder;  // else the update order of 予約テーブル
  // The table's own columns in insert order; null: ReservationColumns().
  const std::vector<ColumnDef>* columns = nullptr;
};

const RecordConfig& ReservationRecord();         // 予約テーブル
const RecordConfig& ReservationHistoryRecord();  // 予約更新履歴テーブル
const RecordConfig& CancelledReservationRecord();  // 予約キャンセルテーブル

// The lessons (レッスンテーブル) as the store sends them to the head office:
// 予約コード first, the groups of the reservation that a lesson lacks left
// out, CapacitySlot in place of LessonSlot, staff codes converted to the head
// office's numbers, 店舗コード, and 更新日 (getdate()) on insert only.
const std::vector<ColumnDef>& LessonColumns();
const RecordConfig& LessonRecord();

enum class Statement { Insert, Update };

struct PlannedColumn {
  QString name;
  Rule rule;
  Modifier mod;
};

// The columns of one statement in the statement's order (the key and the
// leading 予約コード excluded).
class StatementPlan {
 public:
  StatementPlan(const RecordConfig& record, Statement statement, const Groups& on, bool dorbi);

  const RecordConfig& record() const { return *record_; }
  Statement statement() const { return statement_; }
  const std::vector<PlannedColumn>& columns() const { return columns_; }
  QStringList Names() const;

 private:
  const RecordConfig* record_;
  Statement statement_;
  std::vector<PlannedColumn> columns_;
};

// What a row's values need besides the head-office row.
struct RowContext {
  const db::Recordset& head;
  shell::forms::StaffConverter staff;
  const shell::Ango* ango;   // null when the head office keeps the fields plain
  QString storeCode;
  shell::PersonalValues* personal;  // receives the values of the personal columns
};

// The statement text of one column's value.
QString RenderValue(Rule rule, Modifier mod, const db::Value& value, const RowContext& row);

// Appends the insert or update of the current head-office row to out, so that
// when a value cannot be formed the text built so far stays in out.
//  - insert into <table> ( [予約コード,] cols..., <key> ) VALUES ( ... ) ;
//  - update <table> set cols..., 予約コード = '<code>' Where <key>='<value>' ;
void AppendStatement(QString& out, const StatementPlan& plan, const RowContext& row);

}  // namespace reservations
