#include "conn_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace conntest {

namespace {

// A bound loopback socket on a free port; listening when backlog > 0.
int BoundSocket(int backlog, int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  if (backlog > 0) ::listen(fd, backlog);
  return fd;
}

}  // namespace

QString ClosedPortAddress() {
  int port = 0;
  const int fd = BoundSocket(0, port);  // bound, never listening: refused
  ::close(fd);
  return QStringLiteral("127.0.0.1,%1").arg(port);
}

SilentServer::SilentServer() { fd_ = BoundSocket(8, port_); }

SilentServer::~SilentServer() {
  if (fd_ >= 0) ::close(fd_);
}

QString SilentServer::Address() const { return QStringLiteral("127.0.0.1,%1").arg(port_); }

}  // namespace conntest

#include "shell/sql_literal.h"

namespace conntest {

StoreRows::StoreRows(tpt::Env& env) {
  env.CreateStoreFile();
  cn_ = env.OpenStoreFile();
  cn_.Execute(QStringLiteral("delete from 管理テーブル"));
  cn_.Execute(QStringLiteral("delete from 変数テーブル"));
}

void StoreRows::Control(const QString& memberNo, const QString& newTaxRate, const QString& name,
                        const QString& hasuKbn) {
  cn_.Execute(QStringLiteral("insert into 管理テーブル (会員番号, 会員名, 処理日, 新消費税率, 旧消費税率, "
                             "新消費税開始日, 丸め区分, 端数処理区分) values (") +
              memberNo + QStringLiteral(", ") + name + QStringLiteral(", #2024/04/01#, ") + newTaxRate +
              QStringLiteral(", 8, #2019/10/01#, 1, ") + hasuKbn + QStringLiteral(")"));
}

void StoreRows::Variable(const QString& storeCode, const QString& code, const QString& value) {
  cn_.Execute(QStringLiteral("insert into 変数テーブル (会員番号, コード, 変数) values (") +
              shell::sql::Quote(storeCode) + QStringLiteral(", ") + shell::sql::Quote(code) +
              QStringLiteral(", ") + value + QStringLiteral(")"));
}

db::Connection CreateStoreServer(tpt::Env& env) {
  db::Connection::CreateDatabaseFile(env.ServerFolder() + QStringLiteral("/pelmoSQL.sqlite"));
  db::Connection cn = env.OpenServer(QStringLiteral("pelmoSQL"));
  tpt::ApplySchema(cn, QStringLiteral("store/15_staff.sql"));
  return cn;
}

}  // namespace conntest
