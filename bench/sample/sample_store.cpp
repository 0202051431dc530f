/*
 * Builds a sample store layout on disk and reads the store's restored tables back for comparison.
 * LayOut creates the store database file and, when storeServer is set, a store-side catalog, plus
 * a directory catalog and a head-office catalog. Each gets its schema from a fixture folder
 * through ApplySchema. It then fills each head-office table that appears in kRestored and has a
 * 店舗コード column with generated rows through ShapeOf, Value and Fill, and writes two settings files.
 * Catalogs are SQLite files in serverFolder named after the catalog, so ReadTables opens them
 * directly to read definitions while all writes go through db::Connection. RestoredTables,
 * StoreRowCounts and StoreRows all work from kRestored narrowed to the tables both databases hold,
 * and ForEachStoreTable picks which store database serves each table.
 */
#include "sample/sample_store.h"

#include "platform/db/connection.h"
#include "shell/sql_literal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>
#include <functional>
#include <map>
#include <stdexcept>

namespace app::sample {

namespace {

// The tables that the restore steps bring back, in the order of the steps.
const TablePair kRestored[] = {
    {1, QStringLiteral("売上削除テーブル"), QStringLiteral("売上削除テーブル")},
    {1, QStringLiteral("売上更新履歴テーブル"), QStringLiteral("売上更新履歴テーブル")},
    {1, QStringLiteral("売上明細更新履歴テーブル"), QStringLiteral("売上明細更新履歴テーブル")},
    {2, QStringLiteral("売上テーブル"), QStringLiteral("売上テーブル")},
    {2, QStringLiteral("売上明細テーブル"), QStringLiteral("売上明細テーブル")},
    {3, QStringLiteral("ポイント調整テーブル"), QStringLiteral("ポイント調整テーブル")},
    {4, QStringLiteral("買上追加ポイントテーブル"), QStringLiteral("買上追加ポイントテーブル")},
    {5, QStringLiteral("売上テーブル_仮"), QStringLiteral("売上テーブル_仮")},
    {5, QStringLiteral("売上明細テーブル_仮"), QStringLiteral("売上明細テーブル_仮")},
    {6, QStringLiteral("買上追加ポイント_仮"), QStringLiteral("買上追加ポイント_仮")},
    {7, QStringLiteral("予約テーブル"), QStringLiteral("予約テーブル")},
    {8, QStringLiteral("予約お断りテーブル"), QStringLiteral("予約お断りテーブル")},
    {9, QStringLiteral("予約更新履歴テーブル2"), QStringLiteral("予約更新履歴テーブル")},
    {10, QStringLiteral("予約キャンセルテーブル"), QStringLiteral("予約キャンセルテーブル")},
    {11, QStringLiteral("予約施術"), QStringLiteral("予約施術")},
    {12, QStringLiteral("着信履歴テーブル"), QStringLiteral("着信履歴テーブル")},
    {13, QStringLiteral("勤怠テーブル"), QStringLiteral("勤怠テーブル")},
    {14, QStringLiteral("勤怠テーブル_シフト"), QStringLiteral("勤怠テーブル_シフト")},
    {15, QStringLiteral("定休日登録テーブル"), QStringLiteral("定休日登録テーブル")},
    {16, QStringLiteral("WEB予約禁止日テーブル"), QStringLiteral("WEB予約禁止日テーブル")},
    {17, QStringLiteral("顧客マスタ2"), QStringLiteral("顧客マスタ")},
    {18, QStringLiteral("払出テーブル"), QStringLiteral("払出テーブル")},
    {19, QStringLiteral("ドロアオープン履歴テーブル"), QStringLiteral("ドロアオープン履歴テーブル")},
    {20, QStringLiteral("IDアクセスログテーブル"), QStringLiteral("IDアクセスログテーブル")},
    {21, QStringLiteral("配布登録テーブル"), QStringLiteral("配布登録テーブル")},
    {22, QStringLiteral("銀行入金額テーブル"), QStringLiteral("銀行入金額テーブル")},
    {23, QStringLiteral("レジつり銭準備金テーブル"), QStringLiteral("レジつり銭準備金テーブル")},
    {24, QStringLiteral("当日最終レジ金テーブル"), QStringLiteral("当日最終レジ金テーブル")},
    {25, QStringLiteral("入出金現金計算テーブル"), QStringLiteral("入出金現金計算テーブル")},
    {26, QStringLiteral("元金管理テーブル2"), QStringLiteral("元金管理テーブル")},
    {27, QStringLiteral("締め完了テーブル"), QStringLiteral("締め完了テーブル")},
    {28, QStringLiteral("日次集計テーブル2"), QStringLiteral("日次集計テーブル")},
    {29, QStringLiteral("アプローチ履歴テーブル"), QStringLiteral("アプローチ履歴テーブル")},
};

// Matches on the head-office name only, so an entry such as 顧客マスタ2 qualifies by its head name even
// though its store name differs.
bool IsRestored(const QString& head) {
  for (const TablePair& p : kRestored)
    if (p.head == head) return true;
  return false;
}

// Every failure in this file goes through here as a std::runtime_error carrying the message.
[[noreturn]] void Fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

// Double quotes keep a path or name that holds ';' or spaces as one value inside a connection
// string.
QString CsValue(const QString& v) { return QLatin1Char('"') + v + QLatin1Char('"'); }

struct Column {
  QString name;
  QString type;  // upper case
};

struct Table {
  QString name;
  std::vector<Column> columns;
  // Exact, case-sensitive name match; LayOut uses it to skip tables without a 店舗コード column.
  bool Has(const QString& column) const {
    for (const Column& c : columns)
      if (c.name == column) return true;
    return false;
  }
};

// Runs every statement of the *.sql files of a fixture folder in the order of
// their names (statements end with ';' at the end of a line; lines that begin
// with '--' are comments).
void ApplySchema(db::Connection& cn, const QString& folder) {
  const QDir dir(folder);
  // Sorting by name lets numeric prefixes decide the run order, so a later file may rely on tables
  // made by an earlier one.
  const QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
  // An empty or missing folder fails here rather than leaving a database with no tables.
  if (files.isEmpty()) Fail(QStringLiteral("no schema files in ") + folder);
  for (const QString& name : files) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) Fail(QStringLiteral("cannot read ") + f.fileName());
    QString statement;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
      // Only whole-line comments are dropped; a trailing "--" after a statement on the same line
      // stays in the text passed to Execute.
      if (line.trimmed().startsWith(QStringLiteral("--"))) continue;
      // Re-adding the newline keeps the lines of a multi-line statement apart.
      statement += line + QLatin1Char('\n');
      // A statement ends only where a trimmed line ends with ';'. In "VALUES ('a;b');" the inner
      // ';' does not split anything.
      if (line.trimmed().endsWith(QLatin1Char(';'))) {
        cn.Execute(statement.trimmed());
        statement.clear();
      }
    }
    // Text left after the last ';' is still executed, so the final statement of a file needs no
    // terminator.
    if (!statement.trimmed().isEmpty()) cn.Execute(statement.trimmed());
  }
}

