#pragma once
// A store with its head office for the reservation restore tests: the
// program's environment, the store database of the chosen kind (the store
// file alone, or a store-side server beside the file), separate connections
// for seeding and checking, and builders of head-office rows.

#include "support/db/db_fixture.h"
#include "support/env.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <optional>

namespace tpt::reservations {

enum class StoreKind { File, Server };

// Column values as SQL literals.
using Row = QMap<QString, QString>;

QString Lit(const QString& text);  // 'text' as it stands
QString Lit(const char* text);

inline const QString kStoreCode = QStringLiteral("0000123456");
inline const QDate kRunDay(2024, 4, 1);

// A reservation code of the day (yyyyMMdd and a four-digit number).
QString Code(const QDate& day, int n);
QString Code(int n);  // of the run day

class ResWorld {
 public:
  explicit ResWorld(StoreKind kind);

  shell::Common& c() { return env.c(); }
  // The store database the steps write to (a separate connection).
  db::Connection& Store();

  void Insert(db::Connection& cn, const QString& table, const Row& row);
  // A head-office row of the reservation layout for this store; over replaces
  // or adds columns.
  void HeadRow(const QString& table, const QString& code, const Row& over = {});

  std::optional<db::Recordset> StoreRow(const QString& table, const QString& key, const QString& value);
  long Count(db::Connection& cn, const QString& table);
  long Count(const QString& table) { return Count(Store(), table); }

  enum class Side { Head, File, StoreDb };
  void Drop(Side side, const QString& table, const QString& column);

  // The head office's system row: 暗号FLG and the system-wide key number.
  void SetCipher(const QString& flag, int angoCode = 1);
  // value enciphered under key number key (as the head office stores it).
  QString Encipher(int key, const QString& value);

  Env env;
  db::Connection head;    // the head office
  db::Connection file;    // the store database file
  db::Connection server;  // the store-side server (Server kind)

 private:
  StoreKind kind_;
};

QString Text(const std::optional<db::Recordset>& rs, const char* field);
bool IsNull(const std::optional<db::Recordset>& rs, const char* field);

}  // namespace tpt::reservations
