/*
 * Adds files to an LHA archive for the command "a": the command line is parsed, every file is
 * checked, and the member list of an existing archive is read. A new archive is written through
 * QSaveFile: members named like a given file (case-insensitively) are replaced in place, the
 * others are copied, the remaining files are appended, and a zero end mark follows. Each file
 * becomes a level-2 member, -lh5- when that is smaller than its data, else -lh0-. Messages collect
 * in output, cut to kUnlhaOutputSize.
 */
#include "platform/lzh/unlha.h"

#include "platform/lzh/crc16.h"
#include "platform/lzh/lh5_encoder.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace lzh {
namespace {

constexpr const char* kNameCodec = "windows-31j";  // CP932
// The most that the 32-bit size fields of a header hold; larger files are refused up front, and
// StoreRaw checks again while copying.
constexpr qint64 kMaxMemberSize = 0xFFFFFFFFLL;
constexpr qint64 kCopyChunk = 1 << 16;

// --- small helpers -----------------------------------------------------------

void PutLe16(QByteArray& b, unsigned v) {
  b.append(char(v & 0xFF));
  b.append(char((v >> 8) & 0xFF));
}
void PutLe32(QByteArray& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}
unsigned Le16(const QByteArray& b, qsizetype at) {
  return unsigned(std::uint8_t(b[at])) | (unsigned(std::uint8_t(b[at + 1])) << 8);
}
// Bytes 01 02 03 04 at `at` give 0x04030201.
std::uint32_t Le32(const QByteArray& b, qsizetype at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(b[at + i]);
  return v;
}

QByteArray ToCp932(const QString& text) {
  QStringEncoder encoder(kNameCodec);
  if (!encoder.isValid()) return text.toLatin1();
  return encoder.encode(text);
}
QString FromCp932(const QByteArray& bytes) {
  QStringDecoder decoder(kNameCodec);
  if (!decoder.isValid()) return QString::fromLatin1(bytes);
  return decoder.decode(bytes);
}

// Splits the command line at blanks; double quotes group an item.
QStringList SplitCommandLine(const QString& line) {
  QStringList items;
  QString item;
  // A quote toggles grouping and is dropped, so `a "b c" d` gives a, b c and d; `""` gives an
  // empty item because it sets any.
  bool quoted = false, any = false;
  for (QChar ch : line) {
    if (ch == u'"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (ch == u' ' || ch == u'\t')) {
      if (any) items << item;
      item.clear();
      any = false;
    } else {
      item += ch;
      any = true;
    }
  }
  if (any) items << item;
  return items;
}

bool HasExtension(const QString& windowsPath) {
  // With no separator, lastIndexOf gives -1 and the search starts at 0; "C:\a.b\arc" has no
  // extension, while "arc.lzh" has one.
  qsizetype slash = std::max(windowsPath.lastIndexOf(u'\\'), windowsPath.lastIndexOf(u'/'));
  return windowsPath.indexOf(u'.', slash + 1) >= 0;
}

// --- archive layout ------------------------------------------------------------

struct Member {
  qint64 offset = 0;
  qint64 size = 0;  // header and data
  QString name;
};

struct Source {
  QString commandItem;  // as named on the command line
  QString path;         // on this machine
  QString name;         // stored name
  std::uint32_t mtime = 0;
  // Set once the file is added, or when a later item has the same name.
  bool written = false;
};

// Reads the member list of an existing archive (levels 0, 1 and 2).
int ReadMembers(QFile& file, std::vector<Member>& members) {
  const qint64 total = file.size();
  qint64 pos = 0;
  while (pos < total) {
    if (!file.seek(pos)) return kUnlhaHeaderBroken;
    QByteArray h = file.read(24);
    // The first 24 bytes hold the fields every level shares; nothing left or a zero first byte is
    // the end mark.
    if (h.isEmpty() || h[0] == '\0') break;  // end mark
    // Bytes 2 and 6 are the dashes of a method such as -lh5-; a bad first header means no archive,
    // a bad later one a damaged archive.
    if (h.size() < 22 || h[2] != '-' || h[6] != '-') return pos == 0 ? kUnlhaNotArcFile : kUnlhaHeaderBroken;
    const int level = std::uint8_t(h[20]);
    const qint64 packed = Le32(h, 7);
    Member m;
    m.offset = pos;
    if (level == 0 || level == 1) {
      // Byte 0 is the header size less 2, and byte 21 the name length, with the name following at
      // byte 22.
      const qint64 headerSize = std::uint8_t(h[0]) + 2;
      const int nameLength = std::uint8_t(h[21]);
      if (!file.seek(pos + 22)) return kUnlhaHeaderBroken;
      m.name = FromCp932(file.read(nameLength));
      m.size = headerSize + packed;  // level 1: the packed size covers its extended headers
    } else if (level == 2) {
      // The fixed part of a level-2 header is 26 bytes, and its last two give the size of the
      // first extended header.
      const qint64 headerSize = Le16(h, 0);
      if (headerSize < 26 || !file.seek(pos)) return kUnlhaHeaderBroken;
      QByteArray header = file.read(headerSize);
      if (header.size() != headerSize) return kUnlhaHeaderBroken;
      QByteArray name, dir;
      qsizetype at = 24;
      unsigned next = Le16(header, at);
      at += 2;
      // An extended header is a type byte, its data and the next one's 2-byte size, so its data is
      // next-3 bytes and a size of 0 ends the chain; type 1 is the name, type 2 the directory with
      // 0xFF separators.
      while (next) {
        if (next < 3 || at + qsizetype(next) > header.size()) return kUnlhaHeaderBroken;
        const auto type = std::uint8_t(header[at]);
        QByteArray data = header.mid(at + 1, next - 3);
        if (type == 0x01) name = data;
        if (type == 0x02) dir = data.replace('\xFF', '\\');
        at += next;
        next = Le16(header, at - 2);
      }
      m.name = FromCp932(dir + name);
      m.size = headerSize + packed;
    } else {
      return kUnlhaHeaderBroken;
    }
    if (pos + m.size > total) return kUnlhaHeaderBroken;
    members.push_back(m);
    pos += m.size;
  }
  return kUnlhaOk;
}

// A level-2 header; its size depends on the name only, so the final header
// can be written over the first one.
QByteArray BuildHeader(const char* method, std::uint32_t packed, std::uint32_t original,
                       std::uint32_t mtime, std::uint16_t crc, const QByteArray& name) {
  QByteArray h;
  PutLe16(h, 0);  // header size, set below
  h.append(method, 5);
  PutLe32(h, packed);
  PutLe32(h, original);
  PutLe32(h, mtime);
  h.append(char(0x20));  // reserved
  h.append(char(2));     // header level
  PutLe16(h, crc);
  h.append('w');  // Windows (keeps the case of names on extraction)
  // extended headers, each followed by the size of the next one
  PutLe16(h, 5);
  h.append(char(0x00));  // common header: header CRC
  const qsizetype crcAt = h.size();
  PutLe16(h, 0);
  // Extended header sizes count the type byte and the trailing 2-byte size of the next one: 3 plus
  // the name here, 5 for the CRC and attribute headers.
  PutLe16(h, unsigned(3 + name.size()));
  h.append(char(0x01));  // file name
  h.append(name);
  PutLe16(h, 5);
  h.append(char(0x40));  // MS-DOS attribute
  PutLe16(h, 0x20);      // archive
  PutLe16(h, 0);         // no further header
  // A first byte of 0 would read as the end of the archive.
  if ((h.size() & 0xFF) == 0) h.append('\0');
  // The header is 39 bytes plus the name, so a 217-byte name gives 256, which is padded to 257.
  h[0] = char(h.size() & 0xFF);
  h[1] = char((h.size() >> 8) & 0xFF);
  // The CRC covers the whole header, with its own field still zero and the size already set.
  const std::uint16_t headerCrc = Crc16(0, h.constData(), std::size_t(h.size()));
  h[crcAt] = char(headerCrc & 0xFF);
  h[crcAt + 1] = char(headerCrc >> 8);
  return h;
}

// An empty read before `size` bytes are copied fails, as does a short write.
bool CopyRange(QFile& from, qint64 offset, qint64 size, QIODevice& to) {
  if (!from.seek(offset)) return false;
  QByteArray chunk;
  while (size > 0) {
    chunk = from.read(std::min(size, kCopyChunk));
    if (chunk.isEmpty()) return false;
    if (to.write(chunk) != chunk.size()) return false;
    size -= chunk.size();
  }
  return true;
}

class Writer {
 public:
  Writer(QSaveFile& out, QString& output, bool quiet) : out_(out), output_(output), quiet_(quiet) {}

