/*
 * Two repairs of the store database. OldUriTaxEdit lists the slips that have a line with a tax
 * class but no 消費税. For at most 100 of them per call it recomputes each line's tax, counts the
 * lines of each product class into g1..s2 and clears the slip's WEB送信日, in one store transaction
 * per slip. It returns nullopt when the slips cannot be listed, false after a logged error and
 * true otherwise. TantoshaTbl_Check gives the 担当者テーブル rows dated 1900/01/01 the day their slip
 * code begins with, and clears WEB送信日 of that day's slips, in one transaction per code.
 */
#include "sales/sales_senders.h"

#include "platform/db/recordset.h"
#include "platform/db/transaction.h"
#include "sales/detail/restore_support.h"
#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/fiscal_tax.h"
#include "shell/log.h"
#include "shell/sql_literal.h"

#include <array>
#include <cmath>

namespace sales {

namespace {

// The rest keep a Null 消費税 and are listed again by a later call.
constexpr int kSlipsPerCall = 100;

// A number of a line; Null has no number.
double NumberOf(const db::Value& value) {
  bool ok = false;
  // A Null leaves ok false, so it raises TypeMismatch just as text that is not a number does.
  const double v = value.IsNull() ? 0 : value.ToDouble(&ok);
  if (!ok) throw shell::TypeMismatch();
  return v;
}

// The part of an amount below the rounding unit of the mode.
double Hasu(double amount, const QString& mode) {
  return shell::HasuGet(db::Currency::FromDouble(amount), mode).ToDouble();
}

// The header counter of a product class (g1 .. s2 as 0 .. 6), -1 for none.
int ClassCounter(const db::Value& klass) {
  bool ok = false;
  // A Null gives -1 as well, since ok stays false. For example '12' gives 1 (g2), '17' gives 4
  // (g5), '21' gives 5 (s1) and '50' gives 6 (s2); anything under 11 or over 89 gives -1.
  const int k = klass.IsNull() ? 0 : klass.ToString().trimmed().toInt(&ok);
  if (!ok) return -1;
  if (k >= 11 && k <= 14) return k - 11;
  if (k >= 15 && k <= 19) return 4;
  if (k == 20 || k == 21) return 5;
  if (k >= 22 && k <= 89) return 6;
  return -1;
}

class TaxRepair {
 public:
  explicit TaxRepair(shell::Common& c) : c_(c), store_(c.StoreDb()) {}

  std::optional<bool> Run() {
    QStringList slips;
    try {
      // A line without a tax class is mended by neither pass: such a slip
      // is not chosen.
      db::Recordset rs = store_.Execute(QStringLiteral(
          "SELECT mei.伝票コード FROM 売上明細テーブル mei, 売上テーブル uri"
          " where mei.消費税 is null and mei.税区分 is not null and mei.伝票コード = uri.伝票コード"
          " GROUP BY mei.伝票コード ORDER BY mei.伝票コード"));
      for (; !rs.Eof(); rs.MoveNext()) slips << rs.Fields(QStringLiteral("伝票コード")).ToString();
    } catch (...) {
      // A listing failure is not logged and is told apart from a mend failure by nullopt.
      return std::nullopt;
    }
    try {
      int done = 0;
      for (const QString& slip : slips) {
        Mend(slip);
        // Every Mend call counts, also one that left the slip untouched because its header was
        // missing.
        if (++done == kSlipsPerCall) break;
      }
    } catch (...) {
      // The failing slip gets no Commit; the slips mended before it in this call stay committed.
      shell::LogHandler(c_, QStringLiteral("(OldUriTaxEdit):"), shell::CurrentErrorDescription());
      return false;
    }
    return true;
  }

