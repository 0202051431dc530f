// The FTP client against a real FTP server on the loopback interface.

#include "platform/ftp/mc_win_ftp.h"
#include "platform/ftp/ftp_test_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Event = std::pair<std::int32_t, QString>;

// Returns "<missing>" rather than empty data when the file cannot be opened, so a missing file
// never passes a comparison with empty or real content.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncates and writes the whole file; the QFile destructor closes it before the caller uploads or
// reads it.
void WriteAll(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(data);
}

// Each test gets a fresh client and its own local temporary folder; the server is shared by the
// suite, and the base SetUp empties its home folder and command log.
class McWinFtpTest : public tpt::FtpServerTest {
 protected:
  // If the base SetUp found no server, it has already failed the test and the test ends here;
  // FTPFrr then records every reported error as (number, text) in events_, which the tests use to
  // see whether and what the client reported.
  void SetUp() override {
    tpt::FtpServerTest::SetUp();
    if (HasFatalFailure()) return;
    ftp_.FTPFrr = [this](std::int32_t n, const QString& text) { events_.push_back({n, text}); };
  }

  // On a failed login the assertion message shows the text of the last recorded event.
  void Connect(bool passive = true) {
    ConnectTo(server_->Port(), passive);
    ASSERT_NE(ftp_.hFTP(), 0) << (events_.empty() ? "" : events_.back().second.toStdString());
  }
  // Leaves the result unchecked, so a caller can expect the session to fail, as the overlong-reply
  // test does; the user and password are always those of the shared server.
  void ConnectTo(int port, bool passive = true) {
    ftp_.SetRemoteHost(QStringLiteral("127.0.0.1"));
    ftp_.SetRemotePort(port);
    ftp_.SetUser(server_->User());
    ftp_.SetPassword(server_->Password());
    ftp_.SetPassiveFlag(passive);
    ftp_.OpenSession();
  }
  // Home gives the on-disk path of a remote name, so uploads are checked straight on the file
  // system; Local names a file in this test's temporary folder.
  QString Home(const QString& name) const { return server_->Home() + u'/' + name; }
  QString Local(const QString& name) const { return local_.filePath(name); }

  ftp::McWinFTP ftp_;
  std::vector<Event> events_;
  QTemporaryDir local_;
};

// A new object already has hInternet but no hFTP until OpenSession, uses port 21 and active mode,
// and setting an empty host after another one leaves the host empty; RemoteFile starts with empty
// fields and SearchEnd false.
TEST_F(McWinFtpTest, FreshObjectAndProperties) {
  EXPECT_EQ(ftp_.ClassName(), QStringLiteral("McWinFTP Class Module"));
  EXPECT_EQ(ftp_.Version(), QStringLiteral("0.9 b"));
  EXPECT_NE(ftp_.hInternet(), 0);
  EXPECT_EQ(ftp_.hFTP(), 0);
  EXPECT_EQ(ftp_.RemotePort(), 21);
  EXPECT_EQ(ftp_.RemoteHost(), QString());
  EXPECT_FALSE(ftp_.PassiveFlag());
  ftp_.SetPassiveFlag(true);
  EXPECT_TRUE(ftp_.PassiveFlag());
  ftp_.SetPassiveFlag(false);
  EXPECT_FALSE(ftp_.PassiveFlag());
  ftp_.SetRemoteHost(QStringLiteral("example"));
  ftp_.SetRemoteHost(QString());
  EXPECT_EQ(ftp_.RemoteHost(), QString());
  const ftp::FTPFile& f = ftp_.RemoteFile();
  EXPECT_TRUE(f.FileName.isEmpty());
  EXPECT_EQ(f.FileSize, 0);
  EXPECT_EQ(f.FileType, 0);
  EXPECT_FALSE(f.SearchEnd);
  EXPECT_TRUE(events_.empty());
}

