#include "support/env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tpt {

namespace {
const char* const kStoreFile = "c:\\front\\Pelmo.mdb";
}  // namespace

Env::Env() : now(QDate(2024, 4, 1), QTime(10, 0, 0)), tmp_(std::make_unique<TempDir>()) {
  QDir().mkpath(Root() + QStringLiteral("/front"));
  QDir().mkpath(ProgramFolder());
  QDir().mkpath(ServerFolder());

  common_ = std::make_unique<shell::Common>();
  shell::Common& s = *common_;
  s.ui = &ui;
  // The lambda reads now on each call, so SetNow changes the time Common sees from then on.
  s.Now = [this] { return now; };
  s.ProgramFolder = ProgramFolder();
  s.ProgramName = QStringLiteral("TidepostPro");
  s.IniFile = QDir(ProgramFolder()).filePath(QStringLiteral("TidepostPro.ini"));
  s.ErrIniFile = QDir(ProgramFolder()).filePath(QStringLiteral("TidepostPro_err.ini"));

  shell::DeploymentSettings& st = s.Settings;
  st.StoreDbPassword = QStringLiteral("pw-store");
  st.StoreSqlPassword = QStringLiteral("pw-storesql");
  st.DirectoryPassword = QStringLiteral("pw-directory");
  st.VersionUpPassword = QStringLiteral("pw-verup");
  // i = 0 gives "key01" in CipherKeys[0] and in AngoKey[1]; AngoKey[0] is left untouched.
  for (int i = 0; i < 10; ++i) {
    st.CipherKeys[static_cast<size_t>(i)] = QStringLiteral("key%1").arg(i + 1, 2, 10, QLatin1Char('0'));
    s.AngoKey[static_cast<size_t>(i + 1)] = st.CipherKeys[static_cast<size_t>(i)];
  }
  st.DirectoryAddress = ServerAddress();
  st.DirectoryAddress2 = ServerAddress();
  st.DefaultFtpHost = QStringLiteral("127.0.0.1");
  st.AltUpdateFtpHost = QStringLiteral("127.0.0.2");
  st.DriveRoot = Root();
  s.SqlAddress = ServerAddress();
  s.SqlAddress2 = ServerAddress();

  // Runs last, after every setting above is in place.
  s.WireConnections();
}

Env::~Env() {
  // Connections close before their files go with the temporary folder.
  common_.reset();
}

QString Env::Root() const { return tmp_->Path() + QStringLiteral("/root"); }
QString Env::ServerFolder() const { return tmp_->Path() + QStringLiteral("/server"); }
QString Env::ServerAddress() const { return QStringLiteral("sqlite:") + ServerFolder(); }
QString Env::ProgramFolder() const { return Root() + QStringLiteral("/prog"); }

void Env::SetNow(const QDateTime& t) { now = t; }

void Env::CreateStoreFile() {
  const QString path = c().MapPath(QString::fromLatin1(kStoreFile));
  if (QFileInfo::exists(path)) return;
  // Closed at once: the connection only served to apply the schema.
  CreateFileDatabase(path, QStringLiteral("store")).Close();
}

namespace {
void CreateServerOnce(const QString& folder, const QString& catalog, const char* fixture) {
  // An existing catalog file is kept, so calling Create twice does not wipe rows.
  if (QFileInfo::exists(QDir(folder).filePath(catalog + QStringLiteral(".sqlite")))) return;
  CreateServerDatabase(folder, catalog, QString::fromLatin1(fixture)).Close();
}
}  // namespace

void Env::CreateHead(const QString& catalog) { CreateServerOnce(ServerFolder(), catalog, "head"); }
void Env::CreateDirectory() { CreateServerOnce(ServerFolder(), QStringLiteral("認証"), "directory"); }
void Env::CreateVersionDb(const QString& catalog) { CreateServerOnce(ServerFolder(), catalog, "version"); }

void Env::OpenLocal() {
  c().cnLocal.CursorLocation = 3;
  c().cnLocal.Open(FileConnectionString(QString::fromLatin1(kStoreFile)));
}

void Env::OpenHead(const QString& catalog) {
  c().cnHead.CursorLocation = 3;
  c().cnHead.CommandTimeout = 600;
  c().cnHead.Open(ServerConnectionString(ServerFolder(), catalog));
}

db::Connection Env::Open(const QString& connectionString) {
  db::Connection cn;
  cn.SetPathMapper([this](const QString& p) { return c().MapPath(p); });
  cn.SetClock([this] { return now; });
  cn.CursorLocation = 3;
  cn.Open(connectionString);
  return cn;
}

db::Connection Env::OpenStoreFile() { return Open(FileConnectionString(QString::fromLatin1(kStoreFile))); }

db::Connection Env::OpenServer(const QString& catalog) {
  return Open(ServerConnectionString(ServerFolder(), catalog));
}

QStringList Env::LogLines() const {
  QFile f(QDir(ProgramFolder()).filePath(QStringLiteral("err.log")));
  // A missing err.log means nothing was logged, so this returns an empty list.
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
  // The CR LF after the last line would otherwise leave an empty last entry.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

QStringList Env::LogTexts() const {
  QStringList texts;
  for (const QString& line : LogLines()) {
    const qsizetype at = line.indexOf(QStringLiteral(") - "));
    // Skips the four characters of ") - "; a line without that marker is kept whole.
    texts << (at < 0 ? line : line.mid(at + 4));
  }
  return texts;
}

}  // namespace tpt