// The tables of an SQLite file with their declared column types.
std::vector<Table> ReadTables(const QString& path) {
  sqlite3* db = nullptr;
  // The file is opened read-only and never created, so a missing file fails here. sqlite3_open_v2
  // can hand back a handle even on failure, which is why it is closed before throwing.
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    Fail(QStringLiteral("cannot open ") + path);
  }
  std::vector<Table> tables;
  sqlite3_stmt* st = nullptr;
  // ORDER BY name gives a stable table order, which LayOut then fills in.
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    Table t;
    t.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    // Internal tables such as sqlite_sequence are skipped, so they are neither filled nor counted
    // as restored.
    if (t.name.startsWith(QStringLiteral("sqlite_"))) continue;
    tables.push_back(t);
  }
  sqlite3_finalize(st);
  for (Table& t : tables) {
    const QByteArray sql = "PRAGMA table_info(\"" + t.name.toUtf8() + "\")";
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      Column c;
      c.name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
      // table_info gives the name in column 1 and the declared type in column 2. Upper-casing the
      // type makes Value's substring checks match "datetime" and "DATETIME" alike.
      c.type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2))).toUpper();
      t.columns.push_back(c);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return tables;
}

// Only names are kept, for the membership checks in RestoredTables.
QSet<QString> NamesOf(const std::vector<Table>& tables) {
  QSet<QString> names;
  for (const Table& t : tables) names.insert(t.name);
  return names;
}

// Staff of the sample store: the store's codes and the chain-wide numbers.
const char* const kStaff[][2] = {{"01", "1001"}, {"02", "1002"}, {"03", "1003"}, {"04", "1004"}, {"05", "1005"}};

// Text columns with exactly one of these names get a staff number from kStaff's second entry. That
// number is the one StoreStaff stores in 社員番号.
bool IsStaffColumn(const QString& name) {
  static const QSet<QString> names{QStringLiteral("社員番号"),     QStringLiteral("従業者コード"),
                                   QStringLiteral("担当者コード"), QStringLiteral("スタッフコード"),
                                   QStringLiteral("主担当者コード"), QStringLiteral("希望担当者コード"),
                                   QStringLiteral("登録者コード")};
  return names.contains(name);
}

