// The purchase-order exchange: head-office approvals and quantity changes
// come down to the store, the store's unapproved orders go up.

#include "platform/db/transaction.h"
#include "shell/app_error.h"
#include "shell/column_probe.h"
#include "shell/connections.h"
#include "shell/fiscal_tax.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/staff_number_fixup.h"
#include "shell/value_forms.h"
#include "stock_prepaid/stock_prepaid_senders.h"
#include "stock_prepaid/detail/stock_support.h"

namespace stock_prepaid {
namespace {

using shell::forms::Form;
using shell::forms::Render;
namespace sql = shell::sql;

// The table name handed to the BELIS staff-number fix-up; every statement below spells 発注テーブル and
// 発注明細テーブル inline, so renaming a table means changing those texts as well.
const QString kOrders = QStringLiteral("発注テーブル");
const QString kLines = QStringLiteral("発注明細テーブル");

// A single run of the purchase-order exchange for one store and one day. Run probes the optional
// columns into the flags, then calls the steps in a fixed order. Each step routes its SQL through
// Read or Write, so trail_ always holds the last statement for the failure line.
class OrderExchange {
 public:
  // The trail's tag starts the logged failure line, so errors from this class read as
  // HacyuTblCollect's.
  OrderExchange(shell::Common& c, const QDate& day)
      : c_(c), day_(day), trail_(c, QStringLiteral("(HacyuTblCollect):")) {}

  int Run() {
    // The column texts carry their own leading space. The probe's result decides whether an
    // optional column takes part in the statements built later.
    auto probe = [&](db::Connection& cn, const char* column) {
      return cn.Probe(QStringLiteral(" SELECT ") + QString::fromUtf8(column) + QStringLiteral(" FROM 発注テーブル"));
    };
    // Approvals are taken down only when the store's order table has 確認FLG, because TakeApprovals
    // writes that column on the store side.
    const bool storeConfirms = probe(Store(), " 確認FLG");
    // 重要区分 and 摘要 are read from the store and written to the head office, so each is used only
    // when both sides have the column.
    importance_ = probe(Store(), " 重要区分") && probe(c_.cnHead, " 重要区分");
    remark_ = probe(Store(), " 摘要") && probe(c_.cnHead, " 摘要");
    // With 店舗取得日付 at the head office, approvals are picked up by that stamp instead of by date;
    // see TakeApprovals.
    headTaken_ = probe(c_.cnHead, " 店舗取得日付");
    QString nendo;
    shell::NendoGet(c_, nendo);
    // Any exception from a step ends the run. Changes already made at the head office by earlier
    // steps, or by earlier orders of the same step, are not undone here.
    try {
      if (storeConfirms) TakeApprovals();
      DropLostOrders();
      SendOrders();
      if (c_.CompanyTag == QStringLiteral("BELIS")) {
        trail_.write.clear();
        // The fix-up records its statements through trail_.read, so a failure inside it is logged
        // with the fix-up's text only.
        shell::RunStaffNumberFixup(c_, {kOrders, QStringLiteral("スタッフコード"), {}, {}}, trail_.read);
      }
      // This runs last and covers every one of the store's head-office orders without lines,
      // whatever their date.
      DropEmptyOrders();
      return 0;
    } catch (...) {
      // Every exception, of whatever type, turns into trail_.Fail's return value, which is -1
      // according to the header's contract.
      return trail_.Fail();
    }
  }

 private:
  db::Connection& Store() { return c_.StoreDb(); }
  // Starts with " and " so it can be appended to a where clause that already has a condition.
  QString StoreIs() const { return QStringLiteral(" and 店舗コード = ") + sql::Quote(c_.StoreCode); }
  // A look-up, a store-side update, the fix-up or a statement of the clean-up
  // of orders without lines: the first text of the failure line.
  db::Recordset Read(db::Connection& cn, const QString& text) {
    // The text is stored before Execute, so when Execute throws, the trail already names the
    // failing statement. Store-side updates also pass through here, not only selects.
    trail_.read = text;
    return cn.Execute(trail_.read);
  }
  // A head-office change of the day's orders: the second text.
  void Write(const QString& text) {
    // Used only for the head office's changes to the day's orders; the deletes in DropEmptyOrders
    // go through Read instead.
    trail_.write = text;
    c_.cnHead.Execute(trail_.write);
  }
  // The store's form of an order code read from the head office (the code
  // itself when the store has it under neither form).
  QString StoreForm(const QString& headCode, const QString& yearCondition) {
    // FindOnStore tries the code as it stands, then its short form. For example, "00001234567" is
    // tried as is, then as "1234567". It returns a null string when neither is found.
    const QString found = detail::FindOnStore(headCode, [&](const QString& code) {
      return !Read(Store(), QStringLiteral("select 発注伝票コード from 発注テーブル where 発注伝票コード = ") +
                                sql::Quote(code) + yearCondition)
                  .Eof();
    });
    // When the store has no such order, the head code itself is used. The store update that
    // follows then matches no row instead of failing.
    return found.isNull() ? headCode : found;
  }

