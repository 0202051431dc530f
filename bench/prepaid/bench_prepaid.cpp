// The prepaid uploads (PriHistCollect in its all-days mode, PriGiMeiAll)
// against a bulk copy of the same rows through raw SQLite.
//
// A store database file is laid out with N prepaid movements (by default
// 20,000, spread over 100 days; half of them already at the "sqlite:" head
// office) and N item lines whose slip codes begin with "2". PriHistCollect
// sends every movement (insert or overwrite); PriGiMeiAll replaces the
// store's item lines at the head office. Each is compared with a bulk copy of
// the same rows through raw SQLite (the store database attached, one
// insert-select). Prints rows per second, the ratio, the statements of each
// connection (each result read once, the connections opened once) and the
// peak memory.
//
// Usage: bench_prepaid [--rows N]

#include "platform/db/connection.h"
#include "shell/common.h"
#include "stock_prepaid/stock_prepaid_senders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Runs every fixture schema file of a folder through the layer: one
// statement per ";" at the end of a line, "--" lines left out.
bool ApplyFolder(db::Connection& cn, const QString& folder) {
  QDir dir(QStringLiteral(TP_SOURCE_DIR "/tests/fixtures/") + folder);
  const QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
  if (files.isEmpty()) return false;
  for (const QString& name : files) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) return false;
    QString statement;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
      if (line.trimmed().startsWith(QLatin1String("--"))) continue;
      statement += line + QLatin1Char('\n');
      if (line.trimmed().endsWith(QLatin1Char(';'))) {
        cn.Execute(statement.trimmed().chopped(1));
        statement.clear();
      }
    }
  }
  return true;
}

bool Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
    sqlite3_free(error);
    return false;
  }
  return true;
}

// The store's table copied in one insert-select into a table of the same
// layout in the head-office database.
double BulkCopy(const QString& from, const QString& to, const char* table, long* rows) {
  QElapsedTimer t;
  t.start();
  sqlite3* db = nullptr;
  sqlite3_open(to.toUtf8().constData(), &db);
  // The layer's date-time collation, as plain text order here.
  sqlite3_create_collation(db, "DT", SQLITE_UTF8, nullptr, [](void*, int n1, const void* a, int n2, const void* b) {
    const int c = std::memcmp(a, b, static_cast<size_t>(std::min(n1, n2)));
    return c != 0 ? c : n1 - n2;
  });
  Exec(db, ("ATTACH DATABASE '" + from.toUtf8() + "' AS src").constData());
  Exec(db, "DROP TABLE IF EXISTS bulk_copy");
  Exec(db, "BEGIN");
  Exec(db, (QByteArray("CREATE TABLE bulk_copy AS SELECT * FROM src.") + table + " WHERE 0").constData());
  Exec(db, (QByteArray("INSERT INTO bulk_copy SELECT * FROM src.") + table).constData());
  *rows = sqlite3_changes(db);
  Exec(db, "COMMIT");
  const double seconds = t.nsecsElapsed() / 1e9;
  Exec(db, "DROP TABLE IF EXISTS bulk_copy");
  Exec(db, "DETACH DATABASE src");
  sqlite3_close(db);
  return seconds;
}

long PeakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int rows = 20000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rows") == 0) rows = std::atoi(argv[++i]);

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
  c.HeadDbName = QStringLiteral("ドルベナ本社");
  c.ProgramFolder = tmp.path();
  c.ProgramName = QStringLiteral("TidepostPro");
  QDateTime now = QDateTime::currentDateTime();
  c.Now = [&now] { return now; };
  c.WireConnections();
  c.cnLocal.Open(QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=c:\\front\\Pelmo.mdb;"));
  c.cnHead.Open(QStringLiteral("Provider=SQLOLEDB;Initial Catalog=HQ;User ID=sa;Password=x;Network Address=sqlite:") +
                server + QLatin1Char(';'));
  if (!ApplyFolder(c.cnLocal, QStringLiteral("store")) || !ApplyFolder(c.cnHead, QStringLiteral("head"))) return 1;

  // The head office finds a store's movements and lines by their keys.
  c.cnHead.Execute(QStringLiteral("CREATE INDEX プリペイド履歴_キー ON プリペイド履歴テーブル (店舗コード, プリペイド履歴コード)"));
  c.cnHead.Execute(QStringLiteral("CREATE INDEX プリペイド技術明細_店舗 ON プリペイド技術明細テーブル (店舗コード, 伝票コード)"));
  c.cnLocal.Execute(QStringLiteral("CREATE INDEX プリペイド技術明細_伝票 ON プリペイド技術明細テーブル (伝票コード)"));

  c.cnLocal.Execute(QStringLiteral("INSERT INTO 従業者マスタ (従業者コード, 従業者名, 社員番号) VALUES ('S01', 'Hanako', 'E01')"));
  const QDate first(2024, 1, 1);
  c.cnLocal.BeginTrans();
  c.cnHead.BeginTrans();
  for (int i = 0; i < rows; ++i) {
    const QString code = QStringLiteral("'P%1'").arg(i, 8, 10, QLatin1Char('0'));
    const QString day = first.addDays(i % 100).toString(QStringLiteral("yyyy/MM/dd"));
    c.cnLocal.Execute(QStringLiteral("INSERT INTO プリペイド履歴テーブル (プリペイド履歴コード, プリペイド入出金区分, "
                                     "プリペイド発行コード, プリペイドコード, 販売価格, プリペイド金額, 顧客コード, 伝票コード, "
                                     "金額, 残金, 購入日, 使用日, 有効期限, 購入店コード, 使用店コード, 従業者コード, "
                                     "支払区分, 現金, 実売上金額, 実行日) VALUES (") +
                      code + QStringLiteral(", '1', 'I%1', 'PP1', 10000, 11000, 'C%1', '2%1', 1000, 10000, '%2', '%2', "
                                            "'2025/12/31', '0000123456', '0000123456', 'S01', '1', 1000, 900, '%2')")
                                 .arg(i)
                                 .arg(day));
    c.cnLocal.Execute(QStringLiteral("INSERT INTO プリペイド技術明細テーブル (伝票コード, [No], 技術商品コード, 技術商品名, 数量, "
                                     "単価, 金額, プリペイド金額, FLG, 割引額) VALUES ('2%1', 1, 'G1', 'Cut', 1, 3000, 3000, "
                                     "3000, '1', 0)")
                          .arg(i, 11, 10, QLatin1Char('0')));
    if (i % 2 == 0)
      c.cnHead.Execute(QStringLiteral("INSERT INTO プリペイド履歴テーブル (店舗コード, プリペイド履歴コード, 使用日, 金額) VALUES "
                                      "('0000123456', ") +
                       code + QStringLiteral(", '%1', 1)").arg(day));
  }
  c.cnLocal.CommitTrans();
  c.cnHead.CommitTrans();

  long local = c.cnLocal.StatementCount(), head = c.cnHead.StatementCount();
  QElapsedTimer timer;
  timer.start();
  const int sent = stock_prepaid::PriHistCollect(c, first, QStringLiteral("ALL"));
  const double histSeconds = timer.nsecsElapsed() / 1e9;
  const long histLocal = c.cnLocal.StatementCount() - local, histHead = c.cnHead.StatementCount() - head;
  const long atHead = c.cnHead.Execute(QStringLiteral("SELECT プリペイド履歴コード FROM プリペイド履歴テーブル")).RecordCount();

  local = c.cnLocal.StatementCount();
  head = c.cnHead.StatementCount();
  timer.restart();
  const int resent = stock_prepaid::PriGiMeiAll(c);
  const double itemSeconds = timer.nsecsElapsed() / 1e9;
  const long itemLocal = c.cnLocal.StatementCount() - local, itemHead = c.cnHead.StatementCount() - head;
  const long lines = c.cnHead.Execute(QStringLiteral("SELECT 伝票コード FROM プリペイド技術明細テーブル")).RecordCount();
  c.cnLocal.Close();
  c.cnHead.Close();

  long histCopied = 0, itemCopied = 0;
  const double histBulk = BulkCopy(storePath, headPath, "プリペイド履歴テーブル", &histCopied);
  const double itemBulk = BulkCopy(storePath, headPath, "プリペイド技術明細テーブル", &itemCopied);

  std::printf("movements:                %d (half already at the head office), item lines: %d\n", rows, rows);
  std::printf("PriHistCollect (all days): %.3f s, %ld at the head office, %.0f rows/s%s\n", histSeconds, atHead,
              rows / histSeconds, sent != 0 ? " (FAILED)" : "");
  std::printf("  statements:             store %ld, head office %ld\n", histLocal, histHead);
  std::printf("  bulk copy (raw SQLite): %.4f s, %ld rows, %.0f rows/s\n", histBulk, histCopied, histCopied / histBulk);
  std::printf("  ratio:                  %.1fx (target: within 25x)\n", histSeconds / histBulk);
  std::printf("PriGiMeiAll:              %.3f s, %ld lines, %.0f rows/s%s\n", itemSeconds, lines, lines / itemSeconds,
              resent != 0 ? " (FAILED)" : "");
  std::printf("  statements:             store %ld, head office %ld\n", itemLocal, itemHead);
  std::printf("  bulk copy (raw SQLite): %.4f s, %ld rows, %.0f rows/s\n", itemBulk, itemCopied, itemCopied / itemBulk);
  std::printf("  ratio:                  %.1fx (target: within 25x)\n", itemSeconds / itemBulk);
  std::printf("peak memory:              %ld KiB\n", PeakKiB());
  return sent != 0 || resent != 0 || atHead != rows || lines != rows ? 1 : 0;
}
