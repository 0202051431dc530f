#pragma once
// A store with its head office for the sales restore tests: the program's
// environment, the store database of the chosen kind (the store file alone,
// or a store-side server beside the file), separate connections for seeding
// and checking, and row helpers.

#include "support/db/db_fixture.h"
#include "support/env.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <optional>

namespace tpt::sales {

enum class StoreKind { File, Server };

// Column values as SQL literals.
using Row = QMap<QString, QString>;

// 'text' (the text is written as it stands).
QString Lit(const char* text);
QString Lit(const QString& text);

inline const QString kStoreCode = QStringLiteral("0000123456");
inline const QString kOtherStore = QStringLiteral("0000999999");
inline const QDate kRunDay(2024, 4, 1);

// Test names of the two kinds of store.
std::string KindName(StoreKind kind);

class StoreWorld {
 public:
  explicit StoreWorld(StoreKind kind);

  shell::Common& c() { return env.c(); }
  StoreKind kind() const { return kind_; }
  // The store database the steps write to (a separate connection).
  db::Connection& Store();

  void Insert(db::Connection& cn, const QString& table, const Row& row);
  // Rows of a table of the store database (where: a condition, or empty).
  long Count(const QString& table, const QString& where = {});
  long Count(db::Connection& cn, const QString& table, const QString& where = {});
  // The first row that matches, or none.
  std::optional<db::Recordset> Find(db::Connection& cn, const QString& table, const QString& where);
  // Every row of a table, ordered, as "a|b|c" texts of the named columns.
  QStringList Dump(db::Connection& cn, const QString& table, const QStringList& columns,
                   const QString& orderBy);

  // Drops a column or a table on one side.
  enum class Side { Head, File, StoreDb };
  db::Connection& On(Side side);
  void Drop(Side side, const QString& table, const QString& column);
  void DropTable(Side side, const QString& table);

  Env env;
  db::Connection head;    // the head office
  db::Connection file;    // the store database file
  db::Connection server;  // the store-side server (Server kind)

 private:
  StoreKind kind_;
};

QString Text(const std::optional<db::Recordset>& rs, const char* field);
bool IsNull(const std::optional<db::Recordset>& rs, const char* field);

}  // namespace tpt::sales
