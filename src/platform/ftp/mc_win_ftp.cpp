#include "platform/ftp/mc_win_ftp.h"

#include "platform/ftp/ftp_listing.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <curl/curl.h>

#include <cctype>

namespace ftp {
namespace {

constexpr long kConnectTimeoutSeconds = 60;
constexpr long kResponseTimeoutSeconds = 60;
constexpr long kStallSeconds = 60;  // a transfer without progress this long fails
// Bounds on what the client keeps of a server's output; passing one breaks the
// request off at once and fails it.
constexpr qsizetype kMaxListingBytes = qsizetype(64) << 20;  // one directory listing
constexpr qsizetype kMaxReplyBytes = qsizetype(64) << 10;    // the replies of one request

constexpr std::int32_t kErrorFileNotFound = 2;
constexpr std::int32_t kErrorPathNotFound = 3;
constexpr std::int32_t kErrorAccessDenied = 5;
constexpr std::int32_t kErrorInvalidHandle = 6;
constexpr std::int32_t kErrorFileExists = 80;
constexpr std::int32_t kErrorInvalidParameter = 87;
constexpr std::int32_t kErrorInternalError = 12004;
constexpr std::int32_t kErrorTimeout = 12002;
constexpr std::int32_t kErrorCannotConnect = 12029;
constexpr std::int32_t kErrorConnectionAborted = 12030;

constexpr const char* kAnsiCodec = "windows-31j";  // CP932

QByteArray ToAnsi(const QString& text) {
  QStringEncoder encoder(kAnsiCodec);
  return encoder.isValid() ? QByteArray(encoder.encode(text)) : text.toLatin1();
}
QString FromAnsi(const QByteArray& bytes) {
  QStringDecoder decoder(kAnsiCodec);
  return decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromLatin1(bytes);
}

bool CurlReady() {
  struct Global {
    Global() : ok(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}
    ~Global() {
      if (ok) curl_global_cleanup();
    }
    bool ok;
  };
  static Global global;
  return global.ok;
}

std::int32_t NewHandle() {
  static std::int32_t next = 0x00CC0000;
  next += 4;
  return next;
}

// A host name, an IPv4 address or an IPv6 address, nothing that could change
// what the URL means.
bool ValidHost(const QString& host) {
  if (host.isEmpty()) return false;
  for (QChar ch : host) {
    const bool ok = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') ||
                    (ch >= u'0' && ch <= u'9') || ch == u'.' || ch == u'-' || ch == u'_' ||
                    ch == u':' || ch == u'[' || ch == u']';
    if (!ok) return false;
  }
  return true;
}

// "/dir" + "name" -> "/dir/name"; an absolute name stays as it is.
QByteArray Join(const QByteArray& dir, const QByteArray& name) {
  if (name.startsWith('/') || dir.isEmpty()) return name;
  return dir.endsWith('/') ? dir + name : dir + '/' + name;
}

// The quoted path of a 257 reply ("" inside stands for one ").
bool ParsePwdReply(const QByteArray& reply, QByteArray& path) {
  const qsizetype open = reply.indexOf('"');
  if (open < 0) return false;
  QByteArray out;
  for (qsizetype i = open + 1; i < reply.size(); ++i) {
    if (reply[i] == '"') {
      if (i + 1 < reply.size() && reply[i + 1] == '"') {
        out += '"';
        ++i;
        continue;
      }
      path = out;
      return true;
    }
    out += reply[i];
  }
  return false;
}

}  // namespace

// One control connection: a libcurl handle whose connection stays open from
// one request to the next. Every request names absolute paths (no CWD from
// libcurl), so the server's own current directory does not matter.
struct McWinFTP::Session {
  CURLM* multi = nullptr;  // owns the connection between requests
  CURL* curl = nullptr;
  QByteArray base;  // ftp://host:port
  QByteArray cwd;   // current directory, absolute; empty: the login folder
  bool mlsd = true;
  std::optional<QByteArray> user, password;
  bool passive = true;

  QByteArray partial;                     // lines of a reply not yet complete
  QList<QPair<int, QByteArray>> replies;  // replies of the current request
  qsizetype replyBytes = 0;               // reply text received in the current request
  QByteArray body;                        // listing received
  QString failure;  // why the client itself gave up on the current request
  QByteArray lastCommand;  // the verb of the last command sent in the current request
  char error[CURL_ERROR_SIZE] = {};

