// The smaller reservation restores: refused bookings (merged by key), and the
// treatment lines, closed days and web blocked days, whose store rows of the
// window are replaced by the head office's.

#include "platform/db/db_error.h"
#include "platform/db/transaction.h"
#include "reservations/reservations_restores.h"
#include "shell/column_probe.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/value_forms.h"

#include <exception>
#include <functional>
#include <memory>

namespace reservations {

namespace {

// A value quoted, or the keyword Null.
QString QuotedOrNull(const db::Value& v) {
  return v.IsNull() ? QStringLiteral("Null") : shell::sql::Quote(shell::forms::GeneralText(v));
}
// A bare number, or the keyword Null.
QString NumberOrNull(const db::Value& v) {
  return v.IsNull() ? QStringLiteral("Null") : shell::sql::Number(v);
}

// --- refused bookings -----------------------------------------------------------

const char* const kRefusalColumns[] = {"予約区分", "顧客コード", "顧客名", "カナ名", "電話番号",
                                       "携帯番号", "受付日", "希望日", "希望時間",
                                       "希望担当者コード", "希望技術コード", "指名区分"};
const char* const kReasons[] = {"理由1", "理由2", "理由3", "理由4", "理由5"};

}  // namespace

int YoyakuOkotowari(shell::Common& c, const QDate& date) {
  db::Connection& store = c.StoreDb();
  const QString table = QStringLiteral("予約お断りテーブル");
  const QString none = QStringLiteral(" お断りコード = '000000000000'");
  const bool reasonsOnInsert = c.HeadDbName.contains(QStringLiteral("サリオン")) ||
                               c.HeadDbName.contains(QStringLiteral("vadida2"));
  const bool reasonsOnUpdate = c.HeadDbName.contains(QStringLiteral("サリオン"));
  // personal: of write, the customer's name, kana and numbers
  shell::StatementTrail trail(c, QStringLiteral("(YoyakuOkotowari):"));
  try {
    // Without the table on either side there is nothing to merge.
    const QString probe = QStringLiteral("SELECT お断りコード FROM ") + table;
    if (!trail.Probe(store, probe + QStringLiteral(" Where") + none) ||
        !trail.Probe(c.cnHead, probe + QStringLiteral(" WHERE 店舗コード=") + shell::sql::Quote(c.StoreCode) +
                                   QStringLiteral(" And") + none))
      return 0;
    trail.read = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 店舗コード = ") +
                 shell::sql::Quote(c.StoreCode) + QStringLiteral(" AND convert(char(10),受付日,111) >= ") +
                 shell::sql::QuoteDate(date);
    db::Recordset rows = c.cnHead.Execute(trail.read);
    for (; !rows.Eof(); rows.MoveNext()) {
      const QString code = shell::sql::Quote(rows.Fields(QStringLiteral("お断りコード")));
      trail.read = QStringLiteral("SELECT お断りコード FROM ") + table + QStringLiteral(" Where お断りコード=") + code;
      const bool found = store.Execute(trail.read).RecordCount() > 0;
      auto value = [&](const QString& column) {
        const db::Value& v = rows.Fields(column);
        if (column == QStringLiteral("希望担当者コード") && !v.IsNull())
          return shell::sql::Quote(shell::StaffCodeCnv2(c, shell::forms::GeneralText(v)));
        const QString literal = QuotedOrNull(v);
        trail.personal.AddColumn(column, literal);
        return literal;
      };
      QStringList tail{QStringLiteral("メモ")};
      if (found ? reasonsOnUpdate : reasonsOnInsert)
        for (const char* r : kReasons) tail << QString::fromUtf8(r);
      trail.write.clear();
      trail.personal.Clear();
      trail.personal.KeepReadable(shell::forms::GeneralText(rows.Fields(QStringLiteral("顧客コード"))));
      if (!found) {
        QStringList names{QStringLiteral("お断りコード")};
        for (const char* col : kRefusalColumns) names << QString::fromUtf8(col);
        names += tail;
        trail.write = QStringLiteral("insert into ") + table + QStringLiteral(" ( ") +
                      names.join(QStringLiteral(", ")) + QStringLiteral(" ) VALUES ( ") + code;
        for (qsizetype i = 1; i < names.size(); ++i) trail.write += QStringLiteral(", ") + value(names[i]);
        trail.write += QStringLiteral(" );");
      } else {
        QStringList names;
        for (const char* col : kRefusalColumns) names << QString::fromUtf8(col);
        names += tail;
        trail.write = QStringLiteral("update ") + table + QStringLiteral(" set");
        for (qsizetype i = 0; i < names.size(); ++i)
          trail.write +=
              (i ? QStringLiteral(", ") : QStringLiteral(" ")) + names[i] + QStringLiteral(" = ") + value(names[i]);
        trail.write += QStringLiteral(" WHERE お断りコード = ") + code;
      }
      store.Execute(trail.write);
      c.ui->DoEvents();
    }
  } catch (const std::exception&) {
    return trail.Fail();
  }
  shell::LogSet(c, QStringLiteral("　→予約お断りの復元終了"), QStringLiteral("NO"));
  return 0;
}

namespace {

// --- replacing restores ------------------------------------------------------------

// A step that deletes the store's rows of its window, reads the head office
// and inserts each row the store does not hold yet, in one transaction on the
// store connection: a failure leaves the store's rows as they were. Without
// the table that its gate reads the step does nothing.
struct Replace {
  QString tag;
  QString endLine;
  db::Connection* gateOn = nullptr;
  QString gate;
  QString deleteSql;
  QString readSql;
  // The look-up of one head-office row at the store, and its insert.
  std::function<QString(const db::Recordset&)> lookup;
  std::function<QString(const db::Recordset&)> insert;
};

int RunReplace(shell::Common& c, db::Connection& store, const Replace& r) {
  shell::StatementTrail trail(c, r.tag);
  db::Transaction tx(store);
  try {
    if (!trail.Probe(*r.gateOn, r.gate)) return 0;
    tx.Begin();
    trail.read = r.deleteSql;
    store.Execute(trail.read);
    trail.read = r.readSql;
    db::Recordset rows = c.cnHead.Execute(trail.read);
    for (; !rows.Eof(); rows.MoveNext()) {
      trail.write.clear();
      trail.read = r.lookup(rows);
      if (store.Execute(trail.read).RecordCount() == 0) {
        trail.write = r.insert(rows);
        store.Execute(trail.write);
      }
      c.ui->DoEvents();
    }
    tx.Commit();
  } catch (const std::exception&) {
    const QString description = shell::CurrentErrorDescription();
    tx.Rollback();
    return trail.Fail(description);
  }
  shell::LogSet(c, r.endLine, QStringLiteral("NO"));
  return 0;
}

// The day condition of a store-side statement: on the server the column as
// yyyy/mm/dd text, in the file the column against a date literal.
QString StoreDayFrom(const shell::Common& c, const QString& column, const QDate& date) {
  if (c.StoreIsServer())
    return QStringLiteral(" where convert(char(10),") + column + QStringLiteral(",111) >= ") +
           shell::sql::QuoteDate(date);
  return QStringLiteral(" where ") + column + QStringLiteral(" >= ") + shell::sql::JetDate(date);
}

QString HeadDayFrom(const shell::Common& c, const QString& table, const QString& column, const QDate& date) {
  return QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 店舗コード=") +
         shell::sql::Quote(c.StoreCode) + QStringLiteral(" and convert(char(10),") + column +
         QStringLiteral(",111) >= ") + shell::sql::QuoteDate(date);
}

}  // namespace

int YoyakuSejyutuCollect(shell::Common& c, const QDate& date) {
  const QString table = QStringLiteral("予約施術");
  const QString bound = shell::sql::Quote(date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("0001"));
  Replace r;
  r.tag = QStringLiteral("(YoyakuSejyutuCollect):");
  r.endLine = QStringLiteral("　→予約施術の復元終了");
  r.gateOn = &c.cnHead;
  r.gate = QStringLiteral("SELECT top 1 店舗コード FROM ") + table;
  r.deleteSql = QStringLiteral("Delete FROM ") + table + QStringLiteral(" where 予約コード >= ") + bound;
  r.readSql = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" where 予約コード >= ") + bound +
              QStringLiteral(" And 店舗コード = ") + shell::sql::Quote(c.StoreCode);
  r.lookup = [table](const db::Recordset& h) {
    return QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" where 予約コード = ") +
           shell::sql::Quote(h.Fields(QStringLiteral("予約コード"))) + QStringLiteral(" AND 技術商品コード = ") +
           shell::sql::Quote(h.Fields(QStringLiteral("技術商品コード"))) + QStringLiteral(" AND 行番号 = ") +
           shell::sql::Number(h.Fields(QStringLiteral("行番号")));
  };
  r.insert = [table](const db::Recordset& h) {
    auto f = [&h](const char* name) -> const db::Value& { return h.Fields(QString::fromUtf8(name)); };
    return QStringLiteral("insert into ") + table +
           QStringLiteral(" ( 予約コード, [技術商品コード], [行番号], 数量, 単価, 金額, セットコード, セット管理番号"
                          " ) VALUES ( ") +
           shell::sql::Quote(f("予約コード")) + QStringLiteral(", ") + QuotedOrNull(f("技術商品コード")) +
           QStringLiteral(", ") + NumberOrNull(f("行番号")) + QStringLiteral(", ") + NumberOrNull(f("数量")) +
           QStringLiteral(", ") + NumberOrNull(f("単価")) + QStringLiteral(", ") + NumberOrNull(f("金額")) +
           QStringLiteral(", ") + QuotedOrNull(f("セットコード")) + QStringLiteral(", ") +
           NumberOrNull(f("セット管理番号")) + QStringLiteral(");");
  };
  return RunReplace(c, c.StoreDb(), r);
}