// Two uploads and a delete run after one login: USER appears exactly once in the command log, so
// all of them share one control connection, and CloseSession ends with QUIT as the last command.
TEST_F(McWinFtpTest, SessionOpensUsesOneConnectionAndCloses) {
  Connect();
  EXPECT_EQ(ftp_.CurDir(), QStringLiteral("/"));
  WriteAll(Local("a.bin"), "abc");
  EXPECT_NE(ftp_.PutFile(Local("a.bin"), QStringLiteral("a.bin"), 0), 0);
  EXPECT_NE(ftp_.PutFile(Local("a.bin"), QStringLiteral("b.bin"), 0), 0);
  EXPECT_NE(ftp_.DeleteFile(QStringLiteral("b.bin")), 0);
  ftp_.CloseSession();
  EXPECT_EQ(ftp_.hFTP(), 0);
  const QStringList commands = server_->Commands();
  EXPECT_EQ(commands.count(QStringLiteral("USER")), 1) << commands.join(u' ').toStdString();
  EXPECT_EQ(commands.last(), QStringLiteral("QUIT"));

  // The object can open a new session afterwards.
  Connect();
  // The second session sees what the first left: a.bin is there, b.bin was deleted.
  EXPECT_TRUE(QFile::exists(Home("a.bin")));
  EXPECT_FALSE(QFile::exists(Home("b.bin")));
  EXPECT_TRUE(events_.empty());
}

// The last argument of PutFile and GetFile is the transfer mode: 0 and 2 both move bytes unchanged
// here, 1 is ASCII.
TEST_F(McWinFtpTest, PutAndGetInBinaryAndAsciiMode) {
  Connect();
  // The length 18 is given because the data contains a NUL; CRLF, a lone LF, 0xff and 0x1a show
  // that binary mode changes nothing.
  QByteArray binary("line1\r\nline2\r\n\x00\xff\x1a\n", 18);
  WriteAll(Local("data.bin"), binary);
  ASSERT_NE(ftp_.PutFile(Local("data.bin"), QStringLiteral("bin.dat"), 0), 0);
  EXPECT_EQ(ReadAll(Home("bin.dat")), binary);
  ASSERT_NE(ftp_.PutFile(Local("data.bin"), QStringLiteral("bin2.dat"), 2), 0);
  EXPECT_EQ(ReadAll(Home("bin2.dat")), binary);

  WriteAll(Local("text.txt"), "x\r\ny\r\n");
  ASSERT_NE(ftp_.PutFile(Local("text.txt"), QStringLiteral("text.txt"), 1), 0);
  // An ASCII upload turns the CRLF line ends into the server's LF.
  EXPECT_EQ(ReadAll(Home("text.txt")), QByteArray("x\ny\n"));  // the server stores its own line ends

  // An ASCII download turns LF back into CRLF, while a binary download of the same file keeps LF.
  ASSERT_NE(ftp_.GetFile(QStringLiteral("text.txt"), Local("ascii.txt"), false, 1), 0) << events_.back().second.toStdString();
  EXPECT_EQ(ReadAll(Local("ascii.txt")), QByteArray("x\r\ny\r\n"));  // network line ends
  ASSERT_NE(ftp_.GetFile(QStringLiteral("text.txt"), Local("binary.txt"), false, 0), 0);
  EXPECT_EQ(ReadAll(Local("binary.txt")), QByteArray("x\ny\n"));
  ASSERT_NE(ftp_.GetFile(QStringLiteral("bin.dat"), Local("back.bin"), false, 0), 0);
  EXPECT_EQ(ReadAll(Local("back.bin")), binary);

  // An existing local file: kept with bFailExists, replaced without.
  WriteAll(Local("exists.txt"), "old");
  // With bFailExists true and an existing target, GetFile returns 0, reports exactly one event
  // numbered 80, and the old content stays.
  EXPECT_EQ(ftp_.GetFile(QStringLiteral("bin.dat"), Local("exists.txt"), true, 0), 0);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].first, 80);
  EXPECT_EQ(ReadAll(Local("exists.txt")), QByteArray("old"));
  EXPECT_NE(ftp_.GetFile(QStringLiteral("bin.dat"), Local("exists.txt"), false, 0), 0);
  EXPECT_EQ(ReadAll(Local("exists.txt")), binary);

  // A failed download leaves the local file as it was.
  events_.clear();
  // The server's 550 refusal becomes the event, with its reply text starting with 550.
  EXPECT_EQ(ftp_.GetFile(QStringLiteral("nothere.dat"), Local("exists.txt"), false, 0), 0);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].first, 550);
  EXPECT_TRUE(events_[0].second.startsWith(QStringLiteral("550"))) << events_[0].second.toStdString();
  EXPECT_EQ(ReadAll(Local("exists.txt")), binary);
  // The six files are data.bin, text.txt, ascii.txt, binary.txt, back.bin and exists.txt; no
  // seventh file means the failed download left nothing behind.
  EXPECT_EQ(QDir(local_.path()).entryList(QDir::Files).size(), 6);  // no partial files left

  // A missing local file fails before anything is sent.
  events_.clear();
  // The missing local file is reported as event 2 with the message text shown below, not as a
  // server reply number.
  EXPECT_EQ(ftp_.PutFile(Local("missing.txt"), QStringLiteral("m.txt"), 0), 0);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0], Event(2, QStringLiteral("指定されたファイルが見つかりません。")));
}

