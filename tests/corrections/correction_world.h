#pragma once
// A store with its head office for the correction and change queue tests:
// the program's environment, the store database of the chosen kind (the store
// file alone, or a store-side server beside the file), separate connections
// for seeding and checking, and row helpers.

#include "support/db/db_fixture.h"
#include "support/env.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

namespace tpt::corrections {

enum class StoreKind { File, Server };
std::string KindName(StoreKind kind);

// Column values as SQL literals.
using Row = QMap<QString, QString>;
QString Lit(const QString& text);
QString Lit(const char* text);

inline const QString kStore = QStringLiteral("0000301234");
inline const QString kOther = QStringLiteral("0000309999");

class CorrectionWorld {
 public:
  explicit CorrectionWorld(StoreKind kind);

  shell::Common& c() { return env.c(); }
  StoreKind kind() const { return kind_; }
  db::Connection& Store();

  void Insert(db::Connection& cn, const QString& table, const Row& row);
  long Count(db::Connection& cn, const QString& table, const QString& where = {});
  std::optional<db::Recordset> Find(db::Connection& cn, const QString& table, const QString& where);
  // Every row as "a|b|c" texts of the named columns (Null as <null>).
  QStringList Dump(db::Connection& cn, const QString& table, const QStringList& columns,
                   const QString& orderBy, const QString& where = {});
  // The log texts written so far that contain the given text.
  QStringList Lines(const QString& containing);

  Env env;
  db::Connection head;
  db::Connection file;
  db::Connection server;

 private:
  StoreKind kind_;
};

QString Text(const std::optional<db::Recordset>& rs, const char* field);
bool IsNull(const std::optional<db::Recordset>& rs, const char* field);

}  // namespace tpt::corrections