  // Approvals and quantity changes of the head office to the store.
  void TakeApprovals() {
    QString waiting;
    // Every order updated or approved but not yet stamped is taken, whatever its date. The stamp
    // written at the end of the loop keeps it from being taken again.
    if (headTaken_) {
      waiting = QStringLiteral(" and (更新日付 is not null or 承認日付 is not null) and 店舗取得日付 is null");
    } else {
      // Without the stamp column, only orders updated or approved on day_ are taken: the date part
      // in style 111 (yyyy/mm/dd) is compared with the HeadDate literal.
      const QString d = detail::HeadDate(day_);
      waiting = QStringLiteral(" and (convert(char(10),更新日付,111) = ") + d +
                QStringLiteral(" or convert(char(10),承認日付,111) = ") + d + QLatin1Char(')');
    }
    db::Recordset orders = Read(c_.cnHead, QStringLiteral("select * from 発注テーブル where 店舗コード = ") +
                                               sql::Quote(c_.StoreCode) + waiting);
    for (; !orders.Eof(); orders.MoveNext()) {
      const QString code = orders.Fields(QStringLiteral("発注伝票コード")).ToString();
      const QString storeCode = StoreForm(code, {});
      // The store's order is marked confirmed by its code alone, with no year condition.
      Read(Store(), QStringLiteral("update 発注テーブル set 確認FLG = '1' where 発注伝票コード = ") + sql::Quote(storeCode));
      db::Recordset lines = Read(c_.cnHead, QStringLiteral("select * from 発注明細テーブル where 店舗コード = ") +
                                                sql::Quote(c_.StoreCode) + QStringLiteral(" and 発注伝票コード = ") +
                                                sql::Quote(code) + QStringLiteral(" order by No"));
      for (; !lines.Eof(); lines.MoveNext()) {
        auto f = [&](const char* n) { return lines.Fields(QString::fromUtf8(n)); };
        // A Null previous quantity is written to the store as the literal NULL instead of going
        // through sql::Number.
        const db::Value old = f("発注数_old");
        // Each store line is matched by the store form of the code, by No and by the head line's
        // 年度.
        Read(Store(), QStringLiteral("update 発注明細テーブル set 発注数 = ") + sql::Number(f("発注数")) +
                          QStringLiteral(", 発注数_old = ") + (old.IsNull() ? QStringLiteral("NULL") : sql::Number(old)) +
                          QStringLiteral(" where 発注伝票コード = ") + sql::Quote(storeCode) + QStringLiteral(" and No = ") +
                          sql::Number(f("No")) + QStringLiteral(" and 年度 = ") + sql::Quote(f("年度")));
        c_.ui->DoEvents();
      }
      // The stamp is written only after all of the order's lines are copied, so an exception part
      // way through leaves the order to be taken again.
      if (headTaken_)
        Write(QStringLiteral("update 発注テーブル set 店舗取得日付 = getdate() where 店舗コード = ") +
              sql::Quote(c_.StoreCode) + QStringLiteral(" and 発注伝票コード = ") + sql::Quote(code));
    }
  }

  // Unapproved head-office orders of the day that the store no longer has
  // (web orders are left alone).
  void DropLostOrders() {
    // Only unapproved orders (承認FLG Null or '0') that were not registered over the web are
    // candidates for deletion.
    db::Recordset orders = Read(
        c_.cnHead, QStringLiteral("select * from 発注テーブル where 店舗コード = ") + sql::Quote(c_.StoreCode) +
                       QStringLiteral(" and 発注日 = ") + detail::HeadDate(day_) +
                       QStringLiteral(" and (承認FLG is null or 承認FLG = '0') and (web登録FLG is null or web登録FLG = '0')"));
    for (; !orders.Eof(); orders.MoveNext()) {
      const QString code = orders.Fields(QStringLiteral("発注伝票コード")).ToString();
      // The year is quoted once and reused in the store look-up and in both deletes.
      const QString year = sql::Quote(orders.Fields(QStringLiteral("年度")));
      const QString found = detail::FindOnStore(code, [&](const QString& storeCode) {
        return !Read(Store(), QStringLiteral("select * from 発注テーブル where 年度 = ") + year +
                                  QStringLiteral(" and 発注伝票コード = ") + sql::Quote(storeCode))
                    .Eof();
      });
      if (found.isNull()) {
        // The keys use the head office's code as read, not the store form that was looked up.
        const QString keys = QStringLiteral(" where 発注伝票コード = ") + sql::Quote(code) + StoreIs() +
                             QStringLiteral(" and 年度 = ") + year;
        // The header and its lines are deleted with the same keys, outside any transaction.
        Write(QStringLiteral("delete from 発注テーブル") + keys);
        Write(QStringLiteral("delete from 発注明細テーブル") + keys);
      }
      c_.ui->DoEvents();
    }
  }