TEST_F(McWinFtpTest, DirectoriesRenameDeleteAndRefusedCommands) {
  Connect();
  ASSERT_NE(ftp_.CreateDir(QStringLiteral("Bak")), 0);
  EXPECT_TRUE(QFileInfo(Home("Bak")).isDir());
  WriteAll(Local("f.lzh"), "lzh");
  ASSERT_NE(ftp_.PutFile(Local("f.lzh"), QStringLiteral("Bak/0000000001.lzh"), 0), 0);
  EXPECT_EQ(ReadAll(Home("Bak/0000000001.lzh")), QByteArray("lzh"));
  // Both names of RenameFile are paths relative to the current directory.
  ASSERT_NE(ftp_.RenameFile(QStringLiteral("Bak/0000000001.lzh"), QStringLiteral("Bak/old.lzh")), 0);
  EXPECT_TRUE(QFile::exists(Home("Bak/old.lzh")));
  EXPECT_FALSE(QFile::exists(Home("Bak/0000000001.lzh")));

  // Refused: the server's reply is the event's text, its number the event's.
  EXPECT_EQ(ftp_.RemoveDir(QStringLiteral("Bak")), 0);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].first, 550);
  EXPECT_TRUE(events_[0].second.startsWith(QStringLiteral("550 "))) << events_[0].second.toStdString();
  EXPECT_EQ(ftp_.LastResponseInfo(), events_[0].second);
  EXPECT_EQ(ftp_.DeleteFile(QStringLiteral("Bak/nothere.lzh")), 0);
  EXPECT_EQ(ftp_.RenameFile(QStringLiteral("nothere"), QStringLiteral("x")), 0);
  EXPECT_EQ(ftp_.CreateDir(QStringLiteral("Bak")), 0);  // exists already
  // Each of the four refused operations adds exactly one event, and all of them carry reply
  // numbers of 400 or above.
  EXPECT_EQ(events_.size(), 4u);
  for (const Event& e : events_) EXPECT_GE(e.first, 400) << e.second.toStdString();

  ASSERT_NE(ftp_.DeleteFile(QStringLiteral("Bak/old.lzh")), 0);
  // Once its file is deleted, the same folder can be removed.
  ASSERT_NE(ftp_.RemoveDir(QStringLiteral("Bak")), 0);
  EXPECT_FALSE(QFileInfo::exists(Home("Bak")));

  // A line break cannot smuggle in a second command.
  events_.clear();
  // The name with CR LF is refused by the client itself: its single event is 87, not a server
  // reply number, so no RMD y is carried out.
  EXPECT_EQ(ftp_.DeleteFile(QStringLiteral("x\r\nRMD y")), 0);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].first, 87);
}