  ~Session() {
    if (curl) curl_easy_cleanup(curl);
    if (multi) curl_multi_cleanup(multi);  // sends QUIT and closes the connection
  }

  // Runs the prepared request to its end. The wait between steps is kept
  // short: libcurl sometimes has no socket to wait on while it sets up a
  // data connection and would otherwise sleep for a second.
  CURLcode Perform() {
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) return CURLE_FAILED_INIT;
    int running = 1;
    CURLMcode mc = CURLM_OK;
    while (mc == CURLM_OK) {
      mc = curl_multi_perform(multi, &running);
      if (mc != CURLM_OK || !running) break;
      mc = curl_multi_poll(multi, nullptr, 0, 10, nullptr);
    }
    CURLcode rc = mc == CURLM_OK ? CURLE_OK : CURLE_FAILED_INIT;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left))
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == curl) rc = msg->data.result;
    curl_multi_remove_handle(multi, curl);
    return rc;
  }

  static size_t OnReply(char* data, size_t size, size_t count, void* self) {
    auto* s = static_cast<Session*>(self);
    const size_t n = size * count;
    s->replyBytes += qsizetype(n);
    if (s->replyBytes > kMaxReplyBytes) {
      s->failure = QStringLiteral("サーバーの応答が上限 (64 KiB) を超えたため中断しました。");
      return 0;  // a short count: libcurl breaks the request off
    }
    QByteArray line(data, qsizetype(n));
    const bool coded = line.size() >= 3 && std::isdigit((unsigned char)line[0]) &&
                       std::isdigit((unsigned char)line[1]) && std::isdigit((unsigned char)line[2]);
    // A reply begins with its code; anything else outside a reply is the
    // library's own header text.
    if (s->partial.isEmpty() && !coded) return n;
    s->partial += line;
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    const bool last = coded && (line.size() == 3 || line[3] == ' ');
    if (last) {
      QByteArray text = s->partial;
      while (text.endsWith('\n') || text.endsWith('\r')) text.chop(1);
      s->replies.append({line.left(3).toInt(), text});
      s->partial.clear();
    }
    return n;
  }
  // The commands libcurl sends: only the verb of the last one is kept.
  static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    if (type != CURLINFO_HEADER_OUT) return 0;
    const QByteArray line(data, qsizetype(size));
    const qsizetype space = line.indexOf(' ');
    static_cast<Session*>(self)->lastCommand = (space < 0 ? line.trimmed() : line.left(space)).toUpper();
    return 0;
  }
  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* s = static_cast<Session*>(self);
    const size_t n = size * count;
    if (n > size_t(kMaxListingBytes - s->body.size())) {
      s->failure = QStringLiteral("ディレクトリの一覧が上限 (64 MiB) を超えたため中断しました。");
      return 0;  // a short count: libcurl breaks the transfer off
    }
    s->body.append(data, qsizetype(n));
    return n;
  }

  // Fresh options for the next request on the same connection.
  void Prepare(const QByteArray& url) {
    curl_easy_reset(curl);
    error[0] = '\0';
    replies.clear();
    partial.clear();
    replyBytes = 0;
    body.clear();
    failure.clear();
    lastCommand.clear();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Session::OnDebug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);  // (to the function above only)
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Session::OnReply);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, kResponseTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    if (user) curl_easy_setopt(curl, CURLOPT_USERNAME, user->constData());
    if (password) curl_easy_setopt(curl, CURLOPT_PASSWORD, password->constData());
    if (!passive) curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
  }

  // URL of an absolute path (or of a path relative to the login folder).
  QByteArray Url(const QByteArray& path, bool folder = false) const {
    QByteArray rest = path;
    QByteArray url = base + '/';
    if (rest.startsWith('/')) {
      url += "%2F";
      rest = rest.mid(1);
    }
    url += rest.toPercentEncoding("/");
    if (folder && !url.endsWith('/') && !url.endsWith("%2F")) url += '/';
    return url;
  }

  // Sends raw commands (each must succeed) after logging in when needed.
  CURLcode Commands(const QList<QByteArray>& commands) {
    Prepare(base + '/');
    curl_slist* list = nullptr;
    for (const QByteArray& c : commands) list = curl_slist_append(list, c.constData());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_QUOTE, list);
    CURLcode rc = Perform();
    curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(list);
    return rc;
  }

  // A directory listing of the folder into `body`.
  CURLcode List(const QByteArray& folder, const char* command) {
    Prepare(Url(folder.isEmpty() ? QByteArray("./") : folder, true));
    if (command) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, command);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Session::OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    return Perform();
  }

  int LastCode() const { return replies.isEmpty() ? 0 : replies.last().first; }

  // The size the server announced for the file just fetched, -1 when it gave
  // none: libcurl's (the SIZE reply, or the 150 reply's "(N bytes)"), else
  // the "(N bytes)" of a 150 or 125 reply (libcurl reads neither in ASCII
  // mode).
  qint64 AnnouncedSize() const {
    curl_off_t size = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) == CURLE_OK && size >= 0) return size;
    static const QRegularExpression bytes(QStringLiteral(R"(\((\d{1,18}) bytes\))"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (const auto& [code, text] : replies) {
      if (code != 150 && code != 125) continue;
      QRegularExpressionMatch last;
      for (const auto& m : bytes.globalMatch(QString::fromLatin1(text))) last = m;
      if (last.hasMatch()) return last.captured(1).toLongLong();
    }
    return -1;
  }
};

