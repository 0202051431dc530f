// The ticket data upload: the five ticket records as column tables run by one
// engine for the reconciliation and the upload.

#include "shell/app_error.h"
#include "shell/column_probe.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/staff_number_fixup.h"
#include "shell/value_forms.h"
#include "stock_prepaid/detail/stock_support.h"
#include "stock_prepaid/stock_prepaid_senders.h"

#include <vector>

namespace stock_prepaid {
namespace {

using shell::forms::Form;
using shell::forms::Render;
namespace sql = shell::sql;

// How a value is written.
enum class Rule {
  Text,         // quoted; Null as ''
  TextOrNull,   // quoted; Null as NULL
  TextOrNullIfEmpty,  // quoted; Null and '' as Null
  TrimmedText,  // quoted, blanks removed; Null as ''
  Number,       // bare; Null as NULL
  NumberOrZero, // bare; Null as 0
  Staff,        // StaffCodeCnv, quoted; Null as ''
  StaffTrimmed, // the same, blanks removed
  StaffOrNull,  // StaffCodeCnv, quoted; Null as NULL
  SkipIfNull,   // (update) left out when Null
};

// When an optional column is written.
enum class Switch { Always, Medium, TicketName, RefundPayment, Deposit };

// One uploaded column: the rule for its insert value, the rule for its update value, and the
// switch that decides whether it is written at all.
struct TicketColumn {
  const char* name;
  Rule insert;
  Rule update;        // Rule::SkipIfNull: the insert's rule, left out when Null
  // A column whose switch is off is left out of both the insert and the update (see Written).
  Switch when = Switch::Always;
};

// How a key value is matched on the store side.
enum class StoreKey { Quoted, Bare, QuotedOnServer };

// One key column of a record. The head-office side always quotes the value; StoreKey decides how
// StoreKeys renders it for the store query.
struct KeyColumn {
  const char* name;
  StoreKey store;
};

// One ticket table as the engine sees it. The same key list serves the store lookup, the
// head-office lookup and the update's WHERE clause.
struct TicketRecord {
  QString table;
  QString codeColumn;   // the slip code whose first eight characters are the day
  QString dayColumn;    // the store's day column ("" for the sale lines)
  std::vector<KeyColumn> keys;
  std::vector<TicketColumn> columns;  // in the insert's order
  std::vector<const char*> updateOrder;  // empty: the insert's order
  // reconcileText and collectText are progress-log prefixes; DayText appends the date and the
  // closing ')'.
  QString reconcileText;
  QString collectText;
};

// Sale slips are keyed by slip code alone. Their later card columns use SkipIfNull on update, so a
// null at the store leaves the head-office value untouched.
const TicketRecord kSales{
    QStringLiteral("チケット売上テーブル"), QStringLiteral("チケット売上伝票コード"), QStringLiteral("売上日"),
    {{"チケット売上伝票コード", StoreKey::Quoted}},
    {{"チケット売上伝票コード", Rule::Text, Rule::Text},
     {"売上日", Rule::Text, Rule::Text},
     {"売上時間", Rule::TextOrNull, Rule::TextOrNull},
     {"顧客コード", Rule::Text, Rule::Text},
     {"合計", Rule::Number, Rule::Number},
     {"支払区分", Rule::Text, Rule::Text},
     {"現金", Rule::NumberOrZero, Rule::NumberOrZero},
     {"カード", Rule::NumberOrZero, Rule::NumberOrZero},
     {"カード種別", Rule::TextOrNull, Rule::SkipIfNull},
     {"カード支払額", Rule::NumberOrZero, Rule::SkipIfNull},
     {"カード種別_2", Rule::TextOrNull, Rule::SkipIfNull},
     {"カード支払額_2", Rule::NumberOrZero, Rule::SkipIfNull},
     {"内金", Rule::NumberOrZero, Rule::NumberOrZero, Switch::Deposit},
     {"入金種別", Rule::TextOrNull, Rule::TextOrNull, Switch::Deposit},
     {"媒体", Rule::TextOrNull, Rule::TextOrNull, Switch::Medium},
     {"販売者コード", Rule::Staff, Rule::Staff},
     {"会計者コード", Rule::StaffOrNull, Rule::StaffOrNull}},
    {},
    QStringLiteral("チケット関連テーブル消込み("),
    QStringLiteral("チケット売上テーブル収集開始(")};

// The sale lines have no day column. Collect skips them and sends them per sale slip instead, in
// the column order given by updateOrder for updates.
const TicketRecord kSaleLines{
    QStringLiteral("チケット売上明細テーブル"), QStringLiteral("チケット売上伝票コード"), QString(),
    {{"チケット売上伝票コード", StoreKey::Quoted}, {"行No", StoreKey::QuotedOnServer}},
    {{"チケット売上伝票コード", Rule::Text, Rule::Text},
     {"行No", Rule::Text, Rule::Text},
     {"チケットコード", Rule::Text, Rule::Text},
     {"チケット発行No", Rule::Text, Rule::Text},
     {"価格", Rule::Number, Rule::Number},
     {"チケット名", Rule::Text, Rule::Text, Switch::TicketName},
     {"有効期限", Rule::TextOrNull, Rule::TextOrNull}},
    {"チケット売上伝票コード", "行No", "チケット発行No", "チケットコード", "有効期限", "チケット名", "価格"},
    QStringLiteral("チケット売上明細テーブル消込み("),
    QStringLiteral("チケット売上明細テーブル(")};

// Purchase history matches 行No as a bare number on the store side; the other two keys are quoted.
const TicketRecord kPurchases{
    QStringLiteral("チケット購入履歴テーブル"), QStringLiteral("チケット売上伝票コード"), QStringLiteral("購入日"),
    {{"チケット売上伝票コード", StoreKey::Quoted}, {"行No", StoreKey::Bare}, {"チケット発行No", StoreKey::Quoted}},
    {{"チケット売上伝票コード", Rule::Text, Rule::Text},
     {"行No", Rule::Text, Rule::Text},
     {"チケット発行No", Rule::Text, Rule::Text},
     {"チケットコード", Rule::Text, Rule::Text},
     {"チケットパターンコード", Rule::Text, Rule::Text},
     {"購入日", Rule::Text, Rule::Text},
     {"有効期限", Rule::TextOrNull, Rule::TextOrNull},
     {"金額", Rule::Number, Rule::Number}},
    {},
    QStringLiteral("チケット購入履歴テーブル消込み("),
    QStringLiteral("チケット購入履歴テーブル収集開始(")};

const TicketRecord kUses{
    QStringLiteral("チケット回収履歴テーブル"), QStringLiteral("チケット回収伝票コード"), QStringLiteral("使用日"),
    {{"チケット回収伝票コード", StoreKey::Quoted}, {"チケット発行No", StoreKey::Quoted}},
    {{"チケット回収伝票コード", Rule::Text, Rule::Text},
     {"チケット発行No", Rule::Text, Rule::Text},
     {"伝票コード", Rule::TextOrNullIfEmpty, Rule::TextOrNullIfEmpty},
     {"仮売上FLG", Rule::Text, Rule::Text},
     {"金額", Rule::Number, Rule::Number},
     {"使用日", Rule::Text, Rule::Text},
     {"顧客コード", Rule::Text, Rule::Text},
     {"チケットコード", Rule::Text, Rule::Text},
     {"チケットパターンコード", Rule::Text, Rule::Text}},
    {},
    QStringLiteral("チケット回収履歴テーブル消込み("),
    QStringLiteral("チケット回収履歴テーブル収集開始(")};

// For refunds, the customer and refund-staff values are trimmed only on insert. Send also trims
// the slip code in this record's head-office keys.
const TicketRecord kRefunds{
    QStringLiteral("チケット返金履歴テーブル"), QStringLiteral("チケット返金伝票コード"), QStringLiteral("返金日"),
    {{"チケット返金伝票コード", StoreKey::Quoted}, {"チケット発行No", StoreKey::Quoted}},
    {{"チケット返金伝票コード", Rule::Text, Rule::Text},
     {"チケット発行No", Rule::Text, Rule::Text},
     {"顧客コード", Rule::TrimmedText, Rule::Text},
     {"チケットコード", Rule::Text, Rule::Text},
     {"チケットパターンコード", Rule::Text, Rule::Text},
     {"返金日", Rule::Text, Rule::Text},
     {"支払区分", Rule::Text, Rule::Text, Switch::RefundPayment},
     {"カード種別", Rule::Text, Rule::Text, Switch::RefundPayment},
     {"金額", Rule::Number, Rule::Number},
     {"返金者コード", Rule::StaffTrimmed, Rule::Staff},
     {"返金種別", Rule::Text, Rule::Text}},
    {},
    QStringLiteral("チケット返金履歴テーブル消込み("),
    QStringLiteral("チケット返金履歴テーブル収集開始(")};

class TicketUpload {
 public:
  TicketUpload(shell::Common& c, const QDate& day)
      : c_(c), day_(day), trail_(c, QStringLiteral("(TicketDataCollect):")) {}

