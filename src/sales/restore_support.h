#pragma once
// Pieces shared by the sales restore steps: the insert text of one row, and
// the transaction that keeps the store's rows when a step fails between its
// delete and its inserts.

#include "platform/db/connection.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace sales {

// Appends an insert to out: open, then every name preceded by a blank and
// followed by a comma (the last one without), then middle, then the values
// in the same way, then close. value(i) forms the i-th value; when it raises,
// the text built so far stays in out, for the error line.
//   AppendInsert(s, "insert into T (", {"a", "b"}, " ) VALUES (", v, " );")
//   gives "insert into T ( a, b ) VALUES ( v0, v1 );"
void AppendInsert(QString& out, const QString& open, const QStringList& names,
                  const QString& middle, const std::function<QString(qsizetype)>& value,
                  const QString& close);

// A transaction on one connection, begun on construction. Unless Commit ran,
// the destructor rolls it back; an error of that rollback is swallowed, since
// the error that ended the work is the one the step reports.
class Transaction {
 public:
  explicit Transaction(db::Connection& cn);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit();

 private:
  db::Connection& cn_;
  bool open_ = true;
};

}  // namespace sales
