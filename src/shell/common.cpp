/*
 * Builds the shared state: the clock, the executable's folder and name, the cipher component and
 * the default Ui. It then wires every connection to this object's path mapping and clock.
 */
#include "shell/common.h"

#include "platform/sys/paths.h"
#include "platform/sys/ras_dial.h"
#include "shell/ango.h"

namespace shell {

Common::Common()
    : Now([] { return QDateTime::currentDateTime(); }),
      ProgramFolder(sys::ExecutableFolder()),
      ProgramName(sys::ExecutableBaseName()),
      ango(std::make_unique<Ango>()) {
  ui = &defaultUi_;
  WireConnections();
}

Common::~Common() = default;

QString Common::MapPath(const QString& windowsPath) const {
  return sys::MapWindowsPath(Settings.DriveRoot, windowsPath);
}

void Common::WireConnections() {
  for (db::Connection* cn : {&cnLocal, &cnStore, &cnHead, &cnLocal2, &cnRewrite, &cnSql2}) Wire(*cn);
}

void Common::Wire(db::Connection& cn) {
  // Both lambdas capture this, so they work only while this Common lives.
  cn.SetPathMapper([this](const QString& p) { return MapPath(p); });
  // Now is read at each call, and the system clock is used if Now has been emptied.
  cn.SetClock([this] { return Now ? Now() : QDateTime::currentDateTime(); });
}

bool Common::StoreIsServer() const { return !StoreSqlAddress.isEmpty(); }

db::Connection& Common::StoreDb() { return StoreIsServer() ? cnStore : cnLocal; }

}  // namespace shell
