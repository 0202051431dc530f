#include "stock_prepaid/stock_support.h"

#include "shell/column_probe.h"
#include "shell/sql_literal.h"
#include "stock_prepaid/stock_ops.h"

namespace stock_prepaid {

QString HeadSlipCode(const QString& storeCode) {
  const QString code = storeCode.trimmed();
  return code.size() == 7 ? QStringLiteral("0000") + code : code;
}

QString ShortStoreCode(const QString& headCode) {
  if (headCode.size() == 11 && headCode.startsWith(QStringLiteral("0000"))) return headCode.right(7);
  return {};
}

namespace detail {

QString HeadDate(const QDate& day) { return shell::sql::QuoteDate(day); }

QDate DayOf(const db::Value& v) { return v.ToDateTime().date(); }

int InHeadTransaction(shell::Common& c, const std::function<void()>& body,
                      const std::function<void()>& onError) {
  bool begun = false;
  try {
    c.cnHead.BeginTrans();
    begun = true;
    body();
    c.cnHead.CommitTrans();
    return 0;
  } catch (...) {
    if (begun) {
      try {
        c.cnHead.RollbackTrans();
      } catch (...) {
      }
    }
    onError();
    return -1;
  }
}

QString HeadStaff(shell::Common& c, const db::Value& storeCode) {
  if (storeCode.IsNull()) return QStringLiteral("''");
  return shell::sql::Quote(shell::StaffCodeCnv(c, storeCode.ToString()));
}

QString FindOnStore(const QString& headCode, const std::function<bool(const QString&)>& found) {
  if (found(headCode)) return headCode;
  const QString shortCode = ShortStoreCode(headCode);
  if (!shortCode.isEmpty() && found(shortCode)) return shortCode;
  return {};
}

void InTransaction(db::Connection& cn, const std::function<void()>& body) {
  cn.BeginTrans();
  try {
    body();
    cn.CommitTrans();
  } catch (...) {
    try {
      cn.RollbackTrans();
    } catch (...) {
    }
    throw;
  }
}

bool HasRows(db::Connection& cn, const QString& sql) { return !cn.Execute(sql).Eof(); }

}  // namespace detail
}  // namespace stock_prepaid
