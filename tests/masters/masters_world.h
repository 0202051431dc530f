#pragma once
// A store with its head office for the master upload tests: the shared test
// world (support/test_world.h; the store file, and for the Server kind a
// store-side server beside it, with the columns the uploads read), and
// helpers that run SQL text and read what an upload wrote and logged.

#include "support/test_world.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace tpt::masters {

using tpt::kOtherStore;
using tpt::kStoreCode;
using tpt::StoreKind;

class World : public TestWorld {
 public:
  explicit World(StoreKind kind = StoreKind::File);

  // Runs SQL text (statements separated by ";" at line ends) on a connection.
  void Sql(db::Connection& cn, const QString& text);
  void Sql(db::Connection& cn, const char* text) { Sql(cn, QString::fromUtf8(text)); }

  // Every row of the table as "column=value|..." (Null as <null>), sorted.
  std::vector<std::string> Rows(db::Connection& cn, const QString& table, const QString& where = {}) {
    return Snapshot(cn, table, where);
  }

  // The log texts are Log() (apostrophes doubled as the line is written).
  // The rows of the head office's ログテーブル.
  QStringList HeadLog();

  // Makes the n-th head-office statement containing pattern fail.
  void FailHead(const QString& pattern, int n = 1, int count = 1);
};

// 'text' as the log line shows it: apostrophes doubled.
QString Logged(QString text);

}  // namespace tpt::masters
