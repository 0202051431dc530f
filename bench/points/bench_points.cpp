// Point pull: PointGet copying the head office's point balances of 20,000
// customers into the store database file, against one raw SQLite UPDATE of
// the same customers from an attached copy of the balances, in the same run.
// Prints rows per second, the ratio and the peak memory of the process.
//
//   bench_points [customers]     (default 20000)

#include "platform/db/connection.h"
#include "sales/sales_senders.h"
#include "shell/common.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The store code given to the layer; the raw UPDATE does not filter by it.
const QString kStore = QStringLiteral("0000301234");

// Prints the step that failed and SQLite's message when a handle is given, then ends the process
// with status 1.
void Fail(const char* what, sqlite3* db) {
  std::fprintf(stderr, "bench_points: %s: %s\n", what, db ? sqlite3_errmsg(db) : "");
  std::exit(1);
}

// Treats SQLITE_OK, SQLITE_DONE and SQLITE_ROW as success, so one check serves open, prepare and
// step alike.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) Fail(what, db);
}

// Runs the statements of a fixture file through the layer.
void Apply(db::Connection& cn, const QString& file) {
  // Lines starting with "--" are dropped, and blank lines only between statements. A statement is
  // sent with its ";" as soon as a trimmed line ends with one, so "CREATE TABLE t (\n a TEXT\n);"
  // goes out as one call. Text after the last ";" is never executed.
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) Fail(qPrintable(file), nullptr);
  QString statement;
  for (QString line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1String("--")) || (t.isEmpty() && statement.isEmpty())) continue;
    statement += line + QLatin1Char('\n');
    if (t.endsWith(QLatin1Char(';'))) {
      cn.Execute(statement);
      statement.clear();
    }
  }
}

int BinaryCompare(void*, int n1, const void* a, int n2, const void* b) {
  // Compares the common prefix byte by byte, and when that is equal the shorter value sorts first:
  // "ab" against "abc" gives 2 - 3 = -1.
  const int r = std::memcmp(a, b, static_cast<std::size_t>(n1 < n2 ? n1 : n2));
  return r != 0 ? r : n1 - n2;
}

sqlite3* OpenRaw(const QString& path) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
  // Registers the collation under the name DT, so raw handles can prepare statements on tables
  // declared with that collation.
  Check(sqlite3_create_collation(db, "DT", SQLITE_UTF8, nullptr, BinaryCompare), db, "collation");
  return db;
}

void Exec(sqlite3* db, const std::string& sql) { Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str()); }

// The store's customers with points 0 and the head office's balances.
void Seed(const QString& headPath, const QString& storePath, int customers) {
  // Seeds both files with raw handles, each inside its own transaction, after the layer's
  // connections have been closed.
  sqlite3* head = OpenRaw(headPath);
  sqlite3* store = OpenRaw(storePath);
  Exec(head, "BEGIN");
  Exec(store, "BEGIN");
  sqlite3_stmt* balance = nullptr;
  sqlite3_stmt* customer = nullptr;
  Check(sqlite3_prepare_v2(head, "insert into ポイント累計 (顧客コード, 累計ポイント) values (?1, ?2)", -1, &balance, nullptr), head, "prepare");
  Check(sqlite3_prepare_v2(store,
                           "insert into 顧客マスタ (顧客コード, CORVENポイント, 累計ポイント, 買上ポイント) values (?1, '0', '0', '0')",
                           -1, &customer, nullptr),
        store, "prepare");
  for (int i = 0; i < customers; ++i) {
    char code[32];
    // Codes are "K" and seven digits; customer 42 becomes "K0000042".
    std::snprintf(code, sizeof code, "K%07d", i);
    sqlite3_bind_text(customer, 1, code, -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(customer), store, "seed customer");
    sqlite3_reset(customer);
    sqlite3_bind_text(balance, 1, code, -1, SQLITE_TRANSIENT);
    // Balances run from 1 to 5000 and are never 0 (customer 4999 gets 5000, customer 5000 gets 1).
    // Store points start at '0', so every customer PointGet copies shows up in the 累計ポイント <> '0'
    // check.
    sqlite3_bind_int(balance, 2, 1 + i % 5000);
    Check(sqlite3_step(balance), head, "seed balance");
    sqlite3_reset(balance);
  }
  sqlite3_finalize(balance);
  sqlite3_finalize(customer);
  Exec(head, "COMMIT");
  Exec(store, "COMMIT");
  sqlite3_close(head);
  sqlite3_close(store);
}