  // Writes the file as a member; kUnlhaOk or an error code.
  int AddMember(const Source& source);

 private:
  int StoreRaw(QFile& in, std::uint32_t& size, std::uint16_t& crc);

  QSaveFile& out_;
  QString& output_;
  bool quiet_;
};

// Copies the file from its start, since EncodeLh5 may already have read part of it; an empty read
// without an error is the end.
int Writer::StoreRaw(QFile& in, std::uint32_t& size, std::uint16_t& crc) {
  if (!in.seek(0)) return kUnlhaCannotRead;
  qint64 total = 0;
  crc = 0;
  for (;;) {
    QByteArray chunk = in.read(kCopyChunk);
    if (chunk.isEmpty()) {
      if (in.error() != QFileDevice::NoError) return kUnlhaCannotRead;
      break;
    }
    total += chunk.size();
    if (total > kMaxMemberSize) return kUnlhaNotSupport;
    crc = Crc16(crc, chunk.constData(), std::size_t(chunk.size()));
    if (out_.write(chunk) != chunk.size()) return kUnlhaCannotWrite;
  }
  size = std::uint32_t(total);
  return kUnlhaOk;
}

int Writer::AddMember(const Source& source) {
  QFile in(source.path);
  if (!in.open(QIODevice::ReadOnly)) {
    output_ += QStringLiteral("%1: cannot open\n").arg(source.commandItem);
    return kUnlhaFileOpen;
  }
  const QByteArray name = ToCp932(source.name);
  const qint64 headerAt = out_.pos();
  // A placeholder header with the final name goes first; its size depends on the name only, so the
  // real header later fits exactly over it.
  if (out_.write(BuildHeader("-lh0-", 0, 0, 0, 0, name)) < 0) return kUnlhaCannotWrite;
  const qint64 dataAt = out_.pos();

  const char* method = "-lh5-";
  std::uint32_t original = 0, packed = 0;
  std::uint16_t crc = 0;
  const qint64 expected = in.size();
  Lh5Result r;
  r.status = Lh5Result::NoGain;
  // An empty file skips the encoder and, with the status still NoGain, is stored as an -lh0-
  // member of size 0.
  if (expected > 0) {
    r = EncodeLh5(
        [&](char* buf, std::int64_t n) -> std::int64_t { return in.read(buf, n); },
        [&](const char* buf, std::int64_t n) { return out_.write(buf, n) == n; },
        std::uint64_t(expected));
  }
  if (r.status == Lh5Result::ReadError) return kUnlhaCannotRead;
  if (r.status == Lh5Result::WriteError) return kUnlhaCannotWrite;
  if (r.status == Lh5Result::Done && r.originalSize > std::uint64_t(kMaxMemberSize))
    return kUnlhaNotSupport;
  // -lh5- is kept only when its output is strictly smaller, so 1000 bytes compressing to 1000 are
  // stored.
  if (r.status == Lh5Result::Done && r.compressedSize < r.originalSize) {
    original = std::uint32_t(r.originalSize);
    packed = std::uint32_t(r.compressedSize);
    crc = r.crc;
  } else {
    // Compression does not pay: store the data as it is.
    method = "-lh0-";
    // Drops the partial -lh5- output by seeking back to dataAt and truncating there.
    if (!out_.seek(dataAt) || !out_.resize(dataAt)) return kUnlhaCannotWrite;
    if (int e = StoreRaw(in, original, crc)) return e;
    packed = original;
  }
  const qint64 endAt = out_.pos();
  // The real header replaces the placeholder, and the position returns to the end for whatever is
  // written next.
  if (!out_.seek(headerAt) ||
      out_.write(BuildHeader(method, packed, original, source.mtime, crc, name)) < 0 ||
      !out_.seek(endAt))
    return kUnlhaCannotWrite;
  if (!quiet_) {
    // The percentage is rounded down: 600 of 1000 bytes gives 60, and an empty file shows 0.
    const int ratio = original ? int((std::uint64_t(packed) * 100) / original) : 0;
    output_ += QStringLiteral("%1 %2 %3%\n").arg(source.name, QLatin1String(method)).arg(ratio);
  }
  return kUnlhaOk;
}

int Fail(QString& output, int code, const QString& why) {
  output += why;
  output.truncate(kUnlhaOutputSize);
  return code;
}

}  // namespace

