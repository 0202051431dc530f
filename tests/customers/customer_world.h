#pragma once
// A store with its head office for the customer restore tests: the program's
// environment, the store database of the chosen kind (the store file alone,
// or a store-side server beside the file), separate connections for seeding
// and checking, and builders of head-office rows.

#include "support/db/db_fixture.h"
#include "support/env.h"

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <optional>

namespace tpt::customers {

enum class StoreKind { File, Server };

// Column values as SQL literals.
using Row = QMap<QString, QString>;

// 'text' with its apostrophes doubled.
QString Lit(const QString& text);
QString Lit(const char* text);

inline const QString kStoreCode = QStringLiteral("0000123456");
inline const QString kOtherStore = QStringLiteral("0000999999");
inline const QDate kRunDay(2024, 4, 1);

// yyyy/MM/dd HH:mm:ss of the run day (or of another day).
QString At(int h, int m, int s = 0, const QDate& day = kRunDay);

class World {
 public:
  explicit World(StoreKind kind);

  shell::Common& c() { return env.c(); }
  // The store database the steps write to (a separate connection).
  db::Connection& Store();
  StoreKind kind() const { return kind_; }

  void Insert(db::Connection& cn, const QString& table, const Row& row);
  // The head office's system row: 暗号FLG, WEXUMFLG (NULL when not given)
  // and 暗号コード 3.
  void HeadSystem(const QString& cipherFlag, const QString& wexumFlag = QString());
  // A head-office customer of the store sent at webSent (a literal, such as
  // Lit(At(...)) or NULL); over replaces or adds columns.
  void HeadCustomer(const QString& code, const QString& webSent, const Row& over = {},
                    const QString& store = kStoreCode);

  std::optional<db::Recordset> StoreCustomer(const QString& code);
  db::Recordset Select(const QString& sql);
  long Count(const QString& table);
  // The store's run-status text at the head office ("" when none).
  QString Status();

  enum class Side { Head, StoreDb };
  void Drop(Side side, const QString& table, const QString& column);

  Env env;
  db::Connection head;    // the head office
  db::Connection file;    // the store database file
  db::Connection server;  // the store-side server (Server kind)

 private:
  StoreKind kind_;
};

QString Text(const std::optional<db::Recordset>& rs, const char* field);
bool IsNull(const std::optional<db::Recordset>& rs, const char* field);

}  // namespace tpt::customers
