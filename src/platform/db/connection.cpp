/*
 * Opens a Connection on a backend chosen from the connection string's provider: an SQLite file for
 * the file providers or a "sqlite:" address, or an ODBC source, either through FreeTDS or passed
 * through as given for MSDASQL. Impl holds the backend, the path mapper, the clock and the
 * injected faults. Run counts each statement and checks the faults before the backend executes it.
 * The schema questions run statements limited to one row and turn errors into answers. CommitTrans
 * turns any refusal into CommitRefused after the transaction has ended.
 */
#include "platform/db/connection.h"

#include "platform/db/backend.h"
#include "platform/db/connection_string.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace db {

void RaiseGeneral(const QString& description, const QString& sqlState, std::int64_t native) {
  // Every general failure of this layer is raised through here as a DbError with kGeneralFailure.
  throw DbError(kGeneralFailure, description, sqlState, native);
}

namespace {

QDateTime SystemClock() { return QDateTime::currentDateTime(); }

// With TZ unset, glibc looks at /etc/localtime again (a stat of the file) on
// every local-time conversion, and every date-time a result set hands out is
// one: it cost more than reading the row. Naming that same file in TZ once,
// before the first database opens (the program has one thread then), makes
// glibc read it once; the zone is the same.
void ReadLocalTimeZoneOnce() {
  static std::once_flag once;
  // call_once makes only the first Open check and set TZ; a TZ that is already set is left alone.
  std::call_once(once, [] {
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime"))) {
      qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    }
  });
}

bool IsFileProvider(const QString& provider) {
  // Both names match by prefix and in any case, so any version suffix is accepted.
  return provider.startsWith(QLatin1String("microsoft.ace.oledb"), Qt::CaseInsensitive) ||
         provider.startsWith(QLatin1String("microsoft.jet.oledb"), Qt::CaseInsensitive);
}

// The FreeTDS driver: its library when it can be found, else its registered name.
QString FreeTdsDriver() {
  // The search runs once per process, and its result is kept in the static.
  static const QString driver = [] {
    QStringList candidates;
    const QDir lib(QStringLiteral("/usr/lib"));
    // Each subfolder of /usr/lib is tried for odbc/libtdsodbc.so before the fixed paths, and the
    // first file found wins.
    for (const QString& sub : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      candidates << QStringLiteral("/usr/lib/") + sub + QStringLiteral("/odbc/libtdsodbc.so");
    }
    candidates << QStringLiteral("/usr/lib/odbc/libtdsodbc.so") << QStringLiteral("/usr/lib64/libtdsodbc.so")
               << QStringLiteral("/usr/local/lib/libtdsodbc.so");
    for (const QString& c : candidates) {
      if (QFileInfo::exists(c)) return c;
    }
    return QStringLiteral("FreeTDS");
  }();
  return driver;
}

int ParseTimeout(const QString& text, int fallback) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  // Text that is not a whole number, or is negative, gives fallback: "abc" with fallback 15 gives
  // 15, and " 0" trims to 0 and is kept.
  return ok && v >= 0 ? v : fallback;
}

// A catalog name that stays inside its folder.
bool IsSafeCatalog(const QString& catalog) {
  if (catalog.isEmpty() || catalog == QLatin1String(".") || catalog == QLatin1String("..")) return false;
  for (QChar c : catalog) {
    // Any slash, backslash or NUL fails the name, so catalog plus ".sqlite" names a file directly
    // inside the folder.
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0) return false;
  }
  return true;
}

// Files of the file providers are kept readable by their owner only.
void KeepOwnerOnly(const QString& path) {
  struct stat st;
  const QByteArray p = QFile::encodeName(path);
  // Only the group and other bits are cleared; the owner bits stay, and a failed stat leaves the
  // file as it is.
  if (::stat(p.constData(), &st) == 0 && (st.st_mode & 077) != 0) {
    ::chmod(p.constData(), st.st_mode & 0700);
  }
}

// SQL Server's own port, for an address that names neither a port nor an
// instance. FreeTDS has no port of its own to fall back on (its freetds.conf
// as installed names none): without one it never connects.
constexpr auto kSqlServerPort = "1433";

