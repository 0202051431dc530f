#include "transfer/kanri.h"

#include "platform/db/db_error.h"
#include "platform/profile/profile.h"
#include "shell/column_probe.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"

#include <QDir>
#include <vector>

namespace transfer {

namespace sql = shell::sql;

namespace {

// What a password turns into in a logged statement or error text.
const QString kHidden = QStringLiteral("********");

// A column of the head-office row and its value; secret values are shown as
// kHidden in the statement text that goes into the log.
struct Column {
  QString name;
  QString value;
  bool secret = false;

  QString Shown() const { return secret ? sql::Quote(kHidden) : value; }
};

struct Statement {
  QString run;   // the text sent to the head office
  QString shown; // the same text with the secrets hidden
};

Statement BuildInsert(const std::vector<Column>& cols) {
  QString names, values, shown;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const QString sep = i + 1 < cols.size() ? QStringLiteral(",") : QString();
    names += QLatin1Char(' ') + cols[i].name + sep;
    values += QLatin1Char(' ') + cols[i].value + sep;
    shown += QLatin1Char(' ') + cols[i].Shown() + sep;
  }
  const QString head = QStringLiteral("insert into 管理テーブル (") + names + QStringLiteral(" ) VALUES (");
  return {head + values + QStringLiteral(" )"), head + shown + QStringLiteral(" )")};
}

Statement BuildUpdate(const std::vector<Column>& cols, const QString& where) {
  Statement s{QStringLiteral("update 管理テーブル SET"), QStringLiteral("update 管理テーブル SET")};
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const QString sep = i + 1 < cols.size() ? QStringLiteral(",") : QString();
    const QString lead = QLatin1Char(' ') + cols[i].name + QStringLiteral(" = ");
    s.run += lead + cols[i].value + sep;
    s.shown += lead + cols[i].Shown() + sep;
  }
  s.run += where;
  s.shown += where;
  return s;
}

// Hides the passwords wherever a text (an error description) repeats them:
// whole, with doubled apostrophes, or cut short between apostrophes (a
// server's "Truncated value: 'pass'" shows only the part that fitted).
QString HideSecrets(QString text, const QStringList& secrets) {
  const auto isSecretPart = [&secrets](QStringView part) {
    for (const QString& s : secrets)
      if (!s.isEmpty() && s.contains(part)) return true;
    return false;
  };
  QString out;
  qsizetype from = 0;
  for (qsizetype open = text.indexOf(QLatin1Char('\'')); open >= 0;) {
    const qsizetype close = text.indexOf(QLatin1Char('\''), open + 1);
    if (close < 0) break;
    const QStringView part = QStringView(text).mid(open + 1, close - open - 1);
    if (!part.isEmpty() && isSecretPart(part)) {
      out += QStringView(text).mid(from, open + 1 - from);
      out += kHidden;
      from = close;
    }
    open = close;
  }
  out += QStringView(text).mid(from);
  text = out;
  for (const QString& s : secrets) {
    if (s.isEmpty()) continue;
    text.replace(s, kHidden);
    QString doubled = s;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    if (doubled != s) text.replace(doubled, kHidden);
  }
  return text;
}

}  // namespace

QString QuoteCnv(shell::Ui& ui, const QString& text, bool yieldAtEnd) {
  QString out;
  out.reserve(text.size());
  qsizetype from = 0;
  for (qsizetype at = text.indexOf(QLatin1Char('\'')); at >= 0;
       at = text.indexOf(QLatin1Char('\''), from)) {
    out += QStringView(text).mid(from, at - from);
    out += QChar(0x2019);
    from = at + 1;
    ui.DoEvents();
  }
  out += QStringView(text).mid(from);
  if (yieldAtEnd) ui.DoEvents();
  return out;
}

