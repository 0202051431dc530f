// The stock slip uploads: arrivals, stock-in, stock-out and returns share one
// engine; a SlipKind names each one's tables, columns and differences.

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

#include <vector>

namespace stock_prepaid {
namespace {

using shell::forms::Form;
using shell::forms::Render;
namespace sql = shell::sql;

// Holds the table and column names one upload uses and the switches where the four uploads differ.
// The four constants below are its only instances, and SlipUpload keeps a reference to one of
// them.
struct SlipKind {
  QString tag;         // "(NyukaTblCollect):"
  QString header;      // 入荷テーブル
  QString lines;       // 入荷明細テーブル
  QString date;        // 入荷日
  QString code;        // 入荷伝票コード
  QString partner;     // 仕入先コード
  QString quantity;    // 入荷数
  QString amount;      // 入荷金額
  bool orderColumns;   // 発注年度, 発注伝票コード and FLG in the header
  bool yearInKeys;     // 年度 in the header conditions and the line checks of a slip
  bool quillorPartner; // QUILLOR: the partner code as its last two characters
  Form headerRemark;   // a Null 摘要 in the header insert: '' (A) or NULL (T)
  Form lineNote;       // a Null 備考 in the line insert
  bool orphanLines;    // lines without a header removed at the end
  bool replaceDay;     // the head office's day deleted and written again
};

// Arrivals: the order columns are copied, the year is left out of the header conditions, and lines
// without a header are cleaned up at the end.
const SlipKind kArrivals{QStringLiteral("(NyukaTblCollect):"), QStringLiteral("入荷テーブル"),
                         QStringLiteral("入荷明細テーブル"), QStringLiteral("入荷日"),
                         QStringLiteral("入荷伝票コード"), QStringLiteral("仕入先コード"),
                         QStringLiteral("入荷数"), QStringLiteral("入荷金額"),
                         true, false, false, Form::A, Form::A, true, false};
// Stock-in: the year is part of the keys, the partner is cut to two characters for QUILLOR, and a
// Null 備考 on a line becomes NULL.
const SlipKind kStockIn{QStringLiteral("(NyukoTblCollect):"), QStringLiteral("入庫テーブル"),
                        QStringLiteral("入庫明細テーブル"), QStringLiteral("入庫日"),
                        QStringLiteral("入庫伝票コード"), QStringLiteral("入庫元コード"),
                        QStringLiteral("入庫数"), QStringLiteral("入庫金額"),
                        false, true, true, Form::A, Form::T, true, false};
// Stock-out: like stock-in, but a Null 摘要 in the header also becomes NULL, and no orphan-line
// clean-up is done.
const SlipKind kStockOut{QStringLiteral("(SyukoTblCollect):"), QStringLiteral("出庫テーブル"),
                         QStringLiteral("出庫明細テーブル"), QStringLiteral("出庫日"),
                         QStringLiteral("出庫伝票コード"), QStringLiteral("出庫先コード"),
                         QStringLiteral("出庫数"), QStringLiteral("出庫金額"),
                         false, true, true, Form::T, Form::T, false, false};
// Returns take the Replace path. Replace never calls Year, so yearInKeys has no effect here; only
// the names, the forms and the two other header switches matter.
const SlipKind kReturns{QStringLiteral("(HenpinTblCollect):"), QStringLiteral("返品管理テーブル"),
                        QStringLiteral("返品管理明細テーブル"), QStringLiteral("返品日"),
                        QStringLiteral("返品伝票コード"), QStringLiteral("仕入先コード"),
                        QStringLiteral("返品数"), QStringLiteral("返品金額"),
                        false, false, false, Form::T, Form::T, false, true};

// One upload of one slip kind for one day. Run picks either the incremental path (drop lost slips,
// send slips, staff fix-up, orphan lines) or Replace. Every statement goes through Read, Write or
// Delete, so trail_ holds the text that failed.
class SlipUpload {
 public:
  // The kind is kept by reference, which is sound only because each kind is one of the file-level
  // constants.
  SlipUpload(shell::Common& c, const SlipKind& k, const QDate& day) : c_(c), k_(k), day_(day), trail_(c, k.tag) {}

