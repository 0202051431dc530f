// Lays out a sample store for the restore tool (the demo's data), or prints
// the rows per table of a laid-out store.
//
//   tp_sample_store --fixtures DIR --root DIR --server DIR --program DIR
//                   [--store-server] [--day yyyy-MM-dd] [--slips N]
//                   [--lines N] [--customers N] [--reservations N]
//                   [--cash N] [--other N] [--count]

#include "sample/sample_store.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  app::sample::Layout l;
  bool countOnly = false;
  const QStringList args = QCoreApplication::arguments();
  auto number = [&](int& i) {
    bool ok = false;
    const int n = i + 1 < args.size() ? args[++i].toInt(&ok) : 0;
    if (!ok || n < 0) {
      std::fprintf(stderr, "tp_sample_store: %s needs a number\n", qPrintable(args[i - 1]));
      std::exit(2);
    }
    return n;
  };
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    auto text = [&] { return i + 1 < args.size() ? args[++i] : QString(); };
    if (a == QLatin1String("--fixtures")) l.fixtures = text();
    else if (a == QLatin1String("--root")) l.driveRoot = text();
    else if (a == QLatin1String("--server")) l.serverFolder = text();
    else if (a == QLatin1String("--program")) l.programFolder = text();
    else if (a == QLatin1String("--store-server")) l.storeServer = true;
    else if (a == QLatin1String("--day")) l.day = QDate::fromString(text(), Qt::ISODate);
    else if (a == QLatin1String("--slips")) l.volume.slips = number(i);
    else if (a == QLatin1String("--lines")) l.volume.linesPerSlip = std::max(1, number(i));
    else if (a == QLatin1String("--customers")) l.volume.customers = number(i);
    else if (a == QLatin1String("--reservations")) l.volume.reservations = number(i);
    else if (a == QLatin1String("--cash")) l.volume.cashRows = number(i);
    else if (a == QLatin1String("--other")) l.volume.otherRows = number(i);
    else if (a == QLatin1String("--count")) countOnly = true;
    else {
      std::fprintf(stderr, "tp_sample_store: unknown argument %s\n", qPrintable(a));
      return 2;
    }
  }
  if (l.driveRoot.isEmpty() || l.serverFolder.isEmpty() || (!countOnly && (l.fixtures.isEmpty() || l.programFolder.isEmpty())) ||
      !l.day.isValid()) {
    std::fprintf(stderr, "tp_sample_store: --fixtures, --root, --server and --program are required\n");
    return 2;
  }
  try {
    if (!countOnly) {
      long total = 0;
      for (const auto& [table, rows] : app::sample::LayOut(l)) total += rows;
      std::printf("head office %s: %ld rows of store %s on %s\n", qPrintable(l.headCatalog), total,
                  qPrintable(l.storeCode), qPrintable(l.day.toString(Qt::ISODate)));
      return 0;
    }
    for (const auto& [table, rows] : app::sample::StoreRowCounts(l))
      std::printf("%8ld  %s\n", rows, table.toUtf8().constData());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tp_sample_store: %s\n", e.what());
    return 1;
  }
}
