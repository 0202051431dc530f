/*
 * Uploads one day of the store's 担当者テーブル to the head office and then replaces that day's
 * 担当者更新履歴テーブル rows there. Run works in stages. First it deletes head rows the store lacks, then it
 * inserts or updates every store row, then it rewrites the history inside one transaction, and for
 * one company tag it repairs staff numbers. The kSteps and kHistory tables say which columns each
 * statement writes and how each value is rendered. Columns filters those tables by the probed
 * switches, and Value renders each column. trail_ keeps the last statement texts so that
 * trail_.Fail can log them.
 */
#include "sales/sales_senders.h"

#include "platform/db/recordset.h"
#include "platform/db/transaction.h"
#include "sales/detail/restore_support.h"
#include "shell/app_error.h"
#include "shell/column_probe.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/value_forms.h"

#include <span>
#include <vector>

namespace sales {

namespace {

using shell::forms::Form;

// When a column of the work steps or their history is written.
enum class Switch : std::uint8_t {
  // The column is written for every company and whether or not the store's table has the optional
  // columns.
  Always,
  Pair,    // 明細行No and 技術商品コード: the store's table has both
  Xedrun,  // CompanyTag "XEDRUN"
};

// How a value is written.
enum class StepValue : std::uint8_t {
  StoreCode,  // StoreCode, quoted
  Staff,      // the converted staff number, quoted
  Field,      // the store row's column in its form
};

// One column of a generated statement: its name, where its value comes from, the form it is
// rendered in, and the switch that keeps or drops it.
struct StepColumn {
  const char* name;  // head-office column (and store column, but for 社員番号)
  StepValue value;
  Form form;
  Switch when;
};

// The work-step insert; the update sets the same columns from 日付 on.
constexpr StepColumn kSteps[] = {
    {"店舗コード", StepValue::StoreCode, Form::A, Switch::Always},
    {"伝票コード", StepValue::Field, Form::A, Switch::Always},
    {"行No", StepValue::Field, Form::A, Switch::Always},
    {"日付", StepValue::Field, Form::G, Switch::Always},
    {"作業工程コード", StepValue::Field, Form::A, Switch::Always},
    {"社員番号", StepValue::Staff, Form::A, Switch::Always},
    {"行程ポイント", StepValue::Field, Form::B, Switch::Always},
    {"明細行No", StepValue::Field, Form::A, Switch::Pair},
    {"技術商品コード", StepValue::Field, Form::A, Switch::Pair},
    {"指名", StepValue::Field, Form::T, Switch::Xedrun},
    {"金額", StepValue::Field, Form::B0, Switch::Always},
};
// Index into the list that Columns returns, not into kSteps. It matches 日付 in both because the
// first four entries are Always and are never filtered out.
constexpr int kFirstUpdated = 3;  // 日付

// The history insert's columns, filtered by Columns in the same way as kSteps.
constexpr StepColumn kHistory[] = {
    {"店舗コード", StepValue::StoreCode, Form::A, Switch::Always},
    {"更新伝票コード", StepValue::Field, Form::A, Switch::Always},
    {"伝票コード", StepValue::Field, Form::A, Switch::Always},
    {"行No", StepValue::Field, Form::A, Switch::Always},
    // A history row's dates are sent as NULL when Null ('' would be read as
    // 1900/01/01 by a server).
    {"日付", StepValue::Field, Form::T, Switch::Always},
    {"作業工程コード", StepValue::Field, Form::A, Switch::Always},
    {"社員番号", StepValue::Staff, Form::A, Switch::Always},
    {"行程ポイント", StepValue::Field, Form::B, Switch::Always},
    {"金額", StepValue::Field, Form::B0, Switch::Always},
    {"明細行No", StepValue::Field, Form::A, Switch::Pair},
    {"技術商品コード", StepValue::Field, Form::A, Switch::Pair},
    {"更新日時", StepValue::Field, Form::T, Switch::Always},
};

// Work steps of shop sales: for "BELIS" their staff is the store's sales
// pseudo-staff.
constexpr const char* kShopSteps[] = {"00803", "00804", "00818", "00819", "01339", "01351", "01371", "01385"};

class StaffStepsUpload {
 public:
  explicit StaffStepsUpload(shell::Common& c)
      : c_(c), store_(c.StoreDb()), trail_(c, QStringLiteral("(TantoTblCollect):")) {}

