// The daily ledgers: petty cash, advance money and credit sales.

#include "platform/db/recordset.h"
#include "platform/db/transaction.h"
#include "shell/app_error.h"
#include "shell/column_probe.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/staff_number_fixup.h"
#include "staff_cash/detail/cash_tables.h"
#include "staff_cash/staff_cash_senders.h"
#include "staff_cash/detail/step_support.h"

#include <vector>

namespace staff_cash {

namespace {

const QString kNullWord = QStringLiteral("NULL");

// Matches every row of the given day, whatever its time: the column is turned into SQL Server
// style-111 text (yyyy/mm/dd) and compared with the quoted DateText of day. It is used only in
// head-office deletes, which also filter by store code.
QString HeadDay(const char* column, const QDate& day) {
  return QStringLiteral(" and convert(char(10),") + QString::fromUtf8(column) + QStringLiteral(",111) = ") +
         shell::sql::Quote(shell::sql::DateText(day));
}

// A bare number; Null as NULL.
QString BareOrNull(const db::Value& v) { return v.IsNull() ? kNullWord : shell::sql::Number(v); }
// A bare number; Null as 0.
QString BareOrZero(const db::Value& v) { return v.IsNull() ? QStringLiteral("0") : shell::sql::Number(v); }
// Quoted; Null as NULL.
QString QuotedOrNull(const db::Value& v) { return v.IsNull() ? kNullWord : shell::sql::Quote(v); }
// Quoted; Null and the empty text as Null.
bool Blank(const db::Value& v) { return v.IsNull() || v.ToString().isEmpty(); }

}  // namespace

// --- KoguchiCollect -------------------------------------------------------------

int KoguchiCollect(shell::Common& c, const QDate& day) {
  shell::StatementTrail trail(c, QStringLiteral("(KoguchiCollect):"));
  // The head office's petty-cash row of this store for day is replaced by the local one inside a
  // transaction on cnHead. The failure handler logs the trail, and the function returns the
  // transaction's result.
  return db::RunTransaction(
      c.cnHead,
      [&] {
        trail.write = QStringLiteral("DELETE") + QStringLiteral(" FROM 小口管理テーブル") +
                      QStringLiteral(" WHERE 店舗コード=") + shell::sql::Quote(c.StoreCode) + HeadDay("登録日", day);
        c.cnHead.Execute(trail.write);
        trail.read = QStringLiteral("SELECT") + QStringLiteral(" *") + QStringLiteral(" FROM 小口管理テーブル") +
                     QStringLiteral(" WHERE 登録日 = ") + shell::sql::JetDate(day);
        db::Recordset rs = c.cnLocal.Execute(trail.read);
        // With no local row, the body ends with the delete done and nothing inserted.
        if (rs.Eof()) return;
        QStringList cols{QStringLiteral("[店舗コード]"), QStringLiteral("[登録日]"), QStringLiteral("[登録金額]")};
        // Only the recordset's current row, the first one found, is copied; no loop reads further
        // rows.
        QStringList vals{shell::sql::Quote(c.StoreCode), shell::sql::Quote(rs.Fields(QStringLiteral("登録日"))),
                         BareOrNull(rs.Fields(QStringLiteral("登録金額")))};
        for (const CashColumn& col : CashCountColumns()) {
          const QString name = QString::fromUtf8(col.name);
          cols << name;
          // The piece-count names are bracketed for the statement, but the field is read without
          // the brackets, e.g. [10000枚] reads 10000枚; a Null count goes in as NULL.
          vals << BareOrNull(rs.Fields(name.mid(1, name.size() - 2)));
        }
        cols << QStringLiteral("[登録者コード]");
        vals << shell::sql::Quote(rs.Fields(QStringLiteral("登録者コード")));
        // Columns and values are joined in the same order, so each added column needs its value at
        // the same position.
        trail.write = QStringLiteral("insert into 小口管理テーブル (") + cols.join(QStringLiteral(", ")) +
                      QStringLiteral(" ) VALUES (") + vals.join(QStringLiteral(", ")) + QStringLiteral(" );");
        c.cnHead.Execute(trail.write);
      },
      [&] { trail.Fail(); });
}

// --- MaekinCollect --------------------------------------------------------------

int MaekinCollect(shell::Common& c, const QDate& day) {
  shell::StatementTrail trail(c, QStringLiteral("(MaekinCollect):"));
  // Shared by the transaction's failure handler and the staff-number fixup below, so both log
  // under the same tag and trail.
  auto logError = [&] { trail.Fail(); };
  const int rc = db::RunTransaction(
      c.cnHead,
      [&] {
        // As with 小口, this store's head rows for the day are deleted first; then each local row of
        // that 入出金日 is inserted, one statement per row.
        trail.write = QStringLiteral("DELETE") + QStringLiteral(" FROM 前金入出金履歴テーブル") +
                      QStringLiteral(" WHERE 店舗コード=") + shell::sql::Quote(c.StoreCode) + HeadDay("入出金日", day);
        c.cnHead.Execute(trail.write);
        trail.read = QStringLiteral("SELECT") + QStringLiteral(" *") + QStringLiteral(" FROM 前金入出金履歴テーブル") +
                     QStringLiteral(" WHERE 入出金日 = ") + shell::sql::JetDate(day);
        db::Recordset rs = c.cnLocal.Execute(trail.read);
        for (; !rs.Eof(); rs.MoveNext()) {
          auto f = [&](const char* n) { return rs.Fields(QString::fromUtf8(n)); };
          auto q = [&](const char* n) { return shell::sql::Quote(f(n)); };
          const db::Value payer = f("入金者コード");
          const QStringList cols{
              QStringLiteral("店舗コード"), QStringLiteral("入出金伝票コード"), QStringLiteral("顧客コード"),
              QStringLiteral("入出金日"), QStringLiteral("入出金時間"), QStringLiteral("入出金種別"),
              QStringLiteral("入金種別"), QStringLiteral("金額"), QStringLiteral("支払区分"), QStringLiteral("現金"),
              QStringLiteral("預金"), QStringLiteral("カード"), QStringLiteral("カード種別"),
              QStringLiteral("カード支払額"), QStringLiteral("カード種別_2"), QStringLiteral("カード支払額_2"),
              QStringLiteral("入金者コード"), QStringLiteral("備考"), QStringLiteral("出金区分"),
              QStringLiteral("出金伝票コード")};
          // Values follow cols one for one, twenty of each. 現金, 預金, カード and the two card amounts
          // turn Null into 0, while 金額, the time and the card kinds keep it as NULL. The payer
          // code goes through StaffCodeCnv, and a Null payer is written as ''.
          const QStringList vals{
              shell::sql::Quote(c.StoreCode), q("入出金伝票コード"), q("顧客コード"), q("入出金日"), QuotedOrNull(f("入出金時間")),
              q("入出金種別"), q("入金種別"), BareOrNull(f("金額")), q("支払区分"), BareOrZero(f("現金")),
              BareOrZero(f("預金")), BareOrZero(f("カード")), QuotedOrNull(f("カード種別")),
              BareOrZero(f("カード支払額")), QuotedOrNull(f("カード種別_2")), BareOrZero(f("カード支払額_2")),
              payer.IsNull() ? QStringLiteral("''") : shell::sql::Quote(shell::StaffCodeCnv(c, payer.ToString())),
              q("備考"), q("出金区分"), q("出金伝票コード")};
          trail.write = QStringLiteral("insert into 前金入出金履歴テーブル (") + cols.join(QStringLiteral(", ")) +
                        QStringLiteral(" ) VALUES (") + vals.join(QStringLiteral(", ")) + QStringLiteral(" );");
          c.cnHead.Execute(trail.write);
          c.ui->DoEvents();
        }
      },
      logError);
  // The fixup runs only when the transaction returned 0 and CompanyTag is BELIS; otherwise the
  // transaction's code is returned as it is.
  if (rc != 0 || c.CompanyTag != QStringLiteral("BELIS")) return rc;
  try {
    // Clearing write keeps the loop's last insert out of a fixup failure line.
    trail.write.clear();
    shell::RunStaffNumberFixup(c, {QStringLiteral("前金入出金履歴テーブル"), QStringLiteral("入金者コード"), {}, {}},
                               trail.read);
    return 0;
  } catch (...) {
    // A fixup failure is logged under the same tag and gives -1.
    logError();
    return -1;
  }
}

// --- KakeuriCollect -------------------------------------------------------------

int KakeuriCollect(shell::Common& c, const QDate& day) {
  const QString table = QStringLiteral("掛売登録テーブル");
  db::Connection& store = c.StoreDb();
  // Without 掛売登録コード on either side, the step is skipped and returns 0.
  if (!shell::ColumnChk(store, table, QStringLiteral("掛売登録コード")) ||
      !shell::ColumnChk(c.cnHead, table, QStringLiteral("掛売登録コード")))
    return 0;
  const QString probeTail = QStringLiteral(" チケット売上伝票コード") + QStringLiteral(" FROM 掛売登録テーブル") +
                            QStringLiteral(" Where 掛売登録コード = '1'");
  // True only when the チケット売上伝票コード probe succeeds on both sides; it decides below whether the five
  // ticket columns are written.
  const bool ticketGroup = store.Probe(QStringLiteral("SELECT") + probeTail) &&
                           c.cnHead.Probe(QStringLiteral("SELECT Top 1") + probeTail);
  shell::StatementTrail trail(c, QStringLiteral("(KakeuriCollect):"));
  try {
    // In the first phase, each store row not yet sent (WEB送信日 Null) is written to the head office
    // and then marked as sent. There is no transaction, so rows handled before a failure stay
    // written and marked.
    trail.read = QStringLiteral("SELECT") + QStringLiteral(" *") + QStringLiteral(" FROM 掛売登録テーブル") +
                 QStringLiteral(" WHERE WEB送信日 is Null");
    db::Recordset rs = store.Execute(trail.read);
    for (; !rs.Eof(); rs.MoveNext()) {
      auto f = [&](const char* n) { return rs.Fields(QString::fromUtf8(n)); };
      const QString code = f("掛売登録コード").ToString();
      // The columns after 登録日, each as its value in the statement.
      std::vector<std::pair<QString, QString>> further;
      // A blank value (Null or empty text) becomes Null; anything else uses the given literal. The
      // pairs serve both the insert and the update, so both name the same columns in the same
      // order.
      auto orNull = [&](const char* n, const QString& lit) {
        further.emplace_back(QString::fromUtf8(n), Blank(f(n)) ? QStringLiteral("Null") : lit);
      };
      auto quotedOrNull = [&](const char* n) { orNull(n, shell::sql::Quote(f(n))); };
      auto staffOrNull = [&](const char* n) { orNull(n, shell::sql::Quote(shell::StaffCodeCnv(c, f(n).ToString()))); };
      quotedOrNull("種別");
      quotedOrNull("技術商品コード");
      staffOrNull("契約者コード");
      staffOrNull("入力者コード");
      quotedOrNull("支払期限");
      // The number is formed only for a non-blank 金額; for a blank one orNull writes Null, and the
      // empty text is never used.
      orNull("金額", Blank(f("金額")) ? QString() : shell::sql::Number(f("金額")));
      quotedOrNull("入金対象登録コード");
      // Written only when both sides have the ticket columns, so neither statement names a column
      // the head table lacks.
      if (ticketGroup)
        for (const char* n : {"チケット売上伝票コード", "区分", "媒体", "支払区分", "カード種別"}) quotedOrNull(n);
      quotedOrNull("支払完了FLG");

      const QString key = QStringLiteral(" Where 掛売登録コード = ") + shell::sql::Quote(code);
      trail.read = QStringLiteral("SELECT") + QStringLiteral(" *") + QStringLiteral(" FROM 掛売登録テーブル") + key +
                   QStringLiteral(" AND 店舗コード = ") + shell::sql::Quote(c.StoreCode);
      // With no head row for this code and store, the row is inserted with the key columns first;
      // otherwise it is updated in place, keyed the same way.
      if (c.cnHead.Execute(trail.read).Eof()) {
        QStringList cols{QStringLiteral("店舗コード"), QStringLiteral("掛売登録コード"), QStringLiteral("顧客コード"),
                         QStringLiteral("登録日")};
        QStringList vals{shell::sql::Quote(c.StoreCode), shell::sql::Quote(code), shell::sql::Quote(f("顧客コード")),
                         QuotedOrNull(f("登録日"))};
        for (const auto& [col, val] : further) {
          cols << col;
          vals << val;
        }
        trail.write = QStringLiteral("insert into 掛売登録テーブル (") + cols.join(QStringLiteral(", ")) +
                      QStringLiteral(" ) VALUES (") + vals.join(QStringLiteral(", ")) + QStringLiteral(" );");
      } else {
        QStringList sets{QStringLiteral(" 顧客コード = ") + shell::sql::Quote(f("顧客コード")),
                         QStringLiteral(" 登録日 = ") + QuotedOrNull(f("登録日"))};
        for (const auto& [col, val] : further) sets << QLatin1Char(' ') + col + QStringLiteral(" = ") + val;
        trail.write = QStringLiteral("Update 掛売登録テーブル Set") + sets.join(QLatin1Char(',')) + key +
                      QStringLiteral(" And 店舗コード = ") + shell::sql::Quote(c.StoreCode);
      }
      c.cnHead.Execute(trail.write);
      // Marked only after the head write ran without throwing. A failing head write jumps to the
      // catch and leaves this row unmarked, so the next run reads it again.
      trail.write = QStringLiteral("Update 掛売登録テーブル Set") + QStringLiteral(" WEB送信日 = ") +
                    shell::sql::Quote(shell::sql::DateTimeText(c.Now())) + key;
      store.Execute(trail.write);
      c.ui->DoEvents();
    }

    // In the second phase, this store's head rows registered on day whose code no longer exists in
    // the store database are deleted at the head office.
    trail.read = QStringLiteral("SELECT") + QStringLiteral(" *") + QStringLiteral(" FROM 掛売登録テーブル") +
                 QStringLiteral(" Where 店舗コード = ") + shell::sql::Quote(c.StoreCode) +
                 QStringLiteral(" AND convert(char(10),登録日,111)=") + shell::sql::Quote(shell::sql::DateText(day));
    // The codes are gathered first; h goes out of scope at the end of its loop, before any lookups
    // or deletes run.
    QStringList codes;
    for (db::Recordset h = c.cnHead.Execute(trail.read); !h.Eof(); h.MoveNext())
      codes << h.Fields(QStringLiteral("掛売登録コード")).ToString();
    for (const QString& code : codes) {
      trail.read = QStringLiteral("SELECT") + QStringLiteral(" *") + QStringLiteral(" FROM 掛売登録テーブル") +
                   QStringLiteral(" Where 掛売登録コード = ") + shell::sql::Quote(code);
      // The store lookup is by code alone, with no store-code filter.
      if (!store.Execute(trail.read).Eof()) continue;
      trail.write = QStringLiteral("Delete From 掛売登録テーブル") + QStringLiteral(" Where 掛売登録コード = ") +
                    shell::sql::Quote(code) + QStringLiteral(" AND 店舗コード = ") + shell::sql::Quote(c.StoreCode);
      c.cnHead.Execute(trail.write);
    }
    return 0;
  } catch (...) {
    // An exception in either phase ends the step here; Fail logs the trail and its value is
    // returned.
    return trail.Fail();
  }
}

}  // namespace staff_cash
