/*
 * Copies the store's control data to the head office and keeps two small flag tables. KanriCollect
 * reads the store row, program versions and settings, then builds one insert or update on cnHead
 * column by column into a Statement, whose run text is executed and whose shown text, with
 * passwords replaced, goes into the error log. KinkyuStop reconnects cnHead to the version-up
 * database and mirrors one flag there. HaitaGet and HaitaSet read and upsert a process's state in
 * 排他テーブル on cnLocal, turning each error into a log line and a default.
 */
#include "transfer/kanri.h"

#include "platform/db/db_error.h"
#include "platform/profile/profile.h"
#include "shell/app_error.h"
#include "shell/column_probe.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/personal_mask.h"
#include "shell/sql_literal.h"
#include "shell/value_forms.h"

#include <QDir>
#include <functional>
#include <vector>

namespace transfer {

namespace sql = shell::sql;

namespace {

// What a password turns into in a logged statement.
const QString& kHidden = shell::kHiddenValue;

// A column of the head-office row and how its literal is rendered; secret
// values are shown as kHidden in the statement text that goes into the log.
// The literal is rendered when the statement reaches the column, so that a
// value that cannot be rendered leaves the statement as far as it got.
struct Column {
  // Column name as it appears in the statement text.
  QString name;
  // Called once, when the builder reaches the column, so a failing read throws at that point and
  // leaves the earlier columns in the Statement.
  std::function<QString()> value;
  // When set, only the shown text gets the hidden value; the run text still carries the real one.
  bool secret = false;
};

// A column whose literal is already made.
Column Literal(const QString& name, const QString& literal, bool secret = false) {
  // The literal is captured by value, so the column outlives the variable it came from.
  return {name, [literal] { return literal; }, secret};
}

struct Statement {
  QString run;   // the text sent to the head office
  QString shown; // the same text with the secrets hidden
};

// Appends the column's literal (and the separator) to both texts.
void AppendValue(Statement& s, const Column& col, const QString& lead, const QString& sep) {
  // Rendered once, and the same text goes into both statements.
  const QString value = col.value();
  s.run += lead + value + sep;
  s.shown += lead + (col.secret ? sql::Quote(kHidden) : value) + sep;
}

// Both builders write into s column by column: after a failure s holds the
// statement as far as it was built.
void BuildInsert(const std::vector<Column>& cols, Statement& s) {
  // For columns A and B with values 'x' and 'y' this yields "insert into 管理テーブル ( A, B ) VALUES (
  // 'x', 'y' )"; the last column gets no comma.
  QString names;
  for (std::size_t i = 0; i < cols.size(); ++i)
    names += QLatin1Char(' ') + cols[i].name + (i + 1 < cols.size() ? QStringLiteral(",") : QString());
  s.run = s.shown = QStringLiteral("insert into 管理テーブル (") + names + QStringLiteral(" ) VALUES (");
  for (std::size_t i = 0; i < cols.size(); ++i)
    AppendValue(s, cols[i], QStringLiteral(" "), i + 1 < cols.size() ? QStringLiteral(",") : QString());
  s.run += QStringLiteral(" )");
  s.shown += QStringLiteral(" )");
}

// For the same columns and a where text " WHERE 店舗コード = 'c'" this yields "update 管理テーブル SET A =
// 'x', B = 'y' WHERE 店舗コード = 'c'".
void BuildUpdate(const std::vector<Column>& cols, const QString& where, Statement& s) {
  s.run = s.shown = QStringLiteral("update 管理テーブル SET");
  for (std::size_t i = 0; i < cols.size(); ++i)
    AppendValue(s, cols[i], QLatin1Char(' ') + cols[i].name + QStringLiteral(" = "),
                i + 1 < cols.size() ? QStringLiteral(",") : QString());
  s.run += where;
  s.shown += where;
}

}  // namespace

// storeSql holds the last store query and head the last head-office statement, both declared
// outside the try so the catch can log how far the work got; secrets collects the three passwords
// so they can be masked in the error text.
QString KanriCollect(shell::Common& c) {
  QString storeSql;
  Statement head;  // the last head-office statement, as far as it was built
  QStringList secrets;
  try {
    // The store row.
    db::Connection& store = c.StoreDb();
    storeSql = QStringLiteral("select * from 管理テーブル");
    db::Recordset row = store.Execute(storeSql);
    const auto field = [&row](const char* name) { return row.Fields(QString::fromUtf8(name)); };
    const QString names[] = {QStringLiteral("パスワード"), QStringLiteral("バックアップパスワード"),
                             QStringLiteral("経営管理パスワード")};
    // Read in the order of names, so secrets[0..2] match names[0..2] in the columns below.
    for (const QString& n : names) secrets << row.Fields(n).ToString();

    // Versions of the sibling programs.
    const QDir prog(c.ProgramFolder);
    // Only this version gets a trailing space.
    const QString ver = shell::FileVerGet(prog.filePath(QStringLiteral("Tideprime.exe"))) + QLatin1Char(' ');
    const QString ver2 = shell::FileVerGet(prog.filePath(QStringLiteral("Tidehall.exe")));
    const QString ver3 = shell::FileVerGet(prog.filePath(QStringLiteral("Tidepost.exe")));
    const QString ver4 = shell::FileVerGet(prog.filePath(QStringLiteral("QuillorTreat.exe")));
    // Absolute Windows paths, mapped like the other file paths.
    const QString pelmo2 = shell::FileVerGet(c.MapPath(QStringLiteral("C:\\front\\Pelmo2\\Pelmo2.exe")));
    const QString pelmo2Up = shell::FileVerGet(c.MapPath(QStringLiteral("C:\\front\\Pelmo2\\VerUp.exe")));

    // Read with errors ignored: the Pelmo2 table date and the last backup.
    QString pelmoDate;
    // A missing table or failed read leaves pelmoDate empty, which is still written as a quoted
    // value.
    try {
      storeSql = QStringLiteral("select * from Pelmo2管理");
      db::Recordset p = store.Execute(storeSql);
      if (!p.Eof()) pelmoDate = shell::forms::GeneralText(p.Fields(QStringLiteral("TBL日付")));
    } catch (...) {
    }
    // Stays the bare NULL literal unless the stored value is non-null, not blank and a valid
    // date-time, in which case the quoted date-time text replaces it.
    QString backup = QStringLiteral("NULL");
    try {
      const db::Value b = field("最終バックアップ日時");
      const QDateTime t = b.ToDateTime();
      if (!b.IsNull() && !b.ToString().trimmed().isEmpty() && t.isValid())
        backup = sql::Quote(sql::DateTimeText(t));
    } catch (...) {
    }

    // Reservation interval: 変数 20001 of the store file, 20 without a row.
    storeSql = QStringLiteral("select 変数 from 変数テーブル where 会員番号 = ") + sql::Quote(c.StoreCode) +
               QStringLiteral(" and コード = ") + sql::Quote(QStringLiteral("20001"));
    // Read from cnLocal, not from the store database; with no row the interval is 20, so 予約刻み
    // becomes '20'.
    db::Recordset var = c.cnLocal.Execute(storeSql);
    const std::int16_t interval = var.Eof() ? 20 : shell::ReadInt16(var.Fields(QStringLiteral("変数")));

    // Read from the Wake section of ErrIniFile, 0 when absent.
    const int handSend =
        profile::GetInt(c.ErrIniFile, QStringLiteral("Wake"), QStringLiteral("HandSend"), 0);

    const QString code = sql::Quote(c.StoreCode);
    // Kept in head so that a failure of this check is logged with its text.
    head.run = head.shown = QStringLiteral("select 店舗コード from 管理テーブル where 店舗コード = ") + code;
    // Decides below between update and insert, and how 手動送信 is filled.
    const bool exists = !c.cnHead.Execute(head.run).Eof();

    // The values of the store row are read as the statement reaches them.
    std::vector<Column> cols = {
        Literal(QStringLiteral("店舗コード"), code),
        {QStringLiteral("店舗名"), [&] { return sql::Quote(QuoteCnv(*c.ui, field("会員名").ToString())); }},
        Literal(QStringLiteral("更新時間"), QStringLiteral("getdate()")),
        Literal(QStringLiteral("予約刻み"), sql::Quote(QString::number(interval))),
        Literal(QStringLiteral("起動周期"), sql::Quote(QString::number(c.IniCycle))),
        Literal(QStringLiteral("初回周期"), sql::Quote(QString::number(c.IniWakeTime))),
        Literal(QStringLiteral("リトライ"), sql::Quote(QString::number(c.IniRetCnt))),
        Literal(QStringLiteral("自動接続"), sql::Quote(QString::number(c.IniConKind))),
        Literal(QStringLiteral("ダイヤルアップ"), sql::Quote(c.IniConDial)),
        Literal(names[0], sql::Quote(secrets[0]), true),
        Literal(names[1], sql::Quote(secrets[1]), true),
        Literal(names[2], sql::Quote(secrets[2]), true),
        Literal(QStringLiteral("VER"), sql::Quote(ver)),
        Literal(QStringLiteral("VER2"), sql::Quote(ver2)),
        Literal(QStringLiteral("VER3"), sql::Quote(ver3)),
        Literal(QStringLiteral("VER4"), sql::Quote(ver4)),
        Literal(QStringLiteral("Pelmo"), sql::Quote(pelmoDate)),
        Literal(QStringLiteral("Pelmo2"), sql::Quote(pelmo2)),
        Literal(QStringLiteral("Pelmo2更新"), sql::Quote(pelmo2Up)),
    };
    // Added only when HandSend is 1: an existing row gets the sender's clock as quoted text, a new
    // row gets the server's getdate().
    if (handSend == 1)
      cols.push_back(Literal(QStringLiteral("手動送信"),
                             exists ? sql::Quote(sql::DateTimeText(c.Now())) : QStringLiteral("getdate()")));
    for (const char* n : {"年度", "年度開始日", "年度終了日", "最新月次処理年月", "最新月次処理日"})
      cols.push_back({QString::fromUtf8(n), [&field, n] { return sql::Quote(field(n)); }});
    cols.push_back(Literal(QStringLiteral("最終バックアップ日時"), backup));
    // Written as a number literal, not quoted like the fields before it.
    cols.push_back({QStringLiteral("再来店日数"), [&field] { return sql::Number(field("再来店日数")); }});
    cols.push_back({QStringLiteral("TEL"), [&field] { return sql::Quote(field("電話番号")); }});

    if (exists)
      BuildUpdate(cols, QStringLiteral(" WHERE 店舗コード = ") + code, head);
    else
      BuildInsert(cols, head);
    // Only the complete statement is executed; a failure while building leaves the head-office row
    // untouched.
    c.cnHead.Execute(head.run);
    return QStringLiteral("0");
  } catch (...) {
    // The description has the passwords masked, and the detail carries the last store query and
    // the masked head-office statement.
    shell::LogHandler(c, QStringLiteral("(KanriCollect):"),
                      shell::HideSecrets(shell::CurrentErrorDescription(), secrets),
                      QLatin1Char(' ') + storeSql + QLatin1Char(' ') + head.shown);
    return QStringLiteral("-1");
  }
}

void KinkyuStop(shell::Common& c) {
  QString sql;
  try {
    // An open cnHead is closed first so SqlConnect can reopen it on the version-up database with
    // the VerUpID account.
    if (c.cnHead.State() == 1) c.cnHead.Close();
    shell::SqlConnect(c, c.SqlAddress, QStringLiteral("VerUpID"), c.Settings.VersionUpPassword,
                      QStringLiteral("バージョンアップ管理"));
    // When either column is missing the mirror is skipped without a log line.
    if (!shell::ColumnChk(c.cnLocal, QStringLiteral("管理テーブル"), QStringLiteral("緊急停止")) ||
        !shell::ColumnChk(c.cnHead, QStringLiteral("緊急停止確認テーブル"), QStringLiteral("店舗コード")))
      return;

    sql = QStringLiteral("select 緊急停止 from 管理テーブル");
    db::Recordset store = c.StoreDb().Execute(sql);
    // No store row means nothing to mirror.
    if (store.Eof()) return;
    const db::Value stop = store.Fields(QStringLiteral("緊急停止"));
    // A Null flag is written as the bare NULL literal rather than a quoted value.
    const QString value = stop.IsNull() ? QStringLiteral("NULL") : sql::Quote(stop);
    const QString code = sql::Quote(c.StoreCode);

    sql = QStringLiteral("select 緊急停止 from 緊急停止確認テーブル where 店舗コード = ") + code;
    // Updates the store's existing row, else inserts one.
    if (!c.cnHead.Execute(sql).Eof()) {
      c.cnHead.Execute(QStringLiteral("update 緊急停止確認テーブル set 緊急停止 = ") + value +
                       QStringLiteral(" where 店舗コード = ") + code);
    } else {
      c.cnHead.Execute(QStringLiteral("insert into 緊急停止確認テーブル ( 店舗コード, 緊急停止 ) values ( ") +
                       code + QStringLiteral(", ") + value + QStringLiteral(" )"));
    }
  } catch (...) {
    // The detail carries the last select text in sql; the update or insert text is not kept in it.
    shell::LogHandler(c, QStringLiteral("(KinkyuStop):"), shell::CurrentErrorDescription(),
                      QLatin1Char(' ') + sql);
  }
}

namespace {

QString HaitaSelect(const QString& processName) {
  return QStringLiteral("select 状況区分 from 排他テーブル where 処理名 = ") + sql::Quote(processName);
}

}  // namespace

// Every path that finds no value returns "0", so callers cannot tell a missing row from an error.
QString HaitaGet(shell::Common& c, const QString& processName) {
  try {
    db::Recordset rs = c.cnLocal.Execute(HaitaSelect(processName));
    if (rs.Eof()) return QStringLiteral("0");
    const db::Value v = rs.Fields(QStringLiteral("状況区分"));
    return v.IsNull() ? QStringLiteral("0") : v.ToString();
  } catch (...) {
    shell::LogHandler(c, QStringLiteral("(HaitaGet):"), shell::CurrentErrorDescription());
    return QStringLiteral("0");
  }
}

void HaitaSet(shell::Common& c, const QString& processName, const QString& state) {
  try {
    const QString name = sql::Quote(processName);
    const QString value = sql::Quote(state);
    // Select first, then insert or update, so each process name keeps a single row as long as only
    // this function writes it.
    if (c.cnLocal.Execute(HaitaSelect(processName)).Eof()) {
      c.cnLocal.Execute(QStringLiteral("insert into 排他テーブル ( 処理名, 状況区分 ) values ( ") + name +
                        QStringLiteral(", ") + value + QStringLiteral(" )"));
    } else {
      c.cnLocal.Execute(QStringLiteral("update 排他テーブル set 状況区分 = ") + value +
                        QStringLiteral(" where 処理名 = ") + name);
    }
  } catch (...) {
    // Errors are logged and swallowed; the caller gets no sign of failure.
    shell::LogHandler(c, QStringLiteral("(HaitaSet):"), shell::CurrentErrorDescription());
  }
}

}  // namespace transfer
