/*
 * Builds one UPDATE for each row of 顧客マスタ and runs it on a store-database connection of its own.
 * The UPDATE overwrites the row's personal columns with fixed placeholder literals or NULL.
 * KokyakuEdit walks the recordset of a SELECT * and hands each row to MaskStatement. MaskStatement
 * adds one assignment for each listed column whose value is not Null, then the same for the family
 * columns of members 1 to 4, and closes with the key. Columns that are Null are left out, so they
 * stay Null.
 */
#include "shell/customer_mask.h"

#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"

namespace shell {

namespace {

const char* const kWords = "'XXXXXXXXXX'";
const char* const kPostal = "'XXX-XXXX'";
const char* const kPhone = "'XXXX-XX-XXXX'";
const char* const kMobile = "'XXX-XXXX-XXXX'";
const char* const kMail = "'XXXXX@XXXXX.XX.XX'";
const char* const kNull = "NULL";

// Pairs a column name with the SQL text written into it. value is pasted into the statement as it
// is, so it must already be a complete quoted literal or NULL.
struct Mask {
  const char* column;
  const char* value;
};

// In statement order.
const Mask kMasks[] = {
    {"郵便番号", kPostal},         {"住所１", kWords},           {"住所2", kWords},
    {"住所3", kWords},             {"電話番号", kPhone},         {"誕生年", kNull},
    {"誕生月", kNull},             {"誕生日", kNull},            {"携帯番号", kMobile},
    {"FAX", kPhone},               {"勤務先名", kWords},         {"勤務先部署", kWords},
    {"勤務先役職", kWords},        {"勤務先郵便番号", kPostal},  {"勤務先住所１", kWords},
    {"勤務先住所2", kWords},       {"勤務先住所3", kWords},      {"勤務先電話番号", kPhone},
    {"勤務先FAX", kPhone},         {"PCe_mailアドレス", kMail},  {"携帯e_mailアドレス", kMail},
};

const Mask kFamilyMasks[] = {
    {"_氏名", kWords},
    {"_生年月日_年", kNull},
    {"_生年月日_月", kNull},
    {"_生年月日_日", kNull},
};

// Family columns are built as 家族 + n + suffix for n from 1 to this count, e.g. 家族3_氏名.
constexpr int kMaskedFamilies = 4;

// Adds " column = value," only when the row's current value is not Null. The trailing comma is
// always followed by the key assignment that MaskStatement appends last.
void AppendIfSet(QString& sql, const db::Recordset& rs, const QString& column, const char* value) {
  if (rs.Fields(column).IsNull()) return;
  sql += QLatin1Char(' ') + column + QStringLiteral(" = ") + QString::fromUtf8(value) +
         QLatin1Char(',');
}

QString MaskStatement(const db::Recordset& rs) {
  QString sql = QStringLiteral("update 顧客マスタ SET");
  for (const Mask& m : kMasks) AppendIfSet(sql, rs, QString::fromUtf8(m.column), m.value);
  for (int n = 1; n <= kMaskedFamilies; ++n)
    for (const Mask& m : kFamilyMasks)
      AppendIfSet(sql, rs, QStringLiteral("家族") + QString::number(n) + QString::fromUtf8(m.column),
                  m.value);
  // The code assigned to itself closes the list, so a row without anything
  // to mask still gives a valid statement.
  const QString code = sql::Quote(rs.Fields(QStringLiteral("顧客コード")));
  sql += QStringLiteral(" 顧客コード = ") + code + QStringLiteral(" WHERE 顧客コード=") + code;
  return sql;
}

}  // namespace

bool KokyakuEdit(Common& c) {
  db::Connection cn;
  if (!MdbConnect_pwd(c, cn)) return true;
  try {
    db::Recordset rs = cn.Execute(QStringLiteral("SELECT") + QStringLiteral(" *") +
                                  QStringLiteral(" FROM 顧客マスタ") + QStringLiteral(" ;"));
    // An exception from any row's update ends the loop in the catch, with the rows before it
    // already updated.
    while (!rs.Eof()) {
      c.ui->DoEvents();
      cn.Execute(MaskStatement(rs));
      rs.MoveNext();
    }
    rs.Close();
    cn.Close();
    return true;
  } catch (...) {
    LogHandler(c, QStringLiteral("(KokyakuEdit):"), CurrentErrorDescription());
    return false;
  }
}

}  // namespace shell
