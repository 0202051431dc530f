// The prepaid movements and their item lines, as column tables.

#include "platform/db/transaction.h"
#include "shell/app_error.h"
#include "shell/column_probe.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/staff_number_fixup.h"
#include "shell/value_forms.h"
#include "stock_prepaid/stock_prepaid_senders.h"
#include "stock_prepaid/detail/stock_support.h"

#include <QHash>

#include <vector>

namespace stock_prepaid {
namespace {

using shell::forms::Form;
using shell::forms::Render;
namespace sql = shell::sql;

const QString kHistory = QStringLiteral("プリペイド履歴テーブル");
const QString kItems = QStringLiteral("プリペイド技術明細テーブル");
const QString kCorrections = QStringLiteral("プリペイド履歴更新テーブル");

// How a movement's column is written at the head office.
enum class Kind {
  Text,   // quoted; Null as ''
  Money,  // CAST(v as money) in the insert, bare in the update; Null as 0
  Date,   // the date text quoted; Null as NULL
  Staff,  // StaffCodeCnv of the store's 従業者コード, quoted; Null as ''
};

// One column of a movement: head is the head-office column and store is the column read from the
// store row. Only 社員番号 differs, taking the store's 従業者コード.
struct HistoryColumn {
  const char* head;
  const char* store;
  Kind kind;
  int option;  // 0: always; 1: 実売上金額; 2: 実行日 (written when both sides have it)
};

// The order here is the column order of both the insert and the update's set list, and the two
// optional columns come last.
const HistoryColumn kHistoryColumns[] = {
    {"プリペイド履歴コード", "プリペイド履歴コード", Kind::Text, 0},
    {"プリペイド入出金区分", "プリペイド入出金区分", Kind::Text, 0},
    {"プリペイド発行コード", "プリペイド発行コード", Kind::Text, 0},
    {"プリペイドコード", "プリペイドコード", Kind::Text, 0},
    {"販売価格", "販売価格", Kind::Money, 0},
    {"プリペイド金額", "プリペイド金額", Kind::Money, 0},
    {"顧客コード", "顧客コード", Kind::Text, 0},
    {"伝票コード", "伝票コード", Kind::Text, 0},
    {"金額", "金額", Kind::Money, 0},
    {"残金", "残金", Kind::Money, 0},
    {"プリペイド値引理由", "プリペイド値引理由", Kind::Text, 0},
    {"値引金額", "値引金額", Kind::Money, 0},
    {"ポイント精算額", "ポイント精算額", Kind::Money, 0},
    {"購入日", "購入日", Kind::Date, 0},
    {"使用日", "使用日", Kind::Date, 0},
    {"有効期限", "有効期限", Kind::Date, 0},
    {"購入店コード", "購入店コード", Kind::Text, 0},
    {"使用店コード", "使用店コード", Kind::Text, 0},
    {"社員番号", "従業者コード", Kind::Staff, 0},
    {"標準販売価格", "標準販売価格", Kind::Money, 0},
    {"支払区分", "支払区分", Kind::Text, 0},
    {"カード種別", "カード種別", Kind::Text, 0},
    {"現金", "現金", Kind::Money, 0},
    {"カード", "カード", Kind::Money, 0},
    {"カード種別_2", "カード種別_2", Kind::Text, 0},
    {"カード支払額", "カード支払額", Kind::Money, 0},
    {"カード支払額_2", "カード支払額_2", Kind::Money, 0},
    {"実売上金額", "実売上金額", Kind::Money, 1},
    {"実行日", "実行日", Kind::Date, 2},
};

// How an item line's column is written: quoted or bare, Null and the empty
// text as Null unless always is set.
struct ItemColumn {
  const char* name;
  bool quoted;
  bool always;  // written without the Null test
};

// 伝票コード and [No] are the always columns: as keys they are written even when Null or empty, and the
// update in LevelItems skips them and sets only the others.
const ItemColumn kItemColumns[] = {
    {"伝票コード", true, true},  {"[No]", false, true},     {"技術商品コード", true, false},
    {"技術商品名", true, false}, {"数量", false, false},    {"単価", false, false},
    {"金額", false, false},      {"プリペイド金額", false, false}, {"FLG", true, false},
    {"割引額", false, false},
};

// The bracketed form is the SQL column name, but the recordset field is looked up without the
// brackets, so [No] reads No.
QString FieldName(const char* name) {
  QString n = QString::fromUtf8(name);
  if (n.startsWith(QLatin1Char('['))) n = n.mid(1, n.size() - 2);
  return n;
}

// A Null or empty value of a column that is not always written becomes Null, whether the column is
// quoted or not.
QString ItemValue(const ItemColumn& col, const db::Value& v) {
  if (!col.always && shell::forms::IsNullOrEmpty(v)) return QStringLiteral("Null");
  return col.quoted ? sql::Quote(v) : sql::Number(v);
}

// Builds the insert of one item line under the given store code, with the columns in kItemColumns
// order.
QString ItemInsert(const QString& store, const db::Recordset& line) {
  QStringList cols{QStringLiteral("店舗コード")}, vals{sql::Quote(store)};
  for (const ItemColumn& col : kItemColumns) {
    cols << QString::fromUtf8(col.name);
    vals << ItemValue(col, line.Fields(FieldName(col.name)));
  }
  return QStringLiteral("Insert Into プリペイド技術明細テーブル( ") + cols.join(QStringLiteral(", ")) +
         QStringLiteral(") Values( ") + vals.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The conditions that find one item line: slip code, number and product.
QString ItemKeys(const db::Recordset& line) {
  return QStringLiteral(" 伝票コード = ") + sql::Quote(line.Fields(QStringLiteral("伝票コード"))) +
         QStringLiteral(" And [No] = ") + sql::Number(line.Fields(QStringLiteral("No"))) +
         QStringLiteral(" And 技術商品コード = ") + sql::Quote(line.Fields(QStringLiteral("技術商品コード")));
}

// True only when a select of the column succeeds both in the store database and at the head
// office; the head-office probe reads only the top row.
bool BothHave(shell::Common& c, const QString& table, const QString& column) {
  return c.StoreDb().Probe(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table) &&
         c.cnHead.Probe(QStringLiteral("SELECT top 1 ") + column + QStringLiteral(" FROM ") + table);
}

// Head-office databases whose name contains ドルベナ本社 also get the corrections and the item lines.
bool IsDolbenaHead(const shell::Common& c) { return c.HeadDbName.contains(QStringLiteral("ドルベナ本社")); }

// Handles one PriHistCollect run. It uploads the movements in batches, fixes staff numbers for
// BELIS, and applies corrections and levels item lines for the ドルベナ head. It then deletes the
// head-office movements of the day that are missing at the store. The staff cache and the trail
// live for this one run.
class HistoryUpload {
 public:
  HistoryUpload(shell::Common& c, const QDate& day, const QString& mode)
      : batch_(c.cnHead), c_(c), day_(day), mode_(mode), trail_(c, QStringLiteral("(PriHistCollect):")) {}

  // options_[1] and options_[2] decide whether 実売上金額 and 実行日 are written, and items decides
  // whether LevelItems runs.
  int Run() {
    options_[1] = BothHave(c_, kHistory, QStringLiteral("実売上金額"));
    const bool items = BothHave(c_, kItems, QStringLiteral("伝票コード"));
    options_[2] = BothHave(c_, kHistory, QStringLiteral("実行日"));
    try {
      Upload();
      // Runs after Upload's last commit, so the movements whose 社員番号 it handles are already at the
      // head office.
      if (c_.CompanyTag == QStringLiteral("BELIS"))
        shell::RunStaffNumberFixup(c_, {kHistory, QStringLiteral("社員番号"), QStringLiteral("プリ社員"), {}},
                                   trail_.read);
      if (IsDolbenaHead(c_)) {
        ApplyCorrections();
        if (items) LevelItems();
      }
      Reconcile();
      return 0;
    } catch (...) {
      // Undoes only the writes of the batch still open in Upload; batches already committed stay.
      batch_.Rollback();
      return trail_.Fail();
    }
  }

 private:
  db::Connection& Store() { return c_.StoreDb(); }
  QString StoreIs() const { return QStringLiteral(" WHERE 店舗コード=") + sql::Quote(c_.StoreCode); }
  // Every statement of the class passes through here, writes included, so trail_.read names the
  // one that failed.
  db::Recordset Run(db::Connection& cn, const QString& text) {
    trail_.read = text;
    return cn.Execute(trail_.read);
  }
  // Option 0 is always written, while 1 and 2 follow the probes made in Run.
  bool Written(const HistoryColumn& col) const { return col.option == 0 || options_[col.option]; }

  QString Value(const HistoryColumn& col, const db::Value& v, bool insert) {
    switch (col.kind) {
      case Kind::Text: return Render(Form::A, v);
      case Kind::Money: return insert ? Render(Form::M0, v) : Render(Form::BV, v);
      case Kind::Date: return v.IsNull() ? QStringLiteral("Null") : Render(Form::G, v);
      case Kind::Staff: {
        // Each staff code is converted once per call (a code missing from the
        // staff master is logged once, not once per movement).
        if (v.IsNull()) return QStringLiteral("''");
        const QString code = v.ToString();
        auto it = staff_.constFind(code);
        if (it == staff_.constEnd()) it = staff_.insert(code, sql::Quote(shell::StaffCodeCnv(c_, code)));
        return *it;
      }
    }
    return {};
  }

  // With an empty mode, only the movements whose 使用日 is the day are read; any other mode reads the
  // whole store table. Each movement is looked up at the head office by store and code, and is
  // then either updated in full or inserted.
  void Upload() {
    QString select = QStringLiteral(" SELECT * FROM プリペイド履歴テーブル");
    if (mode_.isEmpty()) select += QStringLiteral(" WHERE 使用日 = ") + shell::sql::StoreDate(c_, day_);
    db::Recordset rows = Run(Store(), select);
    // The writes are committed in batches: a failure rolls back only the
    // open batch, whose rows keep their former state and go with the next
    // upload.
    int inBatch = 0;
    batch_.Begin();
    for (; !rows.Eof(); rows.MoveNext()) {
      // With 1,200 movements, rows 1 to 500 form the first batch and are committed when row 501
      // arrives. Row 1,001 commits the second batch, and the last 200 are committed after the
      // loop.
      if (inBatch == kBatch) {
        batch_.Commit();
        batch_.Begin();
        inBatch = 0;
      }
      ++inBatch;
      c_.ui->DoEvents();
      const db::Value& codeValue = rows.Fields(QStringLiteral("プリペイド履歴コード"));
      const QString code = Render(Form::A, codeValue);
      const QString keys = StoreIs() + QStringLiteral(" AND プリペイド履歴コード = ") + code;
      // The head office decides whether it has the movement, with its own
      // comparison of codes (a server ignores case, width and trailing blanks).
      const bool known =
          !Run(c_.cnHead, QStringLiteral(" SELECT * FROM プリペイド履歴テーブル") + keys + QStringLiteral(" ;")).Eof();
      // 店舗コード leads both the insert's columns and the update's set list, and the values are paired
      // by position.
      QStringList names{QStringLiteral("店舗コード")}, values{sql::Quote(c_.StoreCode)};
      for (const HistoryColumn& col : kHistoryColumns) {
        if (!Written(col)) continue;
        names << QString::fromUtf8(col.head);
        values << Value(col, rows.Fields(QString::fromUtf8(col.store)), !known);
      }
      if (known) {
        QStringList sets;
        for (int i = 0; i < names.size(); ++i) sets << names[i] + QStringLiteral(" = ") + values[i];
        trail_.write = QStringLiteral("update プリペイド履歴テーブル set ") + sets.join(QStringLiteral(", ")) + keys;
      } else {
        trail_.write = QStringLiteral("insert into プリペイド履歴テーブル (") + names.join(QStringLiteral(", ")) +
                       QStringLiteral(" ) VALUES (") + values.join(QStringLiteral(", ")) + QStringLiteral(" );");
      }
      // read holds the write too, so the trail's read text is the statement last run rather than
      // the earlier lookup.
      trail_.read = trail_.write;
      c_.cnHead.Execute(trail_.write);
      c_.ui->DoEvents();
    }
    batch_.Commit();
  }

  static constexpr int kBatch = 500;
  // Maps a store staff code to its quoted head-office code.
  QHash<QString, QString> staff_;
  db::Transaction batch_;

  // The head office's pending corrections applied to the store.
  void ApplyCorrections() {
    db::Recordset rows = Run(c_.cnHead, QStringLiteral("select * from プリペイド履歴更新テーブル Where 店舗コード = ") +
                                            sql::Quote(c_.StoreCode) + QStringLiteral(" and 状況 Is Null"));
    for (; !rows.Eof(); rows.MoveNext()) {
      auto f = [&](const char* n) { return rows.Fields(QString::fromUtf8(n)); };
      const QString code = sql::Quote(f("プリペイド履歴コード"));
      const QString kind = f("プリペイド入出金区分").ToString();
      if (Run(Store(), QStringLiteral("select * from プリペイド履歴テーブル Where プリペイド履歴コード = ") + code).Eof())
        continue;  // stays pending
      const QString where = QStringLiteral(" Where プリペイド履歴コード = ") + code;
      // Kind 8 rewrites the payment columns of the store's kind-8 movement, and kind 4 deletes the
      // store's kind-8 movement with this code. Kind 9 sets 実売上金額, writing NULL for Null. Any
      // other kind is left pending.
      if (kind == QStringLiteral("8")) {
        auto orNull = [&](const char* n) { return f(n).IsNull() ? QStringLiteral("Null") : sql::Quote(f(n)); };
        Run(Store(), QStringLiteral(" Update プリペイド履歴テーブル Set 支払区分 = ") + sql::Quote(f("支払区分")) +
                         QStringLiteral(", 現金 = ") + Render(Form::BV, f("現金")) + QStringLiteral(", カード = ") +
                         Render(Form::BV, f("カード")) + QStringLiteral(", カード種別 = ") + orNull("カード種別") +
                         QStringLiteral(", カード支払額 = ") + Render(Form::BV, f("カード支払額")) +
                         QStringLiteral(", カード種別_2 = ") + orNull("カード種別_2") + QStringLiteral(", カード支払額_2 = ") +
                         Render(Form::BV, f("カード支払額_2")) + where + QStringLiteral(" And プリペイド入出金区分 = '8'"));
      } else if (kind == QStringLiteral("4")) {
        Run(Store(), QStringLiteral("Delete From プリペイド履歴テーブル") + where +
                         QStringLiteral(" And プリペイド入出金区分 = '8'"));
      } else if (kind == QStringLiteral("9")) {
        const db::Value amount = f("実売上金額");
        Run(Store(), QStringLiteral("Update プリペイド履歴テーブル Set 実売上金額 = ") +
                         (amount.IsNull() ? QStringLiteral("NULL") : sql::Number(amount)) + where);
      } else {
        continue;  // not applied: stays pending
      }
      // Only applied corrections reach here. 状況 '2' marks them done, matched by store, code and
      // kind, so other kinds of the same code stay pending.
      Run(c_.cnHead, QStringLiteral(" Update プリペイド履歴更新テーブル Set 状況 = '2' Where 店舗コード = ") +
                         sql::Quote(c_.StoreCode) + QStringLiteral(" AND プリペイド履歴コード = ") + code +
                         QStringLiteral(" And プリペイド入出金区分 = ") + sql::Quote(kind));
    }
  }

  // The day's item lines brought level at the head office.
  void LevelItems() {
    // The day's slips are those whose 伝票コード starts with the day written as yyyyMMdd.
    const QString like = sql::Quote(day_.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('%'));
    db::Recordset lines = Run(Store(), QStringLiteral("SELECT * FROM プリペイド技術明細テーブル WHERE 伝票コード like ") + like);
    for (; !lines.Eof(); lines.MoveNext()) {
      // A store line missing at the head office under store, slip, number and product is inserted;
      // otherwise its columns that are not always written are overwritten.
      const QString keys = ItemKeys(lines);
      if (Run(c_.cnHead, QStringLiteral(" SELECT 伝票コード FROM プリペイド技術明細テーブル") + StoreIs() +
                             QStringLiteral(" And") + keys)
              .Eof()) {
        Run(c_.cnHead, ItemInsert(c_.StoreCode, lines));
      } else {
        QStringList sets;
        for (const ItemColumn& col : kItemColumns) {
          if (col.always) continue;
          sets << QString::fromUtf8(col.name) + QStringLiteral(" = ") +
                      ItemValue(col, lines.Fields(FieldName(col.name)));
        }
        Run(c_.cnHead, QStringLiteral("Update プリペイド技術明細テーブル Set ") + sets.join(QStringLiteral(", ")) +
                           QStringLiteral(" Where 店舗コード = ") + sql::Quote(c_.StoreCode) + QStringLiteral(" And") + keys);
      }
    }
    // The second pass deletes the head-office lines of the day that the store no longer has.
    db::Recordset head = Run(c_.cnHead, QStringLiteral("SELECT * FROM プリペイド技術明細テーブル") + StoreIs() +
                                            QStringLiteral(" And 伝票コード like ") + like);
    for (; !head.Eof(); head.MoveNext()) {
      const QString keys = ItemKeys(head);
      if (Run(Store(), QStringLiteral("Select * From プリペイド技術明細テーブル Where") + keys).Eof())
        Run(c_.cnHead, QStringLiteral(" Delete From プリペイド技術明細テーブル Where") + keys +
                           QStringLiteral(" And 店舗コード = ") + sql::Quote(c_.StoreCode));
    }
  }

  // Head-office movements of the day that the store no longer has.
  void Reconcile() {
    // The day is compared in the head-office form even when mode made Upload read the whole table,
    // so only the day's movements are checked.
    db::Recordset codes = Run(c_.cnHead, QStringLiteral(" SELECT プリペイド履歴コード FROM プリペイド履歴テーブル") + StoreIs() +
                                             QStringLiteral(" AND 使用日 = ") + detail::HeadDate(day_) +
                                             QStringLiteral(" order by プリペイド履歴コード asc"));
    for (; !codes.Eof(); codes.MoveNext()) {
      // Fields(0) is the only selected column, プリペイド履歴コード.
      const QString code = sql::Quote(codes.Fields(0));
      if (Run(Store(), QStringLiteral("Select * From プリペイド履歴テーブル Where プリペイド履歴コード = ") + code).Eof())
        Run(c_.cnHead, QStringLiteral(" Delete From プリペイド履歴テーブル") + StoreIs() +
                           QStringLiteral(" AND プリペイド履歴コード = ") + code);
    }
  }

  shell::Common& c_;
  const QDate day_;
  const QString mode_;
  // Index 0 is never read by Written, and 1 and 2 are set at the start of Run.
  bool options_[3] = {true, false, false};
  shell::StatementTrail trail_;
};

}  // namespace

// Returns 0 when done, or what trail_.Fail returns after a logged error.
int PriHistCollect(shell::Common& c, const QDate& day, const QString& mode) {
  return HistoryUpload(c, day, mode).Run();
}

// Returns 0 without writing unless the head is the ドルベナ head and both sides have 伝票コード in the item
// table. Otherwise all of the store's item lines at the head office are replaced in one
// head-office transaction.
int PriGiMeiAll(shell::Common& c) {
  const bool probes = BothHave(c, kItems, QStringLiteral("伝票コード"));
  if (!IsDolbenaHead(c) || !probes) return 0;
  QString current;
  return db::RunTransaction(
      c.cnHead,
      [&] {
        current = QStringLiteral(" Delete FROM プリペイド技術明細テーブル WHERE 店舗コード=") + sql::Quote(c.StoreCode);
        c.cnHead.Execute(current);
        // Only slips whose 伝票コード starts with '2' are copied, and the store's other lines, deleted
        // above, are not rewritten.
        current = QStringLiteral("SELECT * FROM プリペイド技術明細テーブル WHERE 伝票コード like '2%'");
        db::Recordset lines = c.StoreDb().Execute(current);
        const long n = lines.RecordCount();
        long i = 0;
        for (; !lines.Eof(); lines.MoveNext()) {
          // Progress is written every 50 lines against the count from RecordCount, for example
          // 50/120 and then 100/120.
          if (++i % 50 == 0)
            shell::TreatLogSet(c, QStringLiteral("プリペイド技術明細(") + QString::number(i) + QLatin1Char('/') +
                                      QString::number(n) + QStringLiteral("件)"));
          current = ItemInsert(c.StoreCode, lines);
          c.cnHead.Execute(current);
        }
      },
      [&] { shell::LogHandler(c, QStringLiteral("(PriGiMeiAll):"), shell::CurrentErrorDescription(), current); });
}

}  // namespace stock_prepaid