  int Run() {
    QString nendo;
    shell::NendoGet(c_, nendo);
    // Replace runs its own transaction and error handling and returns on its own, so the try below
    // does not cover it.
    if (k_.replaceDay) return Replace();
    try {
      // Lost slips are dropped before sending, so a slip the store deleted does not survive at the
      // head office. The staff fix-up follows only once every header is written.
      DropLostSlips();
      SendSlips();
      FixStaff();
      if (k_.orphanLines) DropOrphanLines();
      return 0;
    } catch (...) {
      return trail_.Fail();
    }
  }

 private:
  db::Connection& Store() { return c_.StoreDb(); }
  QString StoreIs() const { return QStringLiteral(" and 店舗コード = ") + sql::Quote(c_.StoreCode); }
  // When the year is not a key the condition is empty. For arrivals, a code then matches a slip of
  // any year on that date.
  QString Year(const db::Value& v) const {
    return k_.yearInKeys ? QStringLiteral(" and 年度 = ") + sql::Quote(v) : QString();
  }
  QString Eq(const QString& column, const QString& literal) const {
    return QStringLiteral(" and ") + column + QStringLiteral(" = ") + literal;
  }
  db::Recordset Read(db::Connection& cn, const QString& text) {
    trail_.read = text;
    return cn.Execute(trail_.read);
  }
  void Write(const QString& text) {
    trail_.write = text;
    c_.cnHead.Execute(trail_.write);
  }
  // Head-office deletes are recorded as the first text of the failure line, the same slot used by
  // look-ups.
  void Delete(const QString& text) {
    trail_.read = text;
    c_.cnHead.Execute(trail_.read);
  }

  QString Partner(const db::Value& v) const {
    QString text = v.IsNull() ? QString() : shell::forms::GeneralText(v);
    // For QUILLOR stock-in and stock-out, only the last two characters are kept; for example,
    // "00012" becomes "12".
    if (k_.quillorPartner && c_.CompanyTag == QStringLiteral("QUILLOR")) text = text.right(2);
    return sql::Quote(text);
  }

  // Head-office slips of the day that the store no longer has.
  void DropLostSlips() {
    // These are the head office's slips of this store dated day_.
    db::Recordset rs = Read(c_.cnHead, QStringLiteral("select * from ") + k_.header + QStringLiteral(" where ") +
                                           k_.date + QStringLiteral(" = ") + detail::HeadDate(day_) + StoreIs());
    for (; !rs.Eof(); rs.MoveNext()) {
      const QString code = rs.Fields(k_.code).ToString();
      const db::Value year = rs.Fields(QStringLiteral("年度"));
      // The store look-up uses the head row's own date converted to the store's literal form, so a
      // store slip moved to another day counts as gone.
      const QString storeDay = shell::sql::StoreDate(c_, detail::DayOf(rs.Fields(k_.date)));
      const QString found = detail::FindOnStore(code, [&](const QString& storeCode) {
        return !Read(Store(), QStringLiteral("select * from ") + k_.header + QStringLiteral(" where ") + k_.date +
                                  QStringLiteral(" = ") + storeDay + Eq(k_.code, sql::Quote(storeCode)) + Year(year))
                    .Eof();
      });
      if (found.isNull()) {
        // The header goes by date, code and (if keyed) year. Its lines go by code and year only,
        // since line rows carry no date.
        Delete(QStringLiteral("delete from ") + k_.header + QStringLiteral(" where ") + k_.date +
               QStringLiteral(" = ") + detail::HeadDate(day_) + StoreIs() + Eq(k_.code, sql::Quote(code)) + Year(year));
        Delete(QStringLiteral("delete from ") + k_.lines + QStringLiteral(" where 店舗コード = ") +
               sql::Quote(c_.StoreCode) + Eq(k_.code, sql::Quote(code)) + Year(year));
      }
      c_.ui->DoEvents();
    }
  }

