#pragma once
// The directory login: finds the store in the directory database "認証" and
// delivers its head-office server, catalog and login and its FTP account.

#include "shell/common.h"

#include <QString>
#include <cstdint>

namespace shell {

// How the directory answered a look-up, which the result of LoginCheck does
// not tell apart.
enum class DirectoryAnswer {
  Found,      // the store's row was read
  NotListed,  // a directory was read and has no row for the store
  Failed,     // no directory server could be reached, or reading failed
};

// -1 when the store's row was found and every output was set (server and
// catalog here; HeadUserId, HeadPassword, FtpPort, FtpId, FtpPassword in c);
// 0 when the store is unknown, no directory server could be reached, or after
// a logged error (answer, when given, says which). The stores whose code
// begins with "0000112" are looked up on the second directory
// (DirectoryAddress2, written back to [SQLSERVER] ADDRESS and ADDRESS2 of
// IniFile). SqlAddress2 serves only a failed connection to SqlAddress. cnHead
// is closed and released afterwards.
std::int32_t LoginCheck(Common& c, QString& server, QString& catalog, DirectoryAnswer* answer = nullptr);

// The directory query for a store code.
QString DirectoryQuery(const QString& storeCode);

}  // namespace shell
