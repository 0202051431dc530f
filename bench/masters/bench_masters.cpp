// The catalogue upload (GiMstGet) against a bulk copy of the same rows.
//
// A store database file is laid out with N catalogue items (by default
// 20,000, all of kind 1) and an empty "sqlite:" head office; GiMstGet copies
// them to the head office, and then a bulk copy of the same store rows
// through raw SQLite (one prepared SELECT, one prepared INSERT, one
// transaction) replaces them again. Prints rows per second of both, the
// ratio, and how many statements each connection ran (the store rows are
// read once; the connections are opened once).
//
// Usage: bench_masters [--items N]

#include "masters/masters_senders.h"
#include "platform/db/connection.h"
#include "shell/common.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

namespace {

// The catalogue columns (the store's table; the head office's has 店舗コード in front).
const char* const kColumns =
    "技術商品コード TEXT, 技術商品名 TEXT, 技術商品名正式名称 TEXT, 単価 MONEY, 分類区分 TEXT, 中区分 TEXT, 税区分 TEXT, "
    "会員値引区分 TEXT, 仕入価格 MONEY, 仕入先コード TEXT, 品目コード TEXT, 店販商品区分 TEXT, 値引対象区分 TEXT, "
    "発注点 TEXT, 印刷Flg BIT, ポイント対象外Flg TEXT, jan_cd TEXT, jan_cd2 TEXT, jan_cd3 TEXT, 早朝区分 TEXT, "
    "棚卸区分 TEXT, 振替コード TEXT, 技術分類区分 TEXT, 表示順_集計表 TEXT, メーカーコード TEXT, ブランドコード TEXT, "
    "契約金額 MONEY, 商品区分 TEXT, 消化区分 TEXT, 消化日数 INTEGER, 備品FLG INTEGER, 予約技術商品コード INTEGER, "
    "会員値引区分_QK INTEGER, 会員値引区分_ZP INTEGER, 表示順 INTEGER, FLG TEXT";

// Runs SQL text that returns no rows and reports failure on stderr together with SQLite's message,
// or "?" when SQLite gives none; the message buffer is freed in either case.
bool Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
    sqlite3_free(error);
    return false;
  }
  return true;
}

// Writes the sample catalogue straight into the store file with raw SQLite, inside one transaction
// and through one prepared INSERT that is reset and rebound for each row; returns false on the
// first failing open, prepare, step or commit.
bool Fill(const QString& path, int items) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) return false;
  bool ok = Exec(db, "BEGIN");
  sqlite3_stmt* st = nullptr;
  ok = ok && sqlite3_prepare_v2(db,
                                "INSERT INTO 技術商品マスタ (技術商品コード, 技術商品名, 技術商品名正式名称, 単価, 分類区分, "
                                "中区分, 税区分, 仕入価格, 印刷Flg, jan_cd, jan_cd2, 表示順, FLG, 消化日数) "
                                "VALUES (?, ?, ?, ?, '1', '2', '1', ?, 1, ?, NULL, ?, '1', NULL)",
                                -1, &st, nullptr) == SQLITE_OK;
  // The loop stops at the first row whose step does not finish, and in that case the COMMIT below
  // is skipped.
  for (int i = 0; ok && i < items; ++i) {
    // Each code is "1" followed by the row number padded to six digits, so every row is of kind 1
    // (row 42 gives "1000042").
    const QByteArray code = QByteArray("1") + QByteArray::number(i).rightJustified(6, '0');
    // Every tenth name carries a single quote, as in "Item 40's".
    const QByteArray name = "Item " + QByteArray::number(i) + (i % 10 == 0 ? "'s" : "");
    sqlite3_bind_text(st, 1, code.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, name.constData(), -1, SQLITE_TRANSIENT);
    // The formal name is NULL on every third row, and the purchase price below is NULL on every
    // fourth, so the copy also moves NULLs.
    if (i % 3 == 0) sqlite3_bind_null(st, 3); else sqlite3_bind_text(st, 3, name.constData(), -1, SQLITE_TRANSIENT);
    // The unit price cycles from 1000 to 5999; row 5003 gets 1003.
    sqlite3_bind_int(st, 4, 1000 + i % 5000);
    if (i % 4 == 0) sqlite3_bind_null(st, 5); else sqlite3_bind_int(st, 5, 500);
    // The JAN code is "49" followed by the item code, so row 42 gives "491000042".
    sqlite3_bind_text(st, 6, ("49" + code).constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 7, i);
    ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  ok = ok && Exec(db, "COMMIT");
  sqlite3_close(db);
  return ok;
}