  // The order must match the values in InsertHeader: store, year, code, partner, date, staff, then
  // the optional order columns, then 摘要.
  QStringList HeaderColumns() const {
    QStringList cols{QStringLiteral("店舗コード"), QStringLiteral("年度"), k_.code, k_.partner, k_.date,
                     QStringLiteral("スタッフコード")};
    if (k_.orderColumns) cols << QStringLiteral("発注年度") << QStringLiteral("発注伝票コード") << QStringLiteral("FLG");
    cols << QStringLiteral("摘要");
    return cols;
  }

  void InsertHeader(const db::Recordset& h, const QString& headCode) {
    auto f = [&](const QString& n) { return h.Fields(n); };
    QStringList vals{sql::Quote(c_.StoreCode), Render(Form::A, f(QStringLiteral("年度"))), sql::Quote(headCode),
                     Partner(f(k_.partner)), Render(Form::D, f(k_.date)),
                     detail::HeadStaff(c_, f(QStringLiteral("スタッフコード")))};
    if (k_.orderColumns)
      vals << Render(Form::A, f(QStringLiteral("発注年度"))) << Render(Form::A, f(QStringLiteral("発注伝票コード")))
           << Render(Form::A, f(QStringLiteral("FLG")));
    vals << Render(k_.headerRemark, f(QStringLiteral("摘要")));
    Write(QStringLiteral("insert into ") + k_.header + QStringLiteral(" (") + HeaderColumns().join(QStringLiteral(", ")) +
          QStringLiteral(") values (") + vals.join(QStringLiteral(", ")) + QLatin1Char(')'));
  }

  // The key columns are not rewritten. 摘要 is always rendered with Form::A here, whatever
  // headerRemark says for inserts.
  void UpdateHeader(const db::Recordset& h, const QString& headCode) {
    auto f = [&](const QString& n) { return h.Fields(n); };
    QStringList sets{k_.partner + QStringLiteral(" = ") + Partner(f(k_.partner)),
                     k_.date + QStringLiteral(" = ") + Render(Form::D, f(k_.date)),
                     QStringLiteral("スタッフコード = ") + detail::HeadStaff(c_, f(QStringLiteral("スタッフコード")))};
    if (k_.orderColumns)
      for (const char* n : {"発注年度", "発注伝票コード", "FLG"})
        sets << QString::fromUtf8(n) + QStringLiteral(" = ") + Render(Form::A, f(QString::fromUtf8(n)));
    sets << QStringLiteral("摘要 = ") + Render(Form::A, f(QStringLiteral("摘要")));
    // The where clause repeats day_ and the keys used by the existence check in SendSlips, so the
    // update hits the row that check found.
    Write(QStringLiteral("update ") + k_.header + QStringLiteral(" set ") + sets.join(QStringLiteral(", ")) +
          QStringLiteral(" where ") + k_.date + QStringLiteral(" = ") + detail::HeadDate(day_) + StoreIs() +
          Eq(k_.code, sql::Quote(headCode)) + Year(f(QStringLiteral("年度"))));
  }

  // Always inserts. Callers make sure no row with the same store, year, code and No is left,
  // either by checking first or by deleting just before.
  void InsertLine(const db::Recordset& l, const QString& headCode) {
    auto f = [&](const QString& n) { return l.Fields(n); };
    const QStringList cols{QStringLiteral("店舗コード"), QStringLiteral("年度"), k_.code, QStringLiteral("No"),
                           QStringLiteral("商品コード"), k_.quantity, k_.amount, QStringLiteral("備考")};
    const QStringList vals{sql::Quote(c_.StoreCode), Render(Form::A, f(QStringLiteral("年度"))), sql::Quote(headCode),
                           Render(Form::A, f(QStringLiteral("No"))), Render(Form::A, f(QStringLiteral("商品コード"))),
                           Render(Form::A, f(k_.quantity)), Render(Form::M0, f(k_.amount)),
                           Render(k_.lineNote, f(QStringLiteral("備考")))};
    Write(QStringLiteral("insert into ") + k_.lines + QStringLiteral(" (") + cols.join(QStringLiteral(", ")) +
          QStringLiteral(") values (") + vals.join(QStringLiteral(", ")) + QLatin1Char(')'));
  }

