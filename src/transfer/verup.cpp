#include "transfer/verup.h"

#include "platform/ftp/mc_win_ftp.h"
#include "platform/sys/process.h"
#include "platform/sys/signature.h"
#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"
#include "shell/sql_literal.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <functional>
#include <system_error>

namespace transfer {

namespace sql = shell::sql;

namespace {

const QString kVerUpLogin = QStringLiteral("VerUpID");
const QString kVerUpCatalog = QStringLiteral("バージョンアップ管理");
const QString kCtiCaption = QStringLiteral("PelmoCTI.exe");
const QString kCtiStartPath = QStringLiteral("c:\\front\\Tidepost\\PelmoCTI.exe");

// One sibling program handled by the version-up.
struct Program {
  QString base;      // file name without extension in the program's folder
  QString remote;    // remote name after the remote folder
  QString flag;      // update-flag column
  QString kindCode;  // VerUpKanriCheck kind
};

const Program kTideprime{QStringLiteral("Tideprime"), QStringLiteral("Tideprime"),
                         QStringLiteral("TPVerFLG1"), QStringLiteral("1")};
const Program kTidehall{QStringLiteral("Tidehall"), QStringLiteral("Tidehall"),
                        QStringLiteral("TPVerFLG2"), QStringLiteral("2")};
const Program kPelmoCti{QStringLiteral("PelmoCTI"), QStringLiteral("PelmoCTI.exe"),
                        QStringLiteral("CTIFLG"), QStringLiteral("4")};
const Program kTidepost{QStringLiteral("Tidepost"), QStringLiteral("Tidepost"),
                        QStringLiteral("TPVerFLG3"), QStringLiteral("3")};

// The store and host condition of the version-up statements.
QString HostWhere(shell::Common& c) {
  return QStringLiteral(" WHERE 店舗コード=") + sql::Quote(c.StoreCode) +
         QStringLiteral(" and (ホスト名=") + sql::Quote(PcNameGet(c)) +
         QStringLiteral(" or ホスト名=") + sql::Quote(LoginNm(c)) + QStringLiteral(")");
}

void ConnectVersionDb(shell::Common& c) {
  shell::SqlConnect(c, c.SqlAddress, kVerUpLogin, c.Settings.VersionUpPassword, kVerUpCatalog);
}

// Copies src over dst. The new file is written beside dst and renamed over
// it, so a running program's file is replaced without touching its image.
// Raises AppError when it cannot.
void CopyOver(const QString& src, const QString& dst) {
  namespace fs = std::filesystem;
  const fs::path from = QFile::encodeName(src).toStdString();
  const fs::path to = QFile::encodeName(dst).toStdString();
  fs::path tmp = to;
  tmp += ".copying";
  std::error_code ec;
  fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec);
  if (!ec) {
    fs::permissions(tmp,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
  }
  if (!ec) fs::rename(tmp, to, ec);
  if (ec) {
    fs::remove(tmp, ec);
    throw shell::AppError(75, QString(),
                          QStringLiteral("ファイルをコピーできません: ") + src + QStringLiteral(" -> ") + dst);
  }
}

// A name of this machine; "" after an error, which is logged with the tag.
QString NameOrLog(shell::Common& c, const char* tag, QString (*get)(QString*)) {
  QString why;
  QString name = get(&why);
  if (name.isEmpty() && !why.isEmpty()) shell::LogHandler(c, QString::fromLatin1(tag), why);
  return name;
}

void RemoveIfExists(const QString& path) {
  if (QFileInfo::exists(path) && !QFile::remove(path))
    throw shell::AppError(75, QString(), QStringLiteral("ファイルを削除できません: ") + path);
}

// The state of one run of VerUpTreat.
class VerUp {
 public:
  VerUp(shell::Common& c, ftp::McWinFTP& ftp) : c_(c), ftp_(ftp) {}

  void Run(const QString& kind);
  const QString& Status() const { return status_; }

