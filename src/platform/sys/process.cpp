/*
 * Starts and watches child processes with posix_spawnp and waitpid, and reads process, host and
 * user facts from /proc and the C library. Spawn is the single starting point. RunWait,
 * StartDetached, SpawnQuiet and RunCapture differ in how the child's streams are set up and in who
 * collects its exit: a wait in the same call, a detached reaper thread, or the caller through
 * CollectChild and EndChild for pids from SpawnQuiet.
 */
#include "platform/sys/process.h"

#include <QByteArray>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The process environment, passed to posix_spawnp so that children inherit it.
extern char** environ;

namespace sys {

namespace {

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// The executable's file name of a /proc entry; "" when it cannot be read.
QString ExecutableName(const QString& procDir) {
  QByteArray link = QFile::encodeName(procDir + QStringLiteral("/exe"));
  char buf[4096];
  ssize_t n = ::readlink(link.constData(), buf, sizeof buf - 1);
  // This fails, for example, when access is denied or the entry has no executable link, and
  // RunningProcesses then leaves that pid out.
  if (n <= 0) return {};
  // readlink adds no terminating zero, so exactly n bytes are taken.
  QString target = QFile::decodeName(QByteArray(buf, static_cast<int>(n)));
  // An executable replaced on disk after the start reads "<path> (deleted)".
  const QString deleted = QStringLiteral(" (deleted)");
  if (target.endsWith(deleted)) target.chop(deleted.size());
  return QFileInfo(target).fileName();
}

int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Shell convention: a child ended by SIGKILL (9) reports 137, and a stopped or other status
  // gives -1.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// waitpid, repeated when interrupted.
pid_t WaitPid(pid_t pid, int* status, int flags) {
  pid_t r;
  do {
    r = ::waitpid(pid, status, flags);
  } while (r < 0 && errno == EINTR);
  return r;
}

// Collects the exit of a child that nobody waits for, so it leaves no zombie.
void ReapInBackground(pid_t pid) {
  // A detached thread blocks in waitpid until the child exits; its status is discarded.
  std::thread([pid] {
    int status = 0;
    WaitPid(pid, &status, 0);
  }).detach();
}

// How the child's standard streams are set up.
enum class Streams { Inherit, Quiet, Capture };

// Starts the program; the pid, or -1 with errno's text in *why. With
// Streams::Capture, *readEnd receives the read end of its stdout pipe.
pid_t Spawn(const QString& program, const QStringList& arguments, QString* why,
            Streams streams = Streams::Inherit, int* readEnd = nullptr) {
  // store owns the encoded bytes that argv points into, so it must outlive the spawn call.
  std::vector<QByteArray> store;
  store.reserve(arguments.size() + 1);
  store.push_back(QFile::encodeName(program));
  for (const QString& a : arguments) store.push_back(a.toLocal8Bit());
  std::vector<char*> argv;
  for (QByteArray& b : store) argv.push_back(b.data());
  argv.push_back(nullptr);

  // The child starts with the default disposition of the signals a parent
  // may have ignored.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  // Without this, signals that this process ignores would stay ignored in the child across exec.
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeFds[2] = {-1, -1};
  if (streams != Streams::Inherit) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (streams == Streams::Capture) {
      // O_CLOEXEC keeps both pipe ends out of the child and out of other spawned programs; dup2
      // onto descriptor 1 gives the child a copy without that flag.
      if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        int err = errno;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (why) *why = ErrnoText(err);
        return -1;
      }
      posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    } else {
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }

  pid_t pid = -1;
  // posix_spawnp searches PATH when the program name has no slash, and it returns an error number
  // instead of setting errno.
  int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent must close its write end, or reads on the pipe would never see the end of output
  // while this process still holds it.
  if (pipeFds[1] >= 0) ::close(pipeFds[1]);
  if (rc != 0) {
    if (pipeFds[0] >= 0) ::close(pipeFds[0]);
    if (why) *why = ErrnoText(rc);
    return -1;
  }
  if (readEnd) *readEnd = pipeFds[0];
  return pid;
}

}  // namespace

std::vector<ProcessEntry> RunningProcesses() {
  std::vector<ProcessEntry> out;
  QDir proc(QStringLiteral("/proc"));
  const QStringList names = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    bool ok = false;
    qint64 pid = name.toLongLong(&ok);
    // Only numeric /proc entries are processes; entries such as "self" fail the number check.
    if (!ok || pid <= 0) continue;
    QString caption = ExecutableName(QStringLiteral("/proc/") + name);
    if (caption.isEmpty()) continue;
    out.push_back({pid, caption});
  }
  // Directory names order as text, with "10" before "9", so the pids are sorted as numbers here.
  std::sort(out.begin(), out.end(),
            [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
  return out;
}

bool KillProcess(std::int64_t pid, QString* why) {
  // kill with 0 or a negative pid would signal a whole process group, and -1 would signal every
  // process, so such pids are refused.
  if (pid <= 0) {
    if (why) *why = ErrnoText(ESRCH);
    return false;
  }
  if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0) {
    if (why) *why = ErrnoText(errno);
    return false;
  }
  return true;
}

int WindowModeFor(int show) {
  switch (show) {
    case 0:
    case 2:
    case 3:
    case 4:
    case 6:
      // The listed values pass through unchanged; any other value, such as 5 or -1, becomes 1.
      return show;
    default:
      return 1;
  }
}

