// Slip corrections: UriageUpdate_DORBI applying pending header and line
// corrections to a store database file, against the same look-ups, deletes,
// inserts and marks through raw prepared SQLite statements on copies of the
// same two files, in the same run. Half of the slips are already in the
// store (replaced), half are new. Prints rows per second and the ratio.
//
//   bench_corrections [slips] [lines per slip]     (default 5000 slips, 3 lines)

#include "corrections/corrections_senders.h"
#include "platform/db/connection.h"
#include "shell/common.h"

#include <sqlite3.h>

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

// The store code given to the shell as StoreCode, written into every seeded head-office row, and
// used by the raw queue to select and mark its rows.
const QString kStore = QStringLiteral("0000301234");

// Prints the label with the connection's message, or with nothing when there is no connection, and
// exits with 1.
void Fail(const char* what, sqlite3* db) {
  std::fprintf(stderr, "bench_corrections: %s: %s\n", what, db ? sqlite3_errmsg(db) : "");
  std::exit(1);
}

void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) Fail(what, db);
}

// Runs the statements of a fixture file through the layer.
void Apply(db::Connection& cn, const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) Fail(qPrintable(file), nullptr);
  QString statement;
  for (QString line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
    const QString t = line.trimmed();
    // Comment lines are skipped, and blank lines only while no statement is under way. A statement
    // ends at a line whose trimmed text ends in ';' and is run with that ';' still included, so
    // text after the last ';' never runs.
    if (t.startsWith(QLatin1String("--")) || (t.isEmpty() && statement.isEmpty())) continue;
    statement += line + QLatin1Char('\n');
    if (t.endsWith(QLatin1Char(';'))) {
      cn.Execute(statement);
      statement.clear();
    }
  }
}

// Compares bytes over the shorter length, and on a tie the shorter value sorts first: "2013/04/01"
// against "2013/04/01 10:00" ties on 10 bytes and returns 10 - 16 = -6. It is registered as DT so
// that raw connections can use tables whose columns declare that collation.
int BinaryCompare(void*, int n1, const void* a, int n2, const void* b) {
  const int r = std::memcmp(a, b, static_cast<std::size_t>(n1 < n2 ? n1 : n2));
  return r != 0 ? r : n1 - n2;
}

sqlite3* OpenRaw(const QString& path) {
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
  Check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr), db,
        "pragma");
  Check(sqlite3_create_collation(db, "DT", SQLITE_UTF8, nullptr, BinaryCompare), db, "collation");
  return db;
}

// On a prepare failure the SQL text itself serves as the label in the message.
sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, sql.c_str());
  return st;
}

