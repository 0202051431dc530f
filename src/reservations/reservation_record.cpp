/*
 * Defines the column table of the reservation layout and the three table configurations built on
 * it, then turns them into statement text. StatementPlan keeps the columns whose group is both
 * switched on and carried by the table, drops insert-only columns from updates, and orders update
 * assignments by group rank unless the table keeps insert order. It then settles each column's
 * final rule. RenderValue turns one value into text by rule and then by modifier. AppendStatement
 * walks a plan over the current row of RowContext.head to append one insert or update. The column
 * table is built once and shared by reference.
 */
#include "reservations/detail/reservation_record.h"

#include "shell/ango.h"
#include "shell/personal_mask.h"
#include "shell/sql_literal.h"

#include <algorithm>

namespace reservations {

namespace {

using G = Group;
using R = Rule;
using M = Modifier;

const QString kCode = QStringLiteral("予約コード");
// The bare text written wherever a rule turns the value into SQL NULL.
const QString kNull = QStringLiteral("NULL");

// The suffix of treatment slot n (1 to 10): "", "_sub", "_sub2" .. "_sub9".
QString SlotSuffix(int n) {
  if (n == 1) return QString();
  if (n == 2) return QStringLiteral("_sub");
  return QStringLiteral("_sub%1").arg(n - 1);
}

// Builds the columns in insert order. Tables that do not keep insert order have their update
// assignments regrouped later by UpdateRank.
std::vector<ColumnDef> BuildReservationColumns() {
  std::vector<ColumnDef> t;
  auto add = [&t](const QString& name, G g, R r, M m = M::None, bool insertOnly = false,
                  Birth b = Birth::No) { t.push_back({name, g, r, m, insertOnly, b}); };
  auto addU = [&add](const char* name, G g, R r, M m = M::None, bool insertOnly = false,
                     Birth b = Birth::No) { add(QString::fromUtf8(name), g, r, m, insertOnly, b); };
  // Slots 4 to 10 carry the same seven columns.
  auto slot = [&add](int n, G g) {
    const QString s = SlotSuffix(n);
    add(QStringLiteral("予約時間") + s, g, R::NullIfNull);
    add(QStringLiteral("技術コード") + s, g, R::NullIfNull);
    add(QStringLiteral("技術者コード") + s, g, R::NullIfNull, M::Staff);
    add(QStringLiteral("マス目") + s, g, R::NullIfNull);
    add(QStringLiteral("予約分数") + s, g, R::NullIfNull);
    add(QStringLiteral("椅子コード") + s, g, R::NullIfNull);
    add(QStringLiteral("指名区分") + s, g, R::NullIfNull);
  };

  addU("顧客コード", G::Base, R::QuotedAlways);
  addU("顧客名", G::Base, R::QuotedAlways);
  addU("予約日", G::Base, R::QuotedAlways);
  addU("予約時間", G::Base, R::NullIfNull);
  addU("予約時間_sub", G::Base, R::NullIfNull);
  // Unlike the lesson layout, a null 受付日 is written here as '' under QuotedAlways.
  addU("受付日", G::Base, R::QuotedAlways);
  addU("受付時間", G::Base, R::NullIfNull);
  addU("来店時間", G::Base, R::NullIfNull);
  addU("開始時間", G::Base, R::NullIfNull);
  addU("終了時間", G::Base, R::NullIfNull);
  addU("マス目", G::Base, R::QuotedAlways);
  addU("マス目_sub", G::Base, R::QuotedAlways);
  addU("技術コード", G::Base, R::QuotedAlways);
  addU("技術コード_sub", G::Base, R::NullIfNull);
  addU("技術者コード", G::Base, R::NullIfNull, M::Staff);
  addU("技術者コード_sub", G::Base, R::NullIfNull, M::Staff);
  addU("予約分数", G::Base, R::QuotedAlways);
  addU("予約分数_sub", G::Base, R::QuotedAlways);
  addU("予約分数_sub2", G::Base, R::QuotedAlways);
  addU("予約時間_sub2", G::Base, R::NullIfNull);
  // Because this column is insert-only, the update never assigns it and the store keeps its own
  // value.
  addU("マス目_sub2", G::Base, R::QuotedAlways, M::None, true);
  addU("技術コード_sub2", G::Base, R::NullIfNull);
  addU("技術者コード_sub2", G::Base, R::NullIfNull, M::Staff);
  // A chair code that is null or empty text becomes NULL.
  addU("椅子コード", G::Base, R::NullIfBlank);
  addU("椅子コード_sub", G::Base, R::NullIfBlank);
  addU("椅子コード_sub2", G::Base, R::NullIfBlank);
  // Besides blanks, the text "0" or a numeric zero also becomes NULL for these four columns.
  addU("新規区分", G::Base, R::NullIfBlankOrZero);
  addU("予約区分", G::Base, R::NullIfBlankOrZero);
  addU("指名区分", G::Base, R::NullIfBlankOrZero);
  addU("仮売上_FLG", G::Base, R::NullIfBlankOrZero);
  addU("受付者コード", G::Base, R::NullIfNull, M::Staff);
  addU("来店動機", G::Base, R::NullIfNull);

  addU("店舗", G::StoreStaffNumber, R::NullIfNull);
  addU("社員番号", G::StoreStaffNumber, R::NullIfNull);

  // These five columns are numbered 予約施術1 to 予約施術5 rather than taking slot suffixes.
  for (int i = 1; i <= 5; ++i) add(QStringLiteral("予約施術%1").arg(i), G::TreatmentSlot, R::NullIfNull);

  addU("指名区分_sub", G::ExtendedSlot, R::NullIfNull);
  addU("指名区分_sub2", G::ExtendedSlot, R::NullIfNull);
  for (int n = 4; n <= 6; ++n) slot(n, G::ExtendedSlot);
  // レッスンコード and slots 7 to 10 (1 + 4 × 7 = 29 columns) are written only when ExtendedSlot is also
  // on.
  addU("レッスンコード", G::LessonSlot, R::NullIfNull);
  for (int n = 7; n <= 10; ++n) slot(n, G::LessonSlot);
  addU("コメント", G::ExtendedSlot, R::NullIfNull);
  addU("キャンセル待ちFLG", G::ExtendedSlot, R::NullIfNull);
  addU("時間チェック対象", G::ExtendedSlot, R::NullIfNull);
  for (int n = 1; n <= 6; ++n) {
    const QString s = SlotSuffix(n);
    add(QStringLiteral("椅子コード") + s + QStringLiteral("_前"), G::ExtendedSlot, R::NullIfNull);
    add(QStringLiteral("椅子コード") + s + QStringLiteral("_後"), G::ExtendedSlot, R::NullIfNull);
  }
  addU("グループ", G::ExtendedSlot, R::NullIfNull);

  addU("紹介者コード", G::IntroducerBirth, R::NullIfNull);
  addU("紹介者", G::IntroducerBirth, R::NullIfNull);
  // The birth columns are deciphered only when the row context has an Ango. Under DORBI,
  // StatementPlan may switch their rule to NullIfNull according to the Birth tag given here.
  addU("誕生年", G::IntroducerBirth, R::NullIfBlank, M::Decipher, false, Birth::YearMonth);
  addU("誕生月", G::IntroducerBirth, R::NullIfBlank, M::Decipher, false, Birth::YearMonth);
  addU("誕生日", G::IntroducerBirth, R::NullIfBlank, M::Decipher, false, Birth::Day);

  // This column is insert-only, and FormedValue fills it from RowContext.storeCode, not from the
  // head-office field.
  addU("店舗コード", G::StoreCode, R::QuotedAlways, M::None, true);

  addU("早予約FLG", G::EarlyBooking, R::NullIfNull);
  addU("付箋FLG", G::StickyNote, R::NullIfNull);
  addU("付箋内容", G::StickyNote, R::NullIfNull);
  // Totals go unquoted through sql::Number, or as NULL when null, and no modifier is applied.
  addU("技術合計", G::Totals, R::BareNumber);
  addU("商品合計", G::Totals, R::BareNumber);
  addU("カナ名", G::KanaPhone, R::NullIfNull);
  addU("電話番号", G::KanaPhone, R::NullIfBlank, M::Decipher);
  addU("WEB送信日", G::WebSend, R::CurrentTime);
  addU("WEB予約表示日時", G::WebDisplay, R::NullIfNull);
  addU("予約施術", G::TreatmentText, R::NullIfNull);
  addU("メモ", G::Memo, R::NullIfNull);
  addU("備考", G::Memo, R::NullIfNull);
  addU("QKサイクル", G::PartnerScheme, R::NullIfNull);
  addU("ZP会員", G::PartnerScheme, R::NullIfNull);
  addU("キャンセル日", G::Cancellation, R::NullIfNull);
  addU("キャンセル時間", G::Cancellation, R::NullIfNull);
  return t;
}

// Position of a group among the assignments of the reservation update.
int UpdateRank(Group g) {
  // The ranks feed a stable sort, so columns of equal rank keep their insert order. For example,
  // カナ名 and 電話番号 (rank 5) move ahead of WEB送信日, the memo, early-booking, sticky-note and totals
  // columns. StoreCode falls through to 14, but its only column is insert-only and never reaches
  // an update.
  switch (g) {
    case G::Base: return 0;
    case G::StoreStaffNumber: return 1;
    case G::TreatmentSlot: return 2;
    case G::ExtendedSlot:
    case G::LessonSlot:
    case G::CapacitySlot: return 3;
    case G::IntroducerBirth: return 4;
    case G::KanaPhone: return 5;
    case G::WebSend:
    case G::WebDisplay: return 6;
    case G::TreatmentText: return 7;
    case G::Memo: return 8;
    case G::EarlyBooking: return 9;
    case G::StickyNote: return 10;
    case G::Totals: return 11;
    case G::PartnerScheme: return 12;
    case G::Cancellation: return 13;
    case G::StoreCode:
    case G::Count: break;
  }
  return 14;
}

// The groups every table of the layout carries.
Groups CommonGroups() {
  return {G::Base, G::StoreStaffNumber, G::TreatmentSlot, G::ExtendedSlot, G::LessonSlot,
          G::EarlyBooking, G::StickyNote, G::Totals, G::KanaPhone};
}

Groups With(Groups g, std::initializer_list<Group> more) {
  for (Group x : more) g.Set(x);
  return g;
}

// Text counts as zero only when it is exactly "0", so "00" or " 0" stays quoted. Any other value
// counts only when it is numeric and equals 0.
bool IsZero(const db::Value& v) {
  if (const QString* t = v.AsText()) return *t == QLatin1String("0");
  return v.IsNumeric() && v.ToDouble() == 0;
}

}  // namespace

const std::vector<ColumnDef>& ReservationColumns() {
  // Built on first call. Every StatementPlan over a config without its own columns reads this same
  // vector.
  static const std::vector<ColumnDef> columns = BuildReservationColumns();
  return columns;
}

const RecordConfig& ReservationRecord() {
  // For 予約テーブル, codeFirst is false, so 予約コード appears once, as the key that closes the insert list.
  // Under DORBI, only the update's 誕生日 switches to NullIfNull.
  static const RecordConfig r{
      QStringLiteral("予約テーブル"), kCode, false,
      With(CommonGroups(), {G::StoreCode, G::IntroducerBirth, G::WebSend, G::WebDisplay,
                            G::TreatmentText, G::Memo, G::PartnerScheme}),
      DorbiBirth::UpdateOfDay, false};
  return r;
}

const RecordConfig& ReservationHistoryRecord() {
  // The history table is keyed on 更新予約コード and writes 予約コード first as an ordinary column. It does
  // not carry StoreCode, so its insert has no 店舗コード.
  static const RecordConfig r{
      QStringLiteral("予約更新履歴テーブル"), QStringLiteral("更新予約コード"), true,
      With(CommonGroups(), {G::IntroducerBirth, G::WebSend, G::WebDisplay, G::TreatmentText, G::Memo}),
      DorbiBirth::All, false};
  return r;
}

const RecordConfig& CancelledReservationRecord() {
  // The cancellation table adds only WebDisplay and Cancellation to the common groups, and its
  // update keeps insert order instead of the rank order.
  static const RecordConfig r{QStringLiteral("予約キャンセルテーブル"), kCode, false,
                              With(CommonGroups(), {G::WebDisplay, G::Cancellation}),
                              DorbiBirth::All, true};
  return r;
}

StatementPlan::StatementPlan(const RecordConfig& record, Statement statement, const Groups& on,
                             bool dorbi)
    : record_(&record), statement_(statement) {
  // A group takes effect only when it is both asked for and carried. For example, asking for
  // Cancellation in 予約テーブル adds nothing.
  const Groups active = on & record.carried;
  std::vector<const ColumnDef*> chosen;
  for (const ColumnDef& c : record.columns ? *record.columns : ReservationColumns()) {
    if (!active.On(c.group)) continue;
    // Slots 7 to 10 sit inside the extended slots, so they are dropped whenever ExtendedSlot is
    // off, even if their own group is on.
    if ((c.group == G::LessonSlot || c.group == G::CapacitySlot) && !active.On(G::ExtendedSlot)) continue;
    if (statement == Statement::Update && c.insertOnly) continue;
    chosen.push_back(&c);
  }
  if (statement == Statement::Update && !record.updateInInsertOrder) {
    // The sort is stable, so columns keep their insert order within each rank.
    std::stable_sort(chosen.begin(), chosen.end(), [](const ColumnDef* a, const ColumnDef* b) {
      return UpdateRank(a->group) < UpdateRank(b->group);
    });
  }
  for (const ColumnDef* c : chosen) {
    // A column's own update rule replaces its rule only in the update, as with 椅子コード_sub2 in the
    // lesson layout.
    Rule rule = statement == Statement::Update && c->updateRule ? *c->updateRule : c->rule;
    // Example: in 予約テーブル under DORBI, the insert keeps NullIfBlank for 誕生日, so empty text becomes
    // NULL. The update uses NullIfNull, so empty text becomes ''. Tables with DorbiBirth::All use
    // NullIfNull for all three birth columns in both statements.
    if (dorbi && c->birth != Birth::No) {
      const bool nullIfNull = record.dorbi == DorbiBirth::All ||
                              (statement == Statement::Update && c->birth == Birth::Day);
      if (nullIfNull) rule = R::NullIfNull;
    }
    columns_.push_back({c->name, rule, c->mod});
  }
}

QStringList StatementPlan::Names() const {
  QStringList names;
  for (const auto& c : columns_) names << c.name;
  return names;
}

// The rule first decides NULL or a fixed form. Only values that pass the rule reach GeneralText
// and the modifier. CurrentTime, BareNumber and a null under ZeroTextIfNull return before any
// modifier is applied.
QString RenderValue(Rule rule, Modifier mod, const db::Value& value, const RowContext& row) {
  const bool isNull = value.IsNull();
  const bool blank = shell::forms::IsNullOrEmpty(value);
  switch (rule) {
    case R::CurrentTime:
      return QStringLiteral("getdate()");
    case R::BareNumber:
      return isNull ? kNull : shell::sql::Number(value);
    case R::QuotedAlways:
      break;
    case R::NullIfNull:
      if (isNull) return kNull;
      break;
    case R::NullIfBlank:
      if (blank) return kNull;
      break;
    case R::NullIfBlankOrZero:
      if (blank || IsZero(value)) return kNull;
      break;
    case R::ZeroTextIfNull:
      if (isNull) return QStringLiteral("'0'");
      break;
  }
  const QString text = shell::forms::GeneralText(value);
  switch (mod) {
    case M::Staff:
      // The staff converter maps the head-office code to the store's code, and the result is
      // quoted.
      return shell::sql::Quote(row.staff(text));
    case M::Decipher: {
      // Without an Ango, the text is quoted as it stands.
      return shell::sql::Quote(row.ango ? row.ango->Decrypt(text) : text);
    }
    case M::None:
      break;
  }
  return shell::sql::Quote(text);
}

namespace {

QString FormedValue(const PlannedColumn& c, const RowContext& row) {
  // CurrentTime ignores the value, so no field is read for it.
  if (c.rule == R::CurrentTime) return RenderValue(c.rule, c.mod, db::Value(), row);
  if (c.name == QStringLiteral("店舗コード")) return shell::sql::Quote(row.storeCode);
  return RenderValue(c.rule, c.mod, row.head.Fields(c.name), row);
}

QString ColumnValue(const PlannedColumn& c, const RowContext& row) {
  const QString value = FormedValue(c, row);
  // Every formed value, 店舗コード included, is handed to the personal values when a receiver is set.
  if (row.personal) row.personal->AddColumn(c.name, value);
  return value;
}

}  // namespace

// Values are appended as soon as they are formed, so a throw from ColumnValue leaves the partial
// statement in out. Example for the history table: insert into 予約更新履歴テーブル ( 予約コード, cols...,
// 更新予約コード ) VALUES ( '<code>', ..., '<key>' ) ;
void AppendStatement(QString& out, const StatementPlan& plan, const RowContext& row) {
  const RecordConfig& rec = plan.record();
  const auto& cols = plan.columns();
  const QString code = shell::sql::Quote(row.head.Fields(kCode));
  if (plan.statement() == Statement::Insert) {
    out += QStringLiteral("insert into ") + rec.table + QStringLiteral(" (");
    if (rec.codeFirst) out += QLatin1Char(' ') + kCode + QLatin1Char(',');
    // Each planned column ends with a comma, and the key column that follows closes the list.
    for (const auto& c : cols) out += QLatin1Char(' ') + c.name + QLatin1Char(',');
    out += QLatin1Char(' ') + rec.key + QStringLiteral(" ) VALUES (");
    if (rec.codeFirst) out += QLatin1Char(' ') + code + QLatin1Char(',');
    for (const auto& c : cols) out += QLatin1Char(' ') + ColumnValue(c, row) + QLatin1Char(',');
    out += QLatin1Char(' ') + shell::sql::Quote(row.head.Fields(rec.key)) + QStringLiteral(" ) ;");
    return;
  }
  out += QStringLiteral("update ") + rec.table + QStringLiteral(" set");
  for (const auto& c : cols)
    out += QLatin1Char(' ') + c.name + QStringLiteral(" = ") + ColumnValue(c, row) + QLatin1Char(',');
  // The closing 予約コード assignment takes up the last trailing comma. Where the key is 予約コード itself,
  // this sets the row's code to its own value.
  out += QLatin1Char(' ') + kCode + QStringLiteral(" = ") + code + QStringLiteral(" Where ") + rec.key +
         QLatin1Char('=') + shell::sql::Quote(row.head.Fields(rec.key)) + QStringLiteral(" ;");
}

}  // namespace reservations
