#pragma once
// A store with its head office for the stock, prepaid and ticket tests: the
// program's environment, the store database of the chosen kind (the store
// file alone, or a store-side server beside the file), separate connections
// for seeding and checking, and the store's staff (the head office's E01 is
// the store's S01).

#include "support/db/db_fixture.h"
#include "support/env.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace tpt::stock_prepaid {

enum class StoreKind { File, Server };

// Column values as SQL literals.
using Row = QMap<QString, QString>;

// 'text' (the text is written as it stands).
QString Lit(const char* text);
QString Lit(const QString& text);
inline const QString kNullLit = QStringLiteral("NULL");

inline const QString kStoreCode = QStringLiteral("0000123456");
inline const QString kOtherStore = QStringLiteral("0000999999");
inline const QDate kRunDay(2024, 4, 1);

class World {
 public:
  explicit World(StoreKind kind);

  shell::Common& c() { return env.c(); }
  StoreKind kind() const { return kind_; }
  // The store database the steps write to (a separate connection).
  db::Connection& Store();
  // The step's own connection to it (for injecting faults).
  db::Connection& StepStore();

  void Insert(db::Connection& cn, const QString& table, const Row& row);
  // A head-office row of this store (店舗コード added unless row has one).
  void Head(const QString& table, const Row& row);

  // Every row of the table, each as "column=value|..." in the order of the
  // columns, sorted: for comparing a table before and after.
  std::vector<std::string> Snapshot(db::Connection& cn, const QString& table);
  long Count(db::Connection& cn, const QString& table, const QString& where = {});
  // The one row that where selects (fails the test when there is none).
  db::Recordset One(db::Connection& cn, const QString& table, const QString& where);

  void DropColumn(db::Connection& cn, const QString& table, const QString& column);
  void DropTable(db::Connection& cn, const QString& table);

  // The log texts (after each line's prefix).
  QStringList Log() const { return env.LogTexts(); }

  Env env;
  db::Connection head;    // the head office
  db::Connection file;    // the store database file
  db::Connection server;  // the store-side server (Server kind)

 private:
  StoreKind kind_;
};

std::string KindName(StoreKind kind);

}  // namespace tpt::stock_prepaid
