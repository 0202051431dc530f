/*
 * Four one-off corrections of a store's data, each run through Guarded with its own
 * StatementTrail. Every statement is built into trail.read just before it executes, so when any
 * std::exception escapes, trail.Fail() reports the statement that was being run. Request and
 * record tables are read and written on the head-office connection cnHead, and the data itself on
 * c.StoreDb(). Nothing here opens a transaction, so statements that ran before an error stay
 * applied. Each operation selects only what is still to do, so a later call picks up after an
 * error.
 */
#include "corrections/corrections_senders.h"

#include "platform/db/db_error.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/value_forms.h"

#include <exception>
#include <functional>

namespace corrections {

namespace {

using shell::sql::Number;
using shell::sql::Quote;

// Any std::exception thrown by body, whether from a statement or from a failed conversion, ends
// the operation here. trail.Fail() does the logging, and the caller returns normally.
void Guarded(const shell::StatementTrail& trail, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception&) {
    trail.Fail();
  }
}

// An amount read from a row: 0 for Null and the empty text.
db::Value AmountOf(const db::Value& v) {
  return shell::forms::IsNullOrEmpty(v) ? db::Value(0) : v;
}

// Keeps the value's kind. A Currency is rebuilt from its double with the scaled amount negated, an
// Integer is negated as a 64-bit integer, and any other kind is negated as a double; Integer 1500
// gives Integer -1500.
db::Value Negated(const db::Value& v) {
  if (v.kind() == db::Value::Kind::Currency) {
    db::Currency m = db::Currency::FromDouble(0);
    m.scaled = -db::Currency::FromDouble(v.ToDouble()).scaled;
    return db::Value(m);
  }
  if (v.kind() == db::Value::Kind::Integer) return db::Value(-v.ToInt64());
  return db::Value(-v.ToDouble());
}

}  // namespace

void HachuKinshi_DORBI(shell::Common& c) {
  shell::StatementTrail trail(c, QStringLiteral("(HachuKinshi_DORBI):"));
  Guarded(trail, [&] {
    trail.read = QStringLiteral("SELECT 店舗コード FROM 発注禁止確認テーブル WHERE 店舗コード= ") + Quote(c.StoreCode) +
                 QStringLiteral(" and 更新日 is Not null");
    // A record row with 更新日 set means this store has already been done, so the call returns
    // without touching the store.
    if (c.cnHead.Execute(trail.read).RecordCount() > 0) return;
    trail.read = QStringLiteral(
        "Update 技術商品マスタ Set 発注拒否 = '1' WHERE 商品区分 Is Null AND 発注拒否 Is Null"
        " AND 店販商品区分 Is Not null");
    // Runs before the record row is inserted. If it fails, no record is written and the next call
    // tries again; a rerun changes only items whose 発注拒否 is still Null.
    c.StoreDb().Execute(trail.read);
    trail.read = QStringLiteral("Insert Into 発注禁止確認テーブル (店舗コード,更新日) values( ") + Quote(c.StoreCode) +
                 QStringLiteral(", getdate())");
    c.cnHead.Execute(trail.read);
  });
}

void BeforeGicdUpdate_DORBI(shell::Common& c) {
  shell::StatementTrail trail(c, QStringLiteral("(BeforeGicdUpdate_DORBI):"));
  db::Connection& store = c.StoreDb();
  Guarded(trail, [&] {
    // Both ends are inclusive and quoted. The selection takes only items with at least one of the
    // three flags at '1', so a second call finds nothing left to clear.
    const char* ranges[][2] = {{"30036", "30040"}, {"60036", "60040"}};
    for (const auto& range : ranges) {
      trail.read = QStringLiteral("SELECT  技術商品コード FROM 技術商品マスタ WHERE 技術商品コード >= ") +
                   Quote(QString::fromLatin1(range[0])) + QStringLiteral(" AND 技術商品コード <= ") +
                   Quote(QString::fromLatin1(range[1])) +
                   QStringLiteral(" AND (FLG = '1' OR 棚卸区分 = '1' OR 商品区分 = '1')");
      db::Recordset rows = store.Execute(trail.read);
      for (; !rows.Eof(); rows.MoveNext()) {
        // Each selected item is cleared by its own update, keyed by its code.
        trail.read = QStringLiteral(
                         "Update 技術商品マスタ Set FLG = Null, 棚卸区分 = Null, 商品区分 = Null"
                         " WHERE 技術商品コード = ") +
                     Quote(rows.Fields(QStringLiteral("技術商品コード")));
        store.Execute(trail.read);
      }
    }
  });
}

