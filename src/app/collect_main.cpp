#include "app/collect_main.h"

#include "shell/app_error.h"
#include "shell/config.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/login.h"

namespace app {

namespace {

void ReleaseConnections(shell::Common& c) {
  c.cnLocal.Release();
  c.cnHead.Release();
}

// What stops a run before the sequence, as the operator is told it.
const char* const kStartUp = "起動処理";
const char* const kStatusFile = "TidepostPro_err.ini の書き込み";
const char* const kDirectory = "認証データベースへの接続";
const char* const kHeadOffice = "本部データベースへの接続";
const char* const kStoreDb = "店舗データベースへの接続";
const char* const kCipherCode = "本部の暗号コードの読み込み";

}  // namespace

QString CipherCodeQuery() {
  return QStringLiteral(" SELECT ") + QStringLiteral(" 暗号コード") +
         QStringLiteral(" from システム管理テーブル");
}

std::int32_t CollectMain(shell::Common& c, const StepTable& steps) {
  QString sql;
  RunStop stop;
  if (!c.StartUpFailure.isEmpty()) stop.failed << QString::fromUtf8(kStartUp);
  // Every end before the sequence's end tells the operator what stopped the
  // run: the window would otherwise vanish as after a finished one.
  const auto stopAt = [&](const char* what) {
    ReleaseConnections(c);
    stop.stoppedAt = QString::fromUtf8(what);
    ShowStopNotice(c, stop);
    return 0;
  };
  const char* stage = kStatusFile;
  try {
    // A failed start-up may have left unset what the run needs (the status
    // file, the directory's address, the store's code): the run then says
    // that start-up failed and why, instead of naming a path or server that
    // was never set. With all of it set, the run goes on as usual.
    if (!c.StartUpFailure.isEmpty() &&
        (c.ErrIniFile.isEmpty() || c.SqlAddress.isEmpty() || c.StoreCode.isEmpty())) {
      shell::LogHandler(c, QStringLiteral("(CollectMain):"),
                        QStringLiteral("起動処理が失敗したため復元しません。(") + c.StartUpFailure +
                            QLatin1Char(')'));
      stop.failed.clear();
      return stopAt(kStartUp);
    }
    shell::ErrStsSet(c, 0);

    stage = kDirectory;
    shell::DirectoryAnswer answer = shell::DirectoryAnswer::Failed;
    if (shell::LoginCheck(c, c.HeadServer, c.HeadDbName, &answer) != -1) {
      // A store that the directory does not know gets no run and no word.
      if (answer == shell::DirectoryAnswer::NotListed) {
        ReleaseConnections(c);
        return 0;
      }
      return stopAt(kDirectory);
    }
    stage = kHeadOffice;
    if (shell::SqlConnect(c, c.HeadServer, c.HeadUserId, c.HeadPassword, c.HeadDbName) != 0) {
      return stopAt(kHeadOffice);
    }
    stage = kStoreDb;
    if (shell::MdbConnect(c) != 0) {
      c.cnHead.Close();
      return stopAt(kStoreDb);
    }

    stage = kCipherCode;
    sql = CipherCodeQuery();
    {
      db::Recordset rs = c.cnHead.Execute(sql);
      if (!rs.Eof()) {
        const db::Value& code = rs.Fields(QStringLiteral("暗号コード"));
        if (!code.IsNull()) c.AngoCode = shell::ReadInt16(code);
      }
      rs.Close();
    }

    const QDateTime now = c.Now ? c.Now() : QDateTime::currentDateTime();
    if (DataSendTreat(c, now.date(), steps, &stop) == SequenceEnd::Completed) return 0;

    c.cnLocal.Close();
    c.cnHead.Close();
    ReleaseConnections(c);
    ShowStopNotice(c, stop);
    return 0;
  } catch (...) {
    shell::LogHandler(c, QStringLiteral("(CollectMain):"), shell::CurrentErrorDescription(), sql);
    // After a stopped sequence the notice names the step that stopped it.
    if (stop.stoppedAt.isEmpty()) stop.stoppedAt = QString::fromUtf8(stage);
    ShowStopNotice(c, stop);
    return -1;
  }
}

}  // namespace app
