// Statements as SQL text through the database layer against the same rows
// through raw prepared SQLite statements: inserts, key look-ups and updates of
// the shape the operations use. Prints rows per second and the ratio. Each
// phase runs several rounds, the layer and the raw side taking turns, and the
// best round of each side counts, so that other work on the machine weighs
// less.
//
//   bench_db [rows] [rounds]       (default 20000 rows, 3 rounds)

#include "platform/db/connection.h"

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// The raw connection registers no DT collation, so it creates the same table from
// kTableWithoutCollation below; only the layer gets this form, with COLLATE DT on the date column.
const char* const kTable =
    "CREATE TABLE 売上テーブル (伝票コード TEXT NOT NULL PRIMARY KEY, 店舗コード TEXT, "
    "売上日 DATETEXT COLLATE DT, 合計 MONEY, 担当者コード TEXT, 数量 INTEGER, 削除FLG BIT)";
const char* const kTableWithoutCollation =
    "CREATE TABLE 売上テーブル (伝票コード TEXT NOT NULL PRIMARY KEY, 店舗コード TEXT, "
    "売上日 DATETEXT, 合計 MONEY, 担当者コード TEXT, 数量 INTEGER, 削除FLG BIT)";

// The slip code is a fixed prefix plus i padded with zeros to six digits: i = 42 gives
// "20261214000042". Both sides call it with the same i, so a phase's look-ups and updates hit the
// rows that its inserts wrote.
QString SlipCode(int i) { return QStringLiteral("20261214%1").arg(i, 6, 10, QLatin1Char('0')); }

