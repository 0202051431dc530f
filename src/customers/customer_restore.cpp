#include "customers/customers_restores.h"

#include "customers/detail/customer_columns.h"
#include "shell/ango.h"
#include "shell/app_error.h"
#include "shell/column_probe.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"
#include "shell/timeout_retry.h"
#include "shell/value_forms.h"

#include <exception>

namespace customers {

namespace {

const QString kTag = QStringLiteral("(MemMstSend2):");
const QString kEndLine = QStringLiteral("　→顧客の復元終了");

class CustomerRestore {
 public:
  explicit CustomerRestore(shell::Common& c) : c_(c), store_(c.StoreDb()), trail_(c, kTag, shell::JoinWriteMasked) {
    ctx_.staff = [&c](const QString& code) { return shell::StaffCodeCnv2(c, code); };
  }

  int Run(const QDate& date) {
    try {
      // A head office without 顧客マスタ2 has nothing to restore.
      if (!trail_.Probe(c_.cnHead, QStringLiteral("SELECT top 1 顧客コード FROM 顧客マスタ2"))) return 0;
      Restore(date);
    } catch (...) {
      return trail_.Fail();
    }
    shell::LogSet(c_, kEndLine, QStringLiteral("NO"));
    return 0;
  }

 private:
  // Runs a statement; after the time-out it runs it again while the call
  // has re-runs left.
  db::Recordset Execute(db::Connection& cn, const QString& sql) {
    return budget_.Run(cn, sql);
  }

  void Restore(const QDate& date) {
    const QString store = shell::sql::Quote(c_.StoreCode);
    // The head office's row of this store; only its text is kept, for the
    // error line.
    trail_.read = QStringLiteral("SELECT * FROM 管理テーブル WHERE 店舗コード = ") + store;
    Execute(c_.cnHead, trail_.read);

    trail_.write = QStringLiteral("SELECT WEXUMFLG, 暗号FLG FROM システム管理テーブル");
    const db::Recordset system = Execute(c_.cnHead, trail_.write);
    const db::Value& cipherFlag = system.Fields(QStringLiteral("暗号FLG"));
    const db::Value& wexumFlag = system.Fields(QStringLiteral("WEXUMFLG"));
    const bool enciphered = !cipherFlag.IsNull() && cipherFlag.ToString() == QLatin1String("1");
    const QString wexum = wexumFlag.IsNull() ? QString() : wexumFlag.ToString();

    // The whole call deciphers with the system's key.
    if (enciphered) {
      c_.ango->KeySet(shell::AngoKeyOf(c_, c_.AngoCode));
      ctx_.cipher = c_.ango.get();
    }

    trail_.write = QStringLiteral("SELECT * FROM 顧客マスタ2 WITH (nolock) WHERE convert(char(10),WEB送信日,111) >= ") +
                   shell::sql::QuoteDate(date) + QStringLiteral(" AND 店舗コード = ") + store;
    db::Recordset rows = Execute(c_.cnHead, trail_.write);
    shell::TreatLogSet(c_, QStringLiteral("顧客マスタ2送信(") + QString::number(rows.RecordCount()) +
                               QStringLiteral("件)"));

    for (; !rows.Eof(); rows.MoveNext()) {
      c_.ui->DoEvents();
      trail_.personal.Clear();
      const QString code = shell::forms::GeneralText(rows.Fields(kCustomerKey));
      trail_.personal.KeepReadable(code);
      trail_.write = QStringLiteral("SELECT * FROM 顧客マスタ WHERE 顧客コード = ") + shell::sql::Quote(code);
      const bool found = Execute(store_, trail_.write).RecordCount() >= 1;

      trail_.write.clear();
      AppendStatement(trail_.write, found ? Statement::Update : Statement::Insert, rows, SwitchesOf(c_, wexum), ctx_,
                      &trail_.personal);
      trail_.write.remove(QChar(0));
      Execute(store_, trail_.write);
    }
    rows.Close();
  }

  shell::Common& c_;
  db::Connection& store_;
  ValueContext ctx_;
  shell::TimeoutBudget budget_;  // the time-out re-runs of this call
  // read: the query of the head office's settings row; write: the statement
  // being built or run; personal: of the statement being built, the code
  // readable
  shell::StatementTrail trail_;
};

}  // namespace

int MemMstSend2(shell::Common& c, const QDate& date) {
  CustomerRestore restore(c);
  return restore.Run(date);
}

}  // namespace customers
