/*
 * Copies this store's point rows from the head office into the store. PointStep holds the shared
 * run: a gate read that can end the step with 0, one head-office query, a per-row callback and the
 * end line. Its trail keeps the statement texts the error line shows, so each callback stores
 * every statement text in trail.read or trail.write before executing it. PointEditCollect updates
 * or inserts each row on the store connection. RunBonus serves both bonus steps through a
 * BonusTable and replaces each row on cnLocal inside a transaction.
 */
#include "sales/sales_restores.h"

#include "platform/db/db_error.h"
#include "platform/db/transaction.h"
#include "sales/detail/restore_support.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/value_forms.h"

#include <exception>
#include <functional>
#include <iterator>
#include <span>

namespace sales {

namespace {

using shell::forms::Form;
using shell::forms::Render;

// The skeleton of the three steps: the gate read (on gateCn: without its
// table the step does nothing), one head-office read, per-row work on the
// store side with a yield after each row, the end line; on an error the error
// line with the last select or delete and the last insert or update built,
// and -1.
class PointStep {
 public:
  PointStep(shell::Common& c, QString tag, QString endLine)
      : trail(c, std::move(tag)), c_(c), endLine_(std::move(endLine)) {}

  // Returns 0 both when the gate refuses and when every row went through; only the second logs
  // endLine. The head-office query always runs on cnHead, whatever connection the gate uses.
  int Run(db::Connection& gateCn, const QString& gate, const QString& headQuery,
          const std::function<void(const db::Recordset&)>& perRow) {
    try {
      // A false probe ends the step at once: no head-office read and no end line.
      if (!trail.Probe(gateCn, gate)) return 0;
      trail.read = headQuery;
      db::Recordset rs = c_.cnHead.Execute(trail.read);
      for (; !rs.Eof(); rs.MoveNext()) {
        perRow(rs);
        // Lets the interface handle its events between rows during a long restore.
        c_.ui->DoEvents();
      }
      rs.Close();
    } catch (const std::exception&) {
      // Any std::exception from the reads or from perRow lands here; rows finished earlier keep
      // what they wrote, and the step returns what Fail gives.
      return trail.Fail();
    }
    shell::LogSet(c_, endLine_, QStringLiteral("NO"));
    return 0;
  }

  shell::StatementTrail trail;  // read: the last select or delete built; write: the last insert or update built