// ru_maxrss is the process's peak resident size, which on Linux is in kilobytes. It never
// decreases, so the reading after is at least the reading before.
long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  const int customers = argc > 1 ? std::atoi(argv[1]) : 20000;
  QTemporaryDir tmp;
  const QString fixtures = QStringLiteral(TP_SOURCE_DIR "/tests/fixtures");
  const QString root = tmp.path() + QStringLiteral("/c");
  const QString server = tmp.path() + QStringLiteral("/server");
  QDir().mkpath(root + QStringLiteral("/front"));
  QDir().mkpath(server);
  QDir().mkpath(root + QStringLiteral("/TidepostPro"));
  const QString storePath = root + QStringLiteral("/front/Pelmo.mdb");
  const QString headPath = server + QStringLiteral("/HQ.sqlite");

  shell::Common c;
  c.Settings.DriveRoot = root;
  c.ProgramFolder = root + QStringLiteral("/TidepostPro");
  c.ProgramName = QStringLiteral("TidepostPro");
  c.StoreCode = kStore;
  c.WireConnections();
  db::Connection::CreateDatabaseFile(storePath);
  db::Connection::CreateDatabaseFile(headPath);
  const QString local = QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=c:\\front\\Pelmo.mdb;");
  const QString hq = QStringLiteral("Provider=SQLOLEDB;Initial Catalog=HQ;User ID=sa;Network Address=sqlite:") + server +
                     QLatin1Char(';');
  c.cnLocal.Open(local);
  c.cnHead.Open(hq);
  Apply(c.cnLocal, fixtures + QStringLiteral("/store/30_customer.sql"));
  for (const char* f : {"head/10_log.sql", "head/20_sales.sql", "head/20_store_control.sql", "head/30_customer.sql",
                        "head/32_customer_sync.sql", "head/33_point_balance_key.sql"})
    Apply(c.cnHead, fixtures + QLatin1Char('/') + QString::fromUtf8(f));
  c.cnLocal.Close();
  c.cnHead.Close();

  std::printf("seeding %d customers with their balances...\n", customers);
  Seed(headPath, storePath, customers);
  const QString rawStore = tmp.path() + QStringLiteral("/raw_store.sqlite");
  const QString rawHead = tmp.path() + QStringLiteral("/raw_head.sqlite");
  // The copies are taken after seeding and before PointGet runs, so the raw UPDATE starts from the
  // same unchanged points.
  QFile::copy(storePath, rawStore);
  QFile::copy(headPath, rawHead);

  c.cnLocal.Open(local);
  c.cnHead.Open(hq);
  const long memoryBefore = PeakKb();
  QElapsedTimer timer;
  timer.start();
  // Only PointGet is timed. A nonzero return is a failure whose details the layer writes to
  // err.log in the program folder.
  if (sales::PointGet(c) != 0) {
    std::fprintf(stderr, "bench_points: PointGet failed, see %s/err.log\n", qPrintable(c.ProgramFolder));
    return 1;
  }
  const double layerSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  const long memoryAfter = PeakKb();
  const long copied =
      c.cnLocal.Execute(QStringLiteral("SELECT 顧客コード FROM 顧客マスタ WHERE 累計ポイント <> '0'")).RecordCount();
  if (copied != customers) {
    std::fprintf(stderr, "bench_points: %ld of %d balances copied\n", copied, customers);
    return 1;
  }

  sqlite3* store = OpenRaw(rawStore);
  timer.restart();
  // The ATTACH falls inside the raw timing.
  Exec(store, "ATTACH DATABASE '" + rawHead.toStdString() + "' AS h");
  // GROUP BY keeps one balance for each customer, so each store row is matched once. The double
  // CAST writes balances as integer text, so 42 becomes '42'. The seeded codes all start with "K",
  // so the two excluded codes remove no rows here.
  Exec(store,
       "UPDATE 顧客マスタ SET CORVENポイント = b.p, 累計ポイント = b.p, 買上ポイント = b.p"
       " FROM (SELECT 顧客コード AS k, CAST(CAST(累計ポイント AS INTEGER) AS TEXT) AS p FROM h.ポイント累計"
       " WHERE 累計ポイント IS NOT NULL GROUP BY 顧客コード) AS b"
       " WHERE 顧客マスタ.顧客コード = b.k AND 顧客マスタ.顧客コード NOT IN ('00000001', '00000002')");
  // The number of store rows the UPDATE changed, which is the raw side's row count.
  const long raw = sqlite3_changes(store);
  const double rawSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  sqlite3_close(store);

  std::printf("PointGet:        %7ld customers in %8.3f s  %10.0f rows/s\n", copied, layerSeconds, copied / layerSeconds);
  std::printf("raw UPDATE:      %7ld customers in %8.3f s  %10.0f rows/s\n", raw, rawSeconds, raw / rawSeconds);
  // 400,000 raw rows/s against 20,000 PointGet rows/s prints 20.0x.
  std::printf("ratio (raw rows/s over PointGet rows/s): %.1fx  (target: within 25x)\n",
              (raw / rawSeconds) / (copied / layerSeconds));
  std::printf("peak memory: %ld KB before PointGet, %ld KB after\n", memoryBefore, memoryAfter);
  return 0;
}
