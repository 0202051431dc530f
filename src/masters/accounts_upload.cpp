// The store's passwords, user accounts and right names. Passwords reach the
// head office as the store holds them; a failure line never shows them: the
// statements that carry them are left out, and the error description is
// cleared of them (a server may echo a refused value).

#include "masters/masters_senders.h"
#include "masters/detail/upload_frame.h"
#include "shell/sql_literal.h"

namespace masters {

namespace {

namespace forms = shell::forms;

// Renders the value in Form::A, the quoted text form.
QString Quoted(const db::Value& v) { return forms::Render(Form::A, v); }
// Null gives NULL, anything else quoted.
QString NullOrQuoted(const db::Value& v, const QString& word = QStringLiteral("NULL")) {
  // word replaces NULL for Null values; IDMstGet_Norva's updates pass "Null".
  return v.IsNull() ? word : forms::Render(Form::A, v);
}

// Appends " value," or, for the last value, " value" without the comma.
void Value(QString& out, const QString& value, bool last = false) {
  out += QLatin1Char(' ') + value;
  if (!last) out += QLatin1Char(',');
}

// The right column name with a two-digit number: 7 gives 権限07, 30 gives 権限30.
QString Right(int n) { return QStringLiteral("権限") + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The passwords of every account of a store recordset.
QStringList Passwords(db::Recordset rs) {
  QStringList out;
  // Starts with MoveFirst, so every account's password is collected whatever the cursor's
  // position.
  for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) out << forms::GeneralText(rs.Fields(QStringLiteral("PASSWORD")));
  return out;
}

// The probes that both account uploads need: the head office's table with
// 店舗コード, the store's table.
bool AccountTables(Frame& f, shell::Common& c, db::Connection& storeSide) {
  // Both probes must pass; the head-office one is limited to this store's rows. When either fails,
  // the caller returns false without running.
  return f.Probe(c.cnHead, QStringLiteral("SELECT ID FROM ID管理テーブル where 店舗コード=") +
                               shell::sql::Quote(c.StoreCode)) &&
         f.Probe(storeSide, QStringLiteral("SELECT ID FROM ID管理テーブル"));
}

}  // namespace

// Runs without probes; hideRow keeps every row statement out of the failure line, and secrets
// hides the three passwords in the error description.
bool ShopPassGet(shell::Common& c) {
  Frame f(c, QStringLiteral("ShopPassGet"));
  f.hideRow = [](const QString&) { return true; };
  const QString store = shell::sql::Quote(c.StoreCode);
  return f.Run([&] {
    // The Delete opens the head-office replace; Run commits it once the insert has run.
    f.Delete(QStringLiteral("DELETE FROM 店舗パスワードテーブル WHERE 店舗コード=") + store);
    // Only the current (first) row of 管理テーブル is read.
    db::Recordset rs = f.Query(c.cnLocal, QStringLiteral("SELECT * FROM 管理テーブル"));
    const db::Value& customer = rs.Fields(QStringLiteral("パスワード"));
    const db::Value& management = rs.Fields(QStringLiteral("経営管理パスワード"));
    const db::Value& backup = rs.Fields(QStringLiteral("バックアップパスワード"));
    // secrets is set before the row is built, so a failure while building already hides the
    // passwords.
    f.secrets = {forms::GeneralText(customer), forms::GeneralText(management), forms::GeneralText(backup)};
    QString& row = f.Row();
    row = QStringLiteral("insert into 店舗パスワードテーブル ( 店舗コード, 顧客識別, 経営管理, バックアップ ) VALUES (");
    Value(row, store);
    Value(row, NullOrQuoted(customer));
    Value(row, NullOrQuoted(management));
    Value(row, NullOrQuoted(backup), true);
    row += QLatin1Char(')');
    f.Write(c.cnHead);
  });
}

bool IDMstGet(shell::Common& c) {
  Frame f(c, QStringLiteral("IDMstGet"));
  if (!AccountTables(f, c, c.cnLocal)) return false;
  // Only account inserts, which carry passwords, are hidden; inserts of right names can appear in
  // the failure line.
  f.hideRow = [](const QString& row) { return row.startsWith(QStringLiteral("insert into ID管理テーブル")); };
  const QString store = shell::sql::Quote(c.StoreCode);
  return f.Run([&] {
    // The chain-wide right names.
    f.Delete(QStringLiteral("DELETE FROM ID項目名権限名称テーブル"));
    db::Recordset names = f.Query(c.cnLocal, QStringLiteral("SELECT * FROM ID項目名権限名称テーブル"));
    for (; !names.Eof(); names.MoveNext(), c.ui->DoEvents()) {
      QString& row = f.Row();
      row = QStringLiteral("insert into ID項目名権限名称テーブル ( [コード], [名称], 有効FLG ) VALUES (");
      Value(row, Quoted(names.Fields(QStringLiteral("コード"))));
      Value(row, NullOrQuoted(names.Fields(QStringLiteral("名称"))));
      Value(row, NullOrQuoted(names.Fields(QStringLiteral("有効FLG"))), true);
      row += QStringLiteral(" );");
      f.Write(c.cnHead);
    }
    // Commits the right names on their own, so a later failure in the accounts part rolls back
    // only the accounts.
    f.Commit();

    // The store's accounts.
    f.Delete(QStringLiteral("DELETE FROM ID管理テーブル where 店舗コード=") + store);
    db::Recordset accounts = f.Query(c.cnLocal, QStringLiteral("SELECT * FROM ID管理テーブル"));
    f.secrets = Passwords(accounts);
    for (; !accounts.Eof(); accounts.MoveNext(), c.ui->DoEvents()) {
      QString& row = f.Row();
      row = QStringLiteral("insert into ID管理テーブル ( [ID], [PASSWORD],");
      // Thirty right columns, 権限01 to 権限30, in that order in both lists.
      for (int i = 1; i <= 30; ++i) row += QLatin1Char(' ') + Right(i) + QLatin1Char(',');
      row += QStringLiteral(" 店舗コード ) VALUES (");
      Value(row, Quoted(accounts.Fields(QStringLiteral("ID"))));
      Value(row, Quoted(accounts.Fields(QStringLiteral("PASSWORD"))));
      // Rights use Quoted, not NullOrQuoted.
      for (int i = 1; i <= 30; ++i) Value(row, Quoted(accounts.Fields(Right(i))));
      Value(row, store, true);
      row += QStringLiteral(" );");
      f.Write(c.cnHead);
    }
  });
}

// Works on StoreDb() and updates accounts in place by ID instead of deleting and reloading, then
// removes head-office accounts the store no longer has.
bool IDMstGet_Norva(shell::Common& c) {
  Frame f(c, QStringLiteral("IDMstGet_Norva"));
  db::Connection& storeSide = c.StoreDb();
  if (!AccountTables(f, c, storeSide)) return false;
  const QString store = shell::sql::Quote(c.StoreCode);
  // The registration columns are written only when both sides have them; the store's 従業者コード and
  // 登録更新日時 go to 登録者ID and 登録日.
  const bool registration =
      f.Probe(c.cnHead, QStringLiteral("SELECT 登録者ID, 登録日 FROM ID管理テーブル where 店舗コード=") + store) &&
      f.Probe(storeSide, QStringLiteral("SELECT 従業者コード, 登録更新日時 FROM ID管理テーブル"));
  f.hideRow = [](const QString&) { return true; };
  return f.Run([&] {
    db::Recordset accounts = f.Query(storeSide, QStringLiteral("SELECT * FROM ID管理テーブル"));
    f.secrets = Passwords(accounts);
    for (; !accounts.Eof(); accounts.MoveNext(), c.ui->DoEvents()) {
      const auto field = [&accounts](const QString& n) -> const db::Value& { return accounts.Fields(n); };
      // The same condition serves the look-up and the UPDATE, so an update touches only this
      // store's row with that ID.
      const QString condition = QStringLiteral(" Where [ID] = ") + Quoted(field(QStringLiteral("ID"))) +
                                QStringLiteral(" AND 店舗コード = ") + store;
      const bool found =
          f.Query(c.cnHead, QStringLiteral("SELECT * FROM ID管理テーブル") + condition).RecordCount() > 0;
      QString& row = f.Row();
      if (!found) {
        row = QStringLiteral("insert into ID管理テーブル ( [ID], [PASSWORD],");
        for (int i = 1; i <= 30; ++i) row += QLatin1Char(' ') + Right(i) + QLatin1Char(',');
        if (registration) row += QStringLiteral(" 登録者ID, 登録日,");
        row += QStringLiteral(" 店舗コード ) VALUES (");
        Value(row, Quoted(field(QStringLiteral("ID"))));
        Value(row, Quoted(field(QStringLiteral("PASSWORD"))));
        for (int i = 1; i <= 30; ++i) Value(row, Quoted(field(Right(i))));
        if (registration) {
          Value(row, NullOrQuoted(field(QStringLiteral("従業者コード"))));
          Value(row, NullOrQuoted(field(QStringLiteral("登録更新日時"))));
        }
        Value(row, store, true);
        row += QStringLiteral(" );");
      } else {
        // The UPDATE rewrites the password and the thirty rights, writing Null for Null values; ID
        // and 店舗コード are left as they are.
        row = QStringLiteral("Update ID管理テーブル Set [PASSWORD] = ") +
              NullOrQuoted(field(QStringLiteral("PASSWORD")), QStringLiteral("Null"));
        for (int i = 1; i <= 30; ++i)
          row += QStringLiteral(" ,") + Right(i) + QStringLiteral(" = ") +
                 NullOrQuoted(field(Right(i)), QStringLiteral("Null"));
        if (registration) {
          row += QStringLiteral(" ,[登録者ID] = ") + NullOrQuoted(field(QStringLiteral("従業者コード")), QStringLiteral("Null"));
          row += QStringLiteral(" ,[登録日] = ") + NullOrQuoted(field(QStringLiteral("登録更新日時")), QStringLiteral("Null"));
        }
        row += condition;
      }
      f.Write(c.cnHead);
    }

    // Accounts the store no longer has (no yield in this pass).
    db::Recordset headAccounts = f.Query(
        c.cnHead, QStringLiteral("Select * FROM ID管理テーブル where 店舗コード=") + store + QStringLiteral(" Order By [ID] asc"));
    for (; !headAccounts.Eof(); headAccounts.MoveNext()) {
      const QString id = Quoted(headAccounts.Fields(QStringLiteral("ID")));
      // The store-side look-up needs only the ID, since the store table holds this store's
      // accounts alone.
      if (f.Query(storeSide, QStringLiteral("SELECT * FROM ID管理テーブル Where [ID] = ") + id).RecordCount() > 0) continue;
      // Goes through Exec, so a failure line shows this delete as the table statement.
      f.Exec(c.cnHead, QStringLiteral("Delete FROM ID管理テーブル Where 店舗コード=") + store + QStringLiteral(" AND [ID] = ") + id);
    }
  });
}

}  // namespace masters