// How many rows a table gets, and whether it is a line table of a parent.
struct Shape {
  // Rows this store gets in the head office; LayOut derives the other store's count from it.
  int rows = 0;
  // Also the divisor for parent and line numbers in Value, so it must be at least 1.
  int lines = 1;              // rows per parent code (line tables)
  // Empty for tables without a parent.
  QString parentCode;         // the column that carries the parent's code
};

// Exact names are checked before the 予約 prefix, so 予約テーブル and 予約施術 keep their own counts. tenth is
// slips / 10 but never below 1: 40 slips give 4, and 5 slips give 1.
Shape ShapeOf(const QString& table, const Volume& v) {
  const int tenth = std::max(1, v.slips / 10);
  const int reservationTenth = std::max(1, v.reservations / 10);
  if (table == QStringLiteral("売上テーブル")) return {v.slips, 1, {}};
  if (table == QStringLiteral("売上テーブル_仮")) return {tenth, 1, {}};
  // A line table gets parents × lines rows. For example, 40 slips × 3 lines give 120 rows, tied to
  // their slips through 伝票コード.
  if (table == QStringLiteral("売上明細テーブル"))
    return {v.slips * v.linesPerSlip, v.linesPerSlip, QStringLiteral("伝票コード")};
  if (table == QStringLiteral("売上明細テーブル_仮"))
    return {tenth * v.linesPerSlip, v.linesPerSlip, QStringLiteral("伝票コード")};
  if (table == QStringLiteral("顧客マスタ2")) return {v.customers, 1, {}};
  if (table == QStringLiteral("予約テーブル")) return {v.reservations, 1, {}};
  // Two rows per reservation: 40 reservations give 80 rows sharing 予約コード in pairs.
  if (table == QStringLiteral("予約施術")) return {v.reservations * 2, 2, QStringLiteral("予約コード")};
  if (table.startsWith(QStringLiteral("予約"))) return {reservationTenth, 1, {}};
  // Two rows, which Value tells apart through their 日付.
  if (table == QStringLiteral("日次集計テーブル2")) return {2, 1, {}};
  static const QSet<QString> cash{QStringLiteral("払出テーブル"), QStringLiteral("ドロアオープン履歴テーブル"),
                                  QStringLiteral("銀行入金額テーブル"), QStringLiteral("レジつり銭準備金テーブル"),
                                  QStringLiteral("当日最終レジ金テーブル"), QStringLiteral("入出金現金計算テーブル"),
                                  QStringLiteral("元金管理テーブル2"), QStringLiteral("締め完了テーブル")};
  // Cash tables use cashRows. Any table not named above falls through to otherRows.
  if (cash.contains(table)) return {v.cashRows, 1, {}};
  return {v.otherRows, 1, {}};
}