 private:
  QString Local(const QString& base, const QString& ext) const {
    return c_.ProgramFolder + u'/' + base + ext;
  }
  // Runs one statement of the operation: once the CTI program has been
  // replaced, a failure is skipped and the operation goes on.
  bool Step(const std::function<void()>& statement);
  void OpenFtp();
  void Handle(const Program& p, bool ctiNumber);
  bool Download(const Program& p);
  void Replace(const Program& p);
  void RemoveQuillor();
  void WriteVersions();

  shell::Common& c_;
  ftp::McWinFTP& ftp_;
  QString status_;
  QString folder_;
  bool resume_ = false;  // errors no longer end the operation
};

bool VerUp::Step(const std::function<void()>& statement) {
  if (!resume_) {
    statement();
    return true;
  }
  try {
    statement();
    return true;
  } catch (...) {
    return false;
  }
}

void VerUp::OpenFtp() {
  QString host, user, password;
  bool haveRow = false;
  {
    const QString q = QStringLiteral("select FtpHost, FtpUser, FTpPsw from バージョン管理テーブル") +
                      QStringLiteral(" where 店舗コード=") + sql::Quote(c_.StoreCode) +
                      QStringLiteral(" and ホスト名=") + sql::Quote(PcNameGet(c_));
    db::Recordset rs = c_.cnHead.Execute(q);
    if (!rs.Eof()) {
      const db::Value &h = rs.Fields(QStringLiteral("FtpHost")), &u = rs.Fields(QStringLiteral("FtpUser")),
                      &p = rs.Fields(QStringLiteral("FTpPsw"));
      if (!h.IsNull() && !u.IsNull() && !p.IsNull()) {
        host = h.ToString();
        user = u.ToString();
        password = p.ToString();
        haveRow = true;
      }
    }
  }
  if (!haveRow || host.isEmpty() || user.isEmpty() || password.isEmpty()) {
    ftp_.SetRemoteHost(c_.Settings.DefaultFtpHost);
    ftp_.SetRemotePort(shell::ReadInt32(db::Value(c_.FtpPort)));
    ftp_.SetUser(c_.FtpId);
    ftp_.SetPassword(c_.FtpPassword);
  } else {
    ftp_.SetRemoteHost(host);
    ftp_.SetRemotePort(21);
    ftp_.SetUser(user);
    ftp_.SetPassword(password);
  }
  ftp_.SetPassiveFlag(true);
  ftp_.OpenSession();
}

void VerUp::Run(const QString& kind) {
  if (c_.cnHead.State() == 1) c_.cnHead.Close();
  ConnectVersionDb(c_);

  OpenFtp();
  folder_ = ftp_.RemoteHost() == c_.Settings.AltUpdateFtpHost ? QStringLiteral("anon_ftp/pub/PRO_NEW/")
                                                              : QStringLiteral("PRO_NEW_Win7/");
  status_ = QStringLiteral("VerUpTreat:開始");

  if (ftp_.hFTP() == 0) {
    shell::LogSet(c_, QStringLiteral("VerUpTreat:FTPサーバに接続できませんでした"), QStringLiteral("YES"));
  } else {
    status_ = QStringLiteral("VerUpTreat:開始2");
    if (kind != QStringLiteral("INIT")) Handle(kTideprime, false);
    if (kind != QStringLiteral("MAIN")) Handle(kTidehall, false);
    if (c_.CtiFlg == QStringLiteral("1")) Handle(kPelmoCti, true);
    Handle(kTidepost, false);

    Step([&] { status_ = QStringLiteral("VerUpTreat:") + folder_ + QStringLiteral("QuillorTreat.exe"); });
    RemoveQuillor();
    Step([&] { ftp_.CloseSession(); });
    status_ = QStringLiteral("VerUpTreat:終了");
  }

  WriteVersions();
  Step([&] {
    if (c_.cnHead.State() == 1) c_.cnHead.Close();
  });
}

void VerUp::Handle(const Program& p, bool ctiNumber) {
  status_ = QStringLiteral("VerUpTreat:") + folder_ + p.remote;
  QString flag;
  Step([&] { flag = VerUpKanriCheck(c_, p.kindCode); });
  bool wanted = false;
  bool ctiEnded = false;
  if (ctiNumber) {
    // The CTI flag is read as a number; one that is not (an empty result
    // after an error) ends the operation through its error line.
    Step([&] { wanted = shell::ReadInt32(db::Value(flag)) == 1; });
    if (wanted) Step([&] { ctiEnded = ExeWakeEnd(c_); });
  } else {
    wanted = flag == QStringLiteral("1");
  }
  if (!wanted) return;

  const QString failed = QStringLiteral("VerUpTreat:更新できませんでした(") + p.base + QStringLiteral(".exe)");
  if (!Download(p)) {
    shell::LogSet(c_, failed, QStringLiteral("YES"));
    // The CTI program was ended for a build that did not arrive: start the
    // installed one again rather than leave the store without it.
    if (ctiEnded) sys::StartDetached(c_.MapPath(kCtiStartPath), {});
    return;
  }
  if (resume_) {
    // Errors are skipped from here on, but a program whose files could not
    // be put in place is not reported as updated.
    try {
      Replace(p);
    } catch (...) {
      shell::LogSet(c_, failed, QStringLiteral("YES"));
      return;
    }
  } else {
    Replace(p);
  }

  if (&p == &kPelmoCti) {
    resume_ = true;
    sys::StartDetached(c_.MapPath(kCtiStartPath), {});
  }
  Step([&] {
    c_.cnHead.Execute(QStringLiteral("update バージョン管理テーブル set ") + p.flag +
                      QStringLiteral(" = '2'") + HostWhere(c_));
  });
  shell::LogSet(c_, QStringLiteral("VerUpTreat:VerUp成功(") + p.base + QStringLiteral(".exe)"),
                QStringLiteral("YES"));
}

// Fetches the program and its signature and checks the signature. False
// when either transfer fails or the signature does not hold; the unverified
// download is then removed.
bool VerUp::Download(const Program& p) {
  const QString remote = folder_ + p.remote;
  const QString fresh = Local(p.base, QStringLiteral(".new"));
  const QString sig = fresh + QStringLiteral(".sig");
  bool ok = false;
  Step([&] {
    RemoveIfExists(sig);
    if (ftp_.GetFile(remote, fresh, false, 0) == 0) return;
    if (ftp_.GetFile(remote + QStringLiteral(".sig"), sig, false, 0) == 0) {
      RemoveIfExists(sig);
      RemoveIfExists(fresh);
      return;
    }
    ok = sys::VerifyFileSignature(fresh, sig, c_.Settings.SignaturePublicKey);
    RemoveIfExists(sig);
    if (!ok) RemoveIfExists(fresh);
  });
  return ok;
}

void VerUp::Replace(const Program& p) {
  const QString exe = Local(p.base, QStringLiteral(".exe"));
  const QString bk1 = Local(p.base, QStringLiteral(".bk1"));
  const QString bk2 = Local(p.base, QStringLiteral(".bk2"));
  if (QFileInfo::exists(bk1)) CopyOver(bk1, bk2);
  if (QFileInfo::exists(exe)) CopyOver(exe, bk1);
  CopyOver(Local(p.base, QStringLiteral(".new")), exe);
}

void VerUp::RemoveQuillor() {
  for (const char* ext : {".exe", ".new", ".bk1", ".bk2"}) {
    Step([&] { RemoveIfExists(Local(QStringLiteral("QuillorTreat"), QString::fromLatin1(ext))); });
  }
}

void VerUp::WriteVersions() {
  struct Item {
    QString column;
    QString value;  // statement text of the value
  };
  auto version = [&](const QString& base) {
    const QString v = shell::FileVerGet(Local(base, QStringLiteral(".exe")));
    return v.isEmpty() ? QStringLiteral("Null") : sql::Quote(v);
  };
  auto written = [&](const QString& base) {
    QFileInfo fi(Local(base, QStringLiteral(".exe")));
    if (!fi.exists()) return QStringLiteral("Null");
    return sql::Quote(fi.lastModified().toString(QStringLiteral("yyyy/MM/dd H:mm:ss")));
  };
  QString text;
  Step([&] {
    const Item items[] = {
        {QStringLiteral("TPVer1"), version(QStringLiteral("Tideprime"))},
        {QStringLiteral("TPVer2"), version(QStringLiteral("Tidehall"))},
        {QStringLiteral("TPVer3"), version(QStringLiteral("Tidepost"))},
        {QStringLiteral("CTI"), version(QStringLiteral("PelmoCTI"))},
        {QStringLiteral("TPVer1_更新日"), written(QStringLiteral("Tideprime"))},
        {QStringLiteral("TPVer2_更新日"), written(QStringLiteral("Tidehall"))},
        {QStringLiteral("TPVer3_更新日"), written(QStringLiteral("Tidepost"))},
        {QStringLiteral("CTI_更新日"), written(QStringLiteral("PelmoCTI"))},
        {QStringLiteral("Quillor_更新日"), written(QStringLiteral("QuillorTreat"))},
    };
    text = QStringLiteral("update バージョン管理テーブル set ");
    for (std::size_t i = 0; i < std::size(items); ++i) {
      text += u' ' + items[i].column + QStringLiteral(" = ") + items[i].value;
      if (i + 1 < std::size(items)) text += u',';
    }
    text += HostWhere(c_);
  });
  Step([&] { c_.cnHead.Execute(text); });
}

}  // namespace

void VerUpTreat(shell::Common& c, ftp::McWinFTP& ftp, const QString& kind) {
  VerUp run(c, ftp);
  try {
    run.Run(kind);
  } catch (...) {
    // The status text says how far the operation came.
    shell::LogSet(c, QStringLiteral("VerUpTreat:") + shell::CurrentErrorDescription() + u' ' + run.Status(),
                  QStringLiteral("YES"));
  }
}

QString VerUpKanriCheck(shell::Common& c, const QString& kind) {
  QString column;
  for (const Program* p : {&kTideprime, &kTidehall, &kTidepost, &kPelmoCti})
    if (kind == p->kindCode) column = u' ' + p->flag;
  try {
    const QString q = QStringLiteral("Select") + column + QStringLiteral(" From バージョン管理テーブル") +
                      HostWhere(c);
    try {
      if (c.cnHead.State() == 1) c.cnHead.Close();
    } catch (...) {
    }
    ConnectVersionDb(c);
    db::Recordset rs = c.cnHead.Execute(q);
    if (rs.Eof()) return QStringLiteral("0");
    const db::Value& v = rs.Fields(0);
    return v.IsNull() ? QStringLiteral("0") : v.ToString();
  } catch (...) {
    shell::LogHandler(c, QStringLiteral("(VerUpKanriCheck):"), shell::CurrentErrorDescription());
    return QString();
  }
}

QString PcNameGet(shell::Common& c) { return NameOrLog(c, "(PcNameGet):", sys::HostName); }

QString LoginNm(shell::Common& c) { return NameOrLog(c, "(LoginNm):", sys::UserName); }

bool ExeWakeEnd(shell::Common& c) {
  try {
    for (const sys::ProcessEntry& p : sys::RunningProcesses()) {
      if (p.caption != kCtiCaption) continue;
      // A process that cannot be ended (another user's) is passed over.
      if (sys::KillProcess(p.pid)) return true;
    }
    return false;
  } catch (...) {
    shell::LogHandler(c, QStringLiteral("(ExeWakeEnd):"), shell::CurrentErrorDescription());
    return false;
  }
}

std::int32_t ExeRunWait(const QString& commandLine, std::int32_t show, std::int32_t milliseconds) {
  return sys::RunWait({commandLine, sys::WindowModeFor(show)}, milliseconds);
}

}  // namespace transfer
