#pragma once
// The program state shared by the operations. The application owns one and
// hands it to every operation; tests build their own.

#include "platform/db/connection.h"
#include "shell/settings.h"
#include "shell/ui.h"

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace sys { class RasDial; }

namespace shell {

class Ango;

struct AdapterRecord {
  QString Name;
  QString MacAddress;
  QString IpAddress;
};

struct Common {
  Common();
  ~Common();
  Common(const Common&) = delete;
  Common& operator=(const Common&) = delete;

  // --- environment of this process -------------------------------------
  Ui* ui = nullptr;                    // never null after construction
  std::function<QDateTime()> Now;      // the program's clock
  QString ProgramFolder;               // folder of the running executable
  QString ProgramName;                 // file name without extension
  DeploymentSettings Settings;

  // Maps a Windows path of the programs ("c:\front\Pelmo.mdb") onto the drive
  // root, resolving existing components without regard to case.
  QString MapPath(const QString& windowsPath) const;
  // Points every connection at this state's path mapping and clock (done on
  // construction; again after a connection field was replaced).
  void WireConnections();
  // Points one connection (such as a private one) at them.
  void Wire(db::Connection& cn);
  // Whether the store's data live on the store-side server (SQL Server
  // forms) rather than in the store database file (Jet forms): the one test
  // of StoreSqlAddress.
  bool StoreIsServer() const;
  // The store-side connection: cnStore on the store-side server, else cnLocal.
  db::Connection& StoreDb();

  // --- store identity ------------------------------------------------------
  QString StoreCode;
  QString StoreName;
  QDate ProcDate;
  QString CompanyTag;
  QString StoreSqlAddress;
  QString Has2Kanri;
  QString CtiFlg;
  std::int16_t NewTaxRate = 0;
  std::int16_t OldTaxRate = 0;
  QDate NewTaxStart;
  std::int16_t MarumeKbn = 0;
  QString HasuKbn;

  // --- connections -----------------------------------------------------------
  db::Connection cnLocal;
  db::Connection cnStore;
  db::Connection cnHead;
  db::Connection cnLocal2;
  db::Connection cnRewrite;
  db::Connection cnSql2;

  // --- directory results -------------------------------------------------
  QString HeadServer;
  QString HeadDbName;
  QString HeadUserId;
  QString HeadPassword;
  QString FtpPort;
  QString FtpId;
  QString FtpPassword;

  // --- cipher ----------------------------------------------------------------
  std::int16_t AngoCode = 0;
  std::array<QString, 11> AngoKey;  // entries 1 to 10
  std::unique_ptr<Ango> ango;       // the string-cipher component

  // --- run status, configuration -----------------------------------------
  // Why start-up failed, for the run that may still be started; empty when
  // it succeeded.
  QString StartUpFailure;
  // The failure lines written so far through an operation's trail
  // (StatementTrail::Fail): a step without a result failed when it wrote one.
  std::int64_t FailureLines = 0;
  QString TreatName;
  QString IniFile;
  QString ErrIniFile;
  std::int32_t IniCycle = 0;
  std::int32_t IniRetCnt = 0;
  std::int32_t IniWakeTime = 0;
  std::int16_t IniConKind = 0;
  QString IniConDial;
  QString SqlAddress;
  QString SqlAddress2;

  QString Hensu90001;
  QString Hensu90004;
  QString Hensu90014;
  QString Hensu90015;
  QString Hensu90027;
  QString Hensu90028;
  QString Hensu90071;

  // --- dial-up, timer, network, windows ----------------------------------
  std::unique_ptr<sys::RasDial> RasDial;
  long CycleCount = 0;
  long DialCount = 0;
  QString MacAddress;
  QString IpAddress;
  std::vector<AdapterRecord> AdapterInfo;
  QMap<QString, quint64> WndDict;

 private:
  Ui defaultUi_;
};

}  // namespace shell