  // Returns early with no value only when the store cannot read its history, and by then the work
  // steps have already been written. When the company tag is not the one that Repair serves, it
  // returns 0 after the history.
  std::optional<int> Run(const QDate& date) {
    const QString day = shell::sql::DateText(date);
    const QString dayIs = QStringLiteral(" WHERE 日付 = ") + shell::sql::StoreDate(c_, date);
    const QString store = shell::sql::Quote(c_.StoreCode);
    // Only the store side is asked. When its table rejects a select of both columns, 明細行No and
    // 技術商品コード are left out of both the insert and the update.
    const bool pair = store_.Probe(QStringLiteral("SELECT 明細行No, 技術商品コード FROM 担当者テーブル") + dayIs);
    try {
      // Rows the store no longer has.
      trail_.read = QStringLiteral("SELECT * FROM 担当者テーブル WITH (nolock) WHERE convert(char(10),日付,111) = ") +
                    shell::sql::Quote(day) + QStringLiteral(" AND 店舗コード = ") + store;
      // The head rows of this store whose 日付, rendered as yyyy/mm/dd text by style 111, equals the
      // day.
      for (db::Recordset head = c_.cnHead.Execute(trail_.read); !head.Eof(); head.MoveNext()) {
        const QString slip = shell::sql::Quote(head.Fields(QStringLiteral("伝票コード")).ToString());
        const QString line = shell::sql::Number(head.Fields(QStringLiteral("行No")));
        trail_.read = QStringLiteral("SELECT * FROM 担当者テーブル WHERE 伝票コード = ") + slip +
                      QStringLiteral(" AND [行No] = ") + line;
        // The store is searched by slip and line only, without 店舗コード. No row found means the store
        // no longer has it, so the head row is deleted.
        if (store_.Execute(trail_.read).Eof()) {
          trail_.read = QStringLiteral("Delete FROM 担当者テーブル WHERE 店舗コード=") + store +
                        QStringLiteral(" AND 伝票コード =") + slip + QStringLiteral(" AND 行No = ") + line;
          c_.cnHead.Execute(trail_.read);
        }
        c_.ui->DoEvents();
      }

      // Every row the store has.
      trail_.read = QStringLiteral("SELECT * FROM 担当者テーブル") + dayIs;
      for (db::Recordset rs = store_.Execute(trail_.read); !rs.Eof(); rs.MoveNext()) {
        const QString slip = shell::sql::Quote(rs.Fields(QStringLiteral("伝票コード")).ToString());
        const QString line = shell::sql::Number(rs.Fields(QStringLiteral("行No")));
        // key identifies the head row by store, slip and line. It is both the existence check's
        // WHERE and the update's WHERE.
        const QString key = QStringLiteral(" Where 店舗コード = ") + store + QStringLiteral(" AND 伝票コード = ") + slip +
                            QStringLiteral(" AND 行No = ") + line;
        trail_.read = QStringLiteral("SELECT * FROM 担当者テーブル WITH (nolock)") + key;
        // Insert when the head office has no row with this key, otherwise update.
        const bool exists = !c_.cnHead.Execute(trail_.read).Eof();
        const QString staff = StepStaff(rs);
        const std::vector<const StepColumn*> cols = Columns(kSteps, pair);
        trail_.write.clear();
        if (!exists) {
          AppendInsert(QStringLiteral("insert into 担当者テーブル ("), cols, rs, staff);
        } else {
          trail_.write = QStringLiteral("Update 担当者テーブル Set");
          // Sets the columns from 日付 to the end and skips the key columns. With pair off and
          // another tag, cols has 8 entries, so the update sets 日付, 作業工程コード, 社員番号, 行程ポイント and 金額,
          // with commas between them.
          for (std::size_t i = kFirstUpdated; i < cols.size(); ++i) {
            if (i > kFirstUpdated) trail_.write += QLatin1Char(',');
            trail_.write += QLatin1Char(' ') + QString::fromUtf8(cols[i]->name) + QStringLiteral(" = ") +
                            Value(*cols[i], rs, staff);
          }
          trail_.write += key;
        }
        // The work steps run without a transaction, so rows written before a failure stay written
        // at the head office.
        c_.cnHead.Execute(trail_.write);
        c_.ui->DoEvents();
      }
    } catch (...) {
      return trail_.Fail();
    }

    // The day's history: unreadable in the store, nothing more is done.
    const QString like = shell::sql::Quote(date.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('%'));
    // like matches the 更新伝票コード values that begin with the day as eight yyyyMMdd digits.
    const QString historyRead = QStringLiteral("SELECT * FROM 担当者更新履歴テーブル WHERE 更新伝票コード like ") + like;
    if (!store_.Probe(historyRead)) return std::nullopt;
    // Decided separately from pair because the history table may differ from 担当者テーブル in whether it
    // has the two columns.
    const bool historyPair = store_.Probe(QStringLiteral("SELECT 明細行No, 技術商品コード FROM 担当者更新履歴テーブル WHERE 更新伝票コード like ") + like);
    try {
      // The store's day of history replaces the head office's. The delete and every insert run
      // inside tx, and Commit is reached only after the last insert.
      db::Transaction tx(c_.cnHead);
      tx.Begin();
      trail_.read = QStringLiteral(" DELETE FROM 担当者更新履歴テーブル WHERE 更新伝票コード like ") + like +
                    QStringLiteral(" AND 店舗コード = ") + store;
      c_.cnHead.Execute(trail_.read);
      trail_.read = historyRead;
      const std::vector<const StepColumn*> cols = Columns(kHistory, historyPair);
      for (db::Recordset rs = store_.Execute(trail_.read); !rs.Eof(); rs.MoveNext()) {
        trail_.write.clear();
        AppendInsert(QStringLiteral("insert into 担当者更新履歴テーブル ("), cols, rs,
                     shell::StaffCodeCnv(c_, rs.Fields(QStringLiteral("担当者コード")).ToString()));
        c_.cnHead.Execute(trail_.write);
        c_.ui->DoEvents();
      }
      tx.Commit();
    } catch (...) {
      return trail_.Fail();
    }

    if (c_.CompanyTag != QLatin1String("BELIS")) return 0;
    try {
      for (const char* table : {"担当者テーブル", "担当者更新履歴テーブル"}) Repair(QString::fromUtf8(table));
    } catch (...) {
      return trail_.Fail();
    }
    return 0;
  }