// SetCurDir drops one leading slash, so /inner is taken relative to the current directory, while
// //sub/inner keeps one slash and is absolute; CurDir always reports the server's absolute path.
TEST_F(McWinFtpTest, CurrentDirectoryFollowsTheLeadingSlashRule) {
  QDir().mkpath(Home("sub/inner"));
  Connect();
  ftp_.SetCurDir(QStringLiteral("sub"));
  EXPECT_EQ(ftp_.CurDir(), QStringLiteral("/sub"));
  ftp_.SetCurDir(QStringLiteral("/inner"));  // one slash is dropped: relative
  EXPECT_EQ(ftp_.CurDir(), QStringLiteral("/sub/inner"));
  WriteAll(Local("f.txt"), "here");
  ASSERT_NE(ftp_.PutFile(Local("f.txt"), QStringLiteral("f.txt"), 0), 0);
  EXPECT_EQ(ReadAll(Home("sub/inner/f.txt")), QByteArray("here"));
  ftp_.SetCurDir(QStringLiteral(".."));
  EXPECT_EQ(ftp_.CurDir(), QStringLiteral("/sub"));
  ftp_.SetCurDir(QStringLiteral("//sub/inner"));  // two slashes keep one: absolute
  EXPECT_EQ(ftp_.CurDir(), QStringLiteral("/sub/inner"));
  EXPECT_TRUE(events_.empty());

  // A failed change reports 550 and leaves the current directory where it was.
  ftp_.SetCurDir(QStringLiteral("nothere"));
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].first, 550);
  EXPECT_EQ(ftp_.CurDir(), QStringLiteral("/sub/inner"));
}

// Entries of a search, until its end.
std::vector<ftp::FTPFile> Search(ftp::McWinFTP& ftp, const QString& pattern) {
  // FindFile puts the first match into RemoteFile or sets SearchEnd, and NextFile moves on to the
  // next match; each entry is copied because the next call overwrites RemoteFile.
  std::vector<ftp::FTPFile> hits;
  ftp.FindFile(pattern);
  while (!ftp.RemoteFile().SearchEnd) {
    hits.push_back(ftp.RemoteFile());
    ftp.NextFile();
  }
  return hits;
}

// Three files of 10, 70000 and 3 bytes and a logs folder, all given one UTC modification time, so
// the server's listing has known sizes and dates.
void MakeSearchTree(const QString& home) {
  QDir().mkpath(home + QStringLiteral("/logs"));
  const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
  for (auto [name, size] : {std::pair{"a.lzh", 10}, {"B.LZH", 70000}, {"note.txt", 3}}) {
    QFile f(home + u'/' + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
  }
}

TEST_F(McWinFtpTest, DirectorySearchGivesNamesSizesDatesAndEndsSilently) {
  MakeSearchTree(server_->Home());
  Connect();
  // *.lzh matches a.lzh and B.LZH regardless of case but not note.txt; the hits are sorted because
  // the server's order is not fixed, and uppercase B sorts before lowercase a.
  auto hits = Search(ftp_, QStringLiteral("*.lzh"));
  ASSERT_EQ(hits.size(), 2u);
  std::sort(hits.begin(), hits.end(), [](auto& x, auto& y) { return x.FileName < y.FileName; });
  EXPECT_EQ(hits[0].FileName, QStringLiteral("B.LZH"));
  EXPECT_EQ(hits[0].FileSize, 70000);
  EXPECT_EQ(hits[0].FileType, 0);
  // The server reports UTC; the fields are taken as they come.
  EXPECT_EQ(hits[0].FileDate, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
  EXPECT_EQ(hits[1].FileName, QStringLiteral("a.lzh"));
  EXPECT_EQ(hits[1].FileSize, 10);

  // An empty pattern lists all four entries, the three files and the logs folder.
  auto all = Search(ftp_, QString());
  EXPECT_EQ(all.size(), 4u);
  // A pattern without wildcards finds the logs folder regardless of case, with FileType 16.
  auto dir = Search(ftp_, QStringLiteral("LOGS"));
  ASSERT_EQ(dir.size(), 1u);
  EXPECT_EQ(dir[0].FileType, 16);
  EXPECT_TRUE(events_.empty());

  // After the end NextFile does nothing.
  ftp_.NextFile();
  // NextFile after the end leaves SearchEnd set.
  EXPECT_TRUE(ftp_.RemoteFile().SearchEnd);
  // No match: the end, without an event.
  EXPECT_TRUE(Search(ftp_, QStringLiteral("*.exe")).empty());
  EXPECT_TRUE(ftp_.RemoteFile().SearchEnd);
  EXPECT_TRUE(events_.empty());
  // A folder that is not there: the event, and the end.
  EXPECT_TRUE(Search(ftp_, QStringLiteral("nothere/*.lzh")).empty());
  // A missing folder gives exactly one event, a reply of 500 or above, whose text is
  // LastResponseInfo.
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_GE(events_[0].first, 500);
  EXPECT_EQ(events_[0].second, ftp_.LastResponseInfo());
  // A folder of the pattern.
  WriteAll(Home("logs/0000000001_log.lzh"), "l");
  // A folder part in the pattern lists that folder, and only the last part is matched against
  // names.
  auto logs = Search(ftp_, QStringLiteral("logs/*_log.lzh"));
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].FileName, QStringLiteral("0000000001_log.lzh"));
}

