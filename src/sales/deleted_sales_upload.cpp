#include "sales/sales_senders.h"

#include "platform/db/recordset.h"
#include "platform/db/transaction.h"
#include "sales/detail/restore_support.h"
#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"

#include <functional>
#include <optional>

namespace sales {

namespace {

// A number of a slip or a balance: Null counts as 0.
double PointsOf(const db::Value& value) {
  if (value.IsNull()) return 0;
  bool ok = false;
  const double v = value.ToDouble(&ok);
  if (!ok) shell::sql::ThrowTypeMismatch();
  return v;
}

class DeletedSalesUpload {
 public:
  explicit DeletedSalesUpload(shell::Common& c)
      : c_(c), store_(c.StoreDb()), trail_(c, QStringLiteral("(OldDataDel):")) {}

  int Run() {
    std::optional<QDate> start;
    Guarded([&] {
      trail_.read = QStringLiteral(" SELECT * FROM 管理テーブル WHERE 店舗コード=") + shell::sql::Quote(c_.StoreCode);
      const db::Recordset rs = c_.cnHead.Execute(trail_.read);
      start.reset();
      if (!rs.Eof() && !rs.Fields(QStringLiteral("ポイント開始日")).IsNull())
        start = shell::ReadDate(rs.Fields(QStringLiteral("ポイント開始日")));
    });
    QStringList slips;
    Guarded([&] {
      trail_.read = QStringLiteral(" SELECT * FROM 売上削除テーブル WHERE WEB送信日 is null");
      db::Recordset rs = store_.Execute(trail_.read);
      slips.clear();
      for (; !rs.Eof(); rs.MoveNext()) slips << rs.Fields(QStringLiteral("伝票コード")).ToString();
    });
    shell::TreatLogSet(c_, QStringLiteral("削除データ送信(%1)").arg(slips.size()));
    const bool server = c_.StoreIsServer();
    for (const QString& slip : slips) {
      Guarded([&] { SendDeletion(slip, start); });
      Guarded([&] {
        const QString today = shell::sql::DateText(c_.Now().date());
        trail_.read = QStringLiteral(" UPDATE 売上削除テーブル SET") +
                      (server ? QStringLiteral(" WEB送信日 = ") + shell::sql::Quote(today)
                              : QStringLiteral(" WEB送信日 = ") + shell::sql::JetDate(c_.Now().date())) +
                      QStringLiteral(" WHERE 伝票コード = ") + shell::sql::Quote(slip);
        store_.Execute(trail_.read);
      });
      c_.ui->DoEvents();
    }
    return 0;
  }

 private:
  // Runs the work; on its first error in this call logs the line and runs it
  // once more without a handler, so that its failure reaches the caller.
  void Guarded(const std::function<void()>& work) {
    if (handlerOff_) return work();
    try {
      work();
    } catch (...) {
      trail_.Fail();
      handlerOff_ = true;
      work();
    }
  }

