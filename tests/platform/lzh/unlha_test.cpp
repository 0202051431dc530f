// The archiver against the LZH readers of the system: lhasa ("lha") and
// libarchive ("bsdtar"). Every archive is tested, listed and extracted by both
// and the extracted files compared with the originals.

#include "platform/lzh/unlha.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <filesystem>
#include <map>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

QByteArray Random(int size, unsigned seed) {
  std::mt19937 rng(seed);
  QByteArray b(size, '\0');
  for (auto& c : b) c = char(rng() & 0xFF);
  return b;
}

// Rows of a table-like file: repeated structure with varying numbers and
// Japanese text, much like a database page.
QByteArray Records(int size, unsigned seed = 7) {
  QByteArray b;
  std::mt19937 rng(seed);
  int i = 0;
  while (b.size() < size) {
    b += QStringLiteral("%1,20240%2,山田 花子,カット+カラー,%3,担当%4\r\n")
             .arg(i++, 8, 10, QChar(u'0'))
             .arg(rng() % 9 + 1)
             .arg(rng() % 20000)
             .arg(rng() % 12)
             .toUtf8();
  }
  b.truncate(size);
  return b;
}

// A random block repeated: matches at the largest distances the window allows.
QByteArray Repeated(int period, int size) {
  QByteArray block = Random(period, 11), b;
  while (b.size() < size) b += block;
  b.truncate(size);
  return b;
}

QByteArray Cp932(const QString& s) { return QStringEncoder("windows-31j").encode(s); }

struct Tool {
  int exitCode = -1;
  QByteArray out;
};

Tool RunTool(const QString& program, const QStringList& args) {
  Tool t;
  if (QStandardPaths::findExecutable(program).isEmpty()) {
    ADD_FAILURE() << program.toStdString() << " is not installed (scripts/install-deps)";
    return t;
  }
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  p.waitForFinished(60000);
  t.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  t.out = p.readAll();
  return t;
}

// File name (raw bytes) -> content of every file under the folder.
std::map<std::string, QByteArray> ReadTree(const QString& dir) {
  std::map<std::string, QByteArray> files;
  for (const auto& e : fs::directory_iterator(dir.toStdString())) {
    std::string name = e.path().filename().native();
    QFile f(QString::fromStdString(e.path().native()));
    if (!f.open(QIODevice::ReadOnly)) {
      // the name is not UTF-8: read it through the raw path
      FILE* fp = std::fopen(e.path().c_str(), "rb");
      QByteArray data;
      if (fp) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) data.append(buf, qsizetype(n));
        std::fclose(fp);
      }
      files[name] = data;
    } else {
      files[name] = f.readAll();
    }
  }
  return files;
}