TEST_F(McWinFtpTest, DirectorySearchOnAServerWithoutMlsd) {
  // A second server started with --no-mlsd for this test only; its destructor stops it, and the
  // command log proves the client fell back to LIST.
  tpt::FtpTestServer plain(false);
  ASSERT_TRUE(plain.Start()) << plain.Error().toStdString();
  MakeSearchTree(plain.Home());
  ftp_.SetRemoteHost(QStringLiteral("127.0.0.1"));
  ftp_.SetRemotePort(plain.Port());
  ftp_.SetUser(plain.User());
  ftp_.SetPassword(plain.Password());
  ftp_.SetPassiveFlag(true);
  ftp_.OpenSession();
  ASSERT_NE(ftp_.hFTP(), 0);
  auto hits = Search(ftp_, QStringLiteral("*.LZH"));
  ASSERT_EQ(hits.size(), 2u);
  std::sort(hits.begin(), hits.end(), [](auto& x, auto& y) { return x.FileName < y.FileName; });
  EXPECT_EQ(hits[0].FileName, QStringLiteral("B.LZH"));
  EXPECT_EQ(hits[0].FileSize, 70000);
  EXPECT_EQ(hits[0].FileDate.date(), QDate(2024, 3, 5));  // LIST gives no time for older files
  auto dir = Search(ftp_, QStringLiteral("logs"));
  ASSERT_EQ(dir.size(), 1u);
  EXPECT_EQ(dir[0].FileType, 16);
  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(plain.Commands().contains(QStringLiteral("LIST")));
}

// The uploaded file appears on disk under the same Japanese name, and a search with 売* finds it
// with that name again.
TEST_F(McWinFtpTest, JapaneseNamesTravelInCp932) {
  Connect();
  WriteAll(Local("u.txt"), "uriage");
  ASSERT_NE(ftp_.PutFile(Local("u.txt"), QStringLiteral("売上.txt"), 0), 0);
  EXPECT_EQ(ReadAll(Home(QStringLiteral("売上.txt"))), QByteArray("uriage"));
  auto hits = Search(ftp_, QStringLiteral("売*"));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].FileName, QStringLiteral("売上.txt"));
}

// Passive mode uses EPSV or PASV and never PORT or EPRT, active mode the reverse; the session is
// closed and the log cleared between the two halves so each half is checked on its own.
TEST_F(McWinFtpTest, PassiveAndActiveModes) {
  WriteAll(Local("p.txt"), "p");
  Connect(true);
  ASSERT_NE(ftp_.PutFile(Local("p.txt"), QStringLiteral("p.txt"), 0), 0);
  ftp_.CloseSession();
  QStringList commands = server_->Commands();
  EXPECT_TRUE(commands.contains(QStringLiteral("EPSV")) || commands.contains(QStringLiteral("PASV")));
  EXPECT_FALSE(commands.contains(QStringLiteral("PORT")) || commands.contains(QStringLiteral("EPRT")));

  server_->ClearCommands();
  Connect(false);
  ASSERT_NE(ftp_.PutFile(Local("p.txt"), QStringLiteral("q.txt"), 0), 0);
  ftp_.CloseSession();
  commands = server_->Commands();
  EXPECT_TRUE(commands.contains(QStringLiteral("PORT")) || commands.contains(QStringLiteral("EPRT")));
  EXPECT_FALSE(commands.contains(QStringLiteral("EPSV")) || commands.contains(QStringLiteral("PASV")));
  EXPECT_EQ(ReadAll(Home("q.txt")), QByteArray("p"));
}