QString KanriCollect(shell::Common& c) {
  QString storeSql;
  QString headShown;
  QStringList secrets;
  try {
    // The store row.
    db::Connection& store = c.StoreDb();
    storeSql = QStringLiteral("select * from 管理テーブル");
    db::Recordset row = store.Execute(storeSql);
    const auto field = [&row](const char* name) { return row.Fields(QString::fromUtf8(name)); };
    const QString names[] = {QStringLiteral("パスワード"), QStringLiteral("バックアップパスワード"),
                             QStringLiteral("経営管理パスワード")};
    for (const QString& n : names) secrets << row.Fields(n).ToString();

    // Versions of the sibling programs.
    const QDir prog(c.ProgramFolder);
    const QString ver = shell::FileVerGet(prog.filePath(QStringLiteral("Tideprime.exe"))) + QLatin1Char(' ');
    const QString ver2 = shell::FileVerGet(prog.filePath(QStringLiteral("Tidehall.exe")));
    const QString ver3 = shell::FileVerGet(prog.filePath(QStringLiteral("Tidepost.exe")));
    const QString ver4 = shell::FileVerGet(prog.filePath(QStringLiteral("QuillorTreat.exe")));
    const QString pelmo2 = shell::FileVerGet(c.MapPath(QStringLiteral("C:\\front\\Pelmo2\\Pelmo2.exe")));
    const QString pelmo2Up = shell::FileVerGet(c.MapPath(QStringLiteral("C:\\front\\Pelmo2\\VerUp.exe")));

    // Read with errors ignored: the Pelmo2 table date and the last backup.
    QString pelmoDate;
    try {
      storeSql = QStringLiteral("select * from Pelmo2管理");
      db::Recordset p = store.Execute(storeSql);
      if (!p.Eof()) pelmoDate = p.Fields(QStringLiteral("TBL日付")).ToString();
    } catch (...) {
    }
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
    db::Recordset var = c.cnLocal.Execute(storeSql);
    const std::int16_t interval = var.Eof() ? 20 : shell::ReadInt16(var.Fields(QStringLiteral("変数")));

    const int handSend =
        profile::GetInt(c.ErrIniFile, QStringLiteral("Wake"), QStringLiteral("HandSend"), 0);

    const QString code = sql::Quote(c.StoreCode);
    headShown = QStringLiteral("select 店舗コード from 管理テーブル where 店舗コード = ") + code;
    const bool exists = !c.cnHead.Execute(headShown).Eof();

    std::vector<Column> cols = {
        {QStringLiteral("店舗コード"), code},
        {QStringLiteral("店舗名"), sql::Quote(QuoteCnv(*c.ui, field("会員名").ToString()))},
        {QStringLiteral("更新時間"), QStringLiteral("getdate()")},
        {QStringLiteral("予約刻み"), sql::Quote(QString::number(interval))},
        {QStringLiteral("起動周期"), sql::Quote(QString::number(c.IniCycle))},
        {QStringLiteral("初回周期"), sql::Quote(QString::number(c.IniWakeTime))},
        {QStringLiteral("リトライ"), sql::Quote(QString::number(c.IniRetCnt))},
        {QStringLiteral("自動接続"), sql::Quote(QString::number(c.IniConKind))},
        {QStringLiteral("ダイヤルアップ"), sql::Quote(c.IniConDial)},
        {names[0], sql::Quote(secrets[0]), true},
        {names[1], sql::Quote(secrets[1]), true},
        {names[2], sql::Quote(secrets[2]), true},
        {QStringLiteral("VER"), sql::Quote(ver)},
        {QStringLiteral("VER2"), sql::Quote(ver2)},
        {QStringLiteral("VER3"), sql::Quote(ver3)},
        {QStringLiteral("VER4"), sql::Quote(ver4)},
        {QStringLiteral("Pelmo"), sql::Quote(pelmoDate)},
        {QStringLiteral("Pelmo2"), sql::Quote(pelmo2)},
        {QStringLiteral("Pelmo2更新"), sql::Quote(pelmo2Up)},
    };
    if (handSend == 1)
      cols.push_back({QStringLiteral("手動送信"),
                      exists ? sql::Quote(sql::DateTimeText(c.Now())) : QStringLiteral("getdate()")});
    for (const char* n : {"年度", "年度開始日", "年度終了日", "最新月次処理年月", "最新月次処理日"})
      cols.push_back({QString::fromUtf8(n), sql::Quote(field(n))});
    cols.push_back({QStringLiteral("最終バックアップ日時"), backup});
    cols.push_back({QStringLiteral("再来店日数"), sql::Number(field("再来店日数"))});
    cols.push_back({QStringLiteral("TEL"), sql::Quote(field("電話番号"))});

    const Statement s = exists ? BuildUpdate(cols, QStringLiteral(" WHERE 店舗コード = ") + code)
                               : BuildInsert(cols);
    headShown = s.shown;
    c.cnHead.Execute(s.run);
    return QStringLiteral("0");
  } catch (...) {
    shell::LogHandler(c, QStringLiteral("(KanriCollect):"),
                      HideSecrets(shell::CurrentErrorDescription(), secrets),
                      QLatin1Char(' ') + storeSql + QLatin1Char(' ') + headShown);
    return QStringLiteral("-1");
  }
}