OdbcTarget SqlServerTarget(const ConnectionString& cs, const QString& address) {
  QString host = address.trimmed();
  if (host.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive)) host = host.mid(4);
  QString port;
  // Examples: "tcp:db1,1500" gives host db1 and port 1500, "db1" gives port 1433, and "db1\inst"
  // gives no port.
  const int comma = host.indexOf(QLatin1Char(','));
  if (comma >= 0) {
    port = host.mid(comma + 1).trimmed();
    host = host.left(comma).trimmed();
  } else if (!host.contains(QLatin1Char('\\'))) {
    // (For host\instance FreeTDS asks the server for the instance's port.)
    port = QString::fromLatin1(kSqlServerPort);
  }
  OdbcTarget t;
  // Descriptions name the address as given, not the host split from it.
  t.server = address.trimmed();
  t.password = cs.Get({"password", "pwd"});
  t.loginTimeout = ParseTimeout(cs.Get({"connect timeout", "connection timeout", "timeout"}), 15);
  QString s = QStringLiteral("Driver=") + OdbcValue(FreeTdsDriver()) + QStringLiteral(";Server=") +
              OdbcValue(host);
  if (!port.isEmpty()) s += QStringLiteral(";Port=") + OdbcValue(port);
  const QString catalog = cs.Get({"initial catalog", "database"});
  if (!catalog.isEmpty()) s += QStringLiteral(";Database=") + OdbcValue(catalog);
  const QString user = cs.Get({"user id", "uid"});
  if (!user.isEmpty()) s += QStringLiteral(";UID=") + OdbcValue(user);
  if (!t.password.isEmpty()) s += QStringLiteral(";PWD=") + OdbcValue(t.password);
  // Every string fixes the client charset to UTF-8 and the TDS version to 7.3.
  s += QStringLiteral(";ClientCharset=UTF-8;TDS_Version=7.3");
  t.connectionString = s;
  return t;
}

// Provider=MSDASQL: the remaining keys go to the ODBC driver manager as given.
OdbcTarget OdbcPassThroughTarget(const ConnectionString& cs) {
  OdbcTarget t;
  QString s;
  for (const auto& [key, value] : cs.Items()) {
    // Every key except provider and connect timeout passes to the driver; the password stays in
    // the string and is also copied to password so that descriptions can leave it out.
    if (key == QLatin1String("provider") || key == QLatin1String("connect timeout")) continue;
    if (!s.isEmpty()) s += QLatin1Char(';');
    s += key + QLatin1Char('=') + OdbcValue(value);
  }
  t.connectionString = s;
  t.server = cs.Get({"server", "database", "dsn", "driver"});
  t.password = cs.Get({"pwd", "password"});
  t.loginTimeout = ParseTimeout(cs.Get({"connect timeout"}), 15);
  return t;
}

}  // namespace

struct Connection::Impl {
  // k is the first matching call to fail (1-based), n is how many fail from there, and seen counts
  // the matching calls so far.
  struct Fault {
    QString pattern;
    int k;
    int n;
    FaultKind kind;
    int seen = 0;
  };

  PathMapper mapper;
  Clock clock = SystemClock;  // handed to the database's functions by address
  std::vector<Fault> faults;
  long statements = 0;
  std::unique_ptr<Backend> backend;  // last: closed before the clock goes

  // Raises the fault chosen for the text, if any. A transaction call takes
  // part only under a pattern that is not empty.
  void InjectedFault(const QString& text, bool transactionCall) {
    for (Fault& f : faults) {
      // An empty pattern matches every statement but no transaction call; any other pattern
      // matches the texts that contain it.
      if (f.pattern.isEmpty() ? transactionCall : !text.contains(f.pattern)) continue;
      ++f.seen;
      // Example: with k = 2 and n = 1, the second matching call fails and the first and third run;
      // with n of 0 no call fails.
      if (f.seen < f.k || f.seen >= f.k + f.n) continue;
      switch (f.kind) {
        case FaultKind::Timeout:
          throw DbError(kCommandTimeout, QString::fromUtf8(kTimeoutDescription), QStringLiteral("HYT00"));
        case FaultKind::GeneralFailure:
          RaiseGeneral(QStringLiteral("[injected] general failure"));
        case FaultKind::LostConnection:
          // The backend is dropped before raising, so State reports 0 and later calls fail as
          // closed.
          backend.reset();
          RaiseGeneral(QStringLiteral("[injected] connection lost: 通信リンクが切断されました。"),
                       QStringLiteral("08S01"));
        case FaultKind::ForeignError:
          throw std::runtime_error("[injected] not a database error");
      }
    }
  }
};