// --- construction ----------------------------------------------------------

McWinFTP::McWinFTP() {
  if (CurlReady())
    hInternet_ = NewHandle();
  else
    RaiseFtpError(kErrorInternalError, QStringLiteral("libcurl could not be initialised"));
}

McWinFTP::~McWinFTP() {
  remoteFile_.reset();
  CloseSession();
  hInternet_ = 0;
}

void McWinFTP::SetRemoteHost(const QString& v) { host_ = v.isEmpty() ? std::nullopt : std::optional(v); }
void McWinFTP::SetUser(const QString& v) { user_ = v.isEmpty() ? std::nullopt : std::optional(v); }
void McWinFTP::SetPassword(const QString& v) { password_ = v.isEmpty() ? std::nullopt : std::optional(v); }

FTPFile& McWinFTP::RemoteFile() {
  if (!remoteFile_) remoteFile_ = std::make_unique<FTPFile>();
  return *remoteFile_;
}

// --- errors -------------------------------------------------------------------

QString McWinFTP::ApiErrText(std::int32_t number) {
  switch (number) {
    case kErrorFileNotFound: return QStringLiteral("指定されたファイルが見つかりません。");
    case kErrorPathNotFound: return QStringLiteral("指定されたパスが見つかりません。");
    case kErrorAccessDenied: return QStringLiteral("アクセスが拒否されました。");
    case kErrorInvalidHandle: return QStringLiteral("ハンドルが無効です。");
    case kErrorFileExists: return QStringLiteral("ファイルが存在します。");
    case kErrorInvalidParameter: return QStringLiteral("パラメーターが間違っています。");
    default: return QString();
  }
}

void McWinFTP::RaiseFtpError(std::int32_t number, const QString& text) {
  if (number == kErrorNoMoreFiles) {
    RemoteFile().SearchEnd = true;
    return;
  }
  QString message;
  if (number == kErrorExtended) {
    message = lastResponse_;
    number = lastCode_;
  } else if (number == kErrorNameNotResolved) {
    message = QStringLiteral("サーバー名を解決できませんでした。");
  } else {
    message = text.isEmpty() ? ApiErrText(number) : text;
  }
  if (message.isEmpty()) message = QStringLiteral("エラーが発生しています。");
  if (FTPFrr) FTPFrr(number, message);
}

// Reports the failure of the last request: the server's refusal when its last
// reply was one, else what the library says.
void McWinFTP::ReportTransferFailure(int curlCode) {
  const auto rc = CURLcode(curlCode);
  if (rc == CURLE_COULDNT_RESOLVE_HOST) {
    RaiseFtpError(kErrorNameNotResolved);
    return;
  }
  if (session_ && !session_->failure.isEmpty()) {
    RaiseFtpError(kErrorConnectionAborted, session_->failure);
    return;
  }
  if (lastCode_ >= 400) {
    RaiseFtpError(kErrorExtended);
    return;
  }
  QString text = QString::fromUtf8(session_ && session_->error[0] ? session_->error : curl_easy_strerror(rc));
  std::int32_t number = kErrorInternalError;
  switch (rc) {
    case CURLE_COULDNT_CONNECT: number = kErrorCannotConnect; break;
    case CURLE_OPERATION_TIMEDOUT: number = kErrorTimeout; break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: number = kErrorConnectionAborted; break;
    default: break;
  }
  RaiseFtpError(number, text);
}

