/*
 * Writes one insert's text by appending to the caller's string, names first and values after, with
 * a comma between neighbours and none after the last; empty names give open, middle and close back
 * to back.
 */
#include "sales/detail/restore_support.h"

#include <exception>

namespace sales {

void AppendInsert(QString& out, const QString& open, const QStringList& names,
                  const QString& middle, const std::function<QString(qsizetype)>& value,
                  const QString& close) {
  const qsizetype n = names.size();
  out += open;
  for (qsizetype i = 0; i < n; ++i) {
    out += QLatin1Char(' ') + names[i];
    if (i + 1 < n) out += QLatin1Char(',');
  }
  out += middle;
  for (qsizetype i = 0; i < n; ++i) {
    out += QLatin1Char(' ') + value(i);
    if (i + 1 < n) out += QLatin1Char(',');
  }
  out += close;
}

}  // namespace sales
