#pragma once
// The version-up's world for tests: the program's environment with the
// version-up database, a real FTP server holding the builds, a signing key
// whose public half is the deployment's, and helpers to lay out the local
// program files and read back the database row.

#include "platform/ftp/ftp_test_server.h"
#include "platform/sys/process.h"
#include "platform/sys/sys_signing.h"
#include "support/env.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tpt {

class VerUpFixture : public ::testing::Test {
 protected:
  static constexpr const char* kCatalog = "バージョンアップ管理";
  static constexpr const char* kFolder = "PRO_NEW_Win7/";

  enum class Sig { Good, None, OtherKey };

  void SetUp() override {
    ASSERT_TRUE(server_.Start()) << server_.Error().toStdString();
    env_.CreateVersionDb(QString::fromUtf8(kCatalog));
    shell::Common& c = env_.c();
    c.StoreCode = QStringLiteral("0000001234");
    c.FtpPort = QString::number(server_.Port());
    c.FtpId = server_.User();
    c.FtpPassword = server_.Password();
    c.Settings.SignaturePublicKey = signer_.PublicKeyBase64();
    host_ = sys::HostName();
  }

  shell::Common& c() { return env_.c(); }
  db::Connection VersionDb() { return env_.OpenServer(QString::fromUtf8(kCatalog)); }

  // The row of this store and host; flags are SQL text ("'1'", "Null").
  void AddRow(const QString& f1, const QString& f2, const QString& f3, const QString& cti,
              const QString& host = QString(), const QString& ftpColumns = QStringLiteral("Null, Null, Null")) {
    VersionDb().Execute(
        QStringLiteral("insert into バージョン管理テーブル (店舗コード, ホスト名, FtpHost, FtpUser, FTpPsw, "
                       "TPVerFLG1, TPVerFLG2, TPVerFLG3, CTIFLG) values ('0000001234', '%1', %2, %3, %4, %5, %6)")
            .arg(host.isEmpty() ? host_ : host, ftpColumns, f1, f2, f3, cti));
  }
  db::Value Column(const QString& column) {
    db::Connection cn = VersionDb();
    db::Recordset rs = cn.Execute(QStringLiteral("select %1 from バージョン管理テーブル").arg(column));
    return rs.Eof() ? db::Value(QStringLiteral("<no row>")) : rs.Fields(0);
  }

  // Puts a build (and its signature) on the server.
  void Publish(const QString& remoteName, const QByteArray& bytes, Sig sig = Sig::Good,
               const QString& folder = QString::fromLatin1(kFolder)) {
    const QString path = server_.Home() + u'/' + folder + remoteName;
    QDir().mkpath(QFileInfo(path).absolutePath());
    Write(path, bytes);
    if (sig == Sig::Good) Write(path + QStringLiteral(".sig"), signer_.Sign(bytes));
    if (sig == Sig::OtherKey) Write(path + QStringLiteral(".sig"), other_.Sign(bytes));
  }

  QString Local(const QString& name) const { return c_const().ProgramFolder + u'/' + name; }
  void WriteLocal(const QString& name, const QByteArray& bytes) { Write(Local(name), bytes); }
  QByteArray ReadLocal(const QString& name) const {
    QFile f(Local(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  bool LocalExists(const QString& name) const { return QFileInfo::exists(Local(name)); }

  static void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
  }

  // The log texts after the line prefix.
  QStringList LogTexts() const { return env_.LogTexts(); }

  Env env_;
  FtpTestServer server_;
  TestSigner signer_;
  TestSigner other_;
  QString host_;

 private:
  const shell::Common& c_const() const { return const_cast<Env&>(env_).c(); }
};

}  // namespace tpt