  // The store's slips of the day, with their lines.
  void SendSlips() {
    db::Recordset hs = Read(Store(), QStringLiteral("select * from ") + k_.header + QStringLiteral(" where ") + k_.date +
                                         QStringLiteral(" = ") + shell::sql::StoreDate(c_, day_));
    for (; !hs.Eof(); hs.MoveNext()) {
      const QString storeCode = hs.Fields(k_.code).ToString();
      const QString headCode = HeadSlipCode(storeCode);
      const db::Value year = hs.Fields(QStringLiteral("年度"));
      // Only whether a row exists matters; with the year keyed, selecting the code column is
      // enough.
      const QString what = k_.yearInKeys ? k_.code : QStringLiteral("*");
      const bool known =
          !Read(c_.cnHead, QStringLiteral("select ") + what + QStringLiteral(" from ") + k_.header +
                               QStringLiteral(" where ") + k_.date + QStringLiteral(" = ") + detail::HeadDate(day_) +
                               StoreIs() + Eq(k_.code, sql::Quote(headCode)) + Year(year))
               .Eof();
      if (known)
        UpdateHeader(hs, headCode);
      else
        InsertHeader(hs, headCode);
      // Head-office lines missing on the store are removed first; SendLines then inserts or
      // overwrites the rest line by line.
      DropLostLines(headCode, year);
      SendLines(storeCode, year);
      c_.ui->DoEvents();
    }
  }

  // Head-office lines of a slip that the store no longer has.
  void DropLostLines(const QString& headCode, const db::Value& year) {
    // These are all of the head office's lines of this slip under the store, matched by code and
    // (if keyed) year.
    db::Recordset ls = Read(c_.cnHead, QStringLiteral("select * from ") + k_.lines + QStringLiteral(" where 店舗コード = ") +
                                           sql::Quote(c_.StoreCode) + Eq(k_.code, sql::Quote(headCode)) + Year(year));
    for (; !ls.Eof(); ls.MoveNext()) {
      const QString code = ls.Fields(k_.code).ToString();
      const QString no = sql::Number(ls.Fields(QStringLiteral("No")));
      const db::Value lineYear = ls.Fields(QStringLiteral("年度"));
      // Each line is looked up on the store by code, No and (if keyed) its own year; the short
      // code form is tried as well.
      const QString found = detail::FindOnStore(code, [&](const QString& storeCode) {
        return !Read(Store(), QStringLiteral("select * from ") + k_.lines + QStringLiteral(" where ") + k_.code +
                                  QStringLiteral(" = ") + sql::Quote(storeCode) + Eq(QStringLiteral("No"), no) +
                                  Year(lineYear))
                    .Eof();
      });
      if (found.isNull())
        Delete(QStringLiteral("delete from ") + k_.lines + QStringLiteral(" where 店舗コード = ") +
               sql::Quote(c_.StoreCode) + Eq(k_.code, sql::Quote(code)) + Eq(QStringLiteral("No"), no) + Year(lineYear));
      c_.ui->DoEvents();
    }
  }