void ZOL_Haraidashi_Up(shell::Common& c) {
  shell::StatementTrail trail(c, QStringLiteral("(ZOL_Haraidashi_Up):"));
  db::Connection& store = c.StoreDb();
  // Date conditions take two forms: on a server store, the date is converted to yyyy/mm/dd text
  // with Convert style 111; on a file store, a #date# literal is used.
  const bool server = c.StoreIsServer();
  Guarded(trail, [&] {
    trail.read = QStringLiteral("select * from ZOL払出クリア where 店舗コード = ") + Quote(c.StoreCode) +
                 QStringLiteral(" And 最終金額 Is Null");
    // Only a request row whose 最終金額 is still Null asks for the payout; once the amount is
    // reported, the call does nothing.
    if (c.cnHead.Execute(trail.read).RecordCount() == 0) return;

    // The clearing slip's staff code is the store code followed by 999, so store 0123 gives
    // 0123999; the same code finds an earlier booking below.
    const QString staff = Quote(c.StoreCode + QStringLiteral("999"));
    const QString onDay = server ? QStringLiteral("Convert(Char(10),払出テーブル.日付,111) = '2012/10/31'")
                                 : QStringLiteral("払出テーブル.日付 = #2012/10/31#");
    // The clearing slip of an earlier call whose report did not reach the
    // head office: reported again, never booked twice.
    trail.read = QStringLiteral("SELECT 金額 FROM 払出テーブル WHERE ") + onDay +
                 QStringLiteral(" AND 科目コード = '408' AND 摘要 = '調整' AND 担当者コード = ") + staff +
                 QStringLiteral(" AND ドロアFLG = '2'");
    db::Recordset booked = store.Execute(trail.read);
    db::Value amount;
    if (!booked.Eof()) {
      amount = AmountOf(booked.Fields(QStringLiteral("金額")));
    } else {
      // Every group of the day, whatever its time of day: on the file too, so
      // that the new code never repeats a code of a later hour.
      const QString wholeDay =
          server ? onDay
                 : QStringLiteral("払出テーブル.日付 >= #2012/10/31# And 払出テーブル.日付 < #2012/11/01#");
      trail.read = QStringLiteral(
                       "SELECT Max(払出テーブル.伝票コード) AS DenCdMax FROM 払出テーブル"
                       " GROUP BY 払出テーブル.日付 HAVING ") +
                   wholeDay;
      db::Recordset days = store.Execute(trail.read);
      // Used when the day has no payout yet. Otherwise the code is one above the day's greatest;
      // group maxima 201210310007 and 201210310012 give 201210310013.
      QString code = QStringLiteral("201210310001");
      if (!days.Eof()) {
        // The greatest code of the day, whatever time of day its group has.
        std::int64_t greatest = 0;
        for (; !days.Eof(); days.MoveNext()) {
          bool ok = false;
          const std::int64_t n = days.Fields(QStringLiteral("DenCdMax")).ToString().toLongLong(&ok);
          // A maximum that is not a whole number throws, so nothing is booked and the request
          // stays open.
          if (!ok) shell::sql::ThrowTypeMismatch();
          if (n > greatest) greatest = n;
        }
        code = QString::number(greatest + 1);
      }
      trail.read = QStringLiteral("SELECT * FROM 払出テーブル WHERE ドロアFLG = '2' ORDER BY 伝票コード DESC");
      db::Recordset drawer = store.Execute(trail.read);
      // The amount is the 残高 of the first row in descending 伝票コード order, that is the drawer row
      // with the greatest code; without any drawer row the payout is 0.
      amount = drawer.Eof() ? db::Value(0) : AmountOf(drawer.Fields(QStringLiteral("残高")));
      trail.read = QStringLiteral(
                       "Insert Into 払出テーブル( 伝票コード, 日付, 科目コード, 金額, 担当者コード, ドロアFLG, 摘要,"
                       " 最終更新日, 残高) Values( ") +
                   Quote(code) + QStringLiteral(", '2012/10/31', '408', ") + Number(amount) + QStringLiteral(", ") +
                   staff + QStringLiteral(", '2', '調整', '2012/10/31', 0)");
      // The new slip's own 残高 is written as 0.
      store.Execute(trail.read);
    }
    // Writing 最終金額 closes the request, so the check at the top finds no row on later calls.
    trail.read = QStringLiteral("Update ZOL払出クリア SET 最終金額 = ") + Number(amount) +
                 QStringLiteral(" where 店舗コード = ") + Quote(c.StoreCode);
    c.cnHead.Execute(trail.read);
  });
}

