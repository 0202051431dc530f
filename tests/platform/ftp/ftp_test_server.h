#pragma once
// FTP servers for the tests, run by the system's /usr/bin/python3 on
// 127.0.0.1 on a free port: a real one (ftp_server.py, pyftpdlib) with one
// user and a temporary home folder, and a hostile one (hostile_ftp_server.py)
// that sends too much or too little. The destructor ends a server, and a
// server ends by itself when this process is gone. Also a loopback port where
// no server listens, for failed connections.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tpt {

// A loopback port held bound, without listening, while the object lives:
// every connection to it is refused, and no other program can take it.
class RefusingPort {
 public:
  RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    auto* any = reinterpret_cast<sockaddr*>(&address);
    if (fd_ < 0 || ::bind(fd_, any, size) != 0 || ::getsockname(fd_, any, &size) != 0) return;
    port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  int Port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

// A server script (a file next to this header) run by the system's
// /usr/bin/python3; it prints "PORT <n>" once it listens on 127.0.0.1. The
// destructor ends it.
class ScriptServer {
 public:
  static constexpr const char* kPython = "/usr/bin/python3";

  ScriptServer() = default;
  ~ScriptServer() { Stop(); }
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;

  void Stop() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  QString Error() const { return error_; }
  int Port() const { return port_; }

  // The next line the server prints, without its line end; "" when none
  // comes within `msecs`.
  QByteArray ReadLine(int msecs) {
    const QDeadlineTimer deadline(msecs);
    while (!out_.contains('\n')) {
      if (deadline.hasExpired() || !process_.waitForReadyRead(int(deadline.remainingTime()))) return {};
      out_ += process_.readAllStandardOutput();
    }
    const qsizetype end = out_.indexOf('\n');
    const QByteArray line = out_.left(end).trimmed();
    out_.remove(0, end + 1);
    return line;
  }

 protected:
  // Starts the script and waits until it listens. False (see Error()) when
  // it does not come up within ten seconds.
  bool StartScript(const QString& script, const QStringList& args) {
    // The scripts stand beside this header; the build names their folder, as
    // __FILE__ may be a relative path (a compiler cache rewrites it).
    const QString path = QStringLiteral(TP_FTP_SCRIPTS_DIR) + u'/' + script;
    process_.start(QString::fromLatin1(kPython), QStringList{path} + args);
    if (!process_.waitForStarted(10000)) {
      error_ = QStringLiteral("cannot start %1: %2").arg(QString::fromLatin1(kPython), process_.errorString());
      return false;
    }
    const QByteArray line = ReadLine(10000);
    if (line.isEmpty()) {
      error_ = QStringLiteral("the FTP server did not start: ") + QString::fromUtf8(process_.readAllStandardError());
      Stop();
      return false;
    }
    port_ = line.split(' ').value(1).toInt();
    if (port_ > 0) return true;
    error_ = QStringLiteral("the FTP server gave no port: ") + QString::fromUtf8(line);
    Stop();
    return false;
  }

 private:
  QProcess process_;
  QByteArray out_;
  int port_ = 0;
  QString error_;
};

// ftp_server.py (pyftpdlib) with one user and a temporary home folder. Start
// it once per test suite; the server ends by itself when this process is gone
// (see ftp_server.py).
class FtpTestServer : public ScriptServer {
 public:
  // mlsd false: a server that only knows LIST.
  explicit FtpTestServer(bool mlsd = true) : mlsd_(mlsd) {}
  ~FtpTestServer() { Stop(); }

  bool Start() {
    QDir().mkpath(Home());
    QStringList args{Home(), User(), Password(), QStringLiteral("--commands"), CommandFile()};
    if (!mlsd_) args << QStringLiteral("--no-mlsd");
    return StartScript(QStringLiteral("ftp_server.py"), args);
  }

  QString Home() const { return dir_.filePath(QStringLiteral("home")); }
  QString User() const { return QStringLiteral("store01"); }
  QString Password() const { return QStringLiteral("Pw-9f3k!x"); }

  // Empties the home folder.
  void ClearHome() {
    QDir(Home()).removeRecursively();
    QDir().mkpath(Home());
  }

  // The commands (verbs) received so far, in order.
  QStringList Commands() const {
    QFile f(CommandFile());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }
  void ClearCommands() { QFile::remove(CommandFile()); }

 private:
  QString CommandFile() const { return dir_.filePath(QStringLiteral("commands.log")); }

  bool mlsd_;
  QTemporaryDir dir_;
};

// hostile_ftp_server.py in one of its modes ("listing", "reply", "short").
class HostileFtpServer : public ScriptServer {
 public:
  explicit HostileFtpServer(const QString& mode) : mode_(mode) {}
  bool Start() { return StartScript(QStringLiteral("hostile_ftp_server.py"), {mode_}); }

 private:
  QString mode_;
};

// A test suite with one server for all its tests; each test starts with an
// empty home folder and no recorded commands.
class FtpServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new FtpTestServer();
    if (!server_->Start()) {
      ADD_FAILURE() << server_->Error().toStdString();
      delete server_;
      server_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(server_, nullptr) << "no FTP server";
    server_->ClearHome();
    server_->ClearCommands();
  }

  static inline FtpTestServer* server_ = nullptr;
};

}  // namespace tpt