// Keeps the server's last reply of the request; reports a failure. 1 when the
// request succeeded, else 0.
std::int32_t McWinFTP::Finish(int curlCode) {
  lastCode_ = session_->LastCode();
  lastResponse_ = session_->replies.isEmpty() ? QString() : FromAnsi(session_->replies.last().second);
  if (curlCode == CURLE_OK && session_->failure.isEmpty()) return 1;
  ReportTransferFailure(curlCode);
  return 0;
}

bool McWinFTP::RequireSession() {
  if (hFTP_ && session_) return true;
  RaiseFtpError(kErrorInvalidHandle);
  return false;
}

// Names go into FTP commands: a line break would end the command early.
bool McWinFTP::RequireName(const QString& name) {
  if (!name.contains(u'\r') && !name.contains(u'\n') && !name.contains(QChar(0))) return true;
  RaiseFtpError(kErrorInvalidParameter);
  return false;
}

// --- session -------------------------------------------------------------------

void McWinFTP::OpenSession() {
  if (!hInternet_) {
    RaiseFtpError(kErrorInvalidHandle);
    return;
  }
  // An earlier session is replaced.
  CloseFind();
  session_.reset();
  hFTP_ = 0;

  if (!host_ || !ValidHost(*host_)) {
    RaiseFtpError(host_ ? kErrorNameNotResolved : kErrorInvalidParameter);
    return;
  }
  if (port_ < 0 || port_ > 65535) {
    RaiseFtpError(kErrorInvalidParameter);
    return;
  }
  auto s = std::make_unique<Session>();
  s->multi = curl_multi_init();
  s->curl = curl_easy_init();
  if (!s->multi || !s->curl) {
    RaiseFtpError(kErrorInternalError);
    return;
  }
  QByteArray host = host_->toLatin1();
  if (host.contains(':') && !host.startsWith('[')) host = '[' + host + ']';
  s->base = "ftp://" + host + ':' + QByteArray::number(port_ ? port_ : 21);
  if (user_) s->user = ToAnsi(*user_);
  if (password_) s->password = ToAnsi(*password_);
  s->passive = PassiveFlag();

  session_ = std::move(s);
  if (!Finish(session_->Commands({}))) {
    session_.reset();
    return;
  }
  char* entry = nullptr;
  if (curl_easy_getinfo(session_->curl, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry)
    session_->cwd = QByteArray(entry);
  hFTP_ = NewHandle();
}

void McWinFTP::CloseSession() {
  CloseFind();
  if (hFTP_) {
    session_.reset();  // sends QUIT and closes the connection
    hFTP_ = 0;
  }
}

// --- directories and commands ----------------------------------------------------

QString McWinFTP::CurDir() {
  if (!RequireSession()) return QString();
  return FromAnsi(session_->cwd);
}

void McWinFTP::SetCurDir(const QString& szDir) {
  QString dir = szDir;
  if (dir.startsWith(u'/') || dir.startsWith(u'\\')) dir.remove(0, 1);
  if (!RequireSession() || !RequireName(dir)) return;
  QList<QByteArray> commands;
  if (!session_->cwd.isEmpty()) commands << "CWD " + session_->cwd;
  commands << "CWD " + ToAnsi(dir) << "PWD";
  if (!Finish(session_->Commands(commands))) return;
  QByteArray path;
  for (const auto& [code, text] : session_->replies)
    if (code == 257 && ParsePwdReply(text, path)) session_->cwd = path;
}

std::int32_t McWinFTP::RenameFile(const QString& szExistFile, const QString& szNewFile) {
  if (!RequireSession() || !RequireName(szExistFile) || !RequireName(szNewFile)) return 0;
  CURLcode rc = session_->Commands({"RNFR " + Join(session_->cwd, ToAnsi(szExistFile)),
                                    "RNTO " + Join(session_->cwd, ToAnsi(szNewFile))});
  return Finish(rc);
}

std::int32_t McWinFTP::DeleteFile(const QString& szRemoteFile) {
  if (!RequireSession() || !RequireName(szRemoteFile)) return 0;
  CURLcode rc = session_->Commands({"DELE " + Join(session_->cwd, ToAnsi(szRemoteFile))});
  return Finish(rc);
}

std::int32_t McWinFTP::CreateDir(const QString& szRemoteDir) {
  if (!RequireSession() || !RequireName(szRemoteDir)) return 0;
  CURLcode rc = session_->Commands({"MKD " + Join(session_->cwd, ToAnsi(szRemoteDir))});
  return Finish(rc);
}

std::int32_t McWinFTP::RemoveDir(const QString& szRemoteDir) {
  if (!RequireSession() || !RequireName(szRemoteDir)) return 0;
  CURLcode rc = session_->Commands({"RMD " + Join(session_->cwd, ToAnsi(szRemoteDir))});
  return Finish(rc);
}

// --- transfers -------------------------------------------------------------------

namespace {

size_t ReadFromFile(char* buffer, size_t size, size_t count, void* file) {
  const qint64 n = static_cast<QFile*>(file)->read(buffer, qint64(size * count));
  return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

// The transfer type, set right before the transfer. The data passes
// unchanged as with the Windows library (libcurl's own ASCII mode would
// convert line ends); in ASCII mode the server converts them to its own.
class TransferType {
 public:
  TransferType(CURL* curl, std::int32_t nTransfer)
      : curl_(curl), list_(curl_slist_append(nullptr, nTransfer == kTransferAscii ? "TYPE A" : "TYPE I")) {
    curl_easy_setopt(curl_, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(curl_, CURLOPT_PREQUOTE, list_);
    // Sizes differ between the server's file and its ASCII form (and servers
    // refuse SIZE in ASCII mode).
    if (nTransfer == kTransferAscii) curl_easy_setopt(curl_, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  }
  ~TransferType() {
    curl_easy_setopt(curl_, CURLOPT_PREQUOTE, nullptr);
    curl_slist_free_all(list_);
  }
  TransferType(const TransferType&) = delete;
  TransferType& operator=(const TransferType&) = delete;

 private:
  CURL* curl_;
  curl_slist* list_;
};

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
  const qint64 n = static_cast<QSaveFile*>(file)->write(data, qint64(size * count));
  return n < 0 ? 0 : size_t(n);
}

}  // namespace

std::int32_t McWinFTP::PutFile(const QString& szLocalFile, const QString& szRemoteFile, std::int32_t nTransfer) {
  if (!RequireSession() || !RequireName(szRemoteFile)) return 0;
  QFile local(szLocalFile);
  if (!QFileInfo(szLocalFile).isFile()) {
    RaiseFtpError(kErrorFileNotFound);
    return 0;
  }
  if (!local.open(QIODevice::ReadOnly)) {
    RaiseFtpError(kErrorAccessDenied);
    return 0;
  }
  Session& s = *session_;
  s.Prepare(s.Url(Join(s.cwd, ToAnsi(szRemoteFile))));
  curl_easy_setopt(s.curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(s.curl, CURLOPT_READFUNCTION, &ReadFromFile);
  curl_easy_setopt(s.curl, CURLOPT_READDATA, &local);
  curl_easy_setopt(s.curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(local.size()));
  TransferType type(s.curl, nTransfer);
  return Finish(s.Perform());
}

std::int32_t McWinFTP::GetFile(const QString& szRemoteFile, const QString& szLocalFile, bool bFailExists,
                               std::int32_t nTransfer) {
  if (!RequireSession() || !RequireName(szRemoteFile)) return 0;
  if (bFailExists && QFileInfo::exists(szLocalFile)) {
    RaiseFtpError(kErrorFileExists);
    return 0;
  }
  if (!QFileInfo(QFileInfo(szLocalFile).absolutePath()).isDir()) {
    RaiseFtpError(kErrorPathNotFound);
    return 0;
  }
  // The local file is replaced only once the whole file has arrived.
  QSaveFile local(szLocalFile);
  if (!local.open(QIODevice::WriteOnly)) {
    RaiseFtpError(kErrorAccessDenied);
    return 0;
  }
  Session& s = *session_;
  const QByteArray url = s.Url(Join(s.cwd, ToAnsi(szRemoteFile)));
  const auto fetch = [&](bool askSize) {
    s.Prepare(url);
    curl_easy_setopt(s.curl, CURLOPT_WRITEFUNCTION, &WriteToFile);
    curl_easy_setopt(s.curl, CURLOPT_WRITEDATA, &local);
    TransferType type(s.curl, nTransfer);
    if (!askSize) curl_easy_setopt(s.curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    return s.Perform();
  };
  CURLcode rc = fetch(true);
  // libcurl asks a binary file's size first and takes a refused SIZE for a
  // missing file, but a server may have no size to give for a file it has:
  // the file is asked for again without its size (a missing file is then
  // refused by RETR).
  if (rc == CURLE_REMOTE_FILE_NOT_FOUND && s.lastCommand == "SIZE") rc = fetch(false);
  // A file shorter than announced has not arrived whole, even when the
  // server reports the transfer complete. (The ASCII form of a file is never
  // shorter than the file: line ends only grow.)
  const qint64 announced = s.AnnouncedSize();
  if ((rc == CURLE_OK || rc == CURLE_PARTIAL_FILE) && s.LastCode() < 400 && announced >= 0 &&
      local.pos() < announced)
    s.failure = QStringLiteral("ファイルの受信が途中で終わりました (%1 / %2 バイト)。").arg(local.pos()).arg(announced);
  if (!Finish(rc)) {
    local.cancelWriting();
    return 0;
  }
  if (!local.commit()) {
    RaiseFtpError(kErrorAccessDenied);
    return 0;
  }
  return 1;
}

// --- directory search -----------------------------------------------------------

void McWinFTP::CloseFind() {
  hFind_ = 0;
  found_.clear();
  nextFound_ = 0;
}

void McWinFTP::SetRemoteFile(FTPFile& file, const FindData& data) {
  file.SearchEnd = false;
  const qsizetype nul = data.name.indexOf('\0');
  file.FileName = FromAnsi(nul >= 0 ? data.name.left(nul) : data.name);
  const QDateTime t = data.lastWrite;
  file.FileDate = t.isValid() ? QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()))
                              : QDateTime();
  file.FileSize = double(std::uint64_t(data.sizeHigh) * 4294967296.0 + double(data.sizeLow));
  file.FileType = data.attributes == 16 ? 16 : 0;
}

void McWinFTP::FindFile(const QString& szSearchString) {
  CloseFind();
  RemoteFile() = FTPFile{};  // a fresh record (references to it stay valid)
  if (!RequireSession() || !RequireName(szSearchString)) {
    RemoteFile().SearchEnd = true;
    return;
  }
  Session& s = *session_;
  const qsizetype slash = szSearchString.lastIndexOf(u'/');
  const QString pattern = slash >= 0 ? szSearchString.mid(slash + 1) : szSearchString;
  QByteArray folder = s.cwd;
  if (slash == 0)
    folder = "/";
  else if (slash > 0)
    folder = Join(s.cwd, ToAnsi(szSearchString.left(slash)));

  CURLcode rc = CURLE_OK;
  bool mlsd = s.mlsd;
  if (mlsd) {
    rc = s.List(folder, "MLSD");
    const int code = s.LastCode();
    if (rc != CURLE_OK && s.failure.isEmpty() && (code == 500 || code == 502 || code == 504)) {
      s.mlsd = mlsd = false;  // the server does not know MLSD: use LIST from now on
    }
  }
  if (!mlsd) rc = s.List(folder, nullptr);
  if (!Finish(rc)) {
    RemoteFile().SearchEnd = true;
    return;
  }
  // One line at a time: only the matching entries are kept.
  const QDate today = QDate::currentDate();
  for (qsizetype at = 0; at < s.body.size();) {
    qsizetype end = s.body.indexOf('\n', at);
    if (end < 0) end = s.body.size();
    const QByteArray line = s.body.sliced(at, end - at);
    at = end + 1;
    FindData d;
    if ((mlsd ? ParseMlsdLine(line, d) : ParseListLine(line, today, d)) && WildcardMatch(pattern, FromAnsi(d.name)))
      found_.push_back(d);
  }
  s.body.clear();
  if (found_.empty()) {
    RaiseFtpError(kErrorNoMoreFiles);
    return;
  }
  hFind_ = NewHandle();
  nextFound_ = 1;
  SetRemoteFile(RemoteFile(), found_.front());
}

void McWinFTP::NextFile() {
  if (RemoteFile().SearchEnd) return;
  if (!hFind_) {
    RaiseFtpError(kErrorInvalidHandle);
    return;
  }
  if (nextFound_ >= found_.size()) {
    RaiseFtpError(kErrorNoMoreFiles);
    return;
  }
  SetRemoteFile(RemoteFile(), found_[nextFound_++]);
}

}  // namespace ftp
