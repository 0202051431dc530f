#pragma once
// Loopback ports for tests of connections to a server that is down or that
// never answers. Addresses are in the "host,port" form of a Network Address.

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

}  // namespace tpt