Connection::Connection() : d_(std::make_unique<Impl>()) {}
Connection::~Connection() = default;
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;

Connection::Impl& Connection::D() {
  // A moved-from Connection has no Impl; D makes a default one, so Open and the setters still work
  // after a move.
  if (!d_) d_ = std::make_unique<Impl>();
  return *d_;
}

void Connection::Open(const QString& connectionString) {
  Impl& d = D();
  // An open connection is refused a second Open; Close comes first.
  if (d.backend) RaiseGeneral(QString::fromUtf8(kObjectOpenDescription));
  ReadLocalTimeZoneOnce();
  const ConnectionString cs = ConnectionString::Parse(connectionString);
  const QString provider = cs.Get({"provider"});
  std::unique_ptr<Backend> backend;

  if (IsFileProvider(provider)) {
    const QString given = cs.Get({"data source"});
    // The mapper turns the given Windows path into a local one; with none set, the path is used as
    // given.
    const QString path = d.mapper ? d.mapper(given) : given;
    // Open never creates the file: an empty Data Source or a missing file fails, naming the path
    // as given.
    if (given.isEmpty() || !QFileInfo(path).isFile()) {
      RaiseGeneral(QStringLiteral("ファイル '") + given + QStringLiteral("' が見つかりません。"));
    }
    KeepOwnerOnly(path);
    backend = OpenSqliteBackend(path, Dialect::Jet, &d.clock);
  } else if (provider.startsWith(QLatin1String("sqloledb"), Qt::CaseInsensitive)) {
    const QString address = cs.Get({"network address", "address", "addr", "data source", "server"});
    if (address.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) {
      // mid(7) drops "sqlite:": "sqlite:/data" with Initial Catalog shop opens /data/shop.sqlite.
      const QString folder = address.mid(7).trimmed();
      const QString catalog = cs.Get({"initial catalog", "database"});
      const QString failure = QStringLiteral("ログインで要求されたデータベース \"") + catalog +
                              QStringLiteral("\" を開けません。ログインに失敗しました。 (") + address +
                              QLatin1Char(')');
      if (!IsSafeCatalog(catalog)) RaiseGeneral(failure);
      const QString path = QDir(folder).filePath(catalog + QStringLiteral(".sqlite"));
      // The same failure text covers a bad catalog, an empty folder and a missing file.
      if (folder.isEmpty() || !QFileInfo(path).isFile()) RaiseGeneral(failure);
      backend = OpenSqliteBackend(path, Dialect::SqlServer, &d.clock);
    } else {
      if (address.trimmed().isEmpty()) {
        RaiseGeneral(QStringLiteral("SQL Server が存在しないか、アクセスが拒否されました。"));
      }
      backend = OpenOdbcBackend(SqlServerTarget(cs, address));
    }
  } else if (provider.startsWith(QLatin1String("msdasql"), Qt::CaseInsensitive) ||
             (provider.isEmpty() && cs.Has({"driver", "dsn"}))) {
    backend = OpenOdbcBackend(OdbcPassThroughTarget(cs));
  } else {
    RaiseGeneral(QStringLiteral("プロバイダが見つかりません。正しくインストールされていない可能性があります。 (") +
                 provider + QLatin1Char(')'));
  }
  // The backend is stored only after it has opened, so a failed Open leaves the connection closed.
  d.backend = std::move(backend);
  d.statements = 0;
}

int Connection::State() const { return d_ && d_->backend ? 1 : 0; }

void Connection::Close() {
  if (d_) d_->backend.reset();
}

void Connection::Release() {
  Close();
  // The two public settings return to their declared defaults; the mapper, the clock and the
  // faults stay in Impl.
  CursorLocation = 2;
  CommandTimeout = 30;
  if (d_) d_->statements = 0;
}

Backend& Connection::OpenBackend() {
  if (!d_ || !d_->backend) RaiseGeneral(QString::fromUtf8(kObjectClosedDescription));
  return *d_->backend;
}

Recordset Connection::Execute(const QString& sql) { return Run(sql, kAllRows); }

bool Connection::DoesTableExist(const QString& table) {
  return Probe(QStringLiteral("select * from ") + table);
}

bool Connection::DoesColumnExist(const QString& table, const QString& column) {
  return Probe(ColumnQuestion(table, column));
}