class UnlhaTest : public ::testing::Test {
 protected:
  // lhasa leaves CP932 names, which QDir cannot remove.
  ~UnlhaTest() override {
    std::error_code ignored;
    fs::remove_all(dir_.path().toStdString(), ignored);
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  void Write(const QString& name, const QByteArray& data) {
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  }
  QByteArray Read(const QString& path) const {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  int Add(const QString& base, const QStringList& names, QString* out = nullptr) {
    QString line = QStringLiteral("a -n ") + Path(base);
    for (const QString& n : names) line += u' ' + Path(n);
    QString output;
    int r = lzh::Unlha(line, output);
    if (out) *out = output;
    return r;
  }
  // Extracts with lhasa and with bsdtar; both must give `expected`
  // (keys: names in UTF-8).
  void ExpectArchive(const QString& archive, const std::map<QString, QByteArray>& expected) {
    Tool test = RunTool(QStringLiteral("lha"), {QStringLiteral("t"), archive});
    EXPECT_EQ(test.exitCode, 0) << test.out.toStdString();

    QString lhaDir = Path(QStringLiteral("x-lha-%1").arg(++runs_));
    QDir().mkpath(lhaDir);
    Tool x = RunTool(QStringLiteral("lha"), {QStringLiteral("xqfw=") + lhaDir, archive});
    EXPECT_EQ(x.exitCode, 0) << x.out.toStdString();
    std::map<std::string, QByteArray> want, wantRaw;
    for (const auto& [name, data] : expected) {
      want[name.toStdString()] = data;
      QByteArray raw = Cp932(name);  // lhasa writes the names' bytes as stored
      wantRaw[raw.toStdString()] = data;
    }
    EXPECT_TRUE(ReadTree(lhaDir) == wantRaw) << "lhasa extraction differs";

    QString tarDir = Path(QStringLiteral("x-tar-%1").arg(runs_));
    QDir().mkpath(tarDir);
    Tool t = RunTool(QStringLiteral("bsdtar"), {QStringLiteral("-x"), QStringLiteral("-f"), archive,
                                            QStringLiteral("-C"), tarDir, QStringLiteral("--options"),
                                            QStringLiteral("hdrcharset=CP932")});
    EXPECT_EQ(t.exitCode, 0) << t.out.toStdString();
    auto got = ReadTree(tarDir);
    EXPECT_EQ(got.size(), want.size());
    for (const auto& [name, data] : want) {
      auto it = got.find(name);
      ASSERT_NE(it, got.end()) << "bsdtar did not extract " << name;
      EXPECT_TRUE(it->second == data) << "bsdtar content of " << name << " differs";
    }
  }
  // lhasa's verbose list.
  QString Listing(const QString& archive) {
    return QString::fromUtf8(RunTool(QStringLiteral("lha"), {QStringLiteral("v"), archive}).out);
  }

  QTemporaryDir dir_;
  int runs_ = 0;
};

TEST_F(UnlhaTest, ArchiveOfVariedFilesReadsBackWithLhasaAndBsdtar) {
  const std::map<QString, QByteArray> files = {
      {QStringLiteral("empty.txt"), QByteArray()},
      {QStringLiteral("tiny.ini"), QByteArray("[A]\r\nX=1\r\n")},
      {QStringLiteral("random.bin"), Random(70000, 1)},
      {QStringLiteral("records.csv"), Records(600000)},
      {QStringLiteral("zeros.dat"), QByteArray(300000, '\0')},
      {QStringLiteral("period8191.bin"), Repeated(8191, 50000)},
      {QStringLiteral("period8192.bin"), Repeated(8192, 50000)},
      {QStringLiteral("period8190.bin"), Repeated(8190, 50000)},
      {QStringLiteral("売上.txt"), Records(20000)},
  };
  QStringList names;
  for (const auto& [name, data] : files) {
    Write(name, data);
    names << name;
  }
  ASSERT_EQ(Add(QStringLiteral("all"), names), 0);
  const QString archive = Path(QStringLiteral("all.lzh"));
  ExpectArchive(archive, files);

  // Compressible data is compressed, the rest stored.
  const QStringList list = Listing(archive).split(u'\n');
  auto method = [&](const QString& name) {
    for (const QString& line : list)
      if (line.endsWith(u' ' + name))
        return QRegularExpression(QStringLiteral("-(lh\\d)-")).match(line).captured(1).toStdString();
    return std::string();
  };
  for (const char* name : {"records.csv", "zeros.dat", "period8190.bin", "period8191.bin"})
    EXPECT_EQ(method(QLatin1String(name)), "lh5") << name;
  for (const char* name : {"empty.txt", "tiny.ini", "random.bin"})
    EXPECT_EQ(method(QLatin1String(name)), "lh0") << name;
  EXPECT_LT(QFileInfo(archive).size(), 70000 + 300000) << "compressible files were stored";

  // The name is stored in CP932, as Windows archivers write it.
  EXPECT_TRUE(Read(archive).contains(Cp932(QStringLiteral("売上.txt"))));
  EXPECT_FALSE(Read(archive).contains(QStringLiteral("売上.txt").toUtf8()));
}

// The -lh5- data is coded in blocks of 16384 codes. Data that ends just past
// a block leaves a last block of a few codes, or of one code repeated, whose
// tables may all take their one-symbol form: 52 bits and codes of no bits.
// libarchive refuses a last block that, with the padding, is shorter than
// 64 bits when it finds its bit cache nearly empty at the block's start.
TEST_F(UnlhaTest, DataEndingJustPastABlockReadsBackWithLhasaAndBsdtar) {
  // Zeros: a literal, then matches of 256 at distance 1.
  constexpr int kZerosBlock = 1 + 16383 * 256;  // 4,194,049 bytes in the first block
  // A 6-byte period: 6 literals, then matches of 256 at distance 6.
  constexpr int kPeriod6Block = 6 + 16378 * 256;
  const struct {
    const char* name;
    QByteArray data;
  } cases[] = {
      {"zeros-a", QByteArray(kZerosBlock, '\0')},        // one full block
      {"zeros-b", QByteArray(kZerosBlock + 1, '\0')},    // then a literal
      {"zeros-c", QByteArray(kZerosBlock + 128, '\0')},  // then a match
      {"zeros-d", QByteArray(kZerosBlock + 256, '\0')},  // then a match of 256
      {"zeros-e", QByteArray(kZerosBlock + 257, '\0')},  // then two codes
      // The second block full, of one match code only, and the last.
      {"zeros-f", QByteArray(kZerosBlock + 16384 * 256, '\0')},
      {"zeros-8MiB", QByteArray(8 << 20, '\0')},  // a third block of one match
      {"period6-a", Repeated(6, kPeriod6Block + 1)},  // then a literal
      {"period6-b", Repeated(6, kPeriod6Block + 3)},  // then a match at distance 6
      // Text one byte past the end of the first block (as the encoder parses
      // it now).
      {"records", Records(192366, 9)},
  };
  std::map<QString, QByteArray> files;
  QStringList names;
  for (const auto& c : cases) {
    const QString name = QStringLiteral("%1-%2.bin").arg(QLatin1String(c.name)).arg(c.data.size());
    Write(name, c.data);
    files[name] = c.data;
    names << name;
  }
  ASSERT_EQ(Add(QStringLiteral("blocks"), names), 0);
  const QString archive = Path(QStringLiteral("blocks.lzh"));
  ExpectArchive(archive, files);
  // All compressed: the stored form would prove nothing.
  const QString listing = Listing(archive);
  for (const QString& name : names) {
    QRegularExpression line(QStringLiteral("-lh5-.* ") + QRegularExpression::escape(name) + u'$',
                            QRegularExpression::MultilineOption);
    EXPECT_TRUE(line.match(listing).hasMatch()) << name.toStdString() << "\n" << listing.toStdString();
  }
}

TEST_F(UnlhaTest, SecondCallExtendsTheArchiveAndReplacesSameNames) {
  Write(QStringLiteral("a.txt"), Records(30000));
  Write(QStringLiteral("b.bin"), Random(5000, 2));
  ASSERT_EQ(Add(QStringLiteral("x"), {QStringLiteral("a.txt"), QStringLiteral("b.bin")}), 0);

  Write(QStringLiteral("c.log"), QByteArray("third\r\n").repeated(400));
  Write(QStringLiteral("B.BIN"), QByteArray("new b"));  // same name, other case
  QFile::remove(Path(QStringLiteral("b.bin")));
  ASSERT_EQ(Add(QStringLiteral("x"), {QStringLiteral("c.log"), QStringLiteral("B.BIN")}), 0);

  ExpectArchive(Path(QStringLiteral("x.lzh")), {{QStringLiteral("a.txt"), Records(30000)},
                                                 {QStringLiteral("B.BIN"), QByteArray("new b")},
                                                 {QStringLiteral("c.log"), QByteArray("third\r\n").repeated(400)}});
}

TEST_F(UnlhaTest, MissingFileFailsAndLeavesTheArchiveAsItWas) {
  Write(QStringLiteral("a.txt"), Records(10000));
  ASSERT_EQ(Add(QStringLiteral("keep"), {QStringLiteral("a.txt")}), 0);
  const QByteArray before = Read(Path(QStringLiteral("keep.lzh")));

  Write(QStringLiteral("b.txt"), QByteArray("b"));
  QString output;
  EXPECT_NE(Add(QStringLiteral("keep"), {QStringLiteral("b.txt"), QStringLiteral("nothere.log")}, &output), 0);
  EXPECT_TRUE(output.contains(QLatin1String("nothere.log")));
  EXPECT_EQ(Read(Path(QStringLiteral("keep.lzh"))), before);

  EXPECT_NE(Add(QStringLiteral("fresh"), {QStringLiteral("nothere.log")}), 0);
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("fresh.lzh"))));
  // A folder is no file either, and nothing is left behind.
  QDir().mkpath(Path(QStringLiteral("sub")));
  EXPECT_NE(Add(QStringLiteral("keep"), {QStringLiteral("sub")}), 0);
  EXPECT_EQ(Read(Path(QStringLiteral("keep.lzh"))), before);
  QStringList left = QDir(dir_.path()).entryList(QDir::Files);
  left.sort();
  EXPECT_EQ(left, QStringList({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("keep.lzh")}));
}

