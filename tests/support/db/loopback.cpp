/*
 * Provides loopback TCP endpoints for tests of a server that refuses, stays silent or must be
 * watched. BoundSocket binds to port 0 so the kernel picks a free port, then reads that port back.
 * ClosedPortAddress releases such a port, which was never listening, so connections to it are
 * refused. SilentServer listens but never accepts. FirstBytesListener accepts one waiting
 * connection per FirstBytes call and returns what the client sent first.
 */
#include "support/db/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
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
  // Port 0 lets the kernel choose a free port; getsockname below reads back which one.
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

// The backlog of 8 lets clients complete their connect even though nothing ever accepts.
SilentServer::SilentServer() { fd_ = BoundSocket(8, port_); }

SilentServer::~SilentServer() {
  if (fd_ >= 0) ::close(fd_);
}

QString SilentServer::Address() const { return LoopbackAddress(port_); }

FirstBytesListener::FirstBytesListener(const char* ip, int port) : port_(port), host_(QString::fromLatin1(ip)) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  socklen_t len = sizeof addr;
  // Any failed step leaves fd_ at -1 and puts "ip:port: reason" in error_, so Bound() reports
  // false and FirstBytes returns empty.
  if (fd_ < 0 || ::inet_pton(AF_INET, ip, &addr.sin_addr) != 1 ||
      ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::listen(fd_, 8) != 0) {
    error_ = QStringLiteral("%1:%2: %3").arg(host_).arg(port).arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return;
  }
  // For a requested port of 0 this replaces it with the port actually bound.
  port_ = ntohs(addr.sin_port);
}

FirstBytesListener::~FirstBytesListener() {
  if (fd_ >= 0) ::close(fd_);
}

QByteArray FirstBytesListener::FirstBytes(int msecs) {
  if (fd_ < 0) return {};
  pollfd p{fd_, POLLIN, 0};
  // A timeout or poll error means no client connected within msecs.
  if (::poll(&p, 1, msecs) != 1) return {};
  const int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (conn < 0) return {};
  // A client that gave up has closed its end: what it sent is still there.
  QByteArray bytes(64, '\0');
  pollfd c{conn, POLLIN, 0};
  // Waits up to msecs a second time, now for data; a timeout gives -1, and the resize below turns
  // both -1 and 0 into an empty result.
  const ssize_t n = ::poll(&c, 1, msecs) == 1 ? ::recv(conn, bytes.data(), bytes.size(), 0) : -1;
  ::close(conn);
  // Only one recv is made, so the result holds at most the first 64 bytes the client sent.
  bytes.resize(n > 0 ? n : 0);
  return bytes;
}

}  // namespace tpt