void KinkyuStop(shell::Common& c) {
  QString sql;
  try {
    if (c.cnHead.State() == 1) c.cnHead.Close();
    shell::SqlConnect(c, c.SqlAddress, QStringLiteral("VerUpID"), c.Settings.VersionUpPassword,
                      QStringLiteral("バージョンアップ管理"));
    if (!shell::ColumnChk(c.cnLocal, QStringLiteral("管理テーブル"), QStringLiteral("緊急停止")) ||
        !shell::ColumnChk(c.cnHead, QStringLiteral("緊急停止確認テーブル"), QStringLiteral("店舗コード")))
      return;

    sql = QStringLiteral("select 緊急停止 from 管理テーブル");
    db::Recordset store = c.StoreDb().Execute(sql);
    if (store.Eof()) return;
    const db::Value stop = store.Fields(QStringLiteral("緊急停止"));
    const QString value = stop.IsNull() ? QStringLiteral("NULL") : sql::Quote(stop);
    const QString code = sql::Quote(c.StoreCode);

    sql = QStringLiteral("select 緊急停止 from 緊急停止確認テーブル where 店舗コード = ") + code;
    if (!c.cnHead.Execute(sql).Eof()) {
      c.cnHead.Execute(QStringLiteral("update 緊急停止確認テーブル set 緊急停止 = ") + value +
                       QStringLiteral(" where 店舗コード = ") + code);
    } else {
      c.cnHead.Execute(QStringLiteral("insert into 緊急停止確認テーブル ( 店舗コード, 緊急停止 ) values ( ") +
                       code + QStringLiteral(", ") + value + QStringLiteral(" )"));
    }
  } catch (...) {
    shell::LogHandler(c, QStringLiteral("(KinkyuStop):"), shell::CurrentErrorDescription(),
                      QLatin1Char(' ') + sql);
  }
}

namespace {

QString HaitaSelect(const QString& processName) {
  return QStringLiteral("select 状況区分 from 排他テーブル where 処理名 = ") + sql::Quote(processName);
}

}  // namespace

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
    if (c.cnLocal.Execute(HaitaSelect(processName)).Eof()) {
      c.cnLocal.Execute(QStringLiteral("insert into 排他テーブル ( 処理名, 状況区分 ) values ( ") + name +
                        QStringLiteral(", ") + value + QStringLiteral(" )"));
    } else {
      c.cnLocal.Execute(QStringLiteral("update 排他テーブル set 状況区分 = ") + value +
                        QStringLiteral(" where 処理名 = ") + name);
    }
  } catch (...) {
    shell::LogHandler(c, QStringLiteral("(HaitaSet):"), shell::CurrentErrorDescription());
  }
}

}  // namespace transfer
