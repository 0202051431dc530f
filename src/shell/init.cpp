/*
 * Start-up routine that fills Common in a fixed order. It reads the cipher keys, the ini paths and
 * basic settings, and opens the store database (cnLocal) and the MsdeConnect connection. It then
 * reads the SQL addresses, creates a RAS dialer, takes the store's identity from 管理テーブル and reads
 * seven variables of 変数テーブル. Each failure path sets StartUpFailure and returns -1.
 */
#include "shell/init.h"

#include "platform/sys/ras_dial.h"
#include "shell/app_error.h"
#include "shell/config.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/store_identity.h"

#include <QDir>

namespace shell {

namespace {

// State 1 is taken as open, and Close is called only then, so CloseLocal can run on any path.
void CloseLocal(Common& c) {
  if (c.cnLocal.State() == 1) c.cnLocal.Close();
}

// The variables of 変数テーブル that start-up reads, in their order.
struct VariableField {
  const char* code;
  // Pointer to the Common member that receives the variable's text.
  QString Common::*field;
};
const VariableField kVariables[] = {
    {"90001", &Common::Hensu90001}, {"90004", &Common::Hensu90004},
    {"90014", &Common::Hensu90014}, {"90015", &Common::Hensu90015},
    {"90028", &Common::Hensu90028}, {"90027", &Common::Hensu90027},
    {"90071", &Common::Hensu90071},
};

}  // namespace

std::int32_t Init(Common& c) {
  c.StartUpFailure.clear();
  try {
    // AngoKey is filled from index 1: settings key i goes to AngoKey[i + 1], so the first key
    // lands at 1.
    for (std::size_t i = 0; i < c.Settings.CipherKeys.size(); ++i) {
      c.AngoKey[i + 1] = c.Settings.CipherKeys[i];
    }

    const QDir folder(c.ProgramFolder);
    c.IniFile = folder.filePath(QStringLiteral("TidepostPro.ini"));
    c.ErrIniFile = folder.filePath(QStringLiteral("TidepostPro_err.ini"));
    ReadIniBasics(c);

    if (MdbConnect(c) != 0) {
      c.StartUpFailure = QStringLiteral("店舗データベースを開けません (MdbConnect)");
      return -1;
    }
    QString cause;
    if (MsdeConnect(c, &cause) != 0) {
      c.StartUpFailure = cause + QStringLiteral(" (MsdeConnect)");
      CloseLocal(c);
      return -1;
    }

    ReadIniSqlAddresses(c);
    c.RasDial = std::make_unique<sys::RasDial>();

    // Only the recordset's current (first) row of 管理テーブル is read for the store's identity.
    const db::Recordset control = c.cnLocal.Execute(QStringLiteral("select * from 管理テーブル"));
    c.StoreCode = StoreCodeFormat(control.Fields(QStringLiteral("会員番号")));
    c.StoreName = ReadText(control.Fields(QStringLiteral("会員名")));
    c.ProcDate = ReadDate(control.Fields(QStringLiteral("処理日")));

    // A failed read leaves its field empty (and is logged by T_HensuGet).
    for (const VariableField& v : kVariables) T_HensuGet(c, QString::fromUtf8(v.code), c.*(v.field));

    c.cnLocal.Close();
    return 0;
  } catch (...) {
    const QString description = CurrentErrorDescription();
    // Closing is wrapped so that a second error here cannot replace the first description, which
    // is logged and stored.
    try {
      CloseLocal(c);
    } catch (...) {
    }
    c.StartUpFailure = description;
    LogHandler(c, QStringLiteral("(Init):"), description);
    return -1;
  }
}

}  // namespace shell
