#pragma once
// The program's FTP client: one object holds one library handle, at most one
// FTP connection (the session) and at most one open directory search. Built
// on libcurl; the session keeps one control connection open and tracks the
// current directory itself (every command names absolute paths).
//
// Failures never throw and never show anything: the operation returns 0 (or
// leaves hFTP at 0, or CurDir gives "") and the event FTPFrr is raised with a
// number and a text:
//   - the server refused a command: the number of its reply (550, 530, ...)
//     and the reply itself ("550 No such file or directory.");
//   - 12007: "サーバー名を解決できませんでした。" (unknown host);
//   - 12030 with the client's own text when it gives up on what a server
//     sends: the replies of one request beyond 64 KiB, a directory listing
//     beyond 64 MiB (the transfer is broken off there), a download shorter
//     than the size the server announced;
//   - any other number: the library's message, or the system's text for the
//     local failures (2 file not found, 3 path not found, 5 access denied,
//     6 no session, 80 file exists, 87 invalid parameter);
//   - "エラーが発生しています。" when there is no text;
//   - the end of a directory search (18) raises no event.
// Names are sent to the server in CP932 (the ANSI code page of the store PCs)
// and listings decoded from it. No password ever appears in an error text.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ftp {

// One remote directory entry, the current hit of a directory search.
struct FTPFile {
  QString FileName;
  double FileSize = 0;
  QDateTime FileDate;      // last-write time as the server reports it, to the second
  std::int32_t FileType = 0;  // 16 for a directory, else 0
  bool SearchEnd = false;  // no further entry, or the search failed
};

// A directory entry as the listing gave it.
struct FindData {
  QByteArray name;              // as sent by the server (CP932)
  std::uint32_t attributes = 0; // 16 directory, 128 normal file
  std::uint32_t sizeHigh = 0;
  std::uint32_t sizeLow = 0;
  QDateTime lastWrite;          // the server's fields, no zone conversion
};

constexpr std::int32_t kErrorNoMoreFiles = 18;
constexpr std::int32_t kErrorExtended = 12003;       // the server answered with an error
constexpr std::int32_t kErrorNameNotResolved = 12007;
constexpr std::uint32_t kInternetFlagPassive = 0x08000000;  // INTERNET_FLAG_PASSIVE
constexpr std::int32_t kTransferAscii = 1;
constexpr std::int32_t kTransferBinary = 2;

class McWinFTP {
 public:
  McWinFTP();
  ~McWinFTP();
  McWinFTP(const McWinFTP&) = delete;
  McWinFTP& operator=(const McWinFTP&) = delete;

  // Event FTPFrr(ErrNumber, ErrString); raised for every failure when set.
  std::function<void(std::int32_t ErrNumber, const QString& ErrString)> FTPFrr;

  QString ClassName() const { return QStringLiteral("McWinFTP Class Module"); }
  QString Version() const { return QStringLiteral("0.9 b"); }

  std::int32_t hInternet() const { return hInternet_; }
  std::int32_t hFTP() const { return hFTP_; }

  std::int32_t RemotePort() const { return port_; }
  void SetRemotePort(std::int32_t nRemotePort) { port_ = nRemotePort; }
  // An empty text is kept as absent; reading an absent one gives "".
  QString RemoteHost() const { return host_.value_or(QString()); }
  void SetRemoteHost(const QString& szRemoteHost);
  QString User() const { return user_.value_or(QString()); }
  void SetUser(const QString& szUser);
  QString Password() const { return password_.value_or(QString()); }
  void SetPassword(const QString& szPassword);
  bool PassiveFlag() const { return flags_ == kInternetFlagPassive; }
  void SetPassiveFlag(bool bPassive) { flags_ = bPassive ? kInternetFlagPassive : 0; }

  // The current remote directory; "" (and the event) without a session.
  QString CurDir();
  // Changes the remote directory; one leading "/" or "\" is removed first,
  // so "/x" is relative to the current directory and "//x" absolute.
  void SetCurDir(const QString& szDir);

  // Connects and logs in (anonymous without a user); hFTP is non-zero then.
  void OpenSession();
  // Closes the search and the session.
  void CloseSession();

  // nTransfer 1: ASCII, anything else binary. Non-zero on success.
  std::int32_t PutFile(const QString& szLocalFile, const QString& szRemoteFile, std::int32_t nTransfer);
  // Always fetched from the server. With bFailExists an existing local file
  // fails (80); otherwise it is replaced once the whole file has arrived:
  // fewer bytes than the server announced (its SIZE reply or the "(N bytes)"
  // of its 150 reply) fail, and the local file is left as it was.
  std::int32_t GetFile(const QString& szRemoteFile, const QString& szLocalFile, bool bFailExists,
                       std::int32_t nTransfer);
  std::int32_t RenameFile(const QString& szExistFile, const QString& szNewFile);
  std::int32_t DeleteFile(const QString& szRemoteFile);
  std::int32_t CreateDir(const QString& szRemoteDir);
  std::int32_t RemoveDir(const QString& szRemoteDir);

  // Directory search: "name", "dir/name" or a pattern with * and ? (matched
  // without regard to case; "" or "*.*" for every entry). The first hit, or
  // SearchEnd, is in RemoteFile afterwards; NextFile moves on.
  void FindFile(const QString& szSearchString);
  void NextFile();

  // The current hit of the directory search, created on first use.
  FTPFile& RemoteFile();

  // The server's last reply (the one that refused the failed command).
  QString LastResponseInfo() const { return lastResponse_; }

  // FTPFile fields from find data: name up to its first NUL, size from its
  // two halves, time to the second, FileType 16 only for attributes exactly 16.
  static void SetRemoteFile(FTPFile& file, const FindData& data);

 private:
  struct Session;

  void CloseFind();
  // Reports a failure: 18 ends the search silently, 12003 takes the server's
  // reply, 12007 its fixed text, others `text` or the system's text.
  void RaiseFtpError(std::int32_t number, const QString& text = QString());
  static QString ApiErrText(std::int32_t number);
  bool RequireSession();
  bool RequireName(const QString& name);
  void ReportTransferFailure(int curlCode);
  std::int32_t Finish(int curlCode);

  std::int32_t hInternet_ = 0;
  std::int32_t hFTP_ = 0;
  std::int32_t hFind_ = 0;
  std::int32_t port_ = 21;
  std::optional<QString> host_;
  std::optional<QString> user_;
  std::optional<QString> password_;
  std::uint32_t flags_ = 0;
  std::unique_ptr<FTPFile> remoteFile_;
  std::unique_ptr<Session> session_;
  std::vector<FindData> found_;
  std::size_t nextFound_ = 0;
  QString lastResponse_;
  int lastCode_ = 0;
};

}  // namespace ftp
