/*
 * Copies mobile membership data from the head office (cnHead) into the store in two passes.
 * MembershipSync first checks which optional columns both sides have. It then copies two
 * head-office values into the store's 管理テーブル and reads the head-office switches. Last, it rewrites
 * the mobile contact and WEXUM columns of each customer the head office changed today, when the
 * store has that customer. Each statement goes through one per-call TimeoutBudget and is recorded
 * in trail_ for the failure line. SalionMemoGet copies メモ1 of customers changed on the head-office
 * server's current day or the day before.
 */
#include "customers/customers_senders.h"

#include "customers/detail/customer_columns.h"
#include "customers/detail/sync_support.h"
#include "shell/ango.h"
#include "shell/app_error.h"
#include "shell/column_probe.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/timeout_retry.h"
#include "shell/statement_trail.h"
#include "shell/value_forms.h"

#include <exception>

namespace customers {

namespace {

using shell::sql::Quote;

// The bare SQL keyword, written instead of a quoted literal for Null or empty values.
const QString kNullText = QStringLiteral("NULL");

class MembershipSync {
 public:
  // store_ is c.StoreDb(), which takes the 管理テーブル updates and the final clear; reads and customer
  // updates use cnLocal.
  explicit MembershipSync(shell::Common& c)
      : c_(c), store_(c.StoreDb()), trail_(c, QStringLiteral("(NuberiMstGet):"), shell::JoinSpaced) {}

  // Any exception in Sync ends the whole pass, and trail_.Fail() writes the failure line and gives
  // the return value; Sync gives 0 both when it finishes and when manual updating stops it early.
  int Run() {
    try {
      return Sync();
    } catch (...) {
      return trail_.Fail();
    }
  }

 private:
  // Every statement of one call goes through the same budget_, so retries count against one shared
  // budget rather than one per statement.
  db::Recordset Execute(db::Connection& cn, const QString& sql) { return budget_.Run(cn, sql); }

