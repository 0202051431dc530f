/*
 * Finds the store in a directory database to learn its head-office server, catalog, login and FTP
 * account. LoginCheck clears those outputs and picks the directory address, using the second
 * directory for store codes with a given prefix and writing that address to the ini file. It then
 * calls TryDirectory, which connects cnHead through SqlConnect with fixed directory credentials
 * and has LookUp run DirectoryQuery. LookUp closes and releases cnHead on both its success and
 * error paths.
 */
#include "shell/login.h"

#include "platform/profile/profile.h"
#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"

namespace shell {

namespace {

const char* const kDirectoryLogin = "NinsyoID";
const char* const kDirectoryCatalog = "認証";
const char* const kSecondDirectoryHead = "トレミア本社";
// The stores whose code begins so are served by the second directory.
const char* const kSecondDirectoryPrefix = "0000112";

// Release is called whatever the state, after Close when the connection was open.
void CloseHead(Common& c) {
  if (c.cnHead.State() == 1) c.cnHead.Close();
  c.cnHead.Release();
}

// Looks the store up on the directory that cnHead is open on; closes and
// releases cnHead afterwards.
std::int32_t LookUp(Common& c, QString& server, QString& catalog, DirectoryAnswer& answer) {
  db::Recordset rs;
  try {
    rs = c.cnHead.Execute(DirectoryQuery(c.StoreCode));
    // A RecordCount above 0 counts as found, and the values are taken from the current (first) row
    // only.
    const bool found = rs.RecordCount() > 0;
    if (found) {
      server = ReadText(rs.Fields(QStringLiteral("サーバ名")));
      catalog = ReadText(rs.Fields(QStringLiteral("DB名")));
      c.HeadUserId = ReadText(rs.Fields(QStringLiteral("ID")));
      c.HeadPassword = ReadText(rs.Fields(QStringLiteral("PASSWORD")));
      c.FtpPort = ReadText(rs.Fields(QStringLiteral("FTPPORT")));
      c.FtpId = ReadText(rs.Fields(QStringLiteral("FTPID")));
      c.FtpPassword = ReadText(rs.Fields(QStringLiteral("FTPPASSWORD")));
    }
    rs.Close();
    CloseHead(c);
    answer = found ? DirectoryAnswer::Found : DirectoryAnswer::NotListed;
    // The result and answer differ in form: -1 goes with Found, 0 with NotListed.
    return found ? -1 : 0;
  } catch (...) {
    answer = DirectoryAnswer::Failed;
    const QString description = CurrentErrorDescription();
    if (rs.State() == 1) rs.Close();
    LogHandler(c, QStringLiteral("(LoginCheck):"), description);
    // The directory connection is not the head office: leave cnHead ready.
    try {
      CloseHead(c);
    } catch (...) {
    }
    return 0;
  }
}

std::int32_t TryDirectory(Common& c, const QString& address, QString& server, QString& catalog,
                          bool& connected, DirectoryAnswer& answer) {
  connected = SqlConnect(c, address, QString::fromUtf8(kDirectoryLogin),
                         c.Settings.DirectoryPassword, QString::fromUtf8(kDirectoryCatalog)) == 0;
  // answer stays Failed when the connection did not open; LookUp overwrites it otherwise.
  answer = DirectoryAnswer::Failed;
  return connected ? LookUp(c, server, catalog, answer) : 0;
}

}  // namespace

QString DirectoryQuery(const QString& storeCode) {
  return QStringLiteral(
             "SELECT サーバ名, DB名, [ID], [PASSWORD], [FTPPORT], [FTPID], [FTPPASSWORD]"
             " FROM T_DB管理, T_サーバ管理, T_ポート管理"
             " WHERE 店舗コード = ") +
         sql::Quote(storeCode) + QStringLiteral(" AND T_DB管理.サーバID = T_サーバ管理.サーバID");
}

std::int32_t LoginCheck(Common& c, QString& server, QString& catalog, DirectoryAnswer* answer) {
  DirectoryAnswer ignored = DirectoryAnswer::Failed;
  DirectoryAnswer& said = answer ? *answer : ignored;
  said = DirectoryAnswer::Failed;
  c.HeadUserId.clear();
  c.HeadPassword.clear();
  c.FtpPort.clear();
  c.FtpId.clear();
  c.FtpPassword.clear();

  // Compares the first seven characters of the store code with the prefix. Both addresses then
  // hold DirectoryAddress2, so the second attempt below is skipped. server and catalog are preset
  // here and overwritten when a row is found.
  if (c.StoreCode.left(7) == QLatin1String(kSecondDirectoryPrefix)) {
    c.SqlAddress = c.Settings.DirectoryAddress2;
    c.SqlAddress2 = c.Settings.DirectoryAddress2;
    const QString ini = c.MapPath(c.IniFile);
    profile::WriteString(ini, QStringLiteral("SQLSERVER"), QStringLiteral("ADDRESS"), c.SqlAddress);
    profile::WriteString(ini, QStringLiteral("SQLSERVER"), QStringLiteral("ADDRESS2"), c.SqlAddress2);
    server = c.SqlAddress;
    catalog = QString::fromUtf8(kSecondDirectoryHead);
  }

  bool connected = false;
  const std::int32_t result = TryDirectory(c, c.SqlAddress, server, catalog, connected, said);
  // A second attempt happens only when the first connection failed and SqlAddress2 differs; a
  // failed look-up after a good connection is final.
  if (connected || c.SqlAddress2 == c.SqlAddress) return result;
  return TryDirectory(c, c.SqlAddress2, server, catalog, connected, said);
}

}  // namespace shell
