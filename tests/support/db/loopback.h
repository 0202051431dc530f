#pragma once
// Loopback ports for tests of connections to a server that is down or that
// never answers. Addresses are in the "host,port" form of a Network Address.

#include <QByteArray>
#include <QString>

namespace tpt {

// A loopback address on which nothing listens: connections are refused.
QString ClosedPortAddress();

// A loopback TCP port that accepts connections but never answers.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  QString Address() const;  // "127.0.0.1,<port>"

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A listening loopback TCP socket that never answers, to see what a client
// sends first. Bound to `ip` and `port` (0: a free port); Bound() is false
// when that address cannot be taken.
class FirstBytesListener {
 public:
  FirstBytesListener(const char* ip, int port);
  ~FirstBytesListener();
  FirstBytesListener(const FirstBytesListener&) = delete;
  FirstBytesListener& operator=(const FirstBytesListener&) = delete;

  bool Bound() const { return fd_ >= 0; }
  QString Error() const { return error_; }
  QString Host() const { return host_; }
  int Port() const { return port_; }

  // What the first connection not yet taken sent (its first bytes, up to
  // 64), waiting up to `msecs` for it; empty when none came.
  QByteArray FirstBytes(int msecs);

 private:
  int fd_ = -1;
  int port_ = 0;
  QString host_;
  QString error_;
};

}  // namespace tpt
