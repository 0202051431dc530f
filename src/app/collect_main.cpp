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

}  // namespace

QString CipherCodeQuery() {
  return QStringLiteral(" SELECT ") + QStringLiteral(" 暗号コード") +
         QStringLiteral(" from システム管理テーブル");
}

std::int32_t CollectMain(shell::Common& c, const StepTable& steps) {
  QString sql;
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
      ReleaseConnections(c);
      return 0;
    }
    shell::ErrStsSet(c, 0);

    if (shell::LoginCheck(c, c.HeadServer, c.HeadDbName) != -1) {
      ReleaseConnections(c);
      return 0;
    }
    if (shell::SqlConnect(c, c.HeadServer, c.HeadUserId, c.HeadPassword, c.HeadDbName) != 0) {
      ReleaseConnections(c);
      return 0;
    }
    if (shell::MdbConnect(c) != 0) {
      c.cnHead.Close();
      ReleaseConnections(c);
      return 0;
    }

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
    if (DataSendTreat(c, now.date(), steps) == SequenceEnd::Completed) return 0;

    c.cnLocal.Close();
    c.cnHead.Close();
    ReleaseConnections(c);
    return 0;
  } catch (...) {
    shell::LogHandler(c, QStringLiteral("(CollectMain):"), shell::CurrentErrorDescription(), sql);
    return -1;
  }
}

}  // namespace app