  // Probes the optional columns once, builds the record list, and reconciles every record. It then
  // collects every record except the sale lines, and for one company tag runs the staff-number
  // fixup. Returns 0, or trail_.Fail() after any exception.
  int Run() {
    // A column counts as present only when the probe succeeds on both the store and the head
    // office.
    auto both = [&](const char* column, const QString& table) {
      const QString rest = QString::fromUtf8(column) + QStringLiteral(" FROM ") + table +
                           QStringLiteral(" Where チケット売上伝票コード = '1'");
      return Store().Probe(QStringLiteral("SELECT ") + rest) &&
             c_.cnHead.Probe(QStringLiteral("SELECT Top 1 ") + rest);
    };
    ticketName_ = both("チケット名", kSaleLines.table);
    medium_ = both("媒体", kSales.table);
    refundPayment_ = both("支払区分", kRefunds.table);
    // Hensu90004 equal to "1" turns on the two deposit columns of the sale slips.
    deposit_ = c_.Hensu90004 == QStringLiteral("1");
    // Refund history joins the list only when Hensu90001 is "1" or "2" and CompanyTag is not one
    // excluded tag.
    const bool refunds = (c_.Hensu90001 == QStringLiteral("1") || c_.Hensu90001 == QStringLiteral("2")) &&
                         c_.CompanyTag != QStringLiteral("KALDEN");
    std::vector<const TicketRecord*> records{&kSales, &kSaleLines, &kPurchases, &kUses};
    if (refunds) records.push_back(&kRefunds);
    try {
      // Every record is reconciled before any is collected, so head-office deletions come before
      // the inserts and updates.
      for (const TicketRecord* r : records) Reconcile(*r);
      for (const TicketRecord* r : records)
        if (r != &kSaleLines) Collect(*r);
      if (c_.CompanyTag == QStringLiteral("BELIS")) {
        // trail_.write is cleared first, so a failure here is reported with only the read trail.
        trail_.write.clear();
        for (const char* column : {"販売者コード", "会計者コード"})
          shell::RunStaffNumberFixup(c_, {kSales.table, QString::fromUtf8(column), {}, {}}, trail_.read);
      }
      return 0;
    } catch (...) {
      return trail_.Fail();
    }
  }

