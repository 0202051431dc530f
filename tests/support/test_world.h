#pragma once
// The world that the operation tests of the subsystem folders share: the
// program's environment, the store database of the chosen kind (the store
// file alone, or a store-side server beside the file), separate connections
// for seeding and checking, and the helpers that write, count, read and drop
// rows, columns and tables and read the log. Each folder's world derives from
// it and adds only its own rows and builders.

#include "support/db/db_fixture.h"
#include "support/env.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace tpt {

enum class StoreKind { File, Server };

// Test names of the two kinds of store ("File", "Server").
std::string KindName(StoreKind kind);

// Column values as SQL literals.
using Row = QMap<QString, QString>;

// 'text' (the text is written as it stands).
QString Lit(const char* text);
QString Lit(const QString& text);
inline const QString kNullLit = QStringLiteral("NULL");

// The store of most worlds, another store, and the run day.
inline const QString kStoreCode = QStringLiteral("0000123456");
inline const QString kOtherStore = QStringLiteral("0000999999");
inline const QDate kRunDay(2024, 4, 1);

// A field of a row found by Find (or a folder's own finder).
QString Text(const std::optional<db::Recordset>& rs, const char* field);
bool IsNull(const std::optional<db::Recordset>& rs, const char* field);

class TestWorld {
 public:
  // The clock at 10:00 of kRunDay; the store file and the head office
  // (TESTHQ) created and opened as the program does; StoreCode set (and
  // StoreName, unless storeName is null); for the Server kind a store-side
  // server STORE, opened as cnStore with StoreSqlAddress set.
  TestWorld(StoreKind kind, const QString& storeCode, const QString& storeName = QString());

  shell::Common& c() { return env.c(); }
  StoreKind kind() const { return kind_; }
  // The store database the steps write to (a separate connection).
  db::Connection& Store();
  // The steps' own connection to it (for injecting faults).
  db::Connection& StepStore();

  // The store's staff: the head office's E01 is the store's S01 (Hanako).
  void AddStoreStaff();

  // A side of the run: the head office, the store file, or the store
  // database (the file, or the store-side server of the Server kind).
  enum class Side { Head, File, StoreDb };
  db::Connection& On(Side side);

  void Insert(db::Connection& cn, const QString& table, const Row& row);
  // A head-office row of this store (店舗コード added unless row has one).
  void Head(const QString& table, const Row& row);

  // Rows of a table (where: a condition, or empty); without a connection,
  // of the store database.
  long Count(db::Connection& cn, const QString& table, const QString& where = {});
  long Count(const QString& table, const QString& where = {});
  // Every row of the table (where: a condition, or empty), each as
  // "column=value|..." in the order of the columns (Null as <null>), sorted:
  // for comparing a table before and after.
  std::vector<std::string> Snapshot(db::Connection& cn, const QString& table, const QString& where = {});
  // The first row that where selects, or none.
  std::optional<db::Recordset> Find(db::Connection& cn, const QString& table, const QString& where);
  // The one row that where selects (fails the test unless there is exactly one).
  db::Recordset One(db::Connection& cn, const QString& table, const QString& where);
  // Every row (where: a condition, or empty), ordered, as "a|b|c" texts of
  // the named columns (Null as <null>).
  QStringList Dump(db::Connection& cn, const QString& table, const QStringList& columns,
                   const QString& orderBy, const QString& where = {});

  void DropColumn(db::Connection& cn, const QString& table, const QString& column);
  void Drop(Side side, const QString& table, const QString& column) { DropColumn(On(side), table, column); }
  void DropTable(db::Connection& cn, const QString& table);
  void DropTable(Side side, const QString& table) { DropTable(On(side), table); }

  // The log texts (after each line's prefix); with a text, those that
  // contain it.
  QStringList Log() const { return env.LogTexts(); }
  QStringList Log(const QString& containing) const;

  Env env;
  db::Connection head;    // the head office
  db::Connection file;    // the store database file
  db::Connection server;  // the store-side server (Server kind)

 private:
  StoreKind kind_;
  QString storeCode_;
};

}  // namespace tpt
