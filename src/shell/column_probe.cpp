/*
 * Converts staff codes between the store and the head office through 従業者マスタ, and probes for a
 * column. Each conversion quotes the code into its statement and reads the first row's single
 * field through FirstField. On any error it logs the description followed by the statement, then
 * picks its fallback. StaffCodeCnv_Uri queries cnLocal first and falls back to StaffCodeCnv, which
 * uses the connection chosen by StoreDb.
 */
#include "shell/column_probe.h"

#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"

#include <optional>

namespace shell {

namespace {

// The first row's field of a one-column query; none when there is no row.
std::optional<db::Value> FirstField(db::Connection& cn, const QString& sql, const QString& column) {
  const db::Recordset rs = cn.Execute(sql);
  // A query without a row gives none, which callers tell apart from a row whose field is Null.
  if (rs.RecordCount() < 1) return std::nullopt;
  return rs.Fields(column);
}

void LogFailure(Common& c, const char* tag, const QString& sql) {
  LogHandler(c, QString::fromUtf8(tag), CurrentErrorDescription() + sql);
}

}  // namespace

bool ColumnChk(db::Connection& cn, const QString& table, const QString& column) {
  return cn.DoesColumnExist(table, column);
}

QString StaffCodeCnv2(Common& c, const QString& code) {
  if (code.isEmpty()) return QString();
  const QString sql = QStringLiteral(" SELECT ") + QStringLiteral(" 従業者コード") +
                      QStringLiteral(" FROM 従業者マスタ") + QStringLiteral(" WHERE 社員番号 = ") +
                      sql::Quote(code) + QStringLiteral(" ;");
  try {
    const auto staffCode = FirstField(c.StoreDb(), sql, QStringLiteral("従業者コード"));
    // No row and a Null code both fall back to the given code, so the caller still gets a value.
    if (!staffCode || staffCode->IsNull()) return code;
    return staffCode->ToString();
  } catch (...) {
    LogFailure(c, "(StaffCodeCnv2):", sql);
    return code;
  }
}

QString StaffCodeCnv(Common& c, const QString& code) {
  // "0" counts as no code and gives "" without a query.
  if (code.isEmpty() || code == QLatin1String("0")) return QString();
  const QString sql = QStringLiteral(" SELECT ") + QStringLiteral(" 社員番号") +
                      QStringLiteral(" FROM 従業者マスタ") +
                      QStringLiteral(" WHERE 従業者コード = ") + sql::Quote(code) +
                      QStringLiteral(" ;");
  try {
    const auto staffNo = FirstField(c.StoreDb(), sql, QStringLiteral("社員番号"));
    // Only the no-row case is logged; a Null 社員番号 gives the code back without a log line.
    if (!staffNo) {
      LogHandler(c, QStringLiteral("(StaffCodeCnv):"), QStringLiteral("従業者マスタになし ") + code);
      return code;
    }
    if (staffNo->IsNull()) return code;
    return staffNo->ToString();
  } catch (...) {
    LogFailure(c, "(StaffCodeCnv):", sql);
    return QString();
  }
}

QString StaffCodeCnv_Uri(Common& c, const QString& code) {
  const QString sql = QStringLiteral(" SELECT DISTINCTROW") + QStringLiteral(" 社員番号") +
                      QStringLiteral(" FROM 従業者マスタ") +
                      QStringLiteral(" WHERE trim(従業者名) = '店売上'") +
                      QStringLiteral(" or trim(従業者名) = 'フロント'") + QStringLiteral(" ;");
  std::optional<db::Value> staffNo;
  try {
    // The statement ignores code, and this catch covers only this query; errors inside the
    // fallback StaffCodeCnv are handled by that function.
    staffNo = FirstField(c.cnLocal, sql, QStringLiteral("社員番号"));
  } catch (...) {
    LogFailure(c, "(StaffCodeCnv_Uri):", sql);
    return QString();
  }
  if (!staffNo || staffNo->IsNull()) return StaffCodeCnv(c, code);
  return staffNo->ToString();
}

bool IsNullEmpty(const QString& text) { return text.isEmpty(); }

}  // namespace shell
