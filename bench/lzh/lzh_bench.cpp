// Compression of a store database file: our archiver (-lh5-) against
// gzip -6 on the same file in the same run.
//
//   bench_lzh [database-file]
//
// Without an argument a 50 MB store-like SQLite database is generated in a
// temporary folder. Prints times, sizes and the ratios to gzip; exits 1 when
// the archiver takes more than 3x gzip's time or its archive is more than
// 1.3x gzip's output.

#include "platform/lzh/unlha.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <random>

namespace {

// Generation stops at the first commit point where the file has reached 50 MiB.
constexpr qint64 kTargetSize = 50LL * 1024 * 1024;

bool Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err ? err : "?");
    sqlite3_free(err);
    return false;
  }
  return true;
}

// Sales slips, their lines and customers, with the kinds of values a store
// keeps: codes, dates, amounts, names in Japanese, indexes.
bool MakeStoreDatabase(const QString& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) return false;
  // The generated file is written with no journal and no syncs.
  bool ok = Exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;") &&
            Exec(db,
                 "CREATE TABLE 売上テーブル (伝票コード TEXT PRIMARY KEY, 顧客コード TEXT, 日付 TEXT,"
                 " 担当者コード TEXT, 合計金額 INTEGER, 消費税 INTEGER, 支払区分 TEXT, 備考 TEXT,"
                 " 最終更新日 TEXT);"
                 "CREATE TABLE 売上明細テーブル (伝票コード TEXT, 行番号 INTEGER, 技術商品コード TEXT,"
                 " 商品名 TEXT, 数量 INTEGER, 単価 INTEGER, 金額 INTEGER, 担当者コード TEXT,"
                 " PRIMARY KEY (伝票コード, 行番号));"
                 "CREATE TABLE 顧客マスタ (顧客コード TEXT PRIMARY KEY, 顧客名 TEXT, フリガナ TEXT,"
                 " 電話番号 TEXT, 誕生日 TEXT, 住所 TEXT, 来店回数 INTEGER, 最終来店日 TEXT);"
                 "CREATE INDEX 売上_日付 ON 売上テーブル (日付, 顧客コード);"
                 "CREATE INDEX 顧客_電話 ON 顧客マスタ (電話番号);");
  // A schema failure closes the connection and reports false, so main exits with 2.
  if (!ok) {
    sqlite3_close(db);
    return false;
  }
  const char* sei[] = {"山田", "佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺", "中村", "小林", "加藤"};
  const char* mei[] = {"花子", "美咲", "陽子", "健一", "翔太", "由美", "直子", "愛", "優子", "真理"};
  const char* kana[] = {"ヤマダ", "サトウ", "スズキ", "タカハシ", "タナカ", "イトウ", "ワタナベ", "ナカムラ"};
  const char* menu[] = {"カット", "カラー", "パーマ", "トリートメント", "ヘッドスパ", "シャンプー",
                        "縮毛矯正", "セット", "ネイル", "まつげエクステ"};
  const char* town[] = {"東京都渋谷区神南1-2-3", "大阪府大阪市北区梅田2-4-6", "愛知県名古屋市中区栄3-1-1",
                        "福岡県福岡市中央区天神1-7-9", "北海道札幌市中央区南1条西4"};
  // A fixed seed for mt19937 makes each run generate the same rows. pick(n) returns a value from 0
  // to n - 1.
  std::mt19937 rng(20240501);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };

  sqlite3_stmt *slip = nullptr, *line = nullptr, *cust = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO 売上テーブル VALUES (?,?,?,?,?,?,?,?,?)", -1, &slip, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO 売上明細テーブル VALUES (?,?,?,?,?,?,?,?)", -1, &line, nullptr);
  // Customer codes are drawn from 30000 values and repeat, so a repeated code replaces the earlier
  // row instead of failing on the primary key.
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO 顧客マスタ VALUES (?,?,?,?,?,?,?,?)", -1, &cust, nullptr);
  // The UTF-8 bytes live in a local QByteArray, hence SQLITE_TRANSIENT.
  auto text = [](sqlite3_stmt* s, int i, const QString& v) {
    QByteArray b = v.toUtf8();
    sqlite3_bind_text(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
  };
  Exec(db, "BEGIN");
  long n = 0;
  for (;;) {
    // Every 2000 slips the open transaction is committed and the file size checked. At n = 0 this
    // commits the opening BEGIN. Because the size is seen only here, the file can pass the target
    // by up to 2000 slips.
    if (n % 2000 == 0) {
      Exec(db, "COMMIT");
      if (QFileInfo(path).size() >= kTargetSize) break;
      Exec(db, "BEGIN");
    }
    ++n;
    // Sixty slips per day. n = 1800 gives day 30, month 30 / 28 % 12 + 1 = 2 and day of month 30 %
    // 28 + 1 = 3, so the date is "2024/02/03".
    const int day = int(n / 60);
    const QString date = QStringLiteral("2024/%1/%2").arg(day / 28 % 12 + 1, 2, 10, QChar(u'0')).arg(day % 28 + 1, 2, 10, QChar(u'0'));
    // The code is "2024" plus the day as four digits plus n % 10000 as four digits: n = 1800 gives
    // "202400301800".
    const QString slipCode = QStringLiteral("2024%1%2").arg(day, 4, 10, QChar(u'0')).arg(n % 10000, 4, 10, QChar(u'0'));
    const QString customer = QStringLiteral("%1").arg(pick(30000) + 1, 10, 10, QChar(u'0'));
    const QString staff = QStringLiteral("%1").arg(pick(12) + 1, 4, 10, QChar(u'0'));
    const int lines = 1 + pick(4);
    long total = 0;
    for (int l = 1; l <= lines; ++l) {
      const int item = pick(10);
      // Item 2 with pick(5) = 3 gives 3 × 1100 + 3 × 110 = 3630. The total sums the line prices of
      // the slip.
      const int price = (item + 1) * 1100 + pick(5) * 110;
      total += price;
      // Resetting before binding readies the statement after the previous row's step.
      sqlite3_reset(line);
      text(line, 1, slipCode);
      sqlite3_bind_int(line, 2, l);
      text(line, 3, QStringLiteral("G%1").arg(item * 7 + 100, 5, 10, QChar(u'0')));
      text(line, 4, QString::fromUtf8(menu[item]));
      sqlite3_bind_int(line, 5, 1);
      sqlite3_bind_int(line, 6, price);
      sqlite3_bind_int(line, 7, price);
      text(line, 8, staff);
      sqlite3_step(line);
    }
    sqlite3_reset(slip);
    text(slip, 1, slipCode);
    text(slip, 2, customer);
    text(slip, 3, date);
    text(slip, 4, staff);
    sqlite3_bind_int64(slip, 5, total);
    sqlite3_bind_int64(slip, 6, total / 11);
    // Two slips in three are cash, and one slip in five gets a remark naming a menu item.
    text(slip, 7, pick(3) ? QStringLiteral("現金") : QStringLiteral("クレジット"));
    text(slip, 8, pick(5) ? QString() : QStringLiteral("次回 %1 予約希望").arg(QString::fromUtf8(menu[pick(10)])));
    // The last-updated value is the slip date with a time between 10:00 and 18:59.
    text(slip, 9, date + QStringLiteral(" %1:%2:00").arg(10 + pick(9)).arg(pick(60), 2, 10, QChar(u'0')));
    sqlite3_step(slip);

    sqlite3_reset(cust);
    text(cust, 1, customer);
    text(cust, 2, QString::fromUtf8(sei[pick(10)]) + u' ' + QString::fromUtf8(mei[pick(10)]));
    text(cust, 3, QString::fromUtf8(kana[pick(8)]));
    text(cust, 4, QStringLiteral("0%1-%2-%3").arg(pick(90) + 10).arg(pick(9000) + 1000).arg(pick(9000) + 1000));
    text(cust, 5, QStringLiteral("19%1/%2/%3").arg(pick(50) + 50).arg(pick(12) + 1, 2, 10, QChar(u'0')).arg(pick(28) + 1, 2, 10, QChar(u'0')));
    text(cust, 6, QString::fromUtf8(town[pick(5)]));
    sqlite3_bind_int(cust, 7, pick(80));
    text(cust, 8, date);
    sqlite3_step(cust);
  }
  sqlite3_finalize(slip);
  sqlite3_finalize(line);
  sqlite3_finalize(cust);
  sqlite3_close(db);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir tmp;
  QString database;
  if (argc > 1) {
    database = QString::fromLocal8Bit(argv[1]);
  } else {
    // Without an argument the database is generated inside the temporary folder, and removed with
    // it.
    database = tmp.filePath(QStringLiteral("m_quillor97.bak"));
    std::printf("generating a store database...\n");
    if (!MakeStoreDatabase(database)) return 2;
  }
  const qint64 size = QFileInfo(database).size();
  std::printf("database: %s, %.1f MB\n", qPrintable(database), size / 1048576.0);

  QElapsedTimer timer;
  timer.start();
  QString output;
  // The archive is created under the name bench in the temporary folder and measured as bench.lzh.
  const int result = lzh::Unlha(QStringLiteral("a -n \"%1\" \"%2\"").arg(tmp.filePath(QStringLiteral("bench")), database), output);
  const double lzhSeconds = timer.nsecsElapsed() / 1e9;
  // Exit code 2 marks a failure to run, set apart from 1 for missed targets.
  if (result != 0) {
    std::fprintf(stderr, "archiver failed: %d %s\n", result, qPrintable(output));
    return 2;
  }
  const qint64 lzhSize = QFileInfo(tmp.filePath(QStringLiteral("bench.lzh"))).size();

  timer.restart();
  QProcess gzip;
  gzip.setStandardOutputFile(tmp.filePath(QStringLiteral("bench.gz")));
  gzip.start(QStringLiteral("gzip"), {QStringLiteral("-6"), QStringLiteral("-c"), database});
  // gzip writes to its standard output, which goes to bench.gz. The wait is at most 600000 ms.
  if (!gzip.waitForFinished(600000) || gzip.exitCode() != 0) {
    std::fprintf(stderr, "gzip failed\n");
    return 2;
  }
  const double gzipSeconds = timer.nsecsElapsed() / 1e9;
  const qint64 gzipSize = QFileInfo(tmp.filePath(QStringLiteral("bench.gz"))).size();

  // An archive 12 s against gzip's 5 s gives 2.4 and meets the time target; 13 MB against 10 MB
  // gives exactly 1.3 and still meets the size target, since both tests use <=.
  const double timeRatio = lzhSeconds / gzipSeconds;
  const double sizeRatio = double(lzhSize) / double(gzipSize);
  std::printf("lh5 (ours): %7.2f s  %10lld bytes  (%.1f%% of the file)\n", lzhSeconds, lzhSize, 100.0 * lzhSize / size);
  std::printf("gzip -6:    %7.2f s  %10lld bytes  (%.1f%% of the file)\n", gzipSeconds, gzipSize, 100.0 * gzipSize / size);
  std::printf("time %.2fx gzip (target <= 3), size %.3fx gzip (target <= 1.3)\n", timeRatio, sizeRatio);
  const bool met = timeRatio <= 3.0 && sizeRatio <= 1.3;
  std::printf("%s\n", met ? "targets met" : "TARGETS MISSED");
  return met ? 0 : 1;
}