// The statement text of one generated value.
QString Value(const Table& t, const Column& c, int row, int seqBase, const Shape& shape, const QString& store,
              const QDate& day) {
  const QString& n = c.name;
  const QString dayCode = day.toString(QStringLiteral("yyyyMMdd"));
  // With seqBase 0, row 4 and 3 lines, seq is 5, parentSeq is 0 + 4/3 + 1 = 2 and lineNo is 4 % 3
  // + 1 = 2.
  const int seq = seqBase + row + 1;
  const int parentSeq = seqBase + row / shape.lines + 1;
  const int lineNo = row % shape.lines + 1;
  // Checked first, so the store code wins over every type rule and over the generic コード rule
  // further down.
  if (n == QStringLiteral("店舗コード")) return shell::sql::Quote(store);
  if (t.name == QStringLiteral("日次集計テーブル2") && n == QStringLiteral("日付")) {
    // Row 0 holds the day as yyyyMMdd. Every later row holds yyyyMM followed by 99.
    return shell::sql::Quote(row == 0 ? dayCode : day.toString(QStringLiteral("yyyyMM")) + QStringLiteral("99"));
  }
  // Type rules come before name rules, so any column whose type contains DATE or TIME (DATETIME,
  // TIMESTAMP) gets the day plus minutes. row % 600 keeps times from 09:00 to 18:59; row 61 gives
  // 10:01:00.
  if (c.type.contains(QStringLiteral("DATE")) || c.type.contains(QStringLiteral("TIME"))) {
    const QDateTime at(day, QTime(9, 0).addSecs(60 * (row % 600)));
    return shell::sql::Quote(at.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
  }
  // Amounts cycle in steps of 100: row 3 gives 1300, and row 50 wraps back to 1000. They are
  // written unquoted.
  if (c.type.contains(QStringLiteral("MONEY")) || c.type.contains(QStringLiteral("CURRENCY")))
    return QString::number(1000 + (row % 50) * 100);
  if (c.type == QStringLiteral("BIT")) return QStringLiteral("0");
  // Detection is by substring, so INTEGER, SMALLINT, NUMERIC and DOUBLE PRECISION all count as
  // numeric.
  const bool numeric = c.type.contains(QStringLiteral("INT")) || c.type.contains(QStringLiteral("REAL")) ||
                       c.type.contains(QStringLiteral("DOUBLE")) || c.type.contains(QStringLiteral("NUM")) ||
                       c.type.contains(QStringLiteral("FLOAT"));
  // Line-number columns come before the generic numeric rule so they carry lineNo. They are quoted
  // when their column is text.
  if (n == QStringLiteral("行番号") || n == QStringLiteral("行No") || n == QStringLiteral("列"))
    return numeric ? QString::number(lineNo) : shell::sql::Quote(QString::number(lineNo));
  // Other numbers cycle from 1 to 9 and are never zero.
  if (numeric) return QString::number(row % 9 + 1);
  // Texts.
  if (IsStaffColumn(n)) return shell::sql::Quote(QString::fromLatin1(kStaff[row % 5][1]));
  if (n == QStringLiteral("暗号コード")) return shell::sql::Quote(QStringLiteral("1"));
  if (n == QStringLiteral("ヘルプ先店舗コード")) return shell::sql::Quote(store);
  // Every line of one parent shares its code. Slip row 1 (seq 2) gets dayCode + "0002" through the
  // rule below, and line rows 3 to 5 (parentSeq 2) get the same code here.
  if (n == shape.parentCode)
    return shell::sql::Quote(dayCode + QStringLiteral("%1").arg(parentSeq, 4, 10, QLatin1Char('0')));
  // The pad width is a minimum, so seq 10000 yields five digits. The other store's seqBase of 5000
  // starts its codes at 5001, away from this store's codes.
  if (n.endsWith(QStringLiteral("コード")))
    return shell::sql::Quote(dayCode + QStringLiteral("%1").arg(seq, 4, 10, QLatin1Char('0')));
  if (n.contains(QStringLiteral("FLG"))) return shell::sql::Quote(QStringLiteral("0"));
  if (n.startsWith(QStringLiteral("処理"))) return shell::sql::Quote(QStringLiteral("1"));
  if (n.contains(QStringLiteral("電話"))) return shell::sql::Quote(QStringLiteral("03-5555-%1").arg(seq, 4, 10, QLatin1Char('0')));
  if (n == QStringLiteral("曜日") || n.endsWith(QStringLiteral("曜日"))) return shell::sql::Quote(QStringLiteral("月"));
  // The fallback text is the column name plus seq, so it differs on each row of one fill.
  return shell::sql::Quote(n + QString::number(seq));
}

// Executes one INSERT per row and builds the statement prefix once. Bracketed column names let
// unusual names through. The row count comes from the caller rather than from shape, so the same
// shape serves both stores.
void Fill(db::Connection& head, const Table& t, const Shape& shape, int rows, int seqBase, const QString& store,
          const QDate& day) {
  QStringList names;
  for (const Column& c : t.columns) names << QLatin1Char('[') + c.name + QLatin1Char(']');
  const QString head_ = QStringLiteral("INSERT INTO ") + t.name + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                        QStringLiteral(") VALUES (");
  for (int r = 0; r < rows; ++r) {
    QStringList values;
    for (const Column& c : t.columns) values << Value(t, c, r, seqBase, shape, store, day);
    head.Execute(head_ + values.join(QStringLiteral(", ")) + QLatin1Char(')'));
  }
}

// CursorLocation is set before Open. The connection is returned already open.
db::Connection OpenCn(const QString& cs) {
  db::Connection cn;
  cn.CursorLocation = 3;
  cn.Open(cs);
  return cn;
}

// Removes any earlier catalog file so each layout starts from the fixture schema alone. The file
// name catalog.sqlite is the one HeadPath and StorePath compute.
db::Connection CreateServer(const Layout& l, const QString& catalog, const QString& fixture) {
  const QString path = QDir(l.serverFolder).filePath(catalog + QStringLiteral(".sqlite"));
  QFile::remove(path);
  db::Connection::CreateDatabaseFile(path);
  db::Connection cn = OpenCn(ServerConnectionString(l, catalog));
  ApplySchema(cn, QDir(l.fixtures).filePath(fixture));
  return cn;
}

// Its front folder is created by LayOut before the file.
QString StoreFilePath(const Layout& l) { return QDir(l.driveRoot).filePath(QStringLiteral("front/Pelmo.mdb")); }

// Each staff member gets the first kStaff entry as code, "スタッフ" plus that code as name, and the
// second entry as 社員番号. This matches what Value writes into staff columns.
void StoreStaff(db::Connection& cn) {
  for (const auto& s : kStaff) {
    cn.Execute(QStringLiteral("INSERT INTO 従業者マスタ (従業者コード, 従業者名, 社員番号) VALUES (") +
               shell::sql::Quote(QString::fromLatin1(s[0])) + QStringLiteral(", ") +
               shell::sql::Quote(QStringLiteral("スタッフ") + QString::fromLatin1(s[0])) + QStringLiteral(", ") +
               shell::sql::Quote(QString::fromLatin1(s[1])) + QStringLiteral(")"));
  }
}

// Replaces any existing file, writes UTF-8, and sets permissions only after closing.
void WriteText(const QString& path, const QString& text, QFileDevice::Permissions perms) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) Fail(QStringLiteral("cannot write ") + path);
  f.write(text.toUtf8());
  f.close();
  f.setPermissions(perms);
}

}  // namespace