  // The head-office work of one deletion, in one transaction: the slip and
  // its lines deleted, the slip's points taken off the customer's balance.
  void SendDeletion(const QString& slip, const std::optional<QDate>& start) {
    const QString where = QStringLiteral(" where 伝票コード=") + shell::sql::Quote(slip) +
                          QStringLiteral(" and 店舗コード=") + shell::sql::Quote(c_.StoreCode);
    db::Transaction tx(c_.cnHead);
    tx.Begin();
    trail_.read = QStringLiteral(" SELECT * FROM 売上テーブル") + where;
    const db::Recordset rs = c_.cnHead.Execute(trail_.read);
    if (rs.Eof()) return;  // never received: nothing to undo
    const db::Value customer = rs.Fields(QStringLiteral("顧客コード"));
    const db::Value sold = rs.Fields(QStringLiteral("売上日時"));
    double points = PointsOf(rs.Fields(QStringLiteral("ポイント"))) + PointsOf(rs.Fields(QStringLiteral("ポイント_追加")));
    if (c_.HeadDbName.contains(QStringLiteral("サリオン"))) {
      const db::Value flag = rs.Fields(QStringLiteral("タイドポストFLG"));
      if (flag.IsNull() || flag.ToString().isEmpty()) points = 0;
    }
    trail_.write = QStringLiteral(" DELETE FROM 売上テーブル") + where;
    c_.cnHead.Execute(trail_.write);
    trail_.write = QStringLiteral(" DELETE FROM 売上明細テーブル") + where;
    c_.cnHead.Execute(trail_.write);

    // A slip without a customer or a time of sale changes no balance.
    const QString code = customer.IsNull() ? QString() : customer.ToString();
    if (start && !code.isEmpty() && !sold.IsNull() && shell::ReadDate(sold) >= *start &&
        (!code.startsWith(QStringLiteral("99")) || c_.StoreCode.left(7) == QLatin1String("0000153"))) {
      trail_.read = QStringLiteral(" SELECT DISTINCT 顧客コード, 累計ポイント FROM ポイント累計 WHERE 顧客コード = ") +
                    shell::sql::Quote(code);
      const db::Recordset balance = c_.cnHead.Execute(trail_.read);
      // A Null balance is no balance.
      if (!balance.Eof() && !balance.Fields(QStringLiteral("累計ポイント")).IsNull()) {
        const double left = PointsOf(balance.Fields(QStringLiteral("累計ポイント"))) - points;
        trail_.write = QStringLiteral(" UPDATE ポイント累計 SET 累計ポイント = ") +
                       shell::sql::Quote(shell::sql::Number(left)) + QStringLiteral(" WHERE 顧客コード = ") +
                       shell::sql::Quote(code);
        c_.cnHead.Execute(trail_.write);
      }
    }
    tx.Commit();
  }

  shell::Common& c_;
  db::Connection& store_;
  bool handlerOff_ = false;
  // read: the last read or marking statement; write: the last head-office
  // delete or balance update
  shell::StatementTrail trail_;
};

}  // namespace

int OldDataDel(shell::Common& c) { return DeletedSalesUpload(c).Run(); }

int PointGet(shell::Common& c) {
  if (c.StoreCode.isEmpty()) return 0;
  db::Connection& store = c.StoreDb();
  // read: the store's statement; write: the head office's
  shell::StatementTrail trail(c, QStringLiteral("(PointGet):"));
  try {
    // Only the code is used: the customer rows are not held whole.
    trail.read = QStringLiteral(
        " SELECT 顧客コード FROM 顧客マスタ WHERE 顧客コード NOT LIKE '00000001' AND 顧客コード NOT LIKE '00000002'");
    if (c.CompanyTag == QLatin1String("QUILLOR")) trail.read += QStringLiteral(" and 顧客コード not like '99%'");
    trail.read += QStringLiteral(" ORDER BY 顧客コード");
    db::Recordset customers = store.Execute(trail.read);
    const long total = customers.RecordCount();
    if (total == 0) return 0;
    shell::TreatLogSet(c, QStringLiteral("ポイント調整処理(%1)").arg(total));
    long done = 0;
    for (; !customers.Eof(); customers.MoveNext()) {
      c.ui->DoEvents();
      const QString code = customers.Fields(QStringLiteral("顧客コード")).ToString();
      trail.write = QStringLiteral(" SELECT DISTINCT 顧客コード, 累計ポイント FROM ポイント累計 WHERE 顧客コード = ") +
                    shell::sql::Quote(code);
      const db::Recordset balance = c.cnHead.Execute(trail.write);
      // A Null balance is no balance: the customer keeps its points.
      if (!balance.Eof() && !balance.Fields(QStringLiteral("累計ポイント")).IsNull()) {
        const QString points =
            shell::sql::Quote(QString::number(shell::ReadInt32(balance.Fields(QStringLiteral("累計ポイント")))));
        trail.read = QStringLiteral(" UPDATE 顧客マスタ SET CORVENポイント=") + points +
                     QStringLiteral(", 累計ポイント=") + points + QStringLiteral(", 買上ポイント=") + points +
                     QStringLiteral(" WHERE 顧客コード = ") + shell::sql::Quote(code);
        store.Execute(trail.read);
      }
      if (++done % 100 == 0) shell::TreatLogSet(c, QStringLiteral("ポイント調整処理(%1/%2件)").arg(done).arg(total));
    }
  } catch (...) {
    return trail.Fail();
  }
  return 0;
}

}  // namespace sales