 private:
  db::Connection& Store() { return c_.StoreDb(); }
  QString DayText() const { return sql::DateText(day_) + QLatin1Char(')'); }
  QString StoreIs() const { return QStringLiteral(" AND 店舗コード = ") + sql::Quote(c_.StoreCode); }
  // Records the statement as the last read before executing it on the given connection.
  db::Recordset Run(db::Connection& cn, const QString& text) {
    trail_.read = text;
    return cn.Execute(trail_.read);
  }
  // The head-office statement is stored as both the last read and the last write before it runs.
  void Write(const QString& text) {
    trail_.write = text;
    trail_.read = text;
    c_.cnHead.Execute(text);
  }

  bool Written(const TicketColumn& col) const {
    switch (col.when) {
      case Switch::Always: return true;
      case Switch::Medium: return medium_;
      case Switch::TicketName: return ticketName_;
      case Switch::RefundPayment: return refundPayment_;
      case Switch::Deposit: return deposit_;
    }
    // Reached only for a value outside the listed switches.
    return false;
  }

  // SkipIfNull gives an empty string here. Send always swaps it for the insert rule before calling
  // Value.
  QString Value(Rule rule, const db::Value& v) {
    switch (rule) {
      case Rule::Text: return Render(Form::A, v);
      case Rule::TextOrNull: return Render(Form::T, v);
      case Rule::TextOrNullIfEmpty: return Render(Form::V, v);
      case Rule::TrimmedText: return sql::Quote(shell::forms::GeneralText(v).trimmed());
      case Rule::Number: return v.IsNull() ? QStringLiteral("NULL") : sql::Number(v);
      case Rule::NumberOrZero: return v.IsNull() ? QStringLiteral("0") : sql::Number(v);
      case Rule::Staff: return detail::HeadStaff(c_, v);
      case Rule::StaffTrimmed:
        return v.IsNull() ? QStringLiteral("''") : sql::Quote(shell::StaffCodeCnv(c_, v.ToString()).trimmed());
      case Rule::StaffOrNull:
        return v.IsNull() ? QStringLiteral("NULL") : sql::Quote(shell::StaffCodeCnv(c_, v.ToString()));
      case Rule::SkipIfNull: break;
    }
    return {};
  }