// The store file path goes in quoted through CsValue.
QString StoreFileConnectionString(const Layout& layout) {
  return QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=") + CsValue(StoreFilePath(layout)) +
         QStringLiteral(";Persist Security Info=False;Jet OLEDB:Database Password=sample;");
}

// The network address points at serverFolder, the folder where CreateServer places catalog.sqlite.
QString ServerConnectionString(const Layout& layout, const QString& catalog) {
  return QStringLiteral("Provider=SQLOLEDB;Initial Catalog=") + CsValue(catalog) +
         QStringLiteral(";User ID=sa;Password=sample;Network Address=") +
         CsValue(QStringLiteral("sqlite:") + layout.serverFolder) + QLatin1Char(';');
}

namespace {

// Uses the same naming as CreateServer, so ReadTables reads the head catalog that was just
// written.
QString HeadPath(const Layout& l) { return QDir(l.serverFolder).filePath(l.headCatalog + QStringLiteral(".sqlite")); }
QString StorePath(const Layout& l) {
  // When storeServer is set, this is the store-side catalog's file; otherwise it is the store
  // database file.
  return l.storeServer ? QDir(l.serverFolder).filePath(QStringLiteral("pelmoSQL.sqlite")) : StoreFilePath(l);
}

}  // namespace

// Reads table names straight from both files, so both must already exist or ReadTables throws.
// Pairs keep kRestored's step order, and a pair is dropped when either side lacks its table.
std::vector<TablePair> RestoredTables(const Layout& layout) {
  const QSet<QString> head = NamesOf(ReadTables(HeadPath(layout)));
  const QSet<QString> store = NamesOf(ReadTables(StorePath(layout)));
  std::vector<TablePair> pairs;
  for (const TablePair& p : kRestored) {
    if (head.contains(p.head) && store.contains(p.store)) pairs.push_back(p);
  }
  return pairs;
}

namespace {

// Calls f with every restored table and the store database that holds it.
void ForEachStoreTable(const Layout& layout, const std::function<void(const TablePair&, db::Connection&)>& f) {
  // The file connection is always opened because steps 4, 6 and 19 use it in every mode. server
  // stays default-constructed unless storeServer is set, and the choice below only passes it in
  // that case.
  db::Connection file = OpenCn(StoreFileConnectionString(layout));
  db::Connection server;
  if (layout.storeServer) server = OpenCn(ServerConnectionString(layout, QStringLiteral("pelmoSQL")));
  for (const TablePair& p : RestoredTables(layout)) {
    // The purchase points (steps 4 and 6) and the drawer log (19) are kept in
    // the store database file whatever the store uses.
    const bool fileOnly = p.step == 4 || p.step == 6 || p.step == 19;
    // With storeServer set, step 2 goes to the server and step 19 to the file.
    f(p, layout.storeServer && !fileOnly ? server : file);
  }
}

// A value as text that two reads of the same value agree on: a date-time as
// its instant, whatever form the database keeps it in; one within the stamps
// window as the mark of a run's stamp.
QString ValueText(const db::Value& v, const QDateTime& stampsFrom, const QDateTime& stampsTo) {
  // Null reads as its own mark, so it differs from an empty string.
  if (v.IsNull()) return QStringLiteral("<null>");
  if (v.kind() == db::Value::Kind::DateTime) {
    const QDateTime t = v.ToDateTime();
    // The window is inclusive at both ends, and it is off while stampsFrom is invalid.
    if (stampsFrom.isValid() && t >= stampsFrom && t <= stampsTo) return QStringLiteral("<stamp of a run>");
    // Milliseconds are kept, so only truly equal instants compare equal.
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  }
  return v.ToString();
}

}  // namespace

