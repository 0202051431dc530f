#pragma once
// A store with its head office for the master upload tests: the program's
// environment, the store database file (and, for the Server kind, a
// store-side server beside it), separate connections for seeding and
// checking, and helpers that read what an upload wrote and logged.

#include "support/db/db_fixture.h"
#include "support/env.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace tpt::masters {

enum class StoreKind { File, Server };

inline const QString kStoreCode = QStringLiteral("0000123456");
inline const QString kOtherStore = QStringLiteral("0000999999");

class World {
 public:
  explicit World(StoreKind kind = StoreKind::File);

  shell::Common& c() { return env.c(); }

  // Runs SQL text (statements separated by ";" at line ends) on a connection.
  void Sql(db::Connection& cn, const QString& text);
  void Sql(db::Connection& cn, const char* text) { Sql(cn, QString::fromUtf8(text)); }

  // Every row of the table as "column=value|..." (Null as <null>), sorted.
  std::vector<std::string> Rows(db::Connection& cn, const QString& table, const QString& where = {});
  long Count(db::Connection& cn, const QString& table, const QString& where = {});

  // The log texts (after each line's prefix; apostrophes doubled as the line
  // is written).
  QStringList Log() const { return env.LogTexts(); }
  // The rows of the head office's ログテーブル.
  QStringList HeadLog();

  // Makes the n-th head-office statement containing pattern fail.
  void FailHead(const QString& pattern, int n = 1, int count = 1);

  Env env;
  db::Connection head;    // the head office
  db::Connection file;    // the store database file
  db::Connection server;  // the store-side server (Server kind)
};

// 'text' as the log line shows it: apostrophes doubled.
QString Logged(QString text);

}  // namespace tpt::masters