TEST_F(UnlhaTest, RejectsBadCommandLinesAndDamagedArchives) {
  Write(QStringLiteral("a.txt"), QByteArray("a"));
  QString out;
  EXPECT_EQ(lzh::Unlha(QStringLiteral("x -n ") + Path(QStringLiteral("z")) + u' ' + Path(QStringLiteral("a.txt")), out),
            lzh::kUnlhaCommandName);
  EXPECT_EQ(lzh::Unlha(QStringLiteral("a -q ") + Path(QStringLiteral("z")) + u' ' + Path(QStringLiteral("a.txt")), out),
            lzh::kUnlhaCommandName);
  EXPECT_EQ(lzh::Unlha(QStringLiteral("a -n ") + Path(QStringLiteral("z")), out), lzh::kUnlhaNotFilename);
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("z.lzh"))));

  Write(QStringLiteral("junk.lzh"), QByteArray("this is no archive at all"));
  EXPECT_NE(Add(QStringLiteral("junk"), {QStringLiteral("a.txt")}), 0);
  EXPECT_EQ(Read(Path(QStringLiteral("junk.lzh"))), QByteArray("this is no archive at all"));
}

TEST_F(UnlhaTest, MapsWindowsPathsAndQuotedNamesAndReportsProgressWithoutN) {
  QDir().mkpath(Path(QStringLiteral("temp")));
  Write(QStringLiteral("temp/with space.txt"), QByteArray("spaced"));
  Write(QStringLiteral("temp/Err.log"), QByteArray("log"));
  auto map = [&](const QString& win) {
    QString p = win;
    p.replace(u'\\', u'/');
    if (p.startsWith(QLatin1String("c:/"), Qt::CaseInsensitive)) p = dir_.path() + p.mid(2);
    return p;
  };
  QString out;
  ASSERT_EQ(lzh::Unlha(QStringLiteral("a c:\\temp\\0000000001 \"c:\\temp\\with space.txt\" c:\\temp\\Err.log"),
                       out, map),
            0);
  EXPECT_TRUE(out.contains(QLatin1String("Err.log"))) << out.toStdString();
  ExpectArchive(Path(QStringLiteral("temp/0000000001.lzh")),
                {{QStringLiteral("with space.txt"), QByteArray("spaced")}, {QStringLiteral("Err.log"), QByteArray("log")}});
}

}  // namespace
