/*
 * Uploads the store's backup files and a bundle of log files to the backup FTP server. The two
 * archive operations share one path: make sure c:\temp exists, build an archiver command line from
 * fixed Windows paths, run it through Unlha with c.MapPath as the path translator, open a passive
 * session with the store's account, put the .lzh under Bak/ or logs/, then close the session.
 * MDBDataSend skips the archiver and puts the files as they are. Paths stay in Windows form until
 * used, when MapPath converts them. Every operation catches its own errors and logs them with its
 * "(op):" tag, so none throws to its caller.
 */
#include "transfer/archive_send.h"

#include "platform/ftp/mc_win_ftp.h"
#include "platform/lzh/unlha.h"
#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>


namespace transfer {

namespace {

// All paths here are in Windows form; each use maps them through c.MapPath, either directly or
// through the mapper handed to Unlha.
const QString kTempFolder = QStringLiteral("c:\\temp");
const QString kPelmoDat = QStringLiteral("c:\\front\\data\\pelmo.dat");
const QString kMdbBak = QStringLiteral("c:\\front\\data\\m_quillor97.bak");
const QString kMdbBak2 = QStringLiteral("c:\\front\\data\\m_quillor97_2.bak");
const QString kIniFile = QStringLiteral("c:\\front\\Tidepost\\TidepostPro.ini");
const QString kErrLog = QStringLiteral("c:\\front\\Tidepost\\Err.log");
const QString kErrLogCopy = QStringLiteral("c:\\front\\Tidepost\\CErr.log");
const QString kJidoErrLog = QStringLiteral("C:\\temp\\JIDO\\Err.log");
const QString kJidoErrLogCopy = QStringLiteral("C:\\temp\\JIDO\\JidoErr.log");

// Log files 3 to 8 of the log archive, taken when they exist.
const QStringList& OtherLogs() {
  // Built once on first call; each entry goes into the log archive under its own path, with no
  // copy made.
  static const QStringList files = {
      QStringLiteral("c:\\front\\pelmo2\\Err.log"),
      QStringLiteral("c:\\front\\Pelmo2\\CTIErr.log"),
      QStringLiteral("c:\\front\\Pelmo2\\ChashCanger.Log"),
      QStringLiteral("C:\\OPOS\\VEV\\LOG\\VT100.LOG"),
      QStringLiteral("c:\\front\\Pelmo2\\ChashCanger_元金登録.Log"),
      QStringLiteral("c:\\front\\Tidepost\\Haishin.log"),
  };
  return files;
}

// The transfer type passed to every PutFile call.
constexpr std::int32_t kBinary = 0;

// Carries no error number, only the description, which the catching operation then logs.
shell::AppError Failure(const QString& description) {
  return shell::AppError(0, QString(), description);
}

// Logged as "<ProgramName>(op):message" with the flag "YES".
void Log(shell::Common& c, const QString& op, const QString& message) {
  shell::LogSet(c, c.ProgramName + QLatin1Char('(') + op + QStringLiteral("):") + message, QStringLiteral("YES"));
}

// c:\temp, created when it does not exist.
void EnsureTempFolder(shell::Common& c) {
  const QString folder = c.MapPath(kTempFolder);
  if (QFileInfo(folder).isDir()) return;
  // A folder that cannot be made ends the calling operation through its catch, logged as error 76.
  if (!QDir().mkpath(folder))
    throw shell::AppError(76, QString(), QStringLiteral("パスが見つかりません。"));
}

// The backup server and the store's account, passive mode; opens the session.
void OpenBackupSession(shell::Common& c, ftp::McWinFTP& ftp) {
  ftp.SetRemoteHost(c.Settings.DefaultFtpHost);
  // FtpPort is read through db::Value, so a value that is not a number throws and the calling
  // operation ends in its catch.
  ftp.SetRemotePort(shell::ReadInt32(db::Value(c.FtpPort)));
  ftp.SetUser(c.FtpId);
  ftp.SetPassword(c.FtpPassword);
  ftp.SetPassiveFlag(true);
  ftp.OpenSession();
}

int Archive(shell::Common& c, const QString& commandLine) {
  QString output;
  // The archiver's text output is discarded; only the return code is used, and 0 means success.
  return lzh::Unlha(commandLine, output, [&c](const QString& p) { return c.MapPath(p); });
}

// Copies source over an older copy.
void CopyOver(shell::Common& c, const QString& source, const QString& copy) {
  const QString from = c.MapPath(source), to = c.MapPath(copy);
  QFile old(to);
  // The old copy is removed first because QFile::copy does not overwrite an existing file.
  if (old.exists() && !old.remove()) throw Failure(old.errorString());
  QFile in(from);
  if (!in.copy(to)) throw Failure(in.errorString());
}

void Remove(shell::Common& c, const QString& windowsPath) {
  QFile f(c.MapPath(windowsPath));
  // A missing file is not an error; only a failed removal of an existing one throws.
  if (f.exists() && !f.remove()) throw Failure(f.errorString());
}

bool Exists(shell::Common& c, const QString& windowsPath) {
  // Directories with the same name do not count.
  return QFileInfo(c.MapPath(windowsPath)).isFile();
}

}  // namespace

void MDBDataSend_LZH(shell::Common& c, ftp::McWinFTP& ftp) {
  const QString op = QStringLiteral("MDBDataSend_LZH");
  try {
    EnsureTempFolder(c);
    const QString base = kTempFolder + QLatin1Char('\\') + c.StoreCode;
    // With StoreCode 0123 on a non-server store this gives "a -n c:\temp\0123
    // c:\front\data\m_quillor97.bak c:\front\data\m_quillor97_2.bak", and the upload then reads
    // c:\temp\0123.lzh.
    QString command = QStringLiteral("a -n ") + base;
    if (c.StoreIsServer())
      command += QLatin1Char(' ') + kPelmoDat;
    else
      command += QLatin1Char(' ') + kMdbBak + QLatin1Char(' ') + kMdbBak2;
    // On failure nothing is sent and no connection is made.
    if (Archive(c, command) != 0) {
      Log(c, op, QStringLiteral("圧縮に失敗しました。"));
      return;
    }
    OpenBackupSession(c, ftp);
    // A zero handle means the session did not open, so nothing is put or closed.
    if (ftp.hFTP() == 0) {
      Log(c, op, QStringLiteral("FTPサーバに接続できませんでした"));
      return;
    }
    if (ftp.PutFile(c.MapPath(base + QStringLiteral(".lzh")),
                    QStringLiteral("Bak/") + c.StoreCode + QStringLiteral(".lzh"), kBinary) == 0)
      Log(c, op, QStringLiteral("送信できませんでした"));
    ftp.CloseSession();
  } catch (...) {
    shell::LogHandler(c, QLatin1Char('(') + op + QStringLiteral("):"), shell::CurrentErrorDescription());
  }
}

void MDBDataSend(shell::Common& c, ftp::McWinFTP& ftp) {
  const QString op = QStringLiteral("MDBDataSend");
  try {
    OpenBackupSession(c, ftp);
    if (ftp.hFTP() == 0) {
      Log(c, op, QStringLiteral("FTPサーバに接続できませんでした"));
      return;
    }
    // Each file's failure is logged on its own, so a failed first file does not stop the second.
    auto send = [&](const QString& local, const QString& remoteSuffix, const QString& shownName) {
      if (ftp.PutFile(c.MapPath(local), QStringLiteral("Bak/") + c.StoreCode + remoteSuffix, kBinary) == 0)
        Log(c, op, QStringLiteral("送信できませんでした(") + shownName + QLatin1Char(')'));
    };
    if (c.StoreIsServer()) {
      send(kPelmoDat, QStringLiteral(".dat"), QStringLiteral("pelmo.dat"));
    } else {
      send(kMdbBak, QStringLiteral(".mdb"), QStringLiteral("m_quillor97.bak"));
      send(kMdbBak2, QStringLiteral("_2.mdb"), QStringLiteral("m_quillor97_2.bak"));
    }
    ftp.CloseSession();
  } catch (...) {
    shell::LogHandler(c, QLatin1Char('(') + op + QStringLiteral("):"), shell::CurrentErrorDescription());
  }
}

void ErrLogSend(shell::Common& c, ftp::McWinFTP& ftp) {
  const QString op = QStringLiteral("ErrLogSend");
  const QString tag = QLatin1Char('(') + op + QStringLiteral("):");
  QStringList copies;  // made by this run, removed at its end
  try {
    EnsureTempFolder(c);
    const QString base = kTempFolder + QLatin1Char('\\') + c.StoreCode + QStringLiteral("_log");
    QString command = QStringLiteral("a -n ") + base + QLatin1Char(' ') + kIniFile;
    if (Exists(c, kErrLog)) {
      // Listed before copying, so the cleanup at the end also tries to remove a copy whose
      // creation failed part way.
      copies << kErrLogCopy;
      CopyOver(c, kErrLog, kErrLogCopy);
      command += QLatin1Char(' ') + kErrLogCopy;
    }
    for (const QString& file : OtherLogs())
      if (Exists(c, file)) command += QLatin1Char(' ') + file;
    if (Exists(c, kJidoErrLog)) {
      copies << kJidoErrLogCopy;
      CopyOver(c, kJidoErrLog, kJidoErrLogCopy);
      command += QLatin1Char(' ') + kJidoErrLogCopy;
    }
    const int archived = Archive(c, command);
    if (archived != 0) {
      Log(c, op, QStringLiteral("圧縮に失敗しました。"));
    } else {
      OpenBackupSession(c, ftp);
      if (ftp.hFTP() == 0) {
        Log(c, op, QStringLiteral("FTPサーバに接続できませんでした"));
      } else {
        if (ftp.PutFile(c.MapPath(base + QStringLiteral(".lzh")),
                        QStringLiteral("logs/") + c.StoreCode + QStringLiteral("_log.lzh"), kBinary) == 0)
          Log(c, op, QStringLiteral("送信できませんでした"));
        ftp.CloseSession();
        // Removed after the session closes, whether or not PutFile succeeded; skipped when there
        // was no connection or the archiver failed.
        Remove(c, base + QStringLiteral(".lzh"));
      }
    }
  } catch (...) {
    shell::LogHandler(c, tag, shell::CurrentErrorDescription());
  }
  // The copies exist only to be archived.
  for (const QString& copy : copies) {
    // Outside the main try, so the copies are removed after any error; each removal has its own
    // try so one failure does not skip the rest.
    try {
      Remove(c, copy);
    } catch (...) {
      shell::LogHandler(c, tag, shell::CurrentErrorDescription());
    }
  }
}

}  // namespace transfer
