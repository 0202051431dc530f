// The ticket-master clean-up, the computer list and the category flags.

#include "platform/db/transaction.h"
#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/value_forms.h"
#include "stock_prepaid/stock_prepaid_senders.h"
#include "stock_prepaid/detail/stock_support.h"

#include <vector>

namespace stock_prepaid {
namespace {

namespace sql = shell::sql;

// Describes one ticket table to clear: a store row is kept only when the head office has a row
// with the same values in every key.
struct MasterKeys {
  QString table;
  QStringList keys;   // compared columns, the first one selected at the head office
  QString order;      // order of the store-side read
  QString trimmed;    // a key compared with its blanks removed
};

// Parent tables come before their detail tables, and only チケットパターンマスタ明細 compares one key, NO, with
// its blanks trimmed.
const MasterKeys kTicketMasters[] = {
    {QStringLiteral("チケットマスタ"), {QStringLiteral("チケットコード")}, QStringLiteral("チケットコード"), {}},
    {QStringLiteral("チケットマスタ明細"),
     {QStringLiteral("チケットコード"), QStringLiteral("行No"), QStringLiteral("チケットパターンコード")},
     QStringLiteral("チケットコード, 行No"), {}},
    {QStringLiteral("チケットパターンマスタ"), {QStringLiteral("チケットパターンコード")},
     QStringLiteral("チケットパターンコード"), {}},
    {QStringLiteral("チケットパターンマスタ明細"),
     {QStringLiteral("チケットパターンコード"), QStringLiteral("NO"), QStringLiteral("技術商品コード")},
     QStringLiteral("チケットパターンコード"), QStringLiteral("NO")},
};

}  // namespace

// Each table is read from cnLocal, and every row whose keys the head office lacks is deleted from
// cnLocal. The error line carries the last statement built, which is the read, lookup or delete
// that failed, and the deletes made before it stay.
int KESHIKOMI(shell::Common& c) {
  shell::LogSet(c, QStringLiteral("消しこみ処理"), QStringLiteral("NO"));
  QString sqlText;
  try {
    for (const MasterKeys& m : kTicketMasters) {
      sqlText = QStringLiteral("select * from ") + m.table + QStringLiteral(" order by ") + m.order;
      db::Recordset rows = c.cnLocal.Execute(sqlText);
      for (; !rows.Eof(); rows.MoveNext()) {
        QStringList conditions;
        for (const QString& key : m.keys) {
          QString value = shell::forms::GeneralText(rows.Fields(key));
          // trimmed drops leading and trailing blanks, so a stored NO of ' 3 ' is compared as '3'.
          if (key == m.trimmed) value = value.trimmed();
          conditions << key + QStringLiteral(" = ") + sql::Quote(value);
        }
        const QString where = QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
        sqlText = QStringLiteral("select ") + m.keys.first() + QStringLiteral(" from ") + m.table + where;
        // Any head-office row under these keys keeps the store row.
        if (!c.cnHead.Execute(sqlText).Eof()) continue;
        sqlText = QStringLiteral("delete from ") + m.table + where;
        c.cnLocal.Execute(sqlText);
      }
    }
    return 0;
  } catch (...) {
    shell::LogHandler(c, QStringLiteral("(KESHIKOMI):"), shell::CurrentErrorDescription(), sqlText);
    return -1;
  }
}

// The store's rows of 更新テーブル at the head office are deleted and rewritten in one head-office
// transaction, one row per computer name in the local table; duplicate names are inserted as they
// come.
int KoushinCollect(shell::Common& c) {
  shell::StatementTrail trail(c, QStringLiteral("(KoushinCollect):"));
  return db::RunTransaction(
      c.cnHead,
      [&] {
        trail.read = QStringLiteral("delete from 更新テーブル where 店舗コード = ") + sql::Quote(c.StoreCode);
        c.cnHead.Execute(trail.read);
        trail.read = QStringLiteral("select * from 更新テーブル");
        db::Recordset rows = c.cnLocal.Execute(trail.read);
        for (; !rows.Eof(); rows.MoveNext()) {
          trail.write = QStringLiteral("insert into 更新テーブル (店舗コード, コンピュータ名) values (") +
                        sql::Quote(c.StoreCode) + QStringLiteral(", ") +
                        sql::Quote(rows.Fields(QStringLiteral("コンピュータ名"))) + QLatin1Char(')');
          c.cnHead.Execute(trail.write);
          c.ui->DoEvents();
        }
      },
      [&] { trail.Fail(); });
}

// Runs only when the store's 技術分類マスタ has both FLG and 表示順, and then sets every row to FLG '1' and
// 表示順 999. A failure is logged, and the caller is given no result.
void GiBuMstUp(shell::Common& c) {
  db::Connection& store = c.StoreDb();
  if (!store.Probe(QStringLiteral("SELECT FLG FROM 技術分類マスタ")) ||
      !store.Probe(QStringLiteral("SELECT 表示順 FROM 技術分類マスタ")))
    return;
  const QString sqlText = QStringLiteral("Update 技術分類マスタ Set FLG= '1', 表示順= 999");
  try {
    store.Execute(sqlText);
  } catch (...) {
    shell::LogHandler(c, QStringLiteral("(GiBuMstUp):"), shell::CurrentErrorDescription(), sqlText);
  }
}

}  // namespace stock_prepaid