void PriJituUpdate_DORBI(shell::Common& c) {
  db::Connection& store = c.StoreDb();
  // Stores whose history table lacks 実売上金額 are skipped without a log line, before the trail
  // exists.
  if (!store.Probe(QStringLiteral("SELECT top 1 実売上金額 FROM プリペイド履歴テーブル"))) return;
  shell::StatementTrail trail(c, QStringLiteral("(PriJituUpdate_DORBI):"));
  Guarded(trail, [&] {
    // Kind 1 pays for a slip (the amount negated); kind 3 takes the amount of
    // the slip's earlier state as it stands.
    for (const char* kind : {"1", "3"}) {
      const bool sale = kind[0] == '1';
      trail.read =
          QStringLiteral(
              "SELECT  プリペイド履歴コード, 伝票コード FROM プリペイド履歴テーブル WHERE プリペイド入出金区分 = ") +
          Quote(QString::fromLatin1(kind)) +
          QStringLiteral(" AND 伝票コード Is Not Null AND (実売上金額 Is Null or 実売上金額 = 0)");
      db::Recordset rows = store.Execute(trail.read);
      for (; !rows.Eof(); rows.MoveNext()) {
        const QString slip = Quote(rows.Fields(QStringLiteral("伝票コード")));
        // Stays 0 when neither table has the slip. Rows written with 0 match the selection again
        // and are retried on the next call.
        db::Value amount(0);
        bool found = false;
        if (sale) {
          trail.read = QStringLiteral("SELECT  プリペイド FROM 売上テーブル WHERE 伝票コード = ") + slip;
          db::Recordset rs = store.Execute(trail.read);
          if (!rs.Eof()) {
            found = true;
            amount = Negated(AmountOf(rs.Fields(QStringLiteral("プリペイド"))));
          }
        }
        // Kind 1 turns to 売上更新履歴テーブル only when 売上テーブル has no such slip; a slip found there with
        // Null プリペイド gives 0. A history プリペイド of 2000 is written as -2000 for kind 1 and as 2000
        // for kind 3.
        if (!found) {
          trail.read = QStringLiteral("SELECT  プリペイド FROM 売上更新履歴テーブル WHERE 伝票コード = ") + slip;
          db::Recordset rs = store.Execute(trail.read);
          if (!rs.Eof()) {
            const db::Value v = AmountOf(rs.Fields(QStringLiteral("プリペイド")));
            amount = sale ? Negated(v) : v;
          }
        }
        trail.read = QStringLiteral("Update プリペイド履歴テーブル Set 実売上金額 = ") + Number(amount) +
                     QStringLiteral(" WHERE プリペイド履歴コード = ") +
                     Quote(rows.Fields(QStringLiteral("プリペイド履歴コード")));
        store.Execute(trail.read);
      }
    }
  });
}

}  // namespace corrections
