// The whole restore run against a bulk copy of the same rows.
//
// A sample store is laid out with a busy day (by default 1,000 slips of 5
// lines, 2,000 customers, 1,000 reservations and the other categories in
// proportion); the program's restore run (CollectMain with the real step
// table) brings it back into the store database file, and then a bulk copy
// of the same head-office rows (ATTACH and INSERT ... SELECT on SQLite) fills
// a fresh copy of the empty store file. Prints rows per second of both, the
// ratio and the peak memory of the process.
//
// Usage: bench_restore [--fixtures DIR] [--slips N] [--lines N]
//                      [--customers N] [--reservations N]

#include "app/collect_main.h"
#include "app/restore_sequence.h"
#include "sample/sample_store.h"
#include "shell/common.h"
#include "shell/init.h"
#include "shell/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

QStringList Columns(sqlite3* db, const QString& schema, const QString& table) {
  QStringList names;
  sqlite3_stmt* st = nullptr;
  const QByteArray sql = "PRAGMA " + schema.toUtf8() + ".table_info(\"" + table.toUtf8() + "\")";
  sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  sqlite3_finalize(st);
  return names;
}

bool Exec(sqlite3* db, const QString& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK) return true;
  std::fprintf(stderr, "bulk copy: %s\n", error ? error : "?");
  sqlite3_free(error);
  return false;
}

// Copies the store's rows of every restored table from the head office into
// the store file: one ATTACH, one INSERT ... SELECT a table, one transaction.
long BulkCopy(const QString& storeFile, const QString& headFile, const app::sample::Layout& l) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(storeFile.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // The layer's date-time collation; the copy only needs a consistent order.
  sqlite3_create_collation(db, "DT", SQLITE_UTF8, nullptr,
                           [](void*, int n1, const void* a, int n2, const void* b) {
                             const int c = std::memcmp(a, b, static_cast<std::size_t>(std::min(n1, n2)));
                             return c != 0 ? c : n1 - n2;
                           });
  long rows = 0;
  Exec(db, QStringLiteral("ATTACH DATABASE '") + QString(headFile).replace(QLatin1Char('\''), QStringLiteral("''")) +
               QStringLiteral("' AS head"));
  Exec(db, QStringLiteral("BEGIN"));
  for (const app::sample::TablePair& p : app::sample::RestoredTables(l)) {
    // The same categories as the restore run.
    if (!app::RestoreSteps()[static_cast<std::size_t>(p.step - 1)].call) continue;
    const QStringList storeColumns = Columns(db, QStringLiteral("main"), p.store);
    const QSet<QString> target(storeColumns.begin(), storeColumns.end());
    const QStringList headColumns = Columns(db, QStringLiteral("head"), p.head);
    QStringList into, from;
    for (const QString& c : headColumns) {
      if (target.contains(c)) into << QLatin1Char('"') + c + QLatin1Char('"');
    }
    from = into;
    // Staff columns that the store names by its own staff code.
    for (const char* staff : {"スタッフコード", "従業者コード"}) {
      const QString name = QString::fromUtf8(staff);
      if (target.contains(name) && !headColumns.contains(name) && headColumns.contains(QStringLiteral("社員番号"))) {
        into << QLatin1Char('"') + name + QLatin1Char('"');
        from << QStringLiteral("\"社員番号\"");
      }
    }
    if (Exec(db, QStringLiteral("INSERT INTO main.\"") + p.store + QStringLiteral("\" (") + into.join(QStringLiteral(", ")) +
                     QStringLiteral(") SELECT ") + from.join(QStringLiteral(", ")) + QStringLiteral(" FROM head.\"") + p.head +
                     QStringLiteral("\" WHERE \"店舗コード\" = '") + l.storeCode + QStringLiteral("'")))
      rows += sqlite3_changes(db);
  }
  Exec(db, QStringLiteral("COMMIT"));
  sqlite3_close(db);
  return rows;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  QTemporaryDir tmp;
  app::sample::Layout l;
  l.fixtures = QStringLiteral(TP_SOURCE_DIR "/tests/fixtures");
  l.driveRoot = tmp.path() + QStringLiteral("/c");
  l.serverFolder = tmp.path() + QStringLiteral("/server");
  l.programFolder = l.driveRoot + QStringLiteral("/TidepostPro");
  l.volume.slips = 1000;
  l.volume.linesPerSlip = 5;
  l.volume.customers = 2000;
  l.volume.reservations = 1000;
  l.volume.cashRows = 100;
  l.volume.otherRows = 200;
  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    const QString& a = args[i];
    const int n = args[i + 1].toInt();
    if (a == QLatin1String("--fixtures")) l.fixtures = args[i + 1];
    else if (a == QLatin1String("--slips")) l.volume.slips = n;
    else if (a == QLatin1String("--lines")) l.volume.linesPerSlip = n;
    else if (a == QLatin1String("--customers")) l.volume.customers = n;
    else if (a == QLatin1String("--reservations")) l.volume.reservations = n;
    else {
      std::fprintf(stderr, "bench_restore: unknown argument %s\n", qPrintable(a));
      return 2;
    }
  }

  std::printf("laying out the sample store (%d slips x %d lines, %d customers, %d reservations)...\n",
              l.volume.slips, l.volume.linesPerSlip, l.volume.customers, l.volume.reservations);
  long generated = 0;
  for (const auto& [table, rows] : app::sample::LayOut(l)) generated += rows;
  const QString storeFile = l.driveRoot + QStringLiteral("/front/Pelmo.mdb");
  const QString bulkFile = tmp.path() + QStringLiteral("/bulk.sqlite");
  QFile::copy(storeFile, bulkFile);

  // The restore run, as the restore button runs it.
  shell::Common c;
  c.ProgramFolder = l.programFolder;
  c.ProgramName = QStringLiteral("TidepostPro");
  c.Settings = shell::LoadDeploymentSettings(l.programFolder + QStringLiteral("/TidepostPro.settings"));
  c.WireConnections();
  if (shell::Init(c) != 0) {
    std::fprintf(stderr, "bench_restore: start-up failed, see %s/err.log\n", qPrintable(l.programFolder));
    return 1;
  }
  QElapsedTimer timer;
  timer.start();
  app::CollectMain(c, app::RestoreSteps());
  const double restoreSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  long restored = 0;
  for (const auto& [table, rows] : app::sample::StoreRowCounts(l)) restored += rows;

  timer.restart();
  const long copied =
      BulkCopy(bulkFile, QDir(l.serverFolder).filePath(l.headCatalog + QStringLiteral(".sqlite")), l);
  const double bulkSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  const double ratio = (restored / restoreSeconds) > 0 ? (copied / bulkSeconds) / (restored / restoreSeconds) : 0;

  std::printf("head office rows of the store:  %ld\n", generated);
  std::printf("restore run:  %7ld rows in %8.3f s  %10.0f rows/s\n", restored, restoreSeconds,
              restored / restoreSeconds);
  std::printf("bulk copy:    %7ld rows in %8.3f s  %10.0f rows/s\n", copied, bulkSeconds, copied / bulkSeconds);
  std::printf("ratio (bulk rows/s over restore rows/s): %.1fx  (target: within 25x)\n", ratio);
  std::printf("peak memory: %.1f MB  (target: under 150 MB)\n", peakMb);
  return 0;
}