// Wall-clock time of a single call of run, converted from nanoseconds to seconds.
double Seconds(const std::function<void()>& run) {
  QElapsedTimer t;
  t.start();
  run();
  return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

// Any SQLite result other than OK, DONE or ROW ends the process with the connection's message, so
// no time is reported for statements that failed.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

// The raw side: the same file settings as the layer's connections.
struct Raw {
  // One connection and three statements, prepared once in the constructor and reused for every row
  // by binding, stepping and resetting; the destructor finalizes the statements before it closes
  // the connection.
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* select = nullptr;
  sqlite3_stmt* update = nullptr;

  explicit Raw(const QString& path) {
    Check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    Check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr), db,
          "pragma");
    Check(sqlite3_exec(db, kTableWithoutCollation, nullptr, nullptr, nullptr), db, "create");
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO 売上テーブル (伝票コード, 店舗コード, 売上日, 合計, 担当者コード, 数量, 削除FLG) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?)",
                             -1, &insert, nullptr),
          db, "prepare insert");
    Check(sqlite3_prepare_v2(db, "SELECT * FROM 売上テーブル WHERE 伝票コード = ?", -1, &select, nullptr), db,
          "prepare select");
    Check(sqlite3_prepare_v2(db, "UPDATE 売上テーブル SET 合計 = ?, 数量 = ? WHERE 伝票コード = ?", -1, &update,
                             nullptr),
          db, "prepare update");
  }
  ~Raw() {
    sqlite3_finalize(insert);
    sqlite3_finalize(select);
    sqlite3_finalize(update);
    sqlite3_close(db);
  }

  // Binds all seven columns in order. The slip code lives in a local QByteArray that is freed on
  // return, so it is bound as SQLITE_TRANSIENT, while the constant strings can be SQLITE_STATIC.
  // The reset after the step readies the statement for the next row.
  void Insert(int i) {
    const QByteArray code = SlipCode(i).toUtf8();
    sqlite3_bind_text(insert, 1, code.constData(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, "0000000001", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, "2026/12/14 9:05:00", -1, SQLITE_STATIC);
    // For i = 10 the total is 1244.5 and the quantity 10 % 7 = 3.
    sqlite3_bind_double(insert, 4, 1234.5 + i);
    sqlite3_bind_text(insert, 5, "001", -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 6, i % 7);
    sqlite3_bind_int(insert, 7, 0);
    Check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  }

  // The key is the primary key, so the loop sees at most one row. The sum is returned to the
  // caller so that the reads have a use.
  double Lookup(int i) {
    const QByteArray code = SlipCode(i).toUtf8();
    sqlite3_bind_text(select, 1, code.constData(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
    double sum = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      // Read every column, as the layer does.
      for (int c = 0; c < sqlite3_column_count(select); ++c) {
        // Text columns count by their byte length; every other column is read as a double.
        if (sqlite3_column_type(select, c) == SQLITE_TEXT) sum += sqlite3_column_bytes(select, c);
        else sum += sqlite3_column_double(select, c);
      }
    }
    // Without the reset the next call could not bind a new key.
    sqlite3_reset(select);
    return sum;
  }

  // Empties the table between rounds, so the next round's inserts do not collide with the previous
  // round's primary keys.
  void Clear() { Check(sqlite3_exec(db, "DELETE FROM 売上テーブル", nullptr, nullptr, nullptr), db, "clear"); }

  // For i = 7 this sets the total to 106.5 and the quantity to 2. A key with no row updates
  // nothing and still returns DONE.
  void Update(int i) {
    const QByteArray code = SlipCode(i).toUtf8();
    sqlite3_bind_double(update, 1, 99.5 + i);
    sqlite3_bind_int(update, 2, i % 5);
    sqlite3_bind_text(update, 3, code.constData(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
    Check(sqlite3_step(update), db, "update");
    sqlite3_reset(update);
  }
};

// The layer's side: SQL text with literals, as the operations build it.
struct Layer {
  // The single layer connection, opened in the constructor and used for every statement of the
  // suite.
  db::Connection cn;

  explicit Layer(const QString& path) {
    // The file is created first and then opened through a connection string that names the path.
    db::Connection::CreateDatabaseFile(path);
    cn.Open(QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=") + path +
            QStringLiteral(";Persist Security Info=False;Jet OLEDB:Database Password=x;"));
    cn.CursorLocation = 3;
    cn.Execute(QString::fromUtf8(kTable));
  }

  // Each row builds a new statement text with its values as literals, where the raw side binds
  // parameters to one prepared statement.
  void Insert(int i) {
    cn.Execute(QStringLiteral("INSERT INTO 売上テーブル (伝票コード, 店舗コード, 売上日, 合計, 担当者コード, 数量, 削除FLG) "
                              "VALUES ('%1', '0000000001', '2026/12/14 9:05:00', CAST(%2 as money), '001', %3, 0)")
                   .arg(SlipCode(i))
                   .arg(1234.5 + i)
                   .arg(i % 7));
  }

  void Clear() { cn.Execute(QStringLiteral("DELETE FROM 売上テーブル")); }

  // Sums only the 合計 and 数量 fields of each row, read by name, until Eof.
  double Lookup(int i) {
    db::Recordset rs = cn.Execute(QStringLiteral("SELECT * FROM 売上テーブル WHERE 伝票コード = '%1'").arg(SlipCode(i)));
    double sum = 0;
    while (!rs.Eof()) {
      sum += rs.Fields(QStringLiteral("合計")).ToDouble() + rs.Fields(QStringLiteral("数量")).ToDouble();
      rs.MoveNext();
    }
    return sum;
  }

  // The placeholders are filled in order: %1 is the total, %2 the quantity and %3 the key.
  void Update(int i) {
    cn.Execute(QStringLiteral("UPDATE 売上テーブル SET 合計 = CAST(%1 as money), 数量 = %2 WHERE 伝票コード = '%3'")
                   .arg(99.5 + i)
                   .arg(i % 5)
                   .arg(SlipCode(i)));
  }
};

// Both best times become rows per second, and the ratio is raw over layer: 20000 rows in 2 s for
// the layer and 0.5 s for the raw side give 10000 and 40000 rows/s, printed as ratio 4.00x.
void Report(const char* what, int rows, double layer, double raw) {
  const double l = rows / layer, r = rows / raw;
  std::printf("%-34s layer %10.0f rows/s   raw %10.0f rows/s   ratio %5.2fx\n", what, l, r, r / l);
}

// Each mode gets its own pair of files, named after the mode, so the two suites share no rows.
void RunSuite(const QString& dir, const char* mode, int rows, int rounds, bool oneTransaction) {
  Layer layer(dir + QStringLiteral("/layer_") + QString::fromLatin1(mode) + QStringLiteral(".mdb"));
  Raw raw(dir + QStringLiteral("/raw_") + QString::fromLatin1(mode) + QStringLiteral(".sqlite"));
  // With oneTransaction, all rows of a phase run inside one transaction; otherwise each statement
  // commits on its own. Either way the bracketing falls inside the timed span.
  auto timeLayer = [&](const std::function<void(int)>& run) {
    return Seconds([&] {
      if (oneTransaction) layer.cn.BeginTrans();
      for (int i = 0; i < rows; ++i) run(i);
      if (oneTransaction) layer.cn.CommitTrans();
    });
  };
  auto timeRaw = [&](const std::function<void(int)>& run) {
    return Seconds([&] {
      // Brackets the raw side in the same way as the layer, with plain BEGIN and COMMIT text.
      if (oneTransaction) sqlite3_exec(raw.db, "BEGIN", nullptr, nullptr, nullptr);
      for (int i = 0; i < rows; ++i) run(i);
      if (oneTransaction) sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
    });
  };
  // The best times start at 1e300, so the first round's time always replaces them.
  struct Phase {
    const char* name;
    std::function<void(int)> layer, raw;
    double bestLayer = 1e300, bestRaw = 1e300;
  };
  // Storing the look-up sums in a volatile keeps the Lookup calls from being dropped as unused.
  volatile double sink = 0;
  // The phases run in this order within a round, so the look-ups and updates find the rows
  // inserted earlier in the same round.
  Phase phases[] = {
      {"insert", [&](int i) { layer.Insert(i); }, [&](int i) { raw.Insert(i); }},
      {"key look-up", [&](int i) { sink = sink + layer.Lookup(i); }, [&](int i) { sink = sink + raw.Lookup(i); }},
      {"update", [&](int i) { layer.Update(i); }, [&](int i) { raw.Update(i); }},
  };
  for (int round = 0; round < rounds; ++round) {
    for (Phase& p : phases) {
      // The sides take turns at going first.
      if (round % 2 == 0) {
        p.bestLayer = std::min(p.bestLayer, timeLayer(p.layer));
        p.bestRaw = std::min(p.bestRaw, timeRaw(p.raw));
      } else {
        p.bestRaw = std::min(p.bestRaw, timeRaw(p.raw));
        p.bestLayer = std::min(p.bestLayer, timeLayer(p.layer));
      }
    }
    // Clears both tables only after all three phases of a round, so each round starts again from
    // empty tables.
    layer.Clear();
    raw.Clear();
  }
  for (const Phase& p : phases) {
    Report((QByteArray(p.name) + " (" + mode + ")").constData(), rows, p.bestLayer, p.bestRaw);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Rows default to 20000. Rounds default to 3 and are held to at least 1, so there is always a
  // time for each side.
  const int rows = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  // The temporary folder holds both suites' files and is removed when tmp goes out of scope at the
  // end of main.
  QTemporaryDir tmp;
  if (!tmp.isValid()) return 1;
  std::printf("%d rows per phase, best of %d rounds; SQLite %s\n", rows, rounds, sqlite3_libversion());
  // Autocommit runs first, then the same phases inside one transaction per phase.
  RunSuite(tmp.path(), "autocommit", rows, rounds, false);
  RunSuite(tmp.path(), "one transaction", rows, rounds, true);
  return 0;
}