  // Key conditions at the head office (every value quoted), without the store.
  QString HeadKeys(const TicketRecord& r, const db::Recordset& row, bool trimCode) {
    QStringList parts;
    for (const KeyColumn& k : r.keys) {
      QString value = shell::forms::GeneralText(row.Fields(QString::fromUtf8(k.name)));
      // Only the slip-code column is trimmed; the other keys keep their blanks.
      if (trimCode && QString::fromUtf8(k.name) == r.codeColumn) value = value.trimmed();
      parts << QString::fromUtf8(k.name) + QStringLiteral(" = ") + sql::Quote(value);
    }
    return QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
  }
  // Column names are bracketed. Bare keys are written as numbers, and QuotedOnServer keys are
  // quoted only when the store is the server. Example: 行No 3 on a store that is not the server
  // gives "[行No] = 3".
  QString StoreKeys(const TicketRecord& r, const db::Recordset& row) {
    QStringList parts;
    for (const KeyColumn& k : r.keys) {
      const db::Value& v = row.Fields(QString::fromUtf8(k.name));
      const bool bare = k.store == StoreKey::Bare || (k.store == StoreKey::QuotedOnServer && !c_.StoreIsServer());
      parts << QLatin1Char('[') + QString::fromUtf8(k.name) + QStringLiteral("] = ") +
                   (bare ? sql::Number(v) : sql::Quote(v));
    }
    return QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
  }

  // Head-office rows of the day that the store no longer has.
  void Reconcile(const TicketRecord& r) {
    shell::TreatLogSet(c_, r.reconcileText + DayText());
    db::Recordset rows = Run(c_.cnHead, QStringLiteral("Select * FROM ") + r.table + QStringLiteral(" WHERE ") +
                                            r.codeColumn + QStringLiteral(" like ") +
                                            sql::Quote(day_.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('%')) +
                                            StoreIs() + QStringLiteral(" ;"));
    for (; !rows.Eof(); rows.MoveNext()) {
      if (!Run(Store(), QStringLiteral("Select * FROM ") + r.table + StoreKeys(r, rows)).Eof()) continue;
      // The delete uses untrimmed head keys plus the store condition, even for refunds.
      Write(QStringLiteral("Delete FROM ") + r.table + HeadKeys(r, rows, false) + StoreIs());
    }
  }

