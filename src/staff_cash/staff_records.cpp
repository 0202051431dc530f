/*
 * Turns a 従業者マスタ row into the SQL literals of the head office's staff tables. Staff::FromRow reads
 * the row and tolerates columns the select left out. StoreStaff::From quotes its values for
 * 店舗従業者テーブル, and StoreStaffHistory adds the join and leave dates and builds the insert of
 * 店舗従業者履歴テーブル. Columns and Values keep the same order, with colour last when present, so callers
 * pair them by position.
 */
#include "staff_cash/detail/staff_records.h"

#include "shell/log.h"
#include "shell/personal_mask.h"
#include "shell/sql_literal.h"

namespace staff_cash {

namespace {

// Gives empty text both for a column the recordset lacks and for Null, so rows selected with fewer
// columns still load.
QString Field(const db::Recordset& rs, const char* name) {
  const QString n = QString::fromUtf8(name);
  return rs.HasField(n) && !rs.Fields(n).IsNull() ? rs.Fields(n).ToString() : QString();
}

db::Value Raw(const db::Recordset& rs, const char* name) {
  const QString n = QString::fromUtf8(name);
  return rs.HasField(n) ? rs.Fields(n) : db::Value();
}

// The names go through SqlStrCnv: apostrophes doubled, NUL, CR and LF removed.
QString Name(const QString& text) { return shell::sql::QuoteConverted(shell::SqlStrCnv(text)); }

// Null, an invalid date or a year before 1900 all become the bare NULL literal, and any other
// value keeps only its date part.
QString HistoryDate(const db::Value& v) {
  if (v.IsNull()) return QStringLiteral("NULL");
  const QDate d = v.ToDateTime().date();
  if (!d.isValid() || d.year() < 1900) return QStringLiteral("NULL");
  return shell::sql::QuoteDate(d);
}

}  // namespace

// Matches the same codes that StaffSelect leaves out with its Not Like '%999' and '%990'
// conditions.
bool IsPseudoStaff(const QString& code) {
  return code.endsWith(QStringLiteral("999")) || code.endsWith(QStringLiteral("990"));
}

Staff Staff::FromRow(const db::Recordset& rs) {
  Staff s;
  s.code = Field(rs, "従業者コード");
  s.name = Field(rs, "従業者名");
  s.callName = Field(rs, "呼名");
  s.staffNumber = Raw(rs, "社員番号");
  s.staffClass = Raw(rs, "スタッフ区分");
  s.order = Raw(rs, "出力順");
  const db::Value present = Raw(rs, "出社");
  s.present = !present.IsNull() && present.ToBool();
  s.reservation = Raw(rs, "予約");
  s.colour = Raw(rs, "色コード");
  s.joined = Raw(rs, "入店日");
  s.left = Raw(rs, "退店日");
  return s;
}

// The colour's upper-case hex text is padded to six digits or cut to its first six, its three
// digit pairs are reversed, and the result is returned as decimal text: 255 gives 0000FF, then
// FF0000, then 16711680.
QString ColourToHead(std::int64_t colour) {
  QString hex = QString::number(static_cast<quint32>(colour), 16).toUpper();
  if (hex.size() < 6) hex = hex.rightJustified(6, QLatin1Char('0'));
  else hex = hex.left(6);
  const QString swapped = hex.mid(4, 2) + hex.mid(2, 2) + hex.mid(0, 2);
  return QString::number(swapped.toLongLong(nullptr, 16));
}

StoreStaff StoreStaff::From(const Staff& s, const QString& storeCode, bool withColour, bool wideOrder) {
  StoreStaff r;
  r.code = shell::sql::Quote(s.code);
  r.store = shell::sql::Quote(storeCode);
  r.name = Name(s.name);
  r.callName = Name(s.callName);
  r.staffClass = shell::sql::Quote(s.staffClass);
  QString order;
  if (!s.order.IsNull()) {
    if (wideOrder) {
      // With wideOrder the number is zero-padded to three digits with any sign in front, so 5
      // gives 005 and -3 gives -003; without it the stored text is used as it is.
      const std::int64_t n = s.order.ToInt64();
      order = n < 0 ? QLatin1Char('-') + QString::number(-n).rightJustified(3, QLatin1Char('0'))
                    : QString::number(n).rightJustified(3, QLatin1Char('0'));
    } else {
      order = s.order.ToString();
    }
  }
  // Present staff sort before absent ones: with a wide order of 5 and code A01, a present member
  // gets 0005A01 and an absent one 1005A01, while a Null order adds nothing.
  r.sortKey = shell::sql::Quote((s.present ? QStringLiteral("0") : QStringLiteral("1")) + order + s.code);
  r.reservation = shell::sql::Quote(s.reservation);
  if (withColour) {
    const QString text = s.colour.IsNull() ? QString() : s.colour.ToString();
    r.colour = text.isEmpty() ? QStringLiteral("''") : shell::sql::Quote(ColourToHead(s.colour.ToInt64()));
  }
  // A Null 社員番号 falls back to the staff code.
  r.staffNumber = shell::sql::Quote(s.staffNumber.IsNull() ? s.code : s.staffNumber.ToString());
  return r;
}

QStringList StoreStaff::Columns() const {
  QStringList c{QStringLiteral("従業者コード"), QStringLiteral("店舗コード"), QStringLiteral("従業者名"),
                QStringLiteral("呼名"),         QStringLiteral("スタッフ区分"), QStringLiteral("並び"),
                QStringLiteral("予約")};
  if (colour) c << QStringLiteral("色コード");
  return c;
}

QStringList StoreStaff::Values() const {
  QStringList v{code, store, name, callName, staffClass, sortKey, reservation};
  if (colour) v << *colour;
  return v;
}

void StoreStaff::AddPersonalValues(shell::PersonalValues& values) const {
  const QStringList columns = Columns();
  const QStringList literals = Values();
  for (qsizetype i = 0; i < columns.size() && i < literals.size(); ++i) values.AddColumn(columns[i], literals[i]);
}

StoreStaffHistory StoreStaffHistory::From(const Staff& s, const QString& storeCode, bool withColour) {
  StoreStaffHistory h;
  h.link = StoreStaff::From(s, storeCode, withColour, true);
  h.joined = HistoryDate(s.joined);
  h.left = HistoryDate(s.left);
  return h;
}

QString StoreStaffHistory::InsertSql() const {
  QStringList cols = link.Columns();
  cols << QStringLiteral("入店日") << QStringLiteral("退店日") << QStringLiteral("社員番号");
  QStringList vals = link.Values();
  vals << joined << left << link.staffNumber;
  return QStringLiteral("insert into 店舗従業者履歴テーブル (") + cols.join(QStringLiteral(", ")) +
         QStringLiteral(" ) VALUES (") + vals.join(QStringLiteral(", ")) + QStringLiteral(" );");
}

}  // namespace staff_cash
