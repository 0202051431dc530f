// Payouts (払出テーブル) and the drawer-open log (ドロアオープン履歴テーブル):
// the store's rows of the window are replaced by the head office's, in one
// transaction on the connection written.

#include "platform/db/recordset.h"
#include "shell/column_probe.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/value_forms.h"
#include "staff_cash/staff_cash_restores.h"
#include "staff_cash/detail/step_support.h"

namespace staff_cash {

namespace {

const QString kNull = QStringLiteral("Null");

// The payout columns in the order of the read and the insert; 残高 only when
// both databases have it.
enum class PayoutForm { Quoted, Money, Staff };
struct PayoutColumn {
  const char* name;
  PayoutForm form;
  bool balance;
};
constexpr PayoutColumn kPayout[] = {
    {"伝票コード", PayoutForm::Quoted, false}, {"日付", PayoutForm::Quoted, false},
    {"科目コード", PayoutForm::Quoted, false}, {"金額", PayoutForm::Money, false},
    {"担当者コード", PayoutForm::Staff, false}, {"ドロアFLG", PayoutForm::Quoted, false},
    {"摘要", PayoutForm::Quoted, false},       {"残高", PayoutForm::Money, true},
    {"最終更新日", PayoutForm::Quoted, false},
};

QString U(const char* text) { return QString::fromUtf8(text); }

}  // namespace

int HaraDataCollect(shell::Common& c, const QDate& date) {
  db::Connection& store = c.StoreDb();
  const QString table = QStringLiteral("払出テーブル");
  const QString balance = QStringLiteral("残高");

  // read: the head-office read, as far as it was built; write: the delete,
  // then each insert as far as it was built
  detail::Replacement step(c, store, QStringLiteral("(HaraDataCollect):"));
  // A head office without the balance restores the payouts without it.
  bool withBalance = false;
  try {
    withBalance = step.trail.ProbeColumn(store, table, balance) && step.trail.ProbeColumn(c.cnHead, table, balance);
  } catch (...) {
    return step.trail.Fail();
  }

  QString columns;
  for (const PayoutColumn& col : kPayout) {
    if (col.balance && !withBalance) continue;
    if (!columns.isEmpty()) columns += QLatin1Char(',');
    columns += QLatin1Char(' ') + U(col.name);
  }

  const int result = step.Run([&] {
    step.Do([&] {
      step.trail.write = QStringLiteral(" DELETE FROM 払出テーブル");
      if (c.StoreIsServer())
        step.trail.write += QStringLiteral(" WHERE convert(char(10),最終更新日,111) >= ") + shell::sql::QuoteDate(date);
      else
        step.trail.write += QStringLiteral(" WHERE 最終更新日 >= ") + shell::sql::QuoteDate(date);
      store.Execute(step.trail.write);
    });
    db::Recordset rows = step.Do([&] {
      step.trail.read = QStringLiteral(" SELECT ") + columns + QStringLiteral(" FROM 払出テーブル") +
                        QStringLiteral(" WHERE convert(char(10),最終更新日,111) >= ") + shell::sql::QuoteDate(date) +
                        QStringLiteral(" AND 店舗コード = ") + shell::sql::Quote(c.StoreCode);
      return c.cnHead.Execute(step.trail.read);
    });
    for (; !rows.Eof(); rows.MoveNext()) {
      c.ui->DoEvents();
      step.Do([&] {
        step.trail.write = QStringLiteral("insert into 払出テーブル (") + columns + QStringLiteral(" ) VALUES (");
        QString sep;
        for (const PayoutColumn& col : kPayout) {
          if (col.balance && !withBalance) continue;
          const db::Value& v = rows.Fields(U(col.name));
          QString text;
          switch (col.form) {
            case PayoutForm::Quoted:
              text = detail::Quoted(v);
              break;
            case PayoutForm::Money:
              text = shell::forms::Money(v);
              break;
            case PayoutForm::Staff:
              text = v.IsNull() ? kNull : shell::sql::Quote(shell::StaffCodeCnv2(c, v.ToString()));
              break;
          }
          step.trail.write += sep + QLatin1Char(' ') + text;
          sep = QStringLiteral(",");
        }
        step.trail.write += QStringLiteral(" ) ;");
        store.Execute(step.trail.write);
      });
    }
  });
  if (result != 0) return -1;
  shell::LogSet(c, QStringLiteral("　→入出金の復元終了"), QStringLiteral("NO"));
  return 0;
}

int DoroaRirekiCollect(shell::Common& c, const QDate& date) {
  // The drawer log lives in the store database file whatever the store's
  // database is.
  db::Connection& local = c.cnLocal;
  const QString bound = shell::sql::Quote(date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("0000"));

  // read: the delete, then the head-office read; write: the insert, as far
  // as it was built
  detail::Replacement step(c, local, QStringLiteral("(DoroaRirekiCollect):"));
  const int result = step.Run([&] {
    step.Do([&] {
      step.trail.read =
          QStringLiteral("DELETE FROM ドロアオープン履歴テーブル WHERE ドロアオープン履歴コード >= ") + bound;
      local.Execute(step.trail.read);
    });
    db::Recordset rows = step.Do([&] {
      step.trail.read = QStringLiteral("SELECT * FROM ドロアオープン履歴テーブル Where ドロアオープン履歴コード >= ") +
                        bound + QStringLiteral(" and 店舗コード = ") + shell::sql::Quote(c.StoreCode);
      return c.cnHead.Execute(step.trail.read);
    });
    while (!rows.Eof()) {
      step.Do([&] {
        step.trail.write = QStringLiteral(
            "insert into ドロアオープン履歴テーブル ( ドロアオープン履歴コード, 処理時間, 従業者コード, 履歴, 金額, "
            "預り金 ) VALUES (");
        step.trail.write += QLatin1Char(' ') + detail::Quoted(rows.Fields(QStringLiteral("ドロアオープン履歴コード"))) +
                            QLatin1Char(',');
        step.trail.write +=
            QLatin1Char(' ') + detail::Quoted(rows.Fields(QStringLiteral("処理時間"))) + QLatin1Char(',');
        step.trail.write +=
            QLatin1Char(' ') +
            shell::sql::Quote(shell::StaffCodeCnv2(c, rows.Fields(QStringLiteral("従業者コード")).ToString())) +
            QLatin1Char(',');
        step.trail.write += QLatin1Char(' ') + detail::Quoted(rows.Fields(QStringLiteral("履歴"))) + QLatin1Char(',');
        // A Null amount stays Null.
        step.trail.write += QLatin1Char(' ') +
                            detail::NumberOr(rows.Fields(QStringLiteral("金額")), QStringLiteral("NULL")) +
                            QLatin1Char(',');
        step.trail.write += QLatin1Char(' ') +
                            detail::NumberOr(rows.Fields(QStringLiteral("預り金")), QStringLiteral("NULL")) +
                            QStringLiteral(" );");
        local.Execute(step.trail.write);
      });
      rows.MoveNext();
      c.ui->DoEvents();
    }
  });
  if (result != 0) return -1;
  shell::LogSet(c, QStringLiteral("　→ドロアオープンの復元終了"), QStringLiteral("NO"));
  return 0;
}

}  // namespace staff_cash