// Each failure reports exactly one event, and none of the texts contains the password that was
// set.
TEST_F(McWinFtpTest, ConnectionFailuresAreReportedWithoutThePassword) {
  // Wrong password: the server's refusal.
  ftp_.SetRemoteHost(QStringLiteral("127.0.0.1"));
  ftp_.SetRemotePort(server_->Port());
  ftp_.SetUser(server_->User());
  ftp_.SetPassword(QStringLiteral("wrong-Secret-42"));
  ftp_.OpenSession();
  EXPECT_EQ(ftp_.hFTP(), 0);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].first, 530);
  EXPECT_TRUE(events_[0].second.startsWith(QStringLiteral("530"))) << events_[0].second.toStdString();
  EXPECT_FALSE(events_[0].second.contains(QStringLiteral("wrong-Secret-42")));

  // Unknown host: a label longer than 63 characters fails in the resolver
  // itself, without asking a name server.
  events_.clear();
  // The first label has 64 characters, one more than the 63 a DNS label may hold.
  ftp_.SetRemoteHost(QString(64, u'x') + QStringLiteral(".invalid"));
  ftp_.OpenSession();
  EXPECT_EQ(ftp_.hFTP(), 0);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0], Event(12007, QStringLiteral("サーバー名を解決できませんでした。")));

  // Nobody listening: the library's message.
  events_.clear();
  // RefusingPort keeps the port bound without listening, so the connection is refused; the event
  // is 12029 with a nonempty message.
  tpt::RefusingPort closed;
  ASSERT_GT(closed.Port(), 0);
  ftp_.SetRemoteHost(QStringLiteral("127.0.0.1"));
  ftp_.SetRemotePort(closed.Port());
  ftp_.OpenSession();
  EXPECT_EQ(ftp_.hFTP(), 0);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].first, 12029);
  EXPECT_FALSE(events_[0].second.isEmpty());
  EXPECT_FALSE(events_[0].second.contains(QStringLiteral("wrong-Secret-42")));

  // No server name at all.
  events_.clear();
  // An empty host name still yields exactly one event.
  ftp_.SetRemoteHost(QString());
  ftp_.OpenSession();
  EXPECT_EQ(ftp_.hFTP(), 0);
  EXPECT_EQ(events_.size(), 1u);

  // Without a session every operation fails and reports.
  events_.clear();
  // Without a session each of the four calls reports event 6 with the same message, CurDir returns
  // empty, and FindFile ends the search at once.
  EXPECT_EQ(ftp_.PutFile(Local("x"), QStringLiteral("x"), 0), 0);
  EXPECT_EQ(ftp_.DeleteFile(QStringLiteral("x")), 0);
  EXPECT_EQ(ftp_.CurDir(), QString());
  ftp_.FindFile(QStringLiteral("*"));
  EXPECT_TRUE(ftp_.RemoteFile().SearchEnd);
  EXPECT_EQ(events_.size(), 4u);
  for (const Event& e : events_) EXPECT_EQ(e, Event(6, QStringLiteral("ハンドルが無効です。")));
}

// A hostile server: what the client keeps of a reply or a listing is
// bounded, and a download is checked against the size the server announced.

TEST_F(McWinFtpTest, AnOverlongListingIsCutAtItsBound) {
  // FindFile reports 12030 with a text naming 64 MiB, and the search ends with nothing found.
  tpt::HostileFtpServer hostile(QStringLiteral("listing"));  // 128 MiB of MLSD lines
  ASSERT_TRUE(hostile.Start()) << hostile.Error().toStdString();
  ConnectTo(hostile.Port());
  ASSERT_NE(ftp_.hFTP(), 0);
  ftp_.FindFile(QStringLiteral("*"));
  EXPECT_TRUE(ftp_.RemoteFile().SearchEnd);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].first, 12030);
  EXPECT_TRUE(events_[0].second.contains(QStringLiteral("64 MiB"))) << events_[0].second.toStdString();
  // The client stopped reading at the bound: the server could not send it all.
  const QByteArray sent = hostile.ReadLine(10000);
  ASSERT_TRUE(sent.startsWith("SENT ")) << sent.toStdString();
  EXPECT_LT(sent.mid(5).toLongLong(), 128LL << 20);
}

