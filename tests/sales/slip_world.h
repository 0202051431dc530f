#pragma once
// A store with its head office for the slip restore tests: the program's
// environment, the store database of the chosen kind (the store file alone,
// or a store-side server beside the file), separate connections for seeding
// and checking, and builders of head-office slips and lines.

#include "support/db/db_fixture.h"
#include "support/env.h"

#include <QDate>
#include <QDateTime>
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
inline const QDate kRunDay(2024, 4, 1);

// A slip code of the run day.
QString Code(int n);

class SlipWorld {
 public:
  SlipWorld(StoreKind kind, bool provisional);

  shell::Common& c() { return env.c(); }
  // The store database the step writes to (a separate connection).
  db::Connection& Store();
  QString Slips() const;
  QString Lines() const;

  void Insert(db::Connection& cn, const QString& table, const Row& row);
  // A head-office slip of the store with every money column set; over
  // replaces or adds columns.
  void HeadSlip(const QString& code, const QDateTime& sold, const Row& over = {},
                const QString& store = kStoreCode);
  void HeadLine(const QString& code, int no, const Row& over = {});

  std::optional<db::Recordset> StoreSlip(const QString& code);
  std::optional<db::Recordset> StoreLine(const QString& code, int no);
  long Count(const QString& table);

  // Drops a column on one side.
  enum class Side { Head, File, StoreDb };
  void Drop(Side side, const QString& table, const QString& column);

  // Runs the step of this world (sales or provisional).
  std::optional<int> Run();

  Env env;
  db::Connection head;    // the head office
  db::Connection file;    // the store database file
  db::Connection server;  // the store-side server (Server kind)

 private:
  StoreKind kind_;
  bool provisional_;
};

QString Text(const std::optional<db::Recordset>& rs, const char* field);
bool IsNull(const std::optional<db::Recordset>& rs, const char* field);

}  // namespace tpt::sales