  void SendLines(const QString& storeCode, const db::Value& year) {
    // Here the store's lines are always filtered by year, whether or not the kind keys on it.
    db::Recordset ls = Read(Store(), QStringLiteral("select * from ") + k_.lines + QStringLiteral(" where 年度 = ") +
                                         sql::Quote(year) + Eq(k_.code, sql::Quote(storeCode)));
    for (; !ls.Eof(); ls.MoveNext()) {
      auto f = [&](const QString& n) { return ls.Fields(n); };
      const QString headCode = HeadSlipCode(f(k_.code).ToString());
      // The head-office keys always include 年度 and No, unlike the header conditions.
      const QString keys = QStringLiteral(" where 店舗コード = ") + sql::Quote(c_.StoreCode) +
                           Eq(QStringLiteral("年度"), sql::Quote(year)) + Eq(k_.code, sql::Quote(headCode)) +
                           Eq(QStringLiteral("No"), Render(Form::A, f(QStringLiteral("No"))));
      if (Read(c_.cnHead, QStringLiteral("select * from ") + k_.lines + keys).Eof()) {
        InsertLine(ls, headCode);
      } else {
        // The amount is rendered with Form::BV and 備考 with Form::A on update, while InsertLine
        // uses Form::M0 and lineNote.
        Write(QStringLiteral("update ") + k_.lines + QStringLiteral(" set 商品コード = ") +
              Render(Form::A, f(QStringLiteral("商品コード"))) + QStringLiteral(", ") + k_.quantity + QStringLiteral(" = ") +
              Render(Form::A, f(k_.quantity)) + QStringLiteral(", ") + k_.amount + QStringLiteral(" = ") +
              Render(Form::BV, f(k_.amount)) + QStringLiteral(", 備考 = ") + Render(Form::A, f(QStringLiteral("備考"))) +
              keys);
      }
      c_.ui->DoEvents();
    }
  }

  void FixStaff() {
    if (c_.CompanyTag != QStringLiteral("BELIS")) return;
    // The write text is cleared so a failure in the fix-up is logged without an unrelated earlier
    // head-office insert or update.
    trail_.write.clear();
    shell::RunStaffNumberFixup(c_, {k_.header, QStringLiteral("スタッフコード"), {}, {}}, trail_.read);
  }

  // Head-office lines whose header is gone, unless the store still has them.
  void DropOrphanLines() {
    // These are the head-office lines of this store that have no header with the same code, year
    // and store, on any date.
    db::Recordset rs = Read(
        c_.cnHead, QStringLiteral("select m.年度, m.") + k_.code + QStringLiteral(", m.No from ") + k_.lines +
                       QStringLiteral(" m left join ") + k_.header + QStringLiteral(" h on m.") + k_.code +
                       QStringLiteral(" = h.") + k_.code + QStringLiteral(" and m.年度 = h.年度 and m.店舗コード = h.店舗コード") +
                       QStringLiteral(" where m.店舗コード = ") + sql::Quote(c_.StoreCode) + QStringLiteral(" and h.") +
                       k_.code + QStringLiteral(" is null"));
    for (; !rs.Eof(); rs.MoveNext()) {
      // The fields are taken by position, following the select list: 0 is 年度, 1 is the code, 2 is
      // No.
      const db::Value year = rs.Fields(0);
      const QString code = rs.Fields(1).ToString();
      const QString no = sql::Number(rs.Fields(2));
      const QString found = detail::FindOnStore(code, [&](const QString& storeCode) {
        return !Read(Store(), QStringLiteral("select * from ") + k_.lines + QStringLiteral(" where ") + k_.code +
                                  QStringLiteral(" = ") + sql::Quote(storeCode) + Eq(QStringLiteral("年度"), sql::Quote(year)) +
                                  Eq(QStringLiteral("No"), no))
                    .Eof();
      });
      if (found.isNull())
        Delete(QStringLiteral("delete from ") + k_.lines + QStringLiteral(" where 店舗コード = ") +
               sql::Quote(c_.StoreCode) + Eq(k_.code, sql::Quote(code)) + Eq(QStringLiteral("No"), no) +
               Eq(QStringLiteral("年度"), sql::Quote(year)));
      c_.ui->DoEvents();
    }
  }

