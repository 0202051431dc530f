#pragma once
// Settings of the store's 変数テーブル and single keys of the two
// configuration files.

#include "shell/common.h"

#include <stdexcept>

namespace shell {

// Reads 変数テーブル.変数 for StoreCode and the code on cnLocal (first row).
// value is "" for no row or Null. False after an error (logged with
// "(T_HensuGet):", the description and the statement).
bool T_HensuGet(Common& c, const QString& code, QString& value);

// A configuration file that cannot be written.
class ProfileWriteError : public std::runtime_error {
 public:
  explicit ProfileWriteError(const QString& description)
      : std::runtime_error(description.toStdString()) {}
};

// Write the flag as text to [Wake] ErrSts of ErrIniFile and [Wake] WakeInit
// of IniFile. Raise ProfileWriteError when the file cannot be written.
void ErrStsSet(Common& c, std::int16_t flag);
void WakeInitSet(Common& c, std::int16_t flag);

// Reads the keys of IniFile that Init reads before the store database
// (Cycle 15, ConKind 0, RetCnt 3, WakeTime 5, ConDial "") into c. Text keys
// hold at most 255 characters. IniFile and ErrIniFile may be Windows paths
// or paths of this machine; both go through Common::MapPath. A ConKind
// outside the 16-bit range raises AppError (overflow).
void ReadIniBasics(Common& c);
// Reads [SQLSERVER] ADDRESS and ADDRESS2 (defaults: the directory address).
void ReadIniSqlAddresses(Common& c);

}  // namespace shell
