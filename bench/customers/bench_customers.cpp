// The customer upload (MemMstSend) and pull (MemMstGet) against a bulk copy
// of the same rows through raw SQLite.
//
// A store database file is laid out with N waiting customers (by default
// 2,000; half of them known to the "sqlite:" head office, with a point
// balance) and the head office enciphers personal fields. MemMstSend sends
// them all; then the head office changes every one of them and MemMstGet
// pulls them back. Each is compared with a bulk copy of the same rows
// through raw SQLite (the other database attached, one insert-select).
// Prints rows per second, the ratio, the statements of each connection (the
// selection is read once, the connections opened once) and the peak memory.
//
// Usage: bench_customers [--customers N]

#include "customers/customers_senders.h"
#include "platform/db/connection.h"
#include "shell/common.h"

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

// Runs a fixture schema file through the layer: one statement per ";" at the
// end of a line, "--" lines left out.
bool Apply(db::Connection& cn, const QString& file) {
  QFile f(QStringLiteral(TP_SOURCE_DIR "/tests/fixtures/") + file);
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

// The store's customers copied in one insert-select into a table of the
// same layout in the other database.
double BulkCopy(const QString& from, const QString& to, long* rows) {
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
  Exec(db, "CREATE TABLE bulk_copy AS SELECT * FROM src.顧客マスタ WHERE 0");
  Exec(db, "INSERT INTO bulk_copy SELECT * FROM src.顧客マスタ");
  *rows = sqlite3_changes(db);
  Exec(db, "COMMIT");
  const double seconds = t.nsecsElapsed() / 1e9;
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
  int customers = 2000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--customers") == 0) customers = std::atoi(argv[++i]);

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
  for (int i = 1; i <= 10; ++i) c.AngoKey[static_cast<size_t>(i)] = QStringLiteral("key%1").arg(i, 2, 10, QLatin1Char('0'));
  c.AngoCode = 3;
  QDateTime now = QDateTime::currentDateTime();
  c.Now = [&now] { return now; };
  c.WireConnections();
  c.cnLocal.Open(QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=c:\\front\\Pelmo.mdb;"));
  c.cnHead.Open(QStringLiteral("Provider=SQLOLEDB;Initial Catalog=HQ;User ID=sa;Password=x;Network Address=sqlite:") +
                server + QLatin1Char(';'));
  for (const char* f : {"store/10_control.sql", "store/15_staff.sql", "store/20_sales.sql", "store/30_customer.sql",
                        "store/31_customer_groups.sql", "store/33_customer_sync.sql"})
    if (!Apply(c.cnLocal, QString::fromUtf8(f))) return 1;
  for (const char* f : {"head/10_log.sql", "head/20_store_control.sql", "head/20_sales.sql", "head/32_customer_sync.sql"})
    if (!Apply(c.cnHead, QString::fromUtf8(f))) return 1;

  // The head office finds customers and balances by their code, the store
  // its sales and adjustments by the customer.
  c.cnHead.Execute(QStringLiteral("CREATE INDEX 顧客マスタ_顧客コード ON 顧客マスタ (顧客コード)"));
  c.cnHead.Execute(QStringLiteral("CREATE INDEX ポイント累計_顧客コード ON ポイント累計 (顧客コード)"));
  c.cnLocal.Execute(QStringLiteral("CREATE INDEX 売上テーブル_顧客コード ON 売上テーブル (顧客コード)"));
  c.cnLocal.Execute(QStringLiteral("CREATE INDEX ポイント調整テーブル_顧客コード ON ポイント調整テーブル (顧客コード)"));

  // The customers: personal fields filled, half known to the head office.
  c.cnHead.Execute(QStringLiteral("INSERT INTO システム管理テーブル (暗号コード, 暗号FLG, WEXUMFLG) VALUES (3, '1', '0')"));
  c.cnHead.Execute(QStringLiteral("INSERT INTO 管理テーブル (店舗コード, ポイント開始日) VALUES ('0000123456', '2020/01/01')"));
  c.cnLocal.BeginTrans();
  c.cnHead.BeginTrans();
  for (int i = 0; i < customers; ++i) {
    const QString code = QStringLiteral("'%1'").arg(i + 10000000);
    c.cnLocal.Execute(QStringLiteral("INSERT INTO 顧客マスタ (顧客コード, 顧客名, カナ名, 郵便番号, 住所1, 住所2, 電話番号, "
                                     "携帯番号, PCe_mailアドレス, 初来店日, 来店履歴1, 累計ポイント, メモ1) VALUES (") +
                      code + QStringLiteral(", 'Customer %1', 'カナ', '100-0001', 'O''Brien 1-2', 'Bldg', "
                                            "'03-1234-5678', '090-1111-2222', 'c%1@example.jp', '2020/05/01', "
                                            "'2024/03/01', '%2', 'memo')")
                                 .arg(i)
                                 .arg(i % 500));
    if (i % 2 == 0) {
      c.cnHead.Execute(QStringLiteral("INSERT INTO 顧客マスタ (顧客コード, 顧客名, 店舗コード, 暗号コード, 初来店日, 来店履歴1) "
                                      "VALUES (") +
                       code + QStringLiteral(", 'Old', '0000999999', 3, '2019/01/01', '2023/01/01')"));
      c.cnHead.Execute(QStringLiteral("INSERT INTO ポイント累計 (顧客コード, 累計ポイント) VALUES (") + code +
                       QStringLiteral(", 10)"));
    }
  }
  c.cnLocal.CommitTrans();
  c.cnHead.CommitTrans();

  long local = c.cnLocal.StatementCount(), head = c.cnHead.StatementCount();
  QElapsedTimer timer;
  timer.start();
  const int sent = customers::MemMstSend(c);
  const double sendSeconds = timer.nsecsElapsed() / 1e9;
  const long sendLocal = c.cnLocal.StatementCount() - local, sendHead = c.cnHead.StatementCount() - head;

  // The head office changes every customer an hour later.
  now = now.addSecs(3600);
  c.cnHead.Execute(QStringLiteral("UPDATE 顧客マスタ SET 更新日 = getdate(), 顧客名 = 'Changed'"));
  local = c.cnLocal.StatementCount();
  head = c.cnHead.StatementCount();
  timer.restart();
  const int pulled = customers::MemMstGet(c);
  const double getSeconds = timer.nsecsElapsed() / 1e9;
  const long getLocal = c.cnLocal.StatementCount() - local, getHead = c.cnHead.StatementCount() - head;
  const long changed = c.cnLocal.Execute(QStringLiteral("SELECT 顧客コード FROM 顧客マスタ WHERE 顧客名 = 'Changed'"))
                           .RecordCount();
  c.cnLocal.Close();
  c.cnHead.Close();

  long upCopied = 0, downCopied = 0;
  const double up = BulkCopy(storePath, headPath, &upCopied);
  const double down = BulkCopy(headPath, storePath, &downCopied);

  std::printf("customers:                %d (half known to the head office, enciphered)\n", customers);
  std::printf("MemMstSend:               %.3f s, %.0f rows/s%s\n", sendSeconds, customers / sendSeconds,
              sent != 0 ? " (FAILED)" : "");
  std::printf("  statements:             store %ld, head office %ld\n", sendLocal, sendHead);
  std::printf("  bulk copy (raw SQLite): %.4f s, %ld rows, %.0f rows/s\n", up, upCopied, upCopied / up);
  std::printf("  ratio:                  %.1fx (target: within 25x)\n", sendSeconds / up);
  std::printf("MemMstGet:                %.3f s, %ld rows changed, %.0f rows/s%s\n", getSeconds, changed,
              changed / getSeconds, pulled != 0 ? " (FAILED)" : "");
  std::printf("  statements:             store %ld, head office %ld\n", getLocal, getHead);
  std::printf("  bulk copy (raw SQLite): %.4f s, %ld rows, %.0f rows/s\n", down, downCopied, downCopied / down);
  std::printf("  ratio:                  %.1fx (target: within 25x)\n", getSeconds / down);
  std::printf("peak memory:              %ld KiB\n", PeakKiB());
  return sent != 0 || pulled != 0 || changed != customers ? 1 : 0;
}