// The bulk copy: the store's rows of kind 1 replaced at the head office with
// prepared statements in one transaction.
long BulkCopy(const QString& storePath, const QString& headPath) {
  // Opens its own SQLite handles on the two files, with the store opened read-only.
  sqlite3* store = nullptr;
  sqlite3* head = nullptr;
  sqlite3_open_v2(storePath.toUtf8().constData(), &store, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_open(headPath.toUtf8().constData(), &head);
  long rows = 0;
  sqlite3_stmt* sel = nullptr;
  sqlite3_stmt* ins = nullptr;
  // Every code written by Fill begins with "1", so this selects every store row.
  sqlite3_prepare_v2(store, "SELECT * FROM 技術商品マスタ WHERE 技術商品コード LIKE '1%'", -1, &sel, nullptr);
  const int n = sqlite3_column_count(sel);
  // There is one placeholder for the store code and one for each store column, because the
  // head-office table has 店舗コード in front of the same columns. With 36 columns that makes 37
  // placeholders.
  QByteArray sql = "INSERT INTO 技術商品マスタ VALUES (?";
  for (int i = 0; i < n; ++i) sql += ", ?";
  sql += ")";
  Exec(head, "BEGIN");
  // Removes the rows GiMstGet uploaded for this store, so the copy replaces them instead of adding
  // a second set.
  Exec(head, "DELETE FROM 技術商品マスタ WHERE 店舗コード = '0000123456' AND 技術商品コード LIKE '1%'");
  sqlite3_prepare_v2(head, sql.constData(), -1, &ins, nullptr);
  while (sqlite3_step(sel) == SQLITE_ROW) {
    sqlite3_bind_text(ins, 1, "0000123456", -1, SQLITE_STATIC);
    // The current SELECT row is bound column by column, shifted by one placeholder, before the
    // SELECT is stepped again.
    for (int i = 0; i < n; ++i) sqlite3_bind_value(ins, i + 2, sqlite3_column_value(sel, i));
    // Only inserts that finish are counted, so a return value below the item count shows rows that
    // failed.
    if (sqlite3_step(ins) == SQLITE_DONE) ++rows;
    sqlite3_reset(ins);
  }
  Exec(head, "COMMIT");
  sqlite3_finalize(ins);
  sqlite3_finalize(sel);
  sqlite3_close(head);
  sqlite3_close(store);
  return rows;
}

// Counts every head-office catalogue row regardless of store, and returns -1 when the count query
// yields no row.
long Count(const QString& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM 技術商品マスタ", -1, &st, nullptr);
  const long n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int items = 20000;
  // A trailing "--items" with no value after it is ignored.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--items") == 0) items = std::atoi(argv[++i]);

  QTemporaryDir tmp;
  const QString root = tmp.path() + QStringLiteral("/root");
  const QString server = tmp.path() + QStringLiteral("/server");
  QDir().mkpath(root + QStringLiteral("/front"));
  QDir().mkpath(server);
  const QString storePath = root + QStringLiteral("/front/Pelmo.mdb");
  const QString headPath = server + QStringLiteral("/HQ.sqlite");
  db::Connection::CreateDatabaseFile(storePath);
  db::Connection::CreateDatabaseFile(headPath);

  shell::Common c;
  c.Settings.DriveRoot = root;
  c.StoreCode = QStringLiteral("0000123456");
  c.StoreName = QStringLiteral("Bench");
  c.ProgramFolder = tmp.path();
  c.ProgramName = QStringLiteral("TidepostPro");
  c.cnLocal.Open(QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=c:\\front\\Pelmo.mdb;"));
  c.cnHead.Open(QStringLiteral("Provider=SQLOLEDB;Initial Catalog=HQ;User ID=sa;Password=x;Network Address=sqlite:") +
                server + QLatin1Char(';'));
  c.cnLocal.Execute(QStringLiteral("CREATE TABLE 技術商品マスタ (") + QString::fromUtf8(kColumns) + QLatin1Char(')'));
  c.cnHead.Execute(QStringLiteral("CREATE TABLE 技術商品マスタ (店舗コード TEXT, ") + QString::fromUtf8(kColumns) +
                   QLatin1Char(')'));
  c.cnHead.Execute(QStringLiteral("CREATE TABLE ログテーブル (TEN_CODE TEXT, TEN_NAME TEXT, LOG_TIME TEXT, LOG_MES TEXT)"));
  if (!Fill(storePath, items)) return 1;

  const long localBefore = c.cnLocal.StatementCount();
  const long headBefore = c.cnHead.StatementCount();
  QElapsedTimer timer;
  timer.start();
  // The timer and both statement-count differences cover only this call, so the schema creation
  // above is not counted.
  const bool failed = masters::GiMstGet(c, 1);
  const double upload = timer.nsecsElapsed() / 1e9;
  const long localStatements = c.cnLocal.StatementCount() - localBefore;
  const long headStatements = c.cnHead.StatementCount() - headBefore;
  // The head-office table starts empty, so this count is the number of rows GiMstGet wrote there.
  const long uploaded = Count(headPath);
  // Both layer connections are closed before the bulk copy opens the same files through its own
  // handles.
  c.cnLocal.Close();
  c.cnHead.Close();

  timer.restart();
  const long copied = BulkCopy(storePath, headPath);
  const double bulk = timer.nsecsElapsed() / 1e9;

  std::printf("catalogue items:          %d\n", items);
  std::printf("GiMstGet:                 %.3f s, %ld rows at the head office, %.0f rows/s%s\n", upload, uploaded,
              uploaded / upload, failed ? " (FAILED)" : "");
  std::printf("  store statements:       %ld (probes and one read)\n", localStatements);
  std::printf("  head-office statements: %ld\n", headStatements);
  std::printf("bulk copy (raw SQLite):   %.3f s, %ld rows, %.0f rows/s\n", bulk, copied, copied / bulk);
  // The ratio compares times for the same rows; 2.0 s against 0.1 s prints 20.0x.
  std::printf("ratio:                    %.1fx (target: within 20x)\n", upload / bulk);
  // The exit status is 1 when GiMstGet reports failure or when either path leaves a row count
  // different from the requested number.
  return failed || uploaded != items || copied != items ? 1 : 0;
}