std::vector<std::pair<QString, long>> StoreRowCounts(const Layout& layout) {
  std::vector<std::pair<QString, long>> counts;
  ForEachStoreTable(layout, [&](const TablePair& p, db::Connection& cn) {
    db::Recordset rs = cn.Execute(QStringLiteral("SELECT COUNT(*) AS n FROM ") + p.store);
    counts.emplace_back(p.store, static_cast<long>(rs.Fields(0).ToDouble()));
  });
  return counts;
}

std::map<QString, QStringList> StoreRows(const Layout& layout, const QDateTime& stampsFrom) {
  // The end of the window is taken once, before any read, so every table shares it.
  const QDateTime stampsTo = QDateTime::currentDateTime();
  std::map<QString, QStringList> tables;
  ForEachStoreTable(layout, [&](const TablePair& p, db::Connection& cn) {
    // operator[] creates the entry up front, so an empty table appears as an empty list rather
    // than being absent.
    QStringList& rows = tables[p.store];
    for (db::Recordset rs = cn.Execute(QStringLiteral("SELECT * FROM ") + p.store); !rs.Eof(); rs.MoveNext()) {
      QStringList cells;
      // Each cell reads "name=value", and the cells of one row are joined with " | ".
      for (int i = 0; i < rs.FieldCount(); ++i) cells << rs.FieldNames()[i] + QLatin1Char('=') + ValueText(rs.Fields(i), stampsFrom, stampsTo);
      rows << cells.join(QStringLiteral(" | "));
    }
    // Sorting makes two reads equal whenever they hold the same rows, whatever order the database
    // returns them in.
    rows.sort();
  });
  return tables;
}

