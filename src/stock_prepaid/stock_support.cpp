/*
 * Converts store codes between a seven-character short form and an eleven-character head-office
 * form padded with "0000". It also builds head-office SQL literals for dates and staff codes, and
 * has two small lookup helpers used by the senders.
 */
#include "stock_prepaid/detail/stock_support.h"

#include "shell/column_probe.h"
#include "shell/sql_literal.h"
#include "stock_prepaid/stock_prepaid_senders.h"

namespace stock_prepaid {

QString HeadSlipCode(const QString& storeCode) {
  const QString code = storeCode.trimmed();
  // Example: " 1234567 " trims to seven characters and becomes "00001234567". A code of any other
  // length comes back trimmed but not padded.
  return code.size() == 7 ? QStringLiteral("0000") + code : code;
}

QString ShortStoreCode(const QString& headCode) {
  // This is the reverse of HeadSlipCode; every other input gives an empty string.
  if (headCode.size() == 11 && headCode.startsWith(QStringLiteral("0000"))) return headCode.right(7);
  return {};
}

namespace detail {

QString HeadDate(const QDate& day) { return shell::sql::QuoteDate(day); }

QDate DayOf(const db::Value& v) { return v.ToDateTime().date(); }

QString HeadStaff(shell::Common& c, const db::Value& storeCode) {
  if (storeCode.IsNull()) return QStringLiteral("''");
  return shell::sql::Quote(shell::StaffCodeCnv(c, storeCode.ToString()));
}

// Tries the head-office code first, then its short form. An empty result means neither was found,
// or there was no short form to try.
QString FindOnStore(const QString& headCode, const std::function<bool(const QString&)>& found) {
  if (found(headCode)) return headCode;
  const QString shortCode = ShortStoreCode(headCode);
  if (!shortCode.isEmpty() && found(shortCode)) return shortCode;
  return {};
}

bool HasRows(db::Connection& cn, const QString& sql) { return !cn.Execute(sql).Eof(); }

}  // namespace detail
}  // namespace stock_prepaid