int TeikyuCollect(shell::Common& c, const QDate& date) {
  db::Connection& store = c.StoreDb();
  const QString table = QStringLiteral("定休日登録テーブル");
  Replace r;
  r.tag = QStringLiteral("(TeikyuCollect):");
  r.endLine = QStringLiteral("　→定休日の復元終了");
  r.gateOn = &store;
  r.gate = QStringLiteral("SELECT * FROM ") + table;
  r.deleteSql = QStringLiteral("Delete FROM ") + table + StoreDayFrom(c, QStringLiteral("定休日"), date);
  r.readSql = HeadDayFrom(c, table, QStringLiteral("定休日"), date);
  r.lookup = [table](const db::Recordset& h) {
    return QStringLiteral("SELECT 定休日 FROM ") + table + QStringLiteral(" where 定休日=") +
           shell::sql::Quote(h.Fields(QStringLiteral("定休日")));
  };
  r.insert = [table](const db::Recordset& h) {
    return QStringLiteral("insert into ") + table + QStringLiteral(" ( [定休日] ) VALUES ( ") +
           shell::sql::Quote(h.Fields(QStringLiteral("定休日"))) + QStringLiteral(" );");
  };
  return RunReplace(c, store, r);
}

int WebNGDayollect(shell::Common& c, const QDate& date) {
  const QString table = QStringLiteral("WEB予約禁止日テーブル");
  // The converted staff code of the row being written.
  auto staffCode = std::make_shared<QString>();
  Replace r;
  r.tag = QStringLiteral("(WebNGDayollect):");
  r.endLine = QStringLiteral("　→WEB予約禁止の復元終了");
  // The table's presence is asked of the store database file, whichever
  // database holds the store's data.
  r.gateOn = &c.cnLocal;
  r.gate = QStringLiteral("SELECT * FROM ") + table;
  r.deleteSql = QStringLiteral("Delete FROM ") + table + StoreDayFrom(c, QStringLiteral("禁止日"), date);
  r.readSql = HeadDayFrom(c, table, QStringLiteral("禁止日"), date);
  // The look-up compares the whole value, as the insert below writes it, on
  // both kinds of store: the day of the stored value against a head-office
  // value with a time of day would never find the row just written.
  r.lookup = [&c, table, staffCode](const db::Recordset& h) {
    *staffCode = shell::StaffCodeCnv2(c, shell::forms::GeneralText(h.Fields(QStringLiteral("従業者コード"))));
    const QString day = shell::sql::Quote(h.Fields(QStringLiteral("禁止日")));
    return QStringLiteral("SELECT 禁止日 FROM ") + table + QStringLiteral(" WHERE 禁止日=") + day +
           QStringLiteral(" and 従業者コード=") + shell::sql::Quote(*staffCode);
  };
  r.insert = [table, staffCode](const db::Recordset& h) {
    return QStringLiteral("insert into ") + table + QStringLiteral(" ( [従業者コード], [禁止日] ) VALUES ( ") +
           shell::sql::Quote(*staffCode) + QStringLiteral(", ") +
           shell::sql::Quote(h.Fields(QStringLiteral("禁止日"))) + QStringLiteral(" );");
  };
  return RunReplace(c, c.StoreDb(), r);
}

}  // namespace reservations
