#include "support/db/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tpt {

namespace {

// A socket bound to a free loopback port; listening when backlog > 0.
int BoundSocket(int backlog, int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("no socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      (backlog > 0 && ::listen(fd, backlog) != 0)) {
    ::close(fd);
    throw std::runtime_error("no loopback port");
  }
  port = ntohs(addr.sin_port);
  return fd;
}

QString LoopbackAddress(int port) { return QStringLiteral("127.0.0.1,%1").arg(port); }

}  // namespace

QString ClosedPortAddress() {
  int port = 0;
  ::close(BoundSocket(0, port));  // bound, never listening: refused
  return LoopbackAddress(port);
}

SilentServer::SilentServer() { fd_ = BoundSocket(8, port_); }

SilentServer::~SilentServer() {
  if (fd_ >= 0) ::close(fd_);
}

QString SilentServer::Address() const { return LoopbackAddress(port_); }

}  // namespace tpt