  // The store's rows of the day inserted or overwritten.
  void Collect(const TicketRecord& r) {
    // Rows are chosen by the record's day column. This is why the sale lines, which have none, are
    // never collected here.
    db::Recordset rows = Run(Store(), QStringLiteral(" SELECT * FROM ") + r.table + QStringLiteral(" WHERE ") +
                                          r.dayColumn + QStringLiteral(" = ") + shell::sql::StoreDate(c_, day_));
    shell::TreatLogSet(c_, r.collectText + DayText());
    for (; !rows.Eof(); rows.MoveNext()) {
      Send(r, rows);
      // Each sale slip's lines are fetched by slip code, without a day filter, and sent right
      // after the slip itself.
      if (&r == &kSales) {
        const QString code = sql::Quote(rows.Fields(kSales.codeColumn));
        db::Recordset lines = Run(Store(), QStringLiteral(" SELECT * FROM チケット売上明細テーブル WHERE チケット売上伝票コード = ") +
                                               code + QStringLiteral(" ;"));
        shell::TreatLogSet(c_, kSaleLines.collectText + DayText());
        for (; !lines.Eof(); lines.MoveNext()) {
          Send(kSaleLines, lines);
          c_.ui->DoEvents();
        }
      }
      c_.ui->DoEvents();
    }
  }

  void Send(const TicketRecord& r, const db::Recordset& row) {
    const bool trimCode = &r == &kRefunds;
    const QString keys = HeadKeys(r, row, trimCode) + StoreIs();
    // A head-office row with the same keys and store means update; otherwise the row is inserted
    // with 店舗コード first and then each written column in declaration order.
    const bool known = !Run(c_.cnHead, QStringLiteral(" SELECT * FROM ") + r.table + keys + QStringLiteral(" ;")).Eof();
    if (!known) {
      QStringList names{QStringLiteral("店舗コード")}, values{sql::Quote(c_.StoreCode)};
      for (const TicketColumn& col : r.columns) {
        if (!Written(col)) continue;
        names << QString::fromUtf8(col.name);
        values << Value(col.insert, row.Fields(QString::fromUtf8(col.name)));
      }
      Write(QStringLiteral("insert into ") + r.table + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
            QStringLiteral(" ) VALUES (") + values.join(QStringLiteral(", ")) + QStringLiteral(" );"));
      return;
    }
    // The update rewrites 店舗コード too, and its WHERE clause is the same key string used by the
    // existence check.
    QStringList sets{QStringLiteral("店舗コード=") + sql::Quote(c_.StoreCode)};
    auto piece = [&](const TicketColumn& col) {
      if (!Written(col)) return;
      const db::Value& v = row.Fields(QString::fromUtf8(col.name));
      Rule rule = col.update;
      // Example: カード種別_2 null at the store is left out of SET and the head-office value stays. A
      // non-null value is rendered with its TextOrNull insert rule.
      if (rule == Rule::SkipIfNull) {
        if (v.IsNull()) return;
        rule = col.insert;
      }
      sets << QString::fromUtf8(col.name) + QLatin1Char('=') + Value(rule, v);
    };
    if (r.updateOrder.empty()) {
      for (const TicketColumn& col : r.columns) piece(col);
    } else {
      // Columns follow updateOrder, matched by name; a name with no matching column adds nothing.
      for (const char* name : r.updateOrder)
        for (const TicketColumn& col : r.columns)
          if (QString::fromUtf8(col.name) == QString::fromUtf8(name)) piece(col);
    }
    Write(QStringLiteral("update ") + r.table + QStringLiteral(" set ") + sets.join(QStringLiteral(", ")) + keys);
  }

  shell::Common& c_;
  const QDate day_;
  // All switches start false and are set by Run before any record is processed.
  bool ticketName_ = false;
  bool medium_ = false;
  bool refundPayment_ = false;
  bool deposit_ = false;
  shell::StatementTrail trail_;
};

}  // namespace

// Builds a fresh uploader for each call, so the column probes and switches are worked out again
// each time.
int TicketDataCollect(shell::Common& c, const QDate& day) { return TicketUpload(c, day).Run(); }

}  // namespace stock_prepaid