 private:
  void Mend(const QString& code) {
    const QString slip = shell::sql::Quote(code);
    const bool dorbi = c_.CompanyTag == QLatin1String("DORBI");
    db::Transaction tx(store_);
    tx.Begin();
    const db::Recordset head =
        store_.Execute(QStringLiteral("SELECT 売上日, 伝票コード, 端数処理額 FROM 売上テーブル WHERE 伝票コード = ") + slip);
    // A slip whose header row is gone returns before Commit, and its lines are left as they were.
    if (head.Eof()) return;
    const db::Value rounding = head.Fields(QStringLiteral("端数処理額"));
    const db::Value sold = head.Fields(QStringLiteral("売上日"));
    // No rate without a day of sale: a Null 売上日 ends the run (invalid use
    // of Null) and leaves the slip as it was.
    const std::int16_t rate = shell::TaxRateGet(c_, shell::ReadDate(sold));
    std::array<long, 7> counters{};
    // Only DORBI uses this. It sums, over the class-1 lines, the exact rate×amount/100 minus the
    // tax charged, and the whole part is added to the first class-1 line.
    double carried = 0;
    const db::Value first = FirstLine(slip, QString());
    const db::Value firstAdded = dorbi ? FirstLine(slip, QStringLiteral(" and 税区分 = '1'")) : db::Value();

    // Other classes come first, then class '1', each in descending 行No. So the lowest-numbered
    // class-1 line is the last class-1 line reached, and it sees the carry of every other class-1
    // line.
    for (const char* pass : {" and 税区分 <> '1'", " and 税区分 = '1'"}) {
      db::Recordset lines = store_.Execute(
          QStringLiteral("SELECT 行No, Left(技術商品コード,2) AS 商品区分, 金額, 税区分, 主技術者分配額+明細者分配額 As 税抜"
                         " FROM 売上明細テーブル WHERE 伝票コード = ") +
          slip + QString::fromUtf8(pass) + QStringLiteral(" ORDER BY 行No DESC"));
      for (; !lines.Eof(); lines.MoveNext()) {
        const db::Value line = lines.Fields(QStringLiteral("行No"));
        const QString kind = lines.Fields(QStringLiteral("税区分")).ToString();
        const db::Value& amountValue = lines.Fields(QStringLiteral("金額"));
        if (amountValue.IsNull()) throw shell::InvalidUseOfNull();
        double tax = 0;
        // Class '0' takes the amount less the net of the two shares: 金額 1100 with shares 600 and
        // 400 gives a tax of 100.
        if (kind == QLatin1String("0")) {
          const db::Value& net = lines.Fields(QStringLiteral("税抜"));
          if (net.IsNull()) throw shell::InvalidUseOfNull();
          tax = NumberOf(amountValue) - NumberOf(net);
        } else {
          const std::int32_t amount = shell::ReadInt32(amountValue);
          std::int32_t net = 0;
          std::int32_t computed = 0;
          if (dorbi) {
            shell::TaxCalc(amount, kind, rate, QStringLiteral("1"), net, computed);
            tax = computed - Hasu(computed, QStringLiteral("1"));
            if (kind == QLatin1String("1")) carried += rate * static_cast<double>(amount) / 100 - tax;
            if (!firstAdded.IsNull() && SameLine(line, firstAdded) && carried != 0) {
              const double whole = std::trunc(carried);
              // A carry of 2.7 adds its whole part 2, less the part of 2 that falls below the unit
              // of mode '1'.
              tax += whole - Hasu(whole, QStringLiteral("1"));
            }
          } else {
            // Other companies round by the store's MarumeKbn and HasuKbn instead of the fixed mode
            // '1'.
            shell::TaxCalc(amount, kind, rate, QString::number(c_.MarumeKbn), net, computed);
            tax = computed - Hasu(computed, c_.HasuKbn);
          }
        }
        const int counter = ClassCounter(lines.Fields(QStringLiteral("商品区分")));
        if (counter >= 0) ++counters[static_cast<std::size_t>(counter)];
        // The slip's 端数処理額 is taken off the tax of its lowest-numbered line only, whatever that
        // line's class.
        if (!first.IsNull() && SameLine(line, first) && !rounding.IsNull() && NumberOf(rounding) != 0)
          tax -= NumberOf(rounding);
        store_.Execute(QStringLiteral("update 売上明細テーブル set 消費税 = ") + shell::sql::Number(tax) +
                       QStringLiteral(" where 伝票コード = ") + slip + QStringLiteral(" and 行No = ") +
                       shell::sql::Number(line));
        c_.ui->DoEvents();
      }
    }
    QString update = QStringLiteral("update 売上テーブル set");
    const char* names[] = {"g1", "g2", "g3", "g4", "g5", "s1", "s2"};
    for (std::size_t i = 0; i < counters.size(); ++i)
      update += QLatin1Char(' ') + QString::fromUtf8(names[i]) + QStringLiteral(" = ") +
                shell::sql::Number(static_cast<std::int64_t>(counters[i])) + QLatin1Char(',');
    update += QStringLiteral(" WEB送信日 = NULL where 伝票コード = ") + slip;
    store_.Execute(update);
    tx.Commit();
  }