 private:
  shell::Common& c_;
  const QString endLine_;
};

// --- step 3: point adjustments -------------------------------------------

struct AdjustmentColumn {
  const char* name;
  Form form;  // T: apostrophes or NULL; N: bare or NULL
};

// The first entry is the key: the insert lists all five columns in this order, while the update
// assigns the other four and finds the row by the first.
constexpr AdjustmentColumn kAdjustment[] = {
    {"ポイント調整コード", Form::T}, {"登録日", Form::T}, {"顧客コード", Form::T},
    {"調整ポイント", Form::N},       {"調整前ポイント", Form::N},
};

QString AdjustmentValue(const db::Recordset& head, const AdjustmentColumn& col) {
  return Render(col.form, head.Fields(QString::fromUtf8(col.name)));
}

QString Bracketed(const char* name) {
  return QLatin1Char('[') + QString::fromUtf8(name) + QLatin1Char(']');
}

// --- steps 4 and 6: bonus points -------------------------------------------

struct BonusColumn {
  const char* column;  // as the insert names it
  const char* field;   // the head-office field
  Form form;
};

// column is the name written in the insert and field the head-office field it reads; they differ
// only for No, which is bracketed as an insert column.
constexpr BonusColumn kBonus[] = {
    {"伝票コード", "伝票コード", Form::A},
    {"[No]", "No", Form::B},
    {"買上追加ポイントコード", "買上追加ポイントコード", Form::T},
    {"買上追加ポイント", "買上追加ポイント", Form::N},
    {"減算区分", "減算区分", Form::T},
    {"売上明細行番号", "売上明細行番号", Form::N},
};

// The provisional table adds 買上追加ポイント名 and 予約コード to the same columns.
constexpr BonusColumn kBonusProvisional[] = {
    {"伝票コード", "伝票コード", Form::A},
    {"[No]", "No", Form::B},
    {"買上追加ポイントコード", "買上追加ポイントコード", Form::T},
    {"買上追加ポイント名", "買上追加ポイント名", Form::T},
    {"買上追加ポイント", "買上追加ポイント", Form::N},
    {"予約コード", "予約コード", Form::T},
    {"減算区分", "減算区分", Form::T},
    {"売上明細行番号", "売上明細行番号", Form::N},
};

// One table of the bonus-point family.
struct BonusTable {
  const char* table;
  const char* insertOpen;
  std::span<const BonusColumn> columns;
  const char* tag;
  const char* endLine;
};

const BonusTable kSalesBonus{"買上追加ポイントテーブル", "insert into 買上追加ポイントテーブル (", kBonus,
                             "(KaiageTuikaCollect):", "　→売上ポイントの復元終了"};
const BonusTable kProvisionalBonus{"買上追加ポイント_仮", "insert into 買上追加ポイント_仮(",
                                   kBonusProvisional, "(KaiageTuika_KariCollect):",
                                   "　→売上ポイント仮の復元終了"};

// names and fields are built in the table's order, so index i in the value callback picks the form
// and field of the same entry as the i-th listed name.
int RunBonus(shell::Common& c, const QDate& date, const BonusTable& t) {
  const QString table = QString::fromUtf8(t.table);

  QStringList names;
  QStringList fields;
  for (const BonusColumn& col : t.columns) {
    names << QString::fromUtf8(col.column);
    fields << QString::fromUtf8(col.field);
  }
  const QString open = QString::fromUtf8(t.insertOpen);

  db::Connection& local = c.cnLocal;
  PointStep step(c, QString::fromUtf8(t.tag), QString::fromUtf8(t.endLine));
  // 伝票コード is compared as text with the day's yyyyMMdd digits followed by 0000, so codes sorting at
  // or after that text are read, for this store only.
  const QString headQuery =
      QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 伝票コード >= ") +
      shell::sql::Quote(date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("0000")) +
      QStringLiteral(" AND 店舗コード = ") + shell::sql::Quote(c.StoreCode);
  // The gate reads the head-office table, so a head office without it ends the step with 0.
  const QString gate = QStringLiteral("SELECT top 1 店舗コード FROM ") + table;
  return step.Run(c.cnHead, gate, headQuery, [&](const db::Recordset& head) {
    const QString key = QStringLiteral(" where 伝票コード = ") +
                        shell::sql::Quote(head.Fields(QStringLiteral("伝票コード"))) +
                        QStringLiteral(" And [No] = ") + shell::sql::Number(head.Fields(QStringLiteral("No")));
    // The row is replaced whole or not at all.
    db::Transaction tx(local);
    tx.Begin();
    step.trail.read = QStringLiteral("Delete FROM ") + table + key;
    local.Execute(step.trail.read);
    step.trail.read = QStringLiteral("SELECT * FROM ") + table + key;
    // The insert runs only when no row with the key is left after the delete, so a row the delete
    // did not remove is not written twice.
    if (local.Execute(step.trail.read).RecordCount() == 0) {
      // Cleared because AppendInsert appends; the trail then holds only this row's insert, or the
      // part built before a failing value.
      step.trail.write.clear();
      AppendInsert(
          step.trail.write, open, names, QStringLiteral(" ) VALUES ("),
          [&](qsizetype i) { return Render(t.columns[static_cast<std::size_t>(i)].form, head.Fields(fields[i])); },
          QStringLiteral(");"));
      local.Execute(step.trail.write);
    }
    tx.Commit();
  });
}

}  // namespace

int PointEditCollect(shell::Common& c, const QDate& date) {
  db::Connection& store = c.StoreDb();
  const QString table = QStringLiteral("ポイント調整テーブル");
  // Only the gate depends on the store's database kind: a Jet date literal when it is not a
  // server, else 登録日 as yyyy/mm/dd text (convert style 111) against the quoted day.
  const QString gate =
      QStringLiteral("SELECT * FROM ") + table +
      (!c.StoreIsServer()
           ? QStringLiteral(" where 登録日 = ") + shell::sql::JetDate(date)
           : QStringLiteral(" where convert(char(10),登録日,111) = ") + shell::sql::QuoteDate(date));

  QStringList names;
  for (const AdjustmentColumn& col : kAdjustment) names << Bracketed(col.name);

  PointStep step(c, QStringLiteral("(PointEditCollect):"), QStringLiteral("　→顧客ポイント調整の復元終了"));
  // Style 111 gives yyyy/mm/dd text, which sorts like the date, so rows changed on the day or
  // later are read.
  const QString headQuery = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 店舗コード = ") +
                            shell::sql::Quote(c.StoreCode) +
                            QStringLiteral(" AND convert(char(10),更新日時,111) >= ") + shell::sql::QuoteDate(date);
  return step.Run(store, gate, headQuery, [&](const db::Recordset& head) {
    const QString key = shell::sql::Quote(head.Fields(QString::fromUtf8(kAdjustment[0].name)));
    step.trail.read = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ポイント調整コード=") + key;
    // No transaction here: each row costs one select and one write on the store connection.
    const bool found = store.Execute(step.trail.read).RecordCount() > 0;
    step.trail.write.clear();
    if (!found) {
      AppendInsert(
          step.trail.write, QStringLiteral("insert into ") + table + QStringLiteral(" ("), names,
          QStringLiteral(" ) VALUES ("), [&](qsizetype i) { return AdjustmentValue(head, kAdjustment[i]); },
          QStringLiteral(" );"));
    } else {
      step.trail.write = QStringLiteral("update ") + table + QStringLiteral(" set");
      // Starts at 1 to leave the key out of the assignments; the first gets a blank, later ones a
      // comma and blank: set [登録日] = v1, [顧客コード] = v2, and so on.
      for (std::size_t i = 1; i < std::size(kAdjustment); ++i) {
        step.trail.write += (i > 1 ? QStringLiteral(", ") : QStringLiteral(" ")) + Bracketed(kAdjustment[i].name) +
                            QStringLiteral(" = ") + AdjustmentValue(head, kAdjustment[i]);
      }
      step.trail.write += QStringLiteral(" WHERE ポイント調整コード=") + key;
    }
    store.Execute(step.trail.write);
  });
}

// Steps 4 and 6 differ only in the BonusTable they pass.
int KaiageTuikaCollect(shell::Common& c, const QDate& date) { return RunBonus(c, date, kSalesBonus); }

int KaiageTuika_KariCollect(shell::Common& c, const QDate& date) {
  return RunBonus(c, date, kProvisionalBonus);
}

}  // namespace sales