  // The store's orders of the day, unless the head office approved them.
  void SendOrders() {
    db::Recordset orders =
        Read(Store(), QStringLiteral("select * from 発注テーブル where 発注日 = ") + shell::sql::StoreDate(c_, day_));
    for (; !orders.Eof(); orders.MoveNext()) {
      auto f = [&](const char* n) { return orders.Fields(QString::fromUtf8(n)); };
      const QString storeCode = f("発注伝票コード").ToString();
      // The head office's form of the code; for example, "1234567" becomes "00001234567".
      const QString headCode = HeadSlipCode(storeCode);
      const QString year = sql::Quote(f("年度"));
      const QString keys = QStringLiteral(" where 発注伝票コード = ") + sql::Quote(headCode) + StoreIs() +
                           QStringLiteral(" and 年度 = ") + year;
      db::Recordset known = Read(c_.cnHead, QStringLiteral("select * from 発注テーブル") + keys);
      // An order whose head-office row has any non-null 承認FLG is left as the head office has it,
      // and its lines are not sent again.
      if (!known.Eof() && !known.Fields(QStringLiteral("承認FLG")).IsNull()) {
        c_.ui->DoEvents();
        continue;
      }
      const bool update = !known.Eof();
      // A missing arrival date becomes the literal NULL in both the update and the insert.
      const QString arrival = f("入荷予定日").IsNull() ? QStringLiteral("NULL") : Render(Form::D, f("入荷予定日"));
      {
        // The header write and all of the order's lines run in one head-office transaction that is
        // committed only after SendLines. An exception leaves this scope without reaching Commit.
        db::Transaction tx(c_.cnHead);
        tx.Begin();
        if (update) {
          // The existing lines are deleted first, because SendLines only inserts and would
          // otherwise collide with or duplicate the old lines.
          Write(QStringLiteral("delete from 発注明細テーブル") + keys);
          QStringList sets{QStringLiteral("店舗コード = ") + sql::Quote(c_.StoreCode), QStringLiteral("年度 = ") + year,
                           QStringLiteral("発注伝票コード = ") + sql::Quote(headCode),
                           QStringLiteral("仕入先コード = ") + Render(Form::A, f("仕入先コード")),
                           QStringLiteral("発注日 = ") + Render(Form::D, f("発注日")), QStringLiteral("入荷予定日 = ") + arrival};
          // The optional columns are included only when probed present on both sides in Run.
          if (importance_) sets << QStringLiteral("重要区分 = ") + Render(Form::T, f("重要区分"));
          if (remark_) sets << QStringLiteral("摘要 = ") + Render(Form::T, f("摘要"));
          sets << QStringLiteral("スタッフコード = ") + detail::HeadStaff(c_, f("スタッフコード"));
          Write(QStringLiteral("update 発注テーブル set ") + sets.join(QStringLiteral(", ")) + keys);
        } else {
          QStringList cols{QStringLiteral("店舗コード"), QStringLiteral("年度"), QStringLiteral("発注伝票コード"),
                           QStringLiteral("仕入先コード"), QStringLiteral("発注日"), QStringLiteral("入荷予定日")};
          QStringList vals{sql::Quote(c_.StoreCode), year, sql::Quote(headCode), Render(Form::A, f("仕入先コード")),
                           Render(Form::D, f("発注日")), arrival};
          // The comma joins the two pushes into one statement, so both run under the if; the
          // column list and the value list stay the same length.
          if (importance_) cols << QStringLiteral("重要区分"), vals << Render(Form::T, f("重要区分"));
          if (remark_) cols << QStringLiteral("摘要"), vals << Render(Form::T, f("摘要"));
          // WEB受信日 is set only when the order is first inserted; an update leaves it unchanged.
          cols << QStringLiteral("スタッフコード") << QStringLiteral("WEB受信日");
          vals << detail::HeadStaff(c_, f("スタッフコード")) << QStringLiteral("getdate()");
          Write(QStringLiteral("insert into 発注テーブル (") + cols.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                vals.join(QStringLiteral(", ")) + QLatin1Char(')'));
        }
        // The store's own form of the code is passed on, because the lines are read from the store
        // side.
        SendLines(storeCode, year);
        tx.Commit();
      }
      c_.ui->DoEvents();
    }
  }

