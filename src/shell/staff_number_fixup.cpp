/*
 * Finds, across every store, each recorded staff code that 店舗従業者テーブル links to a different 社員番号,
 * then rewrites it store by store. RunStaffNumberFixup reads every (code, number, store) triple
 * before any write, then runs the optional collision delete and the update for each, setting
 * current to every statement just before it runs.
 */
#include "shell/staff_number_fixup.h"

#include "shell/sql_literal.h"

#include <vector>

namespace shell {

// The group by lists each triple once, and the <> condition skips codes already equal to their
// number.
QString StaffNumberFixupQuery(const StaffNumberFixup& f) {
  const QString col = QStringLiteral("mei.") + f.column;
  QString sql = QStringLiteral("select") + QLatin1Char(' ') + col;
  if (!f.alias.isEmpty()) sql += QStringLiteral(" As ") + f.alias;
  sql += QStringLiteral(", mst.社員番号, mei.店舗コード");
  sql += QStringLiteral(" from ") + f.table + QStringLiteral(" mei, 店舗従業者テーブル mst");
  sql += QStringLiteral(" Where ") + col + QStringLiteral(" = mst.従業者コード");
  sql += QStringLiteral(" and mst.社員番号 <> mst.従業者コード");
  sql += QStringLiteral(" and mst.店舗コード = mei.店舗コード");
  sql += QStringLiteral(" group by ") + col + QStringLiteral(", mst.社員番号, mei.店舗コード");
  return sql;
}

QStringList StaffNumberFixupStatements(const StaffNumberFixup& f, const QString& store,
                                       const QString& code, const QString& number) {
  // Limits each statement to the store whose link gave the triple; the same code may belong to
  // someone else in another store.
  const QString storeLimit = QStringLiteral(" and 店舗コード = ") + sql::Quote(store);
  QStringList out;
  if (!f.collisionKey.isEmpty()) {
    // Runs before the update, so the rename cannot leave two rows under the number with one
    // collisionKey value.
    out << QStringLiteral("delete from ") + f.table + QStringLiteral(" where ") + f.column +
               QStringLiteral(" = ") + sql::Quote(number) + storeLimit + QStringLiteral(" and ") +
               f.collisionKey + QStringLiteral(" in (select ") + f.collisionKey + QStringLiteral(" from ") +
               f.table + QStringLiteral(" where ") + f.column + QStringLiteral(" = ") + sql::Quote(code) +
               storeLimit + QLatin1Char(')');
  }
  out << QStringLiteral("update ") + f.table + QStringLiteral(" set ") + f.column + QStringLiteral(" = ") +
             sql::Quote(number) + QStringLiteral(" where ") + f.column + QStringLiteral(" = ") +
             sql::Quote(code) + storeLimit;
  return out;
}

void RunStaffNumberFixup(Common& c, const StaffNumberFixup& f, QString& current,
                         const std::function<db::Recordset(const QString&)>& run) {
  // Without run, each statement goes to c.cnHead directly.
  auto exec = [&](const QString& sql) { return run ? run(sql) : c.cnHead.Execute(sql); };
  current = StaffNumberFixupQuery(f);
  db::Recordset rs = exec(current);
  struct Triple { QString code, number, store; };
  std::vector<Triple> triples;
  // All triples are read before any write changes the table the query reads.
  for (; !rs.Eof(); rs.MoveNext())
    triples.push_back({rs.Fields(0).ToString(), rs.Fields(1).ToString(), rs.Fields(2).ToString()});
  for (const Triple& t : triples) {
    c.ui->DoEvents();
    for (const QString& sql : StaffNumberFixupStatements(f, t.store, t.code, t.number)) {
      current = sql;
      exec(sql);
    }
  }
}

}  // namespace shell
