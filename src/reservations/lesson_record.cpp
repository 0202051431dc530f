// The lesson layout: レッスンテーブル as the store sends it to the head office.

#include "reservations/detail/reservation_record.h"

namespace reservations {

namespace {

using G = Group;
using R = Rule;
using M = Modifier;

// Returns slot n's column suffix: slot 1 has none, slot 2 is "_sub", and from slot 3 on it is
// "_sub" plus n−1, so slot 3 is "_sub2" and slot 10 is "_sub9".
QString Suffix(int n) {
  if (n == 1) return QString();
  if (n == 2) return QStringLiteral("_sub");
  return QStringLiteral("_sub%1").arg(n - 1);
}

// Builds the lesson columns in insert order. The update keeps this order too, because LessonRecord
// sets updateInInsertOrder, and it skips only the insert-only columns.
std::vector<ColumnDef> BuildLessonColumns() {
  std::vector<ColumnDef> t;
  auto add = [&t](const QString& name, G g, R r, M m = M::None, bool insertOnly = false) {
    t.push_back({name, g, r, m, insertOnly, Birth::No});
  };
  auto addU = [&add](const char* name, G g, R r, M m = M::None, bool insertOnly = false) {
    add(QString::fromUtf8(name), g, r, m, insertOnly);
  };
  // Adds the seven columns of treatment slot n, all NullIfNull, with the technician code converted
  // by the staff modifier. Slots 4 to 6 add 21 columns and slots 7 to 10 add 28.
  auto slot = [&add](int n, G g) {
    const QString s = Suffix(n);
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
  // A lesson taken without its day is sent as NULL, not as '' (which a server
  // reads as 1900/01/01).
  addU("受付日", G::Base, R::NullIfNull);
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
  // Because this column is insert-only, the update never assigns it, and the head office keeps the
  // value written by the insert.
  addU("マス目_sub2", G::Base, R::QuotedAlways, M::None, true);
  addU("技術コード_sub2", G::Base, R::NullIfNull);
  addU("技術者コード_sub2", G::Base, R::NullIfNull, M::Staff);
  addU("椅子コード", G::Base, R::NullIfNull);
  addU("椅子コード_sub", G::Base, R::NullIfNull);
  // This entry is written out in full to carry an update rule: the insert writes '' for a null
  // chair code, while the update writes NULL.
  t.push_back({QStringLiteral("椅子コード_sub2"), G::Base, R::QuotedAlways, M::None, false, Birth::No, R::NullIfNull});
  addU("新規区分", G::Base, R::QuotedAlways);
  addU("予約区分", G::Base, R::QuotedAlways);
  addU("指名区分", G::Base, R::QuotedAlways);
  // A null provisional-sale flag is sent as the text '0' rather than as NULL.
  addU("仮売上_FLG", G::Base, R::ZeroTextIfNull);
  addU("受付者コード", G::Base, R::NullIfNull, M::Staff);
  addU("来店動機", G::Base, R::NullIfNull);

  addU("指名区分_sub", G::ExtendedSlot, R::NullIfNull);
  addU("指名区分_sub2", G::ExtendedSlot, R::NullIfNull);
  for (int n = 4; n <= 6; ++n) slot(n, G::ExtendedSlot);
  // The capacity columns come before slots 7 to 10. The plan drops all of them whenever
  // ExtendedSlot is off.
  addU("定員", G::CapacitySlot, R::NullIfNull);
  addU("満員", G::CapacitySlot, R::NullIfNull);
  addU("予約種別", G::CapacitySlot, R::NullIfNull);
  addU("待機FLG", G::CapacitySlot, R::NullIfNull);
  for (int n = 7; n <= 10; ++n) slot(n, G::CapacitySlot);
  addU("コメント", G::ExtendedSlot, R::NullIfNull);
  addU("キャンセル待ちFLG", G::ExtendedSlot, R::NullIfNull);
  addU("時間チェック対象", G::ExtendedSlot, R::NullIfNull);
  // Adds the before and after chair columns of slots 1 to 6, from 椅子コード_前 through 椅子コード_sub5_後.
  for (int n = 1; n <= 6; ++n) {
    add(QStringLiteral("椅子コード") + Suffix(n) + QStringLiteral("_前"), G::ExtendedSlot, R::NullIfNull);
    add(QStringLiteral("椅子コード") + Suffix(n) + QStringLiteral("_後"), G::ExtendedSlot, R::NullIfNull);
  }
  addU("グループ", G::ExtendedSlot, R::NullIfNull);

  // Sent as the store holds them: nothing is deciphered here.
  addU("紹介者コード", G::IntroducerBirth, R::NullIfNull);
  addU("紹介者", G::IntroducerBirth, R::NullIfNull);
  addU("誕生年", G::IntroducerBirth, R::NullIfNull);
  addU("誕生月", G::IntroducerBirth, R::NullIfNull);
  addU("誕生日", G::IntroducerBirth, R::NullIfNull);

  // The update names 店舗コード last, after every other assignment.
  addU("店舗コード", G::StoreCode, R::QuotedAlways, M::None, true);

  addU("早予約FLG", G::EarlyBooking, R::NullIfNull);
  addU("付箋FLG", G::StickyNote, R::NullIfNull);
  addU("付箋内容", G::StickyNote, R::NullIfNull);
  // 更新日 is written as getdate() on insert only, so an update leaves the head office's value as it
  // is.
  addU("更新日", G::Base, R::CurrentTime, M::None, true);
  return t;
}

}  // namespace

const std::vector<ColumnDef>& LessonColumns() {
  // Built once on first call. LessonRecord points at this same vector.
  static const std::vector<ColumnDef> columns = BuildLessonColumns();
  return columns;
}

const RecordConfig& LessonRecord() {
  // The lesson table is keyed on 予約コード, which also opens the insert's column list. Its statements
  // are built by AppendLesson, not AppendStatement. The carried groups limit which of the caller's
  // groups can take effect.
  static const RecordConfig r{QStringLiteral("レッスンテーブル"),
                              QStringLiteral("予約コード"),
                              true,
                              {G::Base, G::StoreCode, G::ExtendedSlot, G::CapacitySlot, G::IntroducerBirth,
                               G::EarlyBooking, G::StickyNote},
                              DorbiBirth::All,
                              true,
                              &LessonColumns()};
  return r;
}

}  // namespace reservations
