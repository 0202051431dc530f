#pragma once
// Settings of the store's 変数テーブル and single keys of the two
// configuration files.

#include "shell/common.h"

namespace shell {

// Reads 変数テーブル.変数 for the code on cnLocal. value is "" for no row
// or Null. False after an error (logged with "(T_HensuGet):").
bool T_HensuGet(Common& c, const QString& code, QString& value);

void ErrStsSet(Common& c, std::int16_t flag);
void WakeInitSet(Common& c, std::int16_t flag);

// Reads the keys of TidepostPro.ini that Init reads before the store
// database (Cycle, ConKind, RetCnt, WakeTime, ConDial) into c.
void ReadIniBasics(Common& c);
// Reads [SQLSERVER] ADDRESS and ADDRESS2 (defaults: the directory address).
void ReadIniSqlAddresses(Common& c);

}  // namespace shell
