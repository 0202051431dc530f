/*
 * Lays a trial store out under a temporary folder for 2024/04/01 and starts the program against
 * it, then reads err.log back. Construction only fills the layout's folders and volumes.
 * LayOutAndStart must come next: it writes the files, then fills Common with the recording window,
 * a clock fixed at 10:00, the program folder and the settings file it just laid out, wires the
 * connections and runs Init.
 */
#include "sample_run.h"

#include "shell/init.h"
#include "shell/settings.h"

#include <QFile>

namespace apptest {

SampleRun::SampleRun(bool storeServer) {
  // TP_SOURCE_DIR must name the source tree. Without it the fixtures path becomes the bare
  // "/tests/fixtures".
  layout.fixtures = qEnvironmentVariable("TP_SOURCE_DIR") + QStringLiteral("/tests/fixtures");
  layout.driveRoot = tmp.path() + QStringLiteral("/c");
  layout.serverFolder = tmp.path() + QStringLiteral("/server");
  layout.programFolder = layout.driveRoot + QStringLiteral("/TidepostPro");
  layout.day = QDate(2024, 4, 1);
  // Volumes are given positionally to the layout's volume struct; the rest of the tests rely on
  // them as they stand.
  layout.volume = {6, 2, 6, 6, 3, 3, 50};
  layout.storeServer = storeServer;
}

int SampleRun::LayOutAndStart() {
  app::sample::LayOut(layout);
  c.ui = &ui;
  // The clock returns the same moment on every call, so dates and status texts derived from "now"
  // match the layout's day.
  c.Now = [] { return QDateTime(QDate(2024, 4, 1), QTime(10, 0)); };
  c.ProgramFolder = layout.programFolder;
  c.ProgramName = QStringLiteral("TidepostPro");
  c.Settings = shell::LoadDeploymentSettings(layout.programFolder + QStringLiteral("/TidepostPro.settings"));
  c.WireConnections();
  return shell::Init(c);
}

QStringList SampleRun::LogTexts() const {
  QStringList texts;
  QFile f(layout.programFolder + QStringLiteral("/err.log"));
  // A missing or unreadable err.log yields an empty list rather than a failure, so callers must
  // check for emptiness themselves.
  if (!f.open(QIODevice::ReadOnly)) return texts;
  // Lines are split on CRLF and empty ones dropped. Each kept line loses everything up to and
  // including the first ") - ", leaving only the logged text.
  for (const QString& line : QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
    texts << line.mid(line.indexOf(QStringLiteral(") - ")) + 4);
  return texts;
}

}  // namespace apptest
