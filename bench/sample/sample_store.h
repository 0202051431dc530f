#pragma once
// Sample data for the demo, the end-to-end test and the benchmark: a store
// laid out under a drive root (store database file, optionally a store-side
// SQL Server catalog, configuration and deployment settings), a directory
// "認証" and a head office holding a busy day of this store's rows in every
// table that the restore brings back, and some rows of another store.
//
// The schemas are the fixture schemas of the databases (a folder holding
// store/, head/ and directory/ with NN_topic.sql files). Rows are generated
// from the head office's table definitions: the store's code in 店舗コード,
// the day (with a time of day) in date-time columns, codes that begin with
// the day as yyyyMMdd, staff numbers of the store's staff, amounts in money
// columns.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>
#include <utility>
#include <vector>

namespace app::sample {

struct Volume {
  int slips = 40;            // 売上テーブル (the provisional twin gets a tenth)
  int linesPerSlip = 3;      // 売上明細テーブル per slip
  int customers = 60;        // 顧客マスタ2
  int reservations = 40;     // 予約テーブル (history, cancellations, refusals: a tenth)
  int cashRows = 8;          // each cash, payout and drawer table
  int otherRows = 6;         // every other table
  int otherStoreShare = 10;  // rows of the other store: this many percent
};

struct Layout {
  QString fixtures;       // folder with store/, head/ and directory/
  QString driveRoot;      // where c:\ lands
  QString serverFolder;   // folder of the "sqlite:" server
  QString programFolder;  // the program's folder: TidepostPro.ini, settings
  QString storeCode = QStringLiteral("0000012345");
  QString storeName = QStringLiteral("青山店");
  QString otherStoreCode = QStringLiteral("0000054321");
  // A catalog whose name opens the gated steps of reservations.
  QString headCatalog = QStringLiteral("ノルヴァ本社");
  // The store's data on a store-side SQL Server (catalog pelmoSQL on the
  // same sqlite: server) instead of the store database file.
  bool storeServer = false;
  QDate day = QDate::currentDate();
  Volume volume;
};

// A restored table: its name at the head office and in the store.
struct TablePair {
  int step;  // the restore step that brings it back
  QString head;
  QString store;
};

// The command line of tp_sample_store (without the program's name) read
// into layout; countOnly for --count. Returns the problem, empty when none:
// an unknown argument, an option without its value, a number or a day that
// is none, a required folder missing, or a folder of the store that is not
// absolute (the program refuses those at start-up).
QString ReadArguments(const QStringList& args, Layout& layout, bool& countOnly);

// Creates everything; raises std::runtime_error naming what failed.
// Returns the number of rows of this store written per head-office table.
std::vector<std::pair<QString, long>> LayOut(const Layout& layout);

// The head-office tables that the restore brings back, with their store
// twins, as far as both databases of the layout have them.
std::vector<TablePair> RestoredTables(const Layout& layout);

// Rows per store table in the store database in use.
std::vector<std::pair<QString, long>> StoreRowCounts(const Layout& layout);

// The rows of every restored store table by value (one text per row, the
// columns by name, date-times as their instant), sorted: two reads compare
// equal when the tables hold the same rows. Date-times from stampsFrom (when
// valid) to the time of the read are the stamps a run writes (a sent mark
// with the time of the run) and all read as one mark.
std::map<QString, QStringList> StoreRows(const Layout& layout, const QDateTime& stampsFrom = {});

// The connection strings of the layout's databases.
QString StoreFileConnectionString(const Layout& layout);
QString ServerConnectionString(const Layout& layout, const QString& catalog);

}  // namespace app::sample