void Exec(sqlite3* db, const char* sql) { Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

// The pending corrections at the head office and half of the slips in the store.
void Seed(const QString& headPath, const QString& storePath, int slips, int lines) {
  // Both files are seeded through raw connections, each inside one transaction that is committed
  // after every row is written.
  sqlite3* head = OpenRaw(headPath);
  sqlite3* store = OpenRaw(storePath);
  Exec(head, "BEGIN");
  Exec(store, "BEGIN");
  // ?1 is the store code and ?2 the slip code; every other column is a constant. The line
  // statement adds ?3 as the line number.
  sqlite3_stmt* slip = Prepare(head,
      "insert into 売上修正テーブル (店舗コード, 伝票コード, 顧客コード, 売上日, 売上時間, 小計, 消費税, 合計, 金額計, "
      "値引額計, 現金, カード, プリペイド, 端数処理額, カード支払額, カード支払額_2, 消費税_総額, g1, g2, g3, g4, g5, "
      "s1, s2, メモ, chk_flg) values (?1, ?2, 'K0001', '2013/04/01', '10:15:00', 10000, 800, 10800, 10800, 0, 10800, "
      "0, 0, 0, 0, 0, 800, 1, 2, 3, 4, 5, 6, 7, 'memo', 1)");
  sqlite3_stmt* line = Prepare(head,
      "insert into 売上明細修正テーブル (店舗コード, 伝票コード, 行No, 技術商品コード, 数量, 単価, 金額, 値引区分, "
      "税区分, 明細担当者コード, 明細者比, 明細者分配額, 主技術者分配額, 消費税) values (?1, ?2, ?3, 'C001', 1, 3600, "
      "3600, '0', '1', 'S01', 100, 3600, 0, 288)");
  // Store rows are marked 'OLD', so the ones that the corrections replace can be told from the new
  // ones.
  sqlite3_stmt* old = Prepare(store, "insert into 売上テーブル (伝票コード, 顧客コード) values (?1, 'OLD')");
  sqlite3_stmt* oldLine =
      Prepare(store, "insert into 売上明細テーブル (伝票コード, 行No, 技術商品コード) values (?1, ?2, 'OLD')");
  const std::string store10 = kStore.toStdString();
  // i = 7 gives the code "201304010007". Only even i also get a store slip and all of its lines,
  // so for an odd count the store holds one slip more than half: 5 slips seed 0, 2 and 4.
  for (int i = 0; i < slips; ++i) {
    char code[32];
    std::snprintf(code, sizeof code, "20130401%04d", i);
    sqlite3_bind_text(slip, 1, store10.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(slip, 2, code, -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(slip), head, "seed slip");
    sqlite3_reset(slip);
    for (int n = 1; n <= lines; ++n) {
      sqlite3_bind_text(line, 1, store10.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(line, 2, code, -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(line, 3, n);
      Check(sqlite3_step(line), head, "seed line");
      sqlite3_reset(line);
      if (i % 2 == 0) {
        sqlite3_bind_text(oldLine, 1, code, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(oldLine, 2, n);
        Check(sqlite3_step(oldLine), store, "seed store line");
        sqlite3_reset(oldLine);
      }
    }
    if (i % 2 == 0) {
      sqlite3_bind_text(old, 1, code, -1, SQLITE_TRANSIENT);
      Check(sqlite3_step(old), store, "seed store slip");
      sqlite3_reset(old);
    }
  }
  for (sqlite3_stmt* st : {slip, line, old, oldLine}) sqlite3_finalize(st);
  Exec(head, "COMMIT");
  Exec(store, "COMMIT");
  sqlite3_close(head);
  sqlite3_close(store);
}

// One queue through raw prepared statements: the pending rows read once; per
// row the look-up, delete and insert in one transaction, then the mark.
long RawQueue(sqlite3* head, sqlite3* store, const char* queue, const char* table, bool line) {
  const std::string q(queue), t(table);
  // Selects this store's queue rows that have no 更新結果 yet.
  sqlite3_stmt* pending =
      Prepare(head, "SELECT * FROM " + q + " WHERE 店舗コード = ?1 AND 更新結果 IS NULL");
  const std::string store10 = kStore.toStdString();
  sqlite3_bind_text(pending, 1, store10.c_str(), -1, SQLITE_TRANSIENT);
  // The store columns: every column of the queue row but 店舗コード and 更新結果.
  std::string names, marks;
  std::vector<int> from;
  // Column names come from the prepared statement before any step. names and marks build the
  // insert's column list and its placeholders, and from maps insert parameter k+1 to the pending
  // column from[k], skipping 店舗コード and 更新結果.
  for (int i = 0; i < sqlite3_column_count(pending); ++i) {
    const std::string name = sqlite3_column_name(pending, i);
    if (name == "店舗コード" || name == "更新結果") continue;
    names += (from.empty() ? "" : ", ") + name;
    marks += (from.empty() ? "?" : ", ?");
    from.push_back(i);
  }
  // Line tables are keyed by slip code and line number, header tables by slip code alone.
  const std::string key = line ? " WHERE 伝票コード = ?1 AND 行No = ?2" : " WHERE 伝票コード = ?1";
  sqlite3_stmt* find = Prepare(store, "SELECT * FROM " + t + key);
  sqlite3_stmt* del = Prepare(store, "DELETE FROM " + t + key);
  sqlite3_stmt* ins = Prepare(store, "INSERT INTO " + t + " (" + names + ") VALUES (" + marks + ")");
  // The mark takes the store code as ?3, so ?1 and ?2 can be bound by the same bindKey that serves
  // find and del.
  sqlite3_stmt* mark = Prepare(head, "UPDATE " + q + " SET 更新結果 = '2' WHERE 店舗コード = ?3 AND 伝票コード = ?1" +
                                         (line ? " AND 行No = ?2" : ""));
  // Positions of the key columns in the pending row, or -1 when no column of that name exists.
  const int codeCol = [&] {
    for (int i = 0; i < sqlite3_column_count(pending); ++i)
      if (std::string(sqlite3_column_name(pending, i)) == "伝票コード") return i;
    return -1;
  }();
  const int noCol = [&] {
    for (int i = 0; i < sqlite3_column_count(pending); ++i)
      if (std::string(sqlite3_column_name(pending, i)) == "行No") return i;
    return -1;
  }();
  long rows = 0;
  // Binds the current pending row's key values to ?1, and also to ?2 for lines.
  auto bindKey = [&](sqlite3_stmt* st) {
    sqlite3_bind_value(st, 1, sqlite3_column_value(pending, codeCol));
    if (line) sqlite3_bind_value(st, 2, sqlite3_column_value(pending, noCol));
  };
  // Each pending row gets its own store transaction around the look-up, delete and insert. The
  // mark on the head file follows after the commit, outside that transaction.
  while (sqlite3_step(pending) == SQLITE_ROW) {
    Exec(store, "BEGIN");
    bindKey(find);
    // The look-up only decides whether an old row has to be deleted before the insert.
    const bool found = sqlite3_step(find) == SQLITE_ROW;
    sqlite3_reset(find);
    if (found) {
      bindKey(del);
      Check(sqlite3_step(del), store, "delete");
      sqlite3_reset(del);
    }
    // The insert takes every copied column of the pending row, in the order that from records.
    for (std::size_t i = 0; i < from.size(); ++i)
      sqlite3_bind_value(ins, static_cast<int>(i + 1), sqlite3_column_value(pending, from[i]));
    Check(sqlite3_step(ins), store, "insert");
    sqlite3_reset(ins);
    Exec(store, "COMMIT");
    bindKey(mark);
    sqlite3_bind_text(mark, 3, store10.c_str(), -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(mark), head, "mark");
    sqlite3_reset(mark);
    ++rows;
  }
  for (sqlite3_stmt* st : {pending, find, del, ins, mark}) sqlite3_finalize(st);
  return rows;
}

// The number of rows that the query returns.
long Count(db::Connection& cn, const QString& sql) { return cn.Execute(sql).RecordCount(); }

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication application(argc, argv);
  const int slips = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int lines = argc > 2 ? std::atoi(argv[2]) : 3;
  QTemporaryDir tmp;
  // The fixtures are read from tests/fixtures under TP_SOURCE_DIR.
  const QString fixtures = QStringLiteral(TP_SOURCE_DIR "/tests/fixtures");
  const QString root = tmp.path() + QStringLiteral("/c");
  const QString server = tmp.path() + QStringLiteral("/server");
  QDir().mkpath(root + QStringLiteral("/front"));
  QDir().mkpath(server);
  QDir().mkpath(root + QStringLiteral("/TidepostPro"));
  // The store file is created at root/front/Pelmo.mdb, the path that the connection strings give
  // as c:\front\Pelmo.mdb, with Settings.DriveRoot set to root.
  const QString storePath = root + QStringLiteral("/front/Pelmo.mdb");
  const QString headPath = server + QStringLiteral("/HQ.sqlite");

  shell::Common c;
  c.Settings.DriveRoot = root;
  c.ProgramFolder = root + QStringLiteral("/TidepostPro");
  c.ProgramName = QStringLiteral("TidepostPro");
  c.StoreCode = kStore;
  c.CompanyTag = QStringLiteral("DORBI");
  // Connections are wired before either is opened.
  c.WireConnections();
  db::Connection::CreateDatabaseFile(storePath);
  db::Connection::CreateDatabaseFile(headPath);
  c.cnLocal.Open(QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=c:\\front\\Pelmo.mdb;"));
  c.cnHead.Open(QStringLiteral("Provider=SQLOLEDB;Initial Catalog=HQ;User ID=sa;Network Address=sqlite:") + server +
                QLatin1Char(';'));
  // Schema fixtures for each side. Both connections are closed afterwards so that Seed can write
  // the files through its own raw connections.
  for (const char* f : {"store/20_sales.sql", "store/80_corrections.sql"})
    Apply(c.cnLocal, fixtures + QLatin1Char('/') + QString::fromUtf8(f));
  for (const char* f : {"head/10_log.sql", "head/80_corrections.sql"})
    Apply(c.cnHead, fixtures + QLatin1Char('/') + QString::fromUtf8(f));
  c.cnLocal.Close();
  c.cnHead.Close();

  std::printf("seeding %d slip corrections with %d lines each...\n", slips, lines);
  Seed(headPath, storePath, slips, lines);
  // Copies taken after seeding give the raw run the same rows that the layer will see.
  const QString rawStore = tmp.path() + QStringLiteral("/raw_store.sqlite");
  const QString rawHead = tmp.path() + QStringLiteral("/raw_head.sqlite");
  QFile::copy(storePath, rawStore);
  QFile::copy(headPath, rawHead);

  c.cnLocal.Open(QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=c:\\front\\Pelmo.mdb;"));
  c.cnHead.Open(QStringLiteral("Provider=SQLOLEDB;Initial Catalog=HQ;User ID=sa;Network Address=sqlite:") + server +
                QLatin1Char(';'));
  QElapsedTimer timer;
  timer.start();
  // Only the correction call itself is timed; the counting after it is not.
  corrections::UriageUpdate_DORBI(c);
  const double layerSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  // Counts the rows marked '2' in both queues. The expected count is slips × (1 + lines): 5000 × 4
  // = 20000 by default. On a mismatch the raw run is skipped and err.log in the program folder is
  // named.
  const long applied = Count(c.cnHead, QStringLiteral("SELECT 伝票コード FROM 売上修正テーブル WHERE 更新結果 = '2'")) +
                       Count(c.cnHead, QStringLiteral("SELECT 伝票コード FROM 売上明細修正テーブル WHERE 更新結果 = '2'"));
  const long expected = static_cast<long>(slips) * (1 + lines);
  if (applied != expected) {
    std::fprintf(stderr, "bench_corrections: %ld of %ld rows applied, see %s/err.log\n", applied, expected,
                 qPrintable(c.ProgramFolder));
    return 1;
  }

  // The raw run works on the copies: headers first, then lines, with one timer covering both
  // queues.
  sqlite3* head = OpenRaw(rawHead);
  sqlite3* store = OpenRaw(rawStore);
  timer.restart();
  long raw = RawQueue(head, store, "売上修正テーブル", "売上テーブル", false);
  raw += RawQueue(head, store, "売上明細修正テーブル", "売上明細テーブル", true);
  const double rawSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  sqlite3_close(head);
  sqlite3_close(store);

  std::printf("UriageUpdate_DORBI: %7ld rows in %8.3f s  %10.0f rows/s\n", applied, layerSeconds,
              applied / layerSeconds);
  std::printf("raw statements:     %7ld rows in %8.3f s  %10.0f rows/s\n", raw, rawSeconds, raw / rawSeconds);
  // The ratio divides the raw rows per second by the layer's rows per second.
  std::printf("ratio (raw rows/s over UriageUpdate_DORBI rows/s): %.1fx  (target: within 25x)\n",
              (raw / rawSeconds) / (applied / layerSeconds));
  return 0;
}