  db::Value FirstLine(const QString& slip, const QString& condition) {
    const db::Recordset rs = store_.Execute(
        QStringLiteral("SELECT min(行No) As 最小 FROM 売上明細テーブル WHERE 伝票コード = ") + slip + condition);
    // An aggregate gives one row even when no line matches, then with a Null 最小. Callers check
    // IsNull before SameLine, so no comparison is made then.
    return rs.Eof() ? db::Value() : rs.Fields(QStringLiteral("最小"));
  }

  // Both values go through NumberOf, so a Null 行No raises TypeMismatch.
  static bool SameLine(const db::Value& a, const db::Value& b) { return NumberOf(a) == NumberOf(b); }

  shell::Common& c_;
  db::Connection& store_;
};

}  // namespace

std::optional<bool> OldUriTaxEdit(shell::Common& c) { return TaxRepair(c).Run(); }

void TantoshaTbl_Check(shell::Common& c) {
  db::Connection& store = c.StoreDb();
  const bool server = c.StoreIsServer();
  QString sql;
  try {
    sql = QStringLiteral("SELECT DISTINCT 伝票コード FROM 担当者テーブル") +
          (server ? QStringLiteral(" where convert(char(10),日付,111) = '1900/01/01'")
                  : QStringLiteral(" where 日付 = #1900/01/01#")) +
          QStringLiteral(" ORDER BY 伝票コード");
    for (db::Recordset rs = store.Execute(sql); !rs.Eof(); rs.MoveNext()) {
      const db::Value& codeValue = rs.Fields(QStringLiteral("伝票コード"));
      if (codeValue.IsNull()) continue;
      const QString code = codeValue.ToString();
      // The day the slip code begins with, as a date.
      const QDate date(code.mid(0, 4).toInt(), code.mid(4, 2).toInt(), code.mid(6, 2).toInt());
      // A code that is too short or does not begin with a real day stops the whole run. Before the
      // throw, sql is set to the update it would have run, so the log names that code.
      if (code.size() < 8 || !date.isValid()) {
        sql = QStringLiteral("Update 担当者テーブル SET 日付 = ") + shell::sql::Quote(code.left(4) + QLatin1Char('/') +
                                                                                  code.mid(4, 2) + QLatin1Char('/') + code.mid(6, 2)) +
              QStringLiteral(" Where 伝票コード = ") + shell::sql::Quote(code);
        throw shell::TypeMismatch();
      }
      const QString day = shell::sql::DateText(date);
      // Each code gets its own transaction, so the codes done before an error stay dated.
      db::Transaction tx(store);
      tx.Begin();
      sql = QStringLiteral("Update 担当者テーブル SET 日付 = ") + shell::sql::Quote(day) +
            QStringLiteral(" Where 伝票コード = ") + shell::sql::Quote(code);
      store.Execute(sql);
      // This clears WEB送信日 of every slip sold on that day, not only the slip with this code.
      sql = QStringLiteral("Update 売上テーブル SET WEB送信日 = Null") +
            (server ? QStringLiteral(" where convert(char(10),売上日,111) = ") + shell::sql::Quote(day)
                    : QStringLiteral(" where 売上日 = ") + shell::sql::JetDate(date));
      store.Execute(sql);
      tx.Commit();
    }
  } catch (...) {
    // The error is logged with the last statement built and is not passed on to the caller.
    shell::LogHandler(c, QStringLiteral("(TantoshaTbl_Check):"), shell::CurrentErrorDescription(), sql);
  }
}

}  // namespace sales
