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
  const QString problem = app::sample::ReadArguments(QCoreApplication::arguments().mid(1), l, countOnly);
  if (!problem.isEmpty()) {
    std::fprintf(stderr, "tp_sample_store: %s\n", qPrintable(problem));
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