QStringList SplitCommandLine(const QString& commandLine) {
  return QProcess::splitCommand(commandLine);
}

std::int32_t RunWait(const RunRequest& request, std::int32_t milliseconds) {
  QStringList parts = SplitCommandLine(request.commandLine);
  // A blank command line gives no program to run.
  if (parts.isEmpty()) return -1;
  QString program = parts.takeFirst();
  pid_t pid = Spawn(program, parts, nullptr);
  if (pid < 0) return -1;

  int status = 0;
  bool ended = false;
  auto tryReap = [&](int flags) {
    if (WaitPid(pid, &status, flags) == pid) ended = true;
  };

  // A negative time waits without limit. Zero checks once and returns kStillActive when the child
  // is still running.
  if (milliseconds < 0) {
    tryReap(0);
  } else {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    auto pause = std::chrono::microseconds(200);
    for (;;) {
      tryReap(WNOHANG);
      if (ended) break;
      auto now = Clock::now();
      if (now >= deadline) break;
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
      std::this_thread::sleep_for(std::min(pause, left));
      // Sleeps grow 200, 400, 800 µs and onward up to a 10 ms cap, never past the deadline, so a
      // short run is noticed quickly without a busy loop.
      pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
  }

  std::int32_t code = ended ? DecodeStatus(status) : kStillActive;
  if (!ended) {
    // With a positive time limit the child is ended by force and collected; with zero it keeps
    // running and a background thread collects it.
    if (milliseconds > 0) {
      ::kill(pid, SIGKILL);
      tryReap(0);
    } else {
      ReapInBackground(pid);  // left running, as asked
    }
  }
  return code;
}

bool StartDetached(const QString& program, const QStringList& arguments, QString* why) {
  pid_t pid = Spawn(program, arguments, why);
  if (pid < 0) return false;
  ReapInBackground(pid);
  return true;
}

std::int64_t SpawnQuiet(const QString& program, const QStringList& arguments, QString* why) {
  // Nothing here waits for this child; the caller collects it with CollectChild or EndChild.
  return Spawn(program, arguments, why, Streams::Quiet);
}

bool CollectChild(std::int64_t pid, bool block, int* code) {
  int status = 0;
  pid_t r = WaitPid(static_cast<pid_t>(pid), &status, block ? 0 : WNOHANG);
  if (r == static_cast<pid_t>(pid)) {
    if (code) *code = DecodeStatus(status);
    return true;
  }
  // waitpid fails, for example with ECHILD, when the pid was already collected or was never a
  // child of this process.
  if (r < 0) {  // not our child (any more): nothing left to wait for
    if (code) *code = -1;
    return true;
  }
  // Only the non-blocking call gets here: the child is still running.
  return false;
}

void EndChild(std::int64_t pid) {
  if (CollectChild(pid, false, nullptr)) return;
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  // Up to 50 checks 10 ms apart give the child about half a second to exit after SIGTERM before it
  // is killed.
  for (int i = 0; i < 50; ++i) {
    if (CollectChild(pid, false, nullptr)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(static_cast<pid_t>(pid), SIGKILL);
  CollectChild(pid, true, nullptr);
}

std::int32_t RunCapture(const QString& program, const QStringList& arguments, int timeoutMs,
                        QByteArray* output, QString* why) {
  int fd = -1;
  pid_t pid = Spawn(program, arguments, why, Streams::Capture, &fd);
  if (pid < 0) return -1;
  using Clock = std::chrono::steady_clock;
  // One deadline covers both reading the output and waiting for the exit; a negative time acts as
  // zero and times out at once.
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  bool timedOut = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fd, POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A poll failure other than EINTR ends the reading without counting as a time-out, and the
      // exit is still awaited until the deadline.
      timedOut = n == 0;
      break;
    }
    char buf[4096];
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    // read returns 0 once every writer has closed the pipe, including any program the child passed
    // its stdout on to.
    if (got <= 0) break;  // end of output
    if (output) output->append(buf, static_cast<int>(got));
  }
  ::close(fd);
  int code = -1;
  while (!timedOut) {  // the output has ended; the exit follows
    if (CollectChild(pid, false, &code)) return code;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(pid, SIGKILL);
  CollectChild(pid, true, nullptr);
  if (why) *why = QStringLiteral("time-out");
  return kStillActive;
}

QString HostName(QString* why) {
  char buf[256] = {};
  // The zeroed buffer and the byte held back keep the name terminated even when gethostname
  // truncates it.
  if (::gethostname(buf, sizeof buf - 1) != 0) {
    if (why) *why = ErrnoText(errno);
    return {};
  }
  return QString::fromLocal8Bit(buf).trimmed();
}

QString UserName(QString* why) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system sets no size limit; a fixed size is used then.
  if (size <= 0) size = 16384;
  std::vector<char> buf(static_cast<std::size_t>(size));
  passwd pw{};
  passwd* found = nullptr;
  // The effective user id is looked up. getpwuid_r returns an error number, and a zero result with
  // no entry means the id has no user entry.
  int rc = ::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found);
  if (rc != 0 || found == nullptr) {
    if (why) *why = rc != 0 ? ErrnoText(rc) : QStringLiteral("no user entry for this process");
    return {};
  }
  return QString::fromLocal8Bit(found->pw_name);
}

}  // namespace sys