  int Sync() {
    // True only when both the store and the head office accept a select of WEXUM退会FLG; UpdateOne
    // writes that column only then.
    leave_ = c_.cnLocal.Probe(QStringLiteral("SELECT WEXUM退会FLG FROM 顧客マスタ")) &&
             c_.cnHead.Probe(QStringLiteral("SELECT top 1 WEXUM退会FLG FROM 顧客マスタ WITH (nolock)"));
    join_ = c_.cnLocal.Probe(QStringLiteral("SELECT WEXUM入会日 FROM 顧客マスタ")) &&
            c_.cnHead.Probe(QStringLiteral("SELECT top 1 WEXUM入会日 FROM 顧客マスタ WITH (nolock)"));

    // The store's service flag follows the head office's.
    if (shell::ColumnChk(c_.cnLocal, QStringLiteral("管理テーブル"), QStringLiteral("ヌベリFLG")) &&
        shell::ColumnChk(c_.cnHead, QStringLiteral("店舗マスタ"), QStringLiteral("ヌベリFLG"))) {
      trail_.read = QStringLiteral("SELECT ヌベリFLG FROM 店舗マスタ WHERE 店舗コード = ") + Quote(c_.StoreCode);
      const db::Recordset profile = Execute(c_.cnHead, trail_.read);
      // A missing head row or a Null flag leaves the store's value as it was; the UPDATE below has
      // no WHERE, so it sets every row of 管理テーブル.
      if (profile.RecordCount() >= 1 && !profile.Fields(QStringLiteral("ヌベリFLG")).IsNull()) {
        trail_.write = QStringLiteral("UPDATE 管理テーブル SET ヌベリFLG = ") +
                       shell::sql::Quote(profile.Fields(QStringLiteral("ヌベリFLG")));
        Execute(store_, trail_.write);
      }
    }
    // Runs only when the store has ヌベリ企業コード and the head office has WEXUMグループ会社ID; the value is
    // read from the current (first) row of システム管理テーブル.
    if (shell::ColumnChk(c_.cnLocal, QStringLiteral("管理テーブル"), QStringLiteral("ヌベリ企業コード")) &&
        shell::ColumnChk(c_.cnHead, QStringLiteral("システム管理テーブル"), QStringLiteral("WEXUMグループ会社ID"))) {
      trail_.read = QStringLiteral("SELECT WEXUMグループ会社ID FROM システム管理テーブル");
      const db::Recordset system = Execute(c_.cnHead, trail_.read);
      if (system.RecordCount() >= 1 && !system.Fields(QStringLiteral("WEXUMグループ会社ID")).IsNull()) {
        trail_.write = QStringLiteral("UPDATE 管理テーブル SET ヌベリ企業コード = ") +
                       shell::sql::Quote(system.Fields(QStringLiteral("WEXUMグループ会社ID")));
        Execute(store_, trail_.write);
      }
    }

    trail_.read = QStringLiteral("SELECT WEXUMFLG, 暗号FLG, 顧客手動更新 FROM システム管理テーブル");
    {
      const db::Recordset system = Execute(c_.cnHead, trail_.read);
      // When the head office sets 顧客手動更新 to "1", the pass stops here and returns 0; the two 管理テーブル
      // updates above have already run.
      if (sync::IsOne(system.Fields(QStringLiteral("顧客手動更新")))) return 0;
      // Only the exact text "1" turns a switch on; Null becomes empty text and so reads as off.
      cipher_ = sync::FlagText(system.Fields(QStringLiteral("暗号FLG"))) == QLatin1String("1");
      wexum_ = sync::FlagText(system.Fields(QStringLiteral("WEXUMFLG"))) == QLatin1String("1");
    }

    // Formatted as yyyy/MM/dd to match convert style 111, which the query below applies to
    // WEXUM更新日時 before comparing with this text.
    const QString today = c_.Now().date().toString(QStringLiteral("yyyy/MM/dd"));
    trail_.read = QStringLiteral(
        "SELECT * FROM 顧客マスタ WITH (nolock) WHERE 顧客コード not like '00000001'"
        " and 顧客コード not like '00000002'");
    // For this one company tag, codes starting with 99 are left out as well.
    if (c_.CompanyTag == QLatin1String("QUILLOR")) trail_.read += QStringLiteral(" and 顧客コード not like '99%'");
    trail_.read += QStringLiteral(" and convert(char(10),WEXUM更新日時,111) = ") + Quote(today) +
                   QStringLiteral(" ORDER BY 顧客コード");
    db::Recordset changed = Execute(c_.cnHead, trail_.read);
    // total counts all of today's changed head-office customers, including those the store lacks.
    const long total = changed.RecordCount();
    const QString status = QStringLiteral("顧客マスタ最新状況更新処理(");
    shell::TreatLogSet(c_, status + QString::number(total) + QStringLiteral("件)"));

    long count = 0;
    for (; !changed.Eof(); changed.MoveNext()) {
      // Lets the UI process its events once per customer during a long pass.
      c_.ui->DoEvents();
      const QString code = shell::forms::GeneralText(changed.Fields(kCustomerKey));
      trail_.read = QStringLiteral("SELECT * FROM 顧客マスタ WHERE 顧客コード = ") + Quote(code);
      const db::Recordset store = Execute(c_.cnLocal, trail_.read);
      // Customers the store doesn't hold are skipped before count is raised, so progress can stop
      // short of total: with 250 changed and 30 absent, count ends at 220 and the progress line
      // appears at 100 and 200.
      if (store.RecordCount() < 1) continue;

      trail_.read = QStringLiteral("SELECT * FROM 顧客マスタ WITH (nolock) WHERE 顧客コード = ") + Quote(code);
      // Without WEXUM, the head row qualifies only if its 更新日 is later than the store's WEB送信日.
      if (!wexum_) {
        const db::Value& sent = store.Fields(QStringLiteral("WEB送信日"));
        trail_.read += QStringLiteral(" and 更新日 > ") + Quote(shell::forms::GeneralText(sent));
      } else {
        const db::Value& at = store.Fields(QStringLiteral("WEXUM更新日時"));
        // A store row with no WEXUM更新日時 adds no condition, so the head row always qualifies and is
        // copied.
        if (!at.IsNull()) {
          // Both sides in the form of style 120, two-digit hours included.
          trail_.read += QStringLiteral(" and convert(char(19),WEXUM更新日時,120) <> ") +
                         Quote(shell::forms::DateTimeOf(at).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        }
      }
      const db::Recordset head = Execute(c_.cnHead, trail_.read);
      // No row means the head office holds nothing newer or different, so the store row stays as
      // it is.
      if (head.RecordCount() >= 1) UpdateOne(head, code);

      ++count;
      if (count % 100 == 0)
        shell::TreatLogSet(c_, status + QString::number(count) + QLatin1Char('/') + QString::number(total) +
                                   QStringLiteral("件)"));
    }

    // For this one store code, WEXUM codes of exactly seven characters are cleared from every
    // customer after the pass.
    if (c_.StoreCode == QLatin1String("0000110002")) {
      // Seven characters exactly: seven single-character wildcards.
      trail_.write = QStringLiteral(
          "UPDATE 顧客マスタ SET WEXUM会員FLG = NULL, WEXUM顧客コード = NULL, WEXUM更新日時 = NULL"
          " WHERE WEXUM顧客コード IS NOT NULL AND WEXUM顧客コード LIKE '_______'");
      // Clears the last customer's personal values so that they are not attached to this statement
      // in a failure line.
      trail_.personal.Clear();
      Execute(store_, trail_.write);
    }
    changed.Close();
    return 0;
  }

  // One customer's mobile contact and WEXUM columns; a failure is logged and
  // the customer skipped.
  void UpdateOne(const db::Recordset& head, const QString& code) {
    // Resets the trail for this customer and marks the customer's code as readable in the failure
    // line; the values added later stay hidden.
    trail_.personal.Clear();
    trail_.personal.KeepReadable(code);
    trail_.write.clear();
    try {
      bool keyed = false;
      const db::Value& keyCode = head.Fields(QStringLiteral("暗号コード"));
      // Decryption happens only when the chain encrypts and this head row carries a key code;
      // otherwise contact values are copied as stored.
      if (cipher_ && !keyCode.IsNull()) {
        // Sets the key on the shared c_.ango, where it stays after this customer.
        c_.ango->KeySet(shell::AngoKeyOf(c_, sync::KeyNumber(keyCode)));
        keyed = true;
      }
      // The statement grows as "col = value," pairs; 携帯送信区分, appended last without a comma, closes
      // the list.
      trail_.write = QStringLiteral("update 顧客マスタ SET");
      auto assign = [&](const char* name, const QString& value) {
        // Registers each value as personal, so the failure line hides it.
        trail_.personal.AddColumn(QString::fromUtf8(name), value);
        trail_.write += QLatin1Char(' ') + QString::fromUtf8(name) + QStringLiteral(" = ") + value + QLatin1Char(',');
      };
      // Null or empty gives NULL. Unkeyed text goes through SqlStrCnv and QuoteConverted. Keyed
      // text is decrypted, and plaintext that is empty becomes NULL; for the mail it is checked
      // after trimming, so "  " becomes NULL for a mail but stays quoted for a number.
      auto contact = [&](const char* name, bool trim) {
        const db::Value& v = head.Fields(QString::fromUtf8(name));
        if (shell::forms::IsNullOrEmpty(v)) return kNullText;
        const QString text = shell::forms::GeneralText(v);
        if (!keyed) return shell::sql::QuoteConverted(shell::SqlStrCnv(text));
        const QString plain = c_.ango->Decrypt(text);
        if ((trim ? plain.trimmed() : plain).isEmpty()) return kNullText;
        return Quote(plain);
      };
      // Only Null becomes NULL here; an empty text is still quoted.
      auto plainOrNull = [&](const char* name) {
        const db::Value& v = head.Fields(QString::fromUtf8(name));
        return v.IsNull() ? kNullText : shell::sql::Quote(v);
      };
      const QString mail = contact("携帯e_mailアドレス", true);
      const QString mobile = contact("携帯番号", false);
      assign("携帯e_mailアドレス", mail);
      assign("携帯番号", mobile);
      if (wexum_) {
        for (const char* name : {"携帯確認FLG", "WEXUM会員FLG", "WEXUM会員拒否FLG", "WEXUM顧客コード"})
          assign(name, plainOrNull(name));
        const db::Value& at = head.Fields(QStringLiteral("WEXUM更新日時"));
        // A non-empty time is written through HashDate, which gives a Jet date-time literal.
        assign("WEXUM更新日時", shell::forms::IsNullOrEmpty(at) ? kNullText : sync::HashDate(at));
        if (leave_) assign("WEXUM退会FLG", plainOrNull("WEXUM退会FLG"));
        if (join_) assign("WEXUM入会日", plainOrNull("WEXUM入会日"));
      }
      const db::Value& sending = head.Fields(QStringLiteral("携帯送信区分"));
      trail_.write += QStringLiteral(" 携帯送信区分 = ") +
                      (shell::forms::IsNullOrEmpty(sending) ? kNullText : shell::sql::Quote(sending));
      trail_.write += QStringLiteral(" WHERE 顧客コード=") + Quote(code) + QStringLiteral(" ;");
      // Strips NUL characters, which decrypted text may carry, before the statement runs.
      trail_.write.remove(QChar(0));
      Execute(c_.cnLocal, trail_.write);
    } catch (...) {
      // Logs this customer with the "YES" flag and returns, so the loop carries on with the next
      // customer; trail_.read still holds the head-office select for this customer.
      const QString description = shell::CurrentErrorDescription();
      shell::LogSet(c_,
                    c_.ProgramName + QStringLiteral("(NuberiMstGet):") + trail_.personal.Description(description) +
                        QLatin1Char(' ') + trail_.read + QLatin1Char(' ') + trail_.personal.Statement(trail_.write) +
                        QStringLiteral("　■■"),
                    QStringLiteral("YES"));
    }
  }

  shell::Common& c_;
  db::Connection& store_;
  shell::TimeoutBudget budget_;
  // Set by Sync before the customer loop and read by UpdateOne.
  bool leave_ = false, join_ = false, cipher_ = false, wexum_ = false;
  shell::StatementTrail trail_;  // personal: of write; the customer's code stays readable
};

}  // namespace

// A new instance per call, so the flags and the time-out budget start afresh each time.
int NuberiMstGet(shell::Common& c) {
  MembershipSync sync(c);
  return sync.Run();
}

// Uses the head-office server's clock (getdate), not the local one, to pick the days.
void SalionMemoGet(shell::Common& c) {
  db::Connection& store = c.StoreDb();
  QString sql = QStringLiteral("select getdate() as サーバ日付");
  try {
    const db::Recordset now = c.cnHead.Execute(sql);
    // No row or a Null server date ends the function silently, with nothing logged.
    if (now.RecordCount() < 1) return;
    const db::Value& day = now.Fields(QStringLiteral("サーバ日付"));
    if (day.IsNull()) return;
    const QDate today = shell::forms::DateTimeOf(day).date();
    const QString format = QStringLiteral("yyyy/MM/dd");
    // Matches 更新日 in convert style 111 against the server date and the day before, both written as
    // yyyy/MM/dd.
    sql = QStringLiteral("SELECT 顧客コード, メモ1 FROM 顧客マスタ WHERE convert(char(10),更新日,111) = ") +
          Quote(today.toString(format)) + QStringLiteral(" OR convert(char(10),更新日,111) = ") +
          Quote(today.addDays(-1).toString(format));
    db::Recordset memos = c.cnHead.Execute(sql);
    const long rows = memos.RecordCount();
    // Walks exactly RecordCount rows instead of testing Eof.
    for (long i = 0; i < rows; ++i, memos.MoveNext()) {
      const QString code = Quote(shell::forms::GeneralText(memos.Fields(kCustomerKey)));
      sql = QStringLiteral("SELECT 顧客コード FROM 顧客マスタ WHERE 顧客コード = ") + code;
      // Customers missing from the store are skipped; the store is never given new customers here.
      if (store.Execute(sql).RecordCount() < 1) continue;
      const db::Value& memo = memos.Fields(QStringLiteral("メモ1"));
      // An empty or Null memo is written as NULL.
      sql = QStringLiteral("UPDATE 顧客マスタ SET メモ1 = ") +
            (shell::forms::IsNullOrEmpty(memo) ? kNullText : shell::sql::Quote(memo)) +
            QStringLiteral(" WHERE 顧客コード = ") + code;
      store.Execute(sql);
    }
  } catch (...) {
    // sql holds whichever statement was last built (date read, look-up or update); the error is
    // logged with "NO" and the memos already written stay.
    const QString description = shell::CurrentErrorDescription();
    shell::LogSet(c, c.ProgramName + QStringLiteral("(SalionMemoGet):") + description + QLatin1Char(' ') + sql,
                  QStringLiteral("NO"));
  }
}

}  // namespace customers