QString Connection::ColumnQuestion(const QString& table, const QString& column) {
  return QStringLiteral("SELECT top 1 ") + column + QStringLiteral(" from ") + table;
}

bool Connection::Probe(const QString& sql) {
  try {
    // Only DbError becomes false; any other exception, such as ForeignError's runtime_error,
    // passes through.
    Run(sql, 1);
    return true;
  } catch (const DbError&) {
    return false;
  }
}

bool Connection::Has(const QString& sql) {
  try {
    Run(sql, 1);
    return true;
  } catch (const DbError& e) {
    // Only a missing table or column is an answer; any other DbError is rethrown as it came.
    if (IsMissingObject(e)) return false;
    throw;
  }
}

Recordset Connection::Run(const QString& sql, std::size_t maxRows) {
  Backend& backend = OpenBackend();
  ++d_->statements;
  // The statement is counted before the fault check, so a statement failed by injection still
  // counts.
  d_->InjectedFault(sql, false);
  // CommandTimeout is read at each call, so a change applies from the next statement.
  return backend.Execute(sql, CommandTimeout, maxRows);
}

void Connection::BeginTrans() {
  Backend& backend = OpenBackend();
  // A fault here is raised before Begin, so nothing is begun.
  d_->InjectedFault(QStringLiteral("BeginTrans"), true);
  backend.Begin();
}

void Connection::CommitTrans() {
  Backend& backend = OpenBackend();
  try {
    d_->InjectedFault(QStringLiteral("CommitTrans"), true);
  } catch (const DbError& e) {
    // Refused as the database refuses a commit: the transaction ends.
    if (d_->backend && backend.Level() > 0) {
      try {
        backend.Rollback();
      } catch (const DbError&) {
      }
    }
    throw CommitRefused(e);
  }
  try {
    backend.Commit();
  } catch (const CommitRefused&) {
    throw;
  } catch (const DbError& e) {
    throw CommitRefused(e);
  }
}

void Connection::RollbackTrans() { OpenBackend().Rollback(); }

// A closed connection reports 0.
int Connection::TransactionLevel() const { return d_ && d_->backend ? d_->backend->Level() : 0; }

Dialect Connection::GetDialect() const {
  // A closed connection reports the SQL Server dialect.
  return d_ && d_->backend ? d_->backend->GetDialect() : Dialect::SqlServer;
}

bool Connection::IsSqlite() const { return d_ && d_->backend && d_->backend->IsSqlite(); }

void Connection::SetPathMapper(PathMapper mapper) { D().mapper = std::move(mapper); }

// An empty Clock brings back the system clock, so clock is never left empty.
void Connection::SetClock(Clock clock) { D().clock = clock ? std::move(clock) : Clock(SystemClock); }

void Connection::InjectFault(const QString& pattern, int k, int n, FaultKind kind) {
  // A k below 1 is raised to 1; n is kept as given, and a fault with n of 0 or less never fires.
  D().faults.push_back({pattern, k < 1 ? 1 : k, n, kind});
}

void Connection::ClearFaults() { D().faults.clear(); }

long Connection::StatementCount() const { return d_ ? d_->statements : 0; }

void Connection::CreateDatabaseFile(const QString& path) {
  const QByteArray p = QFile::encodeName(path);
  // O_EXCL makes an existing file a failure, and mode 0600 gives owner-only permissions.
  const int fd = ::open(p.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    RaiseGeneral(QStringLiteral("データベース ファイルを作成できません: ") + path + QStringLiteral(" (") +
                 QString::fromLocal8Bit(strerror(errno)) + QLatin1Char(')'));
  }
  ::close(fd);
  // An empty file is an empty SQLite database; put it in WAL mode once.
  ConfigureSqlite();
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2(p.constData(), &handle, SQLITE_OPEN_READWRITE, nullptr);
  // WAL is requested only if the open succeeded.
  if (rc == SQLITE_OK) rc = sqlite3_exec(handle, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  // The message is read before the handle is closed.
  const QString msg = rc == SQLITE_OK ? QString() : QString::fromUtf8(sqlite3_errmsg(handle));
  sqlite3_close_v2(handle);
  if (rc != SQLITE_OK) {
    ::unlink(p.constData());
    RaiseGeneral(msg + QStringLiteral(" (") + path + QLatin1Char(')'), QString(), rc);
  }
}

}  // namespace db