std::vector<std::pair<QString, long>> LayOut(const Layout& l) {
  // All three folders exist before any file is written into them.
  QDir().mkpath(QDir(l.driveRoot).filePath(QStringLiteral("front")));
  QDir().mkpath(l.serverFolder);
  QDir().mkpath(l.programFolder);

  // The store database file: identity, settings and staff.
  QFile::remove(StoreFilePath(l));
  // The old file was removed just before, so the schema is applied to an empty file.
  db::Connection::CreateDatabaseFile(StoreFilePath(l));
  {
    // The connection is scoped to this block and is not used after it.
    db::Connection store = OpenCn(StoreFileConnectionString(l));
    ApplySchema(store, QDir(l.fixtures).filePath(QStringLiteral("store")));
    // 会員番号 holds the store code as a number, so "0000012345" becomes "12345". 変数テーブル below keeps
    // the leading zeros. The fiscal year runs from 1 January to 31 December of the day's year.
    store.Execute(QStringLiteral("INSERT INTO 管理テーブル (会員番号, 会員名, 処理日, 年度, 年度開始日, 年度終了日, 決算月, "
                                 "新消費税率, 旧消費税率, 新消費税開始日, 丸め区分, 端数処理区分) VALUES (") +
                  shell::sql::Quote(QString::number(l.storeCode.toLongLong())) + QStringLiteral(", ") +
                  shell::sql::Quote(l.storeName) + QStringLiteral(", ") + shell::sql::JetDate(l.day) +
                  QStringLiteral(", ") + shell::sql::Quote(QString::number(l.day.year())) + QStringLiteral(", ") +
                  shell::sql::JetDate(QDate(l.day.year(), 1, 1)) + QStringLiteral(", ") +
                  shell::sql::JetDate(QDate(l.day.year(), 12, 31)) +
                  QStringLiteral(", 12, 10, 8, #2019/10/01#, 1, '1')"));
    // Empty in file mode, so the "00004" row is written with an empty value.
    const QString storeServer = l.storeServer ? QStringLiteral("sqlite:") + l.serverFolder : QString();
    const std::pair<const char*, QString> variables[] = {
        {"00004", storeServer}, {"90014", QStringLiteral("1")}, {"90015", QStringLiteral("1")}};
    for (const auto& [code, value] : variables) {
      store.Execute(QStringLiteral("INSERT INTO 変数テーブル (会員番号, コード, 変数) VALUES (") +
                    shell::sql::Quote(l.storeCode) + QStringLiteral(", ") +
                    shell::sql::Quote(QString::fromLatin1(code)) + QStringLiteral(", ") +
                    shell::sql::Quote(value) + QStringLiteral(")"));
    }
    // Staff go into the store file in both modes.
    StoreStaff(store);
  }
  // The store-side catalog takes the same store fixture schema and the same staff.
  if (l.storeServer) {
    db::Connection store = CreateServer(l, QStringLiteral("pelmoSQL"), QStringLiteral("store"));
    StoreStaff(store);
  }

  // The directory.
  {
    // The directory catalog takes its schema from the directory fixture.
    db::Connection dir = CreateServer(l, QStringLiteral("認証"), QStringLiteral("directory"));
    // Registers the sqlite: server as server 1.
    dir.Execute(QStringLiteral("INSERT INTO T_サーバ管理 (サーバID, サーバ名) VALUES (1, ") +
                shell::sql::Quote(QStringLiteral("sqlite:") + l.serverFolder) + QStringLiteral(")"));
    // Maps this store's code to server 1 and to headCatalog, which links the store to the
    // head-office catalog.
    dir.Execute(QStringLiteral("INSERT INTO T_DB管理 (店舗コード, サーバID, DB名, [ID], [PASSWORD], [FTPID], [FTPPASSWORD]) "
                               "VALUES (") +
                shell::sql::Quote(l.storeCode) + QStringLiteral(", 1, ") + shell::sql::Quote(l.headCatalog) +
                QStringLiteral(", 'hq', 'sample-hq', 'ftp', 'sample-ftp')"));
    dir.Execute(QStringLiteral("INSERT INTO T_ポート管理 ([FTPPORT]) VALUES ('21')"));
  }

  // The head office: a busy day of this store and some of another.
  std::vector<std::pair<QString, long>> written;
  {
    db::Connection head = CreateServer(l, l.headCatalog, QStringLiteral("head"));
    // The system row is written before any generated data.
    head.Execute(QStringLiteral("INSERT INTO システム管理テーブル (暗号コード, 暗号FLG) VALUES (1, '0')"));
    // Reads the file that CreateServer just made, while the head connection stays open for
    // writing.
    const std::vector<Table> tables = ReadTables(HeadPath(l));
    // One transaction wraps all generated inserts, and it is committed after the last table.
    head.BeginTrans();
    for (const Table& t : tables) {
      // Only restored tables that carry a store code are filled. IsRestored compares head names,
      // which matches here because these are head tables.
      if (!IsRestored(t.name) || !t.Has(QStringLiteral("店舗コード"))) continue;
      const Shape shape = ShapeOf(t.name, l.volume);
      // This store uses seqBase 0, so its codes start at ...0001.
      Fill(head, t, shape, shape.rows, 0, l.storeCode, l.day);
      // The other store's share is rounded down to whole parents but is at least one parent. 120
      // line rows × 10 / 100 = 12; 12 / 3 × 3 = 12. A 6-row table gives 0, raised to 1.
      const int others = std::max(shape.lines, shape.rows * l.volume.otherStoreShare / 100 / shape.lines * shape.lines);
      // seqBase 5000 keeps the other store's codes apart from this store's.
      Fill(head, t, shape, others, 5000, l.otherStoreCode, l.day);
      // Only this store's row count is reported.
      written.emplace_back(t.name, shape.rows);
    }
    head.CommitTrans();
  }

  // Configuration and deployment settings.
  WriteText(QDir(l.programFolder).filePath(QStringLiteral("TidepostPro.ini")),
            QStringLiteral("[Init]\r\nCycle=15\r\nRetCnt=3\r\n[Network]\r\nConKind=0\r\n"),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // The settings file is a comment line followed by key=value lines.
  QString settings = QStringLiteral("# sample deployment settings\n");
  const std::pair<const char*, QString> keys[] = {
      {"StoreDbPassword", QStringLiteral("sample-store")},
      {"StoreSqlPassword", QStringLiteral("sample-store-sql")},
      {"DirectoryPassword", QStringLiteral("sample-directory")},
      {"VersionUpPassword", QStringLiteral("sample-version-up")},
      {"DirectoryAddress", QStringLiteral("sqlite:") + l.serverFolder},
      {"DirectoryAddress2", QStringLiteral("sqlite:") + l.serverFolder},
      {"DefaultFtpHost", QStringLiteral("ftp.example.invalid")},
      {"AltUpdateFtpHost", QStringLiteral("ftp2.example.invalid")},
      {"DriveRoot", l.driveRoot}};
  for (const auto& [key, value] : keys) settings += QString::fromLatin1(key) + QLatin1Char('=') + value + QLatin1Char('\n');
  // Ten numbered keys follow, each value ending with its index padded to two digits, so 3 becomes
  // 03.
  for (int i = 1; i <= 10; ++i) settings += QStringLiteral("CipherKey%1=smpl%2\n").arg(i).arg(i, 2, 10, QLatin1Char('0'));
  // Like the ini file, it is readable and writable by its owner only.
  WriteText(QDir(l.programFolder).filePath(QStringLiteral("TidepostPro.settings")), settings,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  return written;
}

QString ReadArguments(const QStringList& args, Layout& l, bool& countOnly) {
  // countOnly is reset, while Layout fields not named on the line keep the values they came in
  // with.
  countOnly = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // The value after an option; none when the line ends or the next
    // argument is another option.
    QString value;
    // Only these options take a value. --store-server and --count are bare flags.
    static const QStringList kWithValue{
        QStringLiteral("--fixtures"),  QStringLiteral("--root"),      QStringLiteral("--server"),
        QStringLiteral("--program"),   QStringLiteral("--day"),       QStringLiteral("--slips"),
        QStringLiteral("--lines"),     QStringLiteral("--customers"), QStringLiteral("--reservations"),
        QStringLiteral("--cash"),      QStringLiteral("--other")};
    const bool takesValue = kWithValue.contains(a);
    if (takesValue) {
      // A following argument that starts with "--" counts as a missing value: "--day --count"
      // reports "--day needs a value".
      if (i + 1 >= args.size() || args[i + 1].startsWith(QLatin1String("--")))
        return QStringLiteral("%1 needs a value").arg(a);
      // The pre-increment consumes the value, so the loop resumes after it.
      value = args[++i];
    }
    // Accepts zero or more; "12x" and "-1" are rejected with the option and text named.
    auto number = [&](int& out) -> QString {
      bool ok = false;
      const int n = value.toInt(&ok);
      if (!ok || n < 0) return QStringLiteral("%1 needs a number, not '%2'").arg(a, value);
      out = n;
      return {};
    };
    QString problem;
    if (a == QLatin1String("--fixtures")) l.fixtures = value;
    else if (a == QLatin1String("--root")) l.driveRoot = value;
    else if (a == QLatin1String("--server")) l.serverFolder = value;
    else if (a == QLatin1String("--program")) l.programFolder = value;
    else if (a == QLatin1String("--store-server")) l.storeServer = true;
    else if (a == QLatin1String("--count")) countOnly = true;
    else if (a == QLatin1String("--day")) {
      // Expects ISO form yyyy-MM-dd; anything else leaves an invalid date and a problem.
      l.day = QDate::fromString(value, Qt::ISODate);
      if (!l.day.isValid()) problem = QStringLiteral("--day needs a day as yyyy-MM-dd, not '%1'").arg(value);
    } else if (a == QLatin1String("--slips")) problem = number(l.volume.slips);
    else if (a == QLatin1String("--lines")) {
      problem = number(l.volume.linesPerSlip);
      l.volume.linesPerSlip = std::max(1, l.volume.linesPerSlip);
    } else if (a == QLatin1String("--customers")) problem = number(l.volume.customers);
    else if (a == QLatin1String("--reservations")) problem = number(l.volume.reservations);
    else if (a == QLatin1String("--cash")) problem = number(l.volume.cashRows);
    else if (a == QLatin1String("--other")) problem = number(l.volume.otherRows);
    else problem = QStringLiteral("unknown argument %1").arg(a);
    // The first problem is returned, and later arguments are not read.
    if (!problem.isEmpty()) return problem;
  }
  // Count mode only reads the store, so it needs just --root and --server.
  if (l.driveRoot.isEmpty() || l.serverFolder.isEmpty() ||
      (!countOnly && (l.fixtures.isEmpty() || l.programFolder.isEmpty())))
    return QStringLiteral("--fixtures, --root, --server and --program are required");
  // The program takes only absolute folders for the store's drive, its
  // server and its own folder.
  for (const auto& [option, folder] : {std::pair{"--root", l.driveRoot}, std::pair{"--server", l.serverFolder},
                                       std::pair{"--program", l.programFolder}}) {
    // Empty folders are skipped here, such as --program in count mode.
    if (!folder.isEmpty() && !QDir::isAbsolutePath(folder))
      return QStringLiteral("%1 needs an absolute folder, not '%2'").arg(QLatin1String(option), folder);
  }
  // An empty text means the arguments were read without a problem.
  return {};
}

}  // namespace app::sample
