#pragma once
// Store-control upload, emergency-stop mirror, exclusive-use flags and the
// apostrophe conversion of the cyclic sender.

#include "shell/common.h"
#include "shell/sql_literal.h"

#include <QString>

namespace transfer {

// Writes the store's 管理テーブル row, its configuration values and the
// versions of the sibling programs into the head-office 管理テーブル (insert,
// or update of the row of StoreCode) on cnHead. "0" when written, "-1" after
// an error, logged with "(KanriCollect):" (passwords never appear in it).
QString KanriCollect(shell::Common& c);

// Mirrors 緊急停止 of the store's 管理テーブル into 緊急停止確認テーブル of
// the version-up database. Leaves cnHead open on the version-up database.
void KinkyuStop(shell::Common& c);

// 状況区分 of the process in the store file's 排他テーブル; "0" when there is
// no row, the value is Null, or after an error.
QString HaitaGet(shell::Common& c, const QString& processName);
// Sets 状況区分 of the process, adding its row when missing.
void HaitaSet(shell::Common& c, const QString& processName, const QString& state);

// The apostrophe conversion of the cyclic sender (shared with the master
// uploads).
using shell::sql::QuoteCnv;

}  // namespace transfer
