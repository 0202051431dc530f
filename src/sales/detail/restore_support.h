#pragma once
// Pieces shared by the sales restore steps: the insert text of one row.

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

}  // namespace sales