 private:
  // Keeps the order of the table passed in. Pair columns are dropped when pair is false, and the
  // XEDRUN column is dropped for any other CompanyTag. The returned pointers point into the static
  // tables.
  std::vector<const StepColumn*> Columns(std::span<const StepColumn> all, bool pair) const {
    std::vector<const StepColumn*> out;
    for (const StepColumn& col : all) {
      if (col.when == Switch::Pair && !pair) continue;
      if (col.when == Switch::Xedrun && c_.CompanyTag != QLatin1String("XEDRUN")) continue;
      out.push_back(&col);
    }
    return out;
  }

  // The staff number of a work step.
  QString StepStaff(const db::Recordset& rs) {
    // A null 作業工程コード never matches kShopSteps, so it falls through to the general conversion.
    const QString code = rs.Fields(QStringLiteral("担当者コード")).ToString();
    if (c_.CompanyTag == QLatin1String("BELIS")) {
      const db::Value& step = rs.Fields(QStringLiteral("作業工程コード"));
      if (!step.IsNull())
        for (const char* shop : kShopSteps)
          if (step.ToString() == QLatin1String(shop)) return shell::StaffCodeCnv_Uri(c_, code);
    }
    return shell::StaffCodeCnv(c_, code);
  }

  // A Field value reads the store row's column of the same name and renders it in the column's
  // form.
  QString Value(const StepColumn& col, const db::Recordset& rs, const QString& staff) const {
    switch (col.value) {
      case StepValue::StoreCode: return shell::sql::Quote(c_.StoreCode);
      case StepValue::Staff: return shell::sql::Quote(staff);
      case StepValue::Field: return shell::forms::Render(col.form, rs.Fields(QString::fromUtf8(col.name)));
    }
    return {};
  }

  // Collects the column names and hands value rendering, column by column, to sales::AppendInsert,
  // which appends to trail_.write.
  void AppendInsert(const QString& open, const std::vector<const StepColumn*>& cols, const db::Recordset& rs,
                    const QString& staff) {
    QStringList names;
    for (const StepColumn* col : cols) names << QString::fromUtf8(col->name);
    sales::AppendInsert(
        trail_.write, open, names, QStringLiteral(" ) VALUES ("),
        [&](qsizetype i) { return Value(*cols[static_cast<std::size_t>(i)], rs, staff); }, QStringLiteral(" );"));
  }

  // Staff numbers left in a store's own form: a row whose 社員番号 is a staff
  // code that 店舗従業者テーブル maps, for the same store, to another number.
  void Repair(const QString& table) {
    // Finds each distinct (store, old number, new number) triple where a row's 社員番号 equals a
    // 従業者コード that maps to a different 社員番号 in the same store.
    trail_.read =
        QStringLiteral("SELECT DISTINCT mei.店舗コード, mei.社員番号 AS 旧番号, mst.社員番号 AS 新番号 FROM ") + table +
        QStringLiteral(" mei, 店舗従業者テーブル mst") + QStringLiteral(" Where mei.社員番号 = mst.従業者コード") +
        QStringLiteral(" and mst.社員番号 <> mst.従業者コード") +
        QStringLiteral(" and mst.店舗コード = mei.店舗コード");
    for (db::Recordset rs = c_.cnHead.Execute(trail_.read); !rs.Eof(); rs.MoveNext()) {
      c_.ui->DoEvents();
      // Each triple is rewritten for every row of that store carrying the old number, not only the
      // day's rows.
      trail_.read =
          QStringLiteral("UPDATE ") + table + QStringLiteral(" SET 社員番号 = ") +
          shell::sql::Quote(rs.Fields(QStringLiteral("新番号")).ToString()) + QStringLiteral(" WHERE 店舗コード = ") +
          shell::sql::Quote(rs.Fields(QStringLiteral("店舗コード")).ToString()) + QStringLiteral(" AND 社員番号 = ") +
          shell::sql::Quote(rs.Fields(QStringLiteral("旧番号")).ToString());
      c_.cnHead.Execute(trail_.read);
    }
  }

  shell::Common& c_;
  db::Connection& store_;
  // read: the last read, delete or repair statement; write: the last
  // insert or update
  shell::StatementTrail trail_;
};

}  // namespace

std::optional<int> TantoTblCollect(shell::Common& c, const QDate& date) { return StaffStepsUpload(c).Run(date); }

}  // namespace sales