int Unlha(const QString& commandLine, QString& output, const PathMap& mapPath) {
  output.clear();
  // Maps a path named on the command line to one on this machine; without mapPath, paths are used
  // as given.
  auto map = [&](const QString& p) { return mapPath ? mapPath(p) : p; };

  const QStringList items = SplitCommandLine(commandLine);
  if (items.isEmpty() || items.front().compare(u"a", Qt::CaseInsensitive) != 0)
    return Fail(output, kUnlhaCommandName, QStringLiteral("unknown command\n"));
  bool quiet = false;
  QString base;
  std::vector<Source> sources;
  for (qsizetype i = 1; i < items.size(); ++i) {
    const QString& item = items[i];
    // The only switch is -n in either case with optional digits, as in -N2, and it only silences
    // the per-file lines; the first other item is the archive and the rest are files.
    if (item.startsWith(u'-')) {
      bool digitsOnly = true;
      for (QChar ch : item.mid(2)) digitsOnly = digitsOnly && ch.isDigit();
      if (item.size() < 2 || item[1].toLower() != u'n' || !digitsOnly)
        return Fail(output, kUnlhaCommandName, QStringLiteral("unknown switch %1\n").arg(item));
      quiet = true;
    } else if (base.isEmpty()) {
      base = item;
    } else {
      Source s;
      s.commandItem = item;
      sources.push_back(s);
    }
  }
  if (base.isEmpty() || sources.empty())
    return Fail(output, kUnlhaNotFilename, QStringLiteral("no archive or no file named\n"));

  // Every file must be there before the archive is touched.
  for (Source& s : sources) {
    s.path = map(s.commandItem);
    QFileInfo info(s.path);
    if (!info.exists() || !info.isFile())
      return Fail(output, kUnlhaNotExist, QStringLiteral("%1: not found\n").arg(s.commandItem));
    QFile probe(s.path);
    if (!probe.open(QIODevice::ReadOnly))
      return Fail(output, kUnlhaFileOpen, QStringLiteral("%1: cannot open\n").arg(s.commandItem));
    if (info.size() > kMaxMemberSize)
      return Fail(output, kUnlhaNotSupport, QStringLiteral("%1: too large\n").arg(s.commandItem));
    s.name = info.fileName();
    s.mtime = std::uint32_t(std::clamp<qint64>(info.lastModified().toSecsSinceEpoch(), 0, 0xFFFFFFFFLL));
  }
  // A name given twice is taken once, from its last mention.
  for (std::size_t i = 0; i < sources.size(); ++i)
    for (std::size_t j = i + 1; j < sources.size(); ++j)
      if (sources[i].name.compare(sources[j].name, Qt::CaseInsensitive) == 0) sources[i].written = true;

  // ".lzh" is added only when the name has no extension, and before mapping.
  const QString archivePath = map(HasExtension(base) ? base : base + QStringLiteral(".lzh"));
  QFile old(archivePath);
  std::vector<Member> members;
  if (old.exists()) {
    if (!old.open(QIODevice::ReadOnly))
      return Fail(output, kUnlhaNotArcFile, QStringLiteral("cannot read the archive\n"));
    if (int e = ReadMembers(old, members))
      return Fail(output, e, QStringLiteral("the archive is damaged or no LZH archive\n"));
  }

  // QSaveFile writes to a temporary file and replaces the archive only on commit, so the
  // cancelWriting in failWrite leaves the archive as it was.
  QSaveFile out(archivePath);
  if (!out.open(QIODevice::WriteOnly))
    return Fail(output, kUnlhaTmpOpen, QStringLiteral("cannot create the archive\n"));
  Writer writer(out, output, quiet);
  auto failWrite = [&](int code) {
    out.cancelWriting();
    return Fail(output, code, QStringLiteral("the archive was left unchanged\n"));
  };
  // Existing members keep their order; a member named like a pending file is replaced by that file
  // in place, and the others are copied unchanged.
  for (const Member& m : members) {
    Source* replacement = nullptr;
    for (Source& s : sources)
      if (!s.written && s.name.compare(m.name, Qt::CaseInsensitive) == 0) replacement = &s;
    if (replacement) {
      if (int e = writer.AddMember(*replacement)) return failWrite(e);
      replacement->written = true;
    } else if (!CopyRange(old, m.offset, m.size, out)) {
      return failWrite(kUnlhaCannotWrite);
    }
  }
  for (Source& s : sources) {
    if (s.written) continue;
    if (int e = writer.AddMember(s)) return failWrite(e);
    s.written = true;
  }
  // The zero byte is the end mark that ReadMembers stops at.
  if (out.write("\0", 1) != 1) return failWrite(kUnlhaCannotWrite);
  // The read handle on the old archive is released before commit replaces that file.
  old.close();
  if (!out.commit()) return Fail(output, kUnlhaCannotWrite, QStringLiteral("cannot write the archive\n"));
  output.truncate(kUnlhaOutputSize);
  return kUnlhaOk;
}

}  // namespace lzh