  void SendLines(const QString& storeCode, const QString& year) {
    // The inner join sends only lines whose item exists in 技術商品マスタ. Their 在庫数 is that master's
    // current stock, not a value stored on the line.
    db::Recordset lines = Read(Store(), QStringLiteral("select m.*, g.在庫数 as 在庫数 from 発注明細テーブル m inner join "
                                                       "技術商品マスタ g on m.商品コード = g.技術商品コード where m.年度 = ") +
                                            year + QStringLiteral(" and m.発注伝票コード = ") + sql::Quote(storeCode));
    for (; !lines.Eof(); lines.MoveNext()) {
      auto f = [&](const char* n) { return lines.Fields(QString::fromUtf8(n)); };
      const QStringList cols{QStringLiteral("店舗コード"), QStringLiteral("年度"), QStringLiteral("発注伝票コード"),
                             QStringLiteral("No"), QStringLiteral("商品コード"), QStringLiteral("発注数"),
                             QStringLiteral("発注金額"), QStringLiteral("在庫数"), QStringLiteral("備考"),
                             QStringLiteral("WEB受信日")};
      // The head code is derived again from each line's own code, and 年度 comes from the line
      // rather than the passed-in year.
      const QStringList vals{sql::Quote(c_.StoreCode), Render(Form::A, f("年度")),
                             sql::Quote(HeadSlipCode(f("発注伝票コード").ToString())), Render(Form::A, f("No")),
                             Render(Form::A, f("商品コード")), Render(Form::A, f("発注数")), Render(Form::M0, f("発注金額")),
                             Render(Form::A, f("在庫数")), Render(Form::T, f("備考")), QStringLiteral("getdate()")};
      Write(QStringLiteral("insert into 発注明細テーブル (") + cols.join(QStringLiteral(", ")) +
            QStringLiteral(") values (") + vals.join(QStringLiteral(", ")) + QLatin1Char(')'));
      c_.ui->DoEvents();
    }
  }

  // Head-office orders without lines that the store no longer has.
  void DropEmptyOrders() {
    // These are all of the store's head-office orders that have no line under the same store, year
    // and code, on any date.
    db::Recordset rs = Read(c_.cnHead, QStringLiteral("select h.年度, h.発注伝票コード from 発注テーブル h left join "
                                                      "発注明細テーブル m on h.店舗コード = m.店舗コード and h.年度 = m.年度 "
                                                      "and h.発注伝票コード = m.発注伝票コード where h.店舗コード = ") +
                                           sql::Quote(c_.StoreCode) + QStringLiteral(" and m.発注伝票コード is null"));
    for (; !rs.Eof(); rs.MoveNext()) {
      // The fields are taken by position, following the select list: 0 is 年度, 1 is 発注伝票コード.
      const QString year = sql::Quote(rs.Fields(0));
      const QString code = rs.Fields(1).ToString();
      const QString found = detail::FindOnStore(code, [&](const QString& storeCode) {
        return !Read(Store(), QStringLiteral("select * from 発注テーブル where 発注伝票コード = ") + sql::Quote(storeCode) +
                                  QStringLiteral(" and 年度 = ") + year)
                    .Eof();
      });
      // The line keeps this delete with the look-ups, not with the head
      // office's changes of the day's orders.
      if (found.isNull())
        Read(c_.cnHead, QStringLiteral("delete from 発注テーブル where 店舗コード = ") + sql::Quote(c_.StoreCode) +
                            QStringLiteral(" and 発注伝票コード = ") + sql::Quote(code) + QStringLiteral(" and 年度 = ") +
                            year);
      c_.ui->DoEvents();
    }
  }

  shell::Common& c_;
  const QDate day_;
  // These three flags are set in Run before any step runs; with their default of false, the
  // optional columns and the stamp are left out.
  bool importance_ = false;
  bool remark_ = false;
  bool headTaken_ = false;
  // Holds the last read-side and write-side statement texts, which trail_.Fail reports.
  shell::StatementTrail trail_;
};

}  // namespace

// Each call builds a fresh exchange, so the probe results never carry over from one call to the
// next.
int HacyuTblCollect(shell::Common& c, const QDate& day) { return OrderExchange(c, day).Run(); }

}  // namespace stock_prepaid
