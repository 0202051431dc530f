/*
 * Sets up a world for stock tests: the clock on the run day, a file store and the TESTHQ head
 * office, and for the Server kind a "STORE" catalog wired into Common. It also opens separate
 * connections (head, file and, for servers, server) to seed and inspect tables apart from the
 * program's own connections. Rows are maps of column to SQL literal text, and the query helpers
 * build SELECT statements from a table name and an optional WHERE text.
 */
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTime>

namespace tpt {

// Used as the test-name suffix, so each parameterised test shows as .../File or .../Server.
std::string KindName(StoreKind kind) { return kind == StoreKind::File ? "File" : "Server"; }

// Quotes are not doubled here, so a value with a quote must already carry it doubled, as in
// Lit("O''K").
QString Lit(const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }
QString Lit(const char* text) { return Lit(QString::fromUtf8(text)); }

// The caller must pass an engaged optional, such as a non-empty result of Find.
QString Text(const std::optional<db::Recordset>& rs, const char* field) {
  return rs->Fields(QString::fromUtf8(field)).ToString();
}

bool IsNull(const std::optional<db::Recordset>& rs, const char* field) {
  return rs->Fields(QString::fromUtf8(field)).IsNull();
}

TestWorld::TestWorld(StoreKind kind, const QString& storeCode, const QString& storeName)
    : kind_(kind), storeCode_(storeCode) {
  env.SetNow(QDateTime(kRunDay, QTime(10, 0)));
  env.CreateStoreFile();
  env.CreateHead();
  env.OpenLocal();
  env.OpenHead();
  c().StoreCode = storeCode;
  if (!storeName.isNull()) c().StoreName = storeName;
  // Only the Server kind gets a STORE catalog; the file store is made in both kinds, so file stays
  // usable.
  if (kind == StoreKind::Server) {
    CreateServerDatabase(env.ServerFolder(), QStringLiteral("STORE"), QStringLiteral("store")).Close();
    c().cnStore.Open(ServerConnectionString(env.ServerFolder(), QStringLiteral("STORE")));
    c().StoreSqlAddress = env.ServerAddress();
    server = env.OpenServer(QStringLiteral("STORE"));
  }
  head = env.OpenServer(QStringLiteral("TESTHQ"));
  file = env.OpenStoreFile();
}

// Store() follows the kind, so tests seed the same tables on whichever store the operation reads.
db::Connection& TestWorld::Store() { return kind_ == StoreKind::Server ? server : file; }
db::Connection& TestWorld::StepStore() { return c().StoreDb(); }

void TestWorld::AddStoreStaff() {
  Store().Execute(QStringLiteral(
      "insert into 従業者マスタ (従業者コード, 従業者名, 社員番号) values ('S01', 'Hanako', 'E01')"));
}

// Side::File gives the file connection even in a Server world; any other side follows the kind.
db::Connection& TestWorld::On(Side side) {
  return side == Side::Head ? head : side == Side::File ? file : Store();
}

void TestWorld::Insert(db::Connection& cn, const QString& table, const Row& row) {
  QStringList names, values;
  // Names and values come from one pass over the map, so each column stays paired with its value.
  // Values go into the statement as written: text needs Lit, and numbers can be bare, such as
  // "500".
  for (auto it = row.begin(); it != row.end(); ++it) {
    names << it.key();
    values << it.value();
  }
  cn.Execute(QStringLiteral("insert into ") + table + QStringLiteral(" (") + names.join(QLatin1Char(',')) +
             QStringLiteral(") values (") + values.join(QLatin1Char(',')) + QLatin1Char(')'));
}

void TestWorld::Head(const QString& table, const Row& row) {
  Row r = row;
  // Rows default to this world's store code; passing 店舗コード seeds another store's rows.
  if (!r.contains(QStringLiteral("店舗コード"))) r.insert(QStringLiteral("店舗コード"), Lit(storeCode_));
  Insert(head, table, r);
}

namespace {

QString Where(const QString& where) {
  return where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where;
}

}  // namespace

long TestWorld::Count(db::Connection& cn, const QString& table, const QString& where) {
  // An empty where counts the whole table.
  return cn.Execute(QStringLiteral("SELECT * FROM ") + table + Where(where)).RecordCount();
}

long TestWorld::Count(const QString& table, const QString& where) { return Count(Store(), table, where); }

std::vector<std::string> TestWorld::Snapshot(db::Connection& cn, const QString& table, const QString& where) {
  db::Recordset rs = cn.Execute(QStringLiteral("SELECT * FROM ") + table + Where(where));
  QStringList rows;
  for (; !rs.Eof(); rs.MoveNext()) {
    QStringList cells;
    for (int i = 0; i < rs.FieldCount(); ++i)
      cells << rs.FieldNames()[i] + QLatin1Char('=') +
                   (rs.Fields(i).IsNull() ? QStringLiteral("<null>") : rs.Fields(i).ToString());
    rows << cells.join(QLatin1Char('|'));
  }
  // Sorting makes the result independent of the order in which the database returns rows.
  rows.sort();
  std::vector<std::string> out;
  for (const QString& r : rows) out.push_back(r.toStdString());
  return out;
}

std::optional<db::Recordset> TestWorld::Find(db::Connection& cn, const QString& table, const QString& where) {
  db::Recordset rs = cn.Execute(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + where);
  // Zero rows give nullopt; where must not be empty, because " WHERE " is always added.
  if (rs.RecordCount() == 0) return std::nullopt;
  return rs;
}

db::Recordset TestWorld::One(db::Connection& cn, const QString& table, const QString& where) {
  db::Recordset rs = cn.Execute(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + where);
  // More or fewer than one row records a non-fatal failure, but the recordset is still returned.
  EXPECT_EQ(rs.RecordCount(), 1) << table.toStdString() << " WHERE " << where.toStdString();
  return rs;
}

QStringList TestWorld::Dump(db::Connection& cn, const QString& table, const QStringList& columns,
                            const QString& orderBy, const QString& where) {
  // orderBy is required; it fixes the order of the lines.
  db::Recordset rs = cn.Execute(QStringLiteral("SELECT * FROM ") + table + Where(where) +
                                QStringLiteral(" ORDER BY ") + orderBy);
  QStringList out;
  for (; !rs.Eof(); rs.MoveNext()) {
    QStringList row;
    for (const QString& col : columns) {
      const db::Value& v = rs.Fields(col);
      row << (v.IsNull() ? QStringLiteral("<null>") : v.ToString());
    }
    out << row.join(QLatin1Char('|'));
  }
  return out;
}

void TestWorld::DropColumn(db::Connection& cn, const QString& table, const QString& column) {
  cn.Execute(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP COLUMN ") + column);
}

void TestWorld::DropTable(db::Connection& cn, const QString& table) {
  cn.Execute(QStringLiteral("DROP TABLE ") + table);
}

QStringList TestWorld::Log(const QString& containing) const {
  QStringList out;
  // An empty containing text matches every line, since QString::contains is true for an empty
  // string.
  for (const QString& t : env.LogTexts())
    if (t.contains(containing)) out << t;
  return out;
}

}  // namespace tpt
