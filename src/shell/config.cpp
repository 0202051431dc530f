/*
 * Reads and writes keys of the two configuration files through the profile library, and reads one
 * setting of 変数テーブル. Every reader and writer maps the file name through Common::MapPath on each
 * call. Writers raise ProfileWriteError when the profile write reports failure, and the reader of
 * 変数テーブル logs errors and answers false.
 */
#include "shell/config.h"

#include "platform/profile/profile.h"
#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"

namespace shell {
namespace {

// A text key as the program reads it: a buffer of 256 characters, so at most
// 255 characters of the key's text, without surrounding blanks.
QString IniText(const QString& file, const char* section, const char* key, const QString& def) {
  return profile::GetString(file, QString::fromLatin1(section), QString::fromLatin1(key), def, 256);
}

int IniInt(const QString& file, const char* section, const char* key, int def) {
  return profile::GetInt(file, QString::fromLatin1(section), QString::fromLatin1(key), def);
}

void WriteKey(const QString& file, const char* key, std::int16_t flag) {
  // The flag is stored as its decimal text under [Wake]; for example, 1 becomes "1".
  if (!profile::WriteString(file, QStringLiteral("Wake"), QString::fromLatin1(key), QString::number(flag)))
    throw ProfileWriteError(QStringLiteral("%1 に書き込めません。").arg(file));
}

}  // namespace

bool T_HensuGet(Common& c, const QString& code, QString& value) {
  // value is cleared first, so a failed query or a missing row leaves it empty rather than holding
  // the caller's old text.
  value.clear();
  const QString sql = QStringLiteral("SELECT 変数 FROM 変数テーブル WHERE 会員番号 = ") + sql::Quote(c.StoreCode) +
                      QStringLiteral(" AND コード = ") + sql::Quote(code);
  try {
    const db::Recordset rs = c.cnLocal.Execute(sql);
    // Only the first row is read; further rows for the same store and code are ignored.
    if (!rs.Eof()) {
      const db::Value& v = rs.Fields(QStringLiteral("変数"));
      if (!v.IsNull()) value = v.ToString();
    }
    return true;
  } catch (...) {
    // The statement goes in as a separate argument, led by a blank.
    LogHandler(c, QStringLiteral("(T_HensuGet):"), CurrentErrorDescription(), QLatin1Char(' ') + sql);
    return false;
  }
}

void ErrStsSet(Common& c, std::int16_t flag) { WriteKey(c.MapPath(c.ErrIniFile), "ErrSts", flag); }

void WakeInitSet(Common& c, std::int16_t flag) { WriteKey(c.MapPath(c.IniFile), "WakeInit", flag); }

void ReadIniBasics(Common& c) {
  const QString ini = c.MapPath(c.IniFile);
  c.IniCycle = IniInt(ini, "Init", "Cycle", 15);
  // A 16-bit field: a value outside its range is an overflow, not a wrap.
  c.IniConKind = ReadInt16(db::Value(IniInt(ini, "Network", "ConKind", 0)));
  c.IniRetCnt = IniInt(ini, "Init", "RetCnt", 3);
  c.IniWakeTime = IniInt(ini, "Wake", "WakeTime", 5);
  c.IniConDial = IniText(ini, "Network", "ConDial", QString());
}

void ReadIniSqlAddresses(Common& c) {
  const QString ini = c.MapPath(c.IniFile);
  // Both keys fall back to the same directory address, so a file without [SQLSERVER] gives equal
  // SqlAddress and SqlAddress2.
  c.SqlAddress = IniText(ini, "SQLSERVER", "ADDRESS", c.Settings.DirectoryAddress);
  c.SqlAddress2 = IniText(ini, "SQLSERVER", "ADDRESS2", c.Settings.DirectoryAddress);
}

}  // namespace shell