  // Returns: the head office's day deleted and the store's written in its
  // place, in one head-office transaction.
  int Replace() {
    // The body's reads, deletes and inserts all run in one head-office transaction. The second
    // function logs the failure, and a nonzero rc is passed back as is.
    const int rc = db::RunTransaction(
        c_.cnHead,
        [&] {
          db::Recordset old = Read(c_.cnHead, QStringLiteral("select ") + k_.code + QStringLiteral(" from ") + k_.header +
                                                  QStringLiteral(" where ") + k_.date + QStringLiteral(" = ") +
                                                  detail::HeadDate(day_) + StoreIs());
          for (; !old.Eof(); old.MoveNext()) {
            const QString code = sql::Quote(old.Fields(0));
            Delete(QStringLiteral("delete from ") + k_.header + QStringLiteral(" where ") + k_.date +
                   QStringLiteral(" = ") + detail::HeadDate(day_) + StoreIs() + Eq(k_.code, code));
            // The lines are deleted by store and code only, so lines of that code in every year go
            // too.
            Delete(QStringLiteral("delete from ") + k_.lines + QStringLiteral(" where 店舗コード = ") +
                   sql::Quote(c_.StoreCode) + Eq(k_.code, code));
            c_.ui->DoEvents();
          }
          db::Recordset hs = Read(Store(), QStringLiteral("select * from ") + k_.header + QStringLiteral(" where ") +
                                               k_.date + QStringLiteral(" = ") + shell::sql::StoreDate(c_, day_));
          for (; !hs.Eof(); hs.MoveNext()) {
            const QString storeCode = hs.Fields(k_.code).ToString();
            const db::Value year = hs.Fields(QStringLiteral("年度"));
            // No existence check is needed, because every header of this store dated day_ was
            // deleted just above.
            InsertHeader(hs, HeadSlipCode(storeCode));
            db::Recordset ls = Read(Store(), QStringLiteral("select * from ") + k_.lines + QStringLiteral(" where 年度 = ") +
                                                 sql::Quote(year) + Eq(k_.code, sql::Quote(storeCode)));
            for (; !ls.Eof(); ls.MoveNext()) {
              const QString headCode = HeadSlipCode(ls.Fields(k_.code).ToString());
              // A line may still exist at the head office under a slip dated on another day, which
              // the first loop did not touch. It is deleted by its full key before being inserted.
              Delete(QStringLiteral("delete from ") + k_.lines + QStringLiteral(" where 店舗コード = ") +
                     sql::Quote(c_.StoreCode) + Eq(QStringLiteral("年度"), sql::Quote(year)) +
                     Eq(k_.code, sql::Quote(headCode)) +
                     Eq(QStringLiteral("No"), Render(Form::A, ls.Fields(QStringLiteral("No")))));
              InsertLine(ls, headCode);
              c_.ui->DoEvents();
            }
            c_.ui->DoEvents();
          }
        },
        [&] { trail_.Fail(); });
    // The staff fix-up runs only after the transaction succeeded, and outside it.
    if (rc != 0) return rc;
    try {
      // A fix-up failure is logged and returned as a failure, but the replaced day stays
      // committed.
      FixStaff();
      return 0;
    } catch (...) {
      return trail_.Fail();
    }
  }

  shell::Common& c_;
  const SlipKind& k_;
  const QDate day_;
  // Holds the last read-side and write-side texts reported by trail_.Fail.
  shell::StatementTrail trail_;
};

}  // namespace

// Each entry point builds a fresh upload bound to its own kind constant and runs it once.
int NyukaTblCollect(shell::Common& c, const QDate& day) { return SlipUpload(c, kArrivals, day).Run(); }
int NyukoTblCollect(shell::Common& c, const QDate& day) { return SlipUpload(c, kStockIn, day).Run(); }
int SyukoTblCollect(shell::Common& c, const QDate& day) { return SlipUpload(c, kStockOut, day).Run(); }
int HenpinTblCollect(shell::Common& c, const QDate& day) { return SlipUpload(c, kReturns, day).Run(); }

}  // namespace stock_prepaid