TEST_F(McWinFtpTest, AnOverlongReplyIsCutAtItsBound) {
  // A greeting longer than the reply bound makes OpenSession fail with 12030, its text naming 64
  // KiB.
  tpt::HostileFtpServer hostile(QStringLiteral("reply"));  // a greeting of 1 MiB
  ASSERT_TRUE(hostile.Start()) << hostile.Error().toStdString();
  ConnectTo(hostile.Port());
  EXPECT_EQ(ftp_.hFTP(), 0);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].first, 12030);
  EXPECT_TRUE(events_[0].second.contains(QStringLiteral("64 KiB"))) << events_[0].second.toStdString();
}

TEST_F(McWinFtpTest, AShortDownloadFailsAndLeavesNoFile) {
  // In both modes neither a new file nor an existing one is written; each failure is 12030 with
  // the received and the announced byte counts in its text.
  tpt::HostileFtpServer hostile(QStringLiteral("short"));  // announces 1,000,000 bytes, sends 1,000
  ASSERT_TRUE(hostile.Start()) << hostile.Error().toStdString();
  ConnectTo(hostile.Port());
  ASSERT_NE(ftp_.hFTP(), 0);
  WriteAll(Local("kept.bin"), "old");
  // Binary: libcurl has the size (SIZE); ASCII: only the 150 reply gives it.
  for (std::int32_t mode : {0, 1}) {
    events_.clear();
    EXPECT_EQ(ftp_.GetFile(QStringLiteral("a.bin"), Local("new.bin"), false, mode), 0) << mode;
    EXPECT_EQ(ftp_.GetFile(QStringLiteral("a.bin"), Local("kept.bin"), false, mode), 0) << mode;
    ASSERT_EQ(events_.size(), 2u) << mode;
    for (const Event& e : events_) {
      EXPECT_EQ(e.first, 12030) << e.second.toStdString();
      EXPECT_TRUE(e.second.contains(QStringLiteral("1000 / 1000000"))) << e.second.toStdString();
    }
  }
  // Only kept.bin remains, with its old content: new.bin was never left behind in either mode.
  EXPECT_EQ(QDir(local_.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.bin")});
  EXPECT_EQ(ReadAll(Local("kept.bin")), QByteArray("old"));
}

// A server that refuses SIZE (it has no size to give): the file is fetched
// all the same, the 150 reply's byte count still finds a short file, and a
// missing file is still refused.
TEST_F(McWinFtpTest, ARefusedSizeDoesNotFailTheDownload) {
  // In this mode the server refuses SIZE, so only the 150 reply tells the client how many bytes to
  // expect.
  tpt::HostileFtpServer hostile(QStringLiteral("nosize"));
  ASSERT_TRUE(hostile.Start()) << hostile.Error().toStdString();
  ConnectTo(hostile.Port());
  ASSERT_NE(ftp_.hFTP(), 0);

  // The whole 1000-byte file arrives and GetFile succeeds despite the refused SIZE.
  ASSERT_NE(ftp_.GetFile(QStringLiteral("whole.bin"), Local("whole.bin"), false, 0), 0)
      << (events_.empty() ? std::string() : events_.back().second.toStdString());
  EXPECT_EQ(ReadAll(Local("whole.bin")), QByteArray(1000, 'x'));

  events_.clear();
  // short.bin sends 1000 of the 1000000 bytes its 150 reply announced, and the download fails with
  // both counts in the text.
  EXPECT_EQ(ftp_.GetFile(QStringLiteral("short.bin"), Local("short.bin"), false, 0), 0);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_TRUE(events_[0].second.contains(QStringLiteral("1000 / 1000000"))) << events_[0].second.toStdString();

  events_.clear();
  // A missing file still gives the server's 550 reply, and the final listing shows that only
  // whole.bin was written.
  EXPECT_EQ(ftp_.GetFile(QStringLiteral("missing.bin"), Local("missing.bin"), false, 0), 0);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].first, 550);
  EXPECT_TRUE(events_[0].second.contains(QStringLiteral("No such file"))) << events_[0].second.toStdString();
  EXPECT_EQ(QDir(local_.path()).entryList(QDir::Files), QStringList{QStringLiteral("whole.bin")});
}

}  // namespace
