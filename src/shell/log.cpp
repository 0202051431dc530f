/*
 * Log writer shared by the operations. Each line gets a prefix of date, time and the program
 * file's version, read from an ELF note, and is converted by SqlStrCnv. It is then appended to
 * err.log and, while cnHead is open, inserted into the head-office ログテーブル. LogHandler builds the
 * text for error handlers and calls LogSet, and HaishinLogSet writes the same kind of line only to
 * Haishin.log. TreatLogSet keeps one 処理中テーブル row per store code current, and ErrLogDel removes two
 * fixed log files.
 */
#include "shell/log.h"

#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/sql_literal.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <elf.h>
#include <vector>

namespace shell {

// Works in place and also returns the result, so a caller passing a QString& sees its own text
// converted; the const overload converts a copy.
QString SqlStrCnv(QString& text) {
  text.replace(QLatin1Char('\''), QLatin1String("''"));
  text.remove(QChar(0));
  text.remove(QLatin1Char('\r'));
  text.remove(QLatin1Char('\n'));
  return text;
}

QString SqlStrCnv(const QString& text) {
  QString copy = text;
  return SqlStrCnv(copy);
}

// --- FileVerGet: the version note of an ELF file ---------------------------

namespace {

// sizeof counts the terminating NUL, so a note matches only with namesz 9 and the NUL byte
// present.
constexpr char kNoteName[] = "Tidepost";  // with its NUL: namesz 9
constexpr std::uint32_t kNoteType = 1;
// Note areas larger than 1 MiB are not read, which bounds the buffer allocated for each area.
constexpr std::uint64_t kMaxNoteBytes = 1 << 20;

// Checked against the file size before seeking, in a form where offset + size cannot wrap: for a
// 100-byte file, offset 90 with size 20 fails because 20 > 100 - 90.
bool ReadAt(QFile& f, std::uint64_t offset, void* out, std::uint64_t size) {
  if (offset > static_cast<std::uint64_t>(f.size()) || size > static_cast<std::uint64_t>(f.size()) - offset)
    return false;
  return f.seek(static_cast<qint64>(offset)) &&
         f.read(static_cast<char*>(out), static_cast<qint64>(size)) == static_cast<qint64>(size);
}

// Walks the notes of one note area; true with the four numbers when found.
bool FindVersionNote(const std::vector<unsigned char>& area, std::uint64_t align, std::uint16_t v[4]) {
  // Only alignment 8 gives 8-byte padding; any other value, including 0 or 1, is treated as 4.
  const std::uint64_t a = align == 8 ? 8 : 4;
  auto up = [a](std::uint64_t n) { return (n + a - 1) / a * a; };
  std::uint64_t pos = 0;
  // Each note is a 12-byte header (namesz, descsz, type), then the name and the descriptor, each
  // padded to the alignment. For example, namesz 9 with 4-byte alignment puts desc at pos + 12 +
  // 12.
  while (pos + 12 <= area.size()) {
    std::uint32_t hdr[3];
    std::memcpy(hdr, area.data() + pos, sizeof hdr);
    const std::uint64_t name = pos + 12;
    const std::uint64_t desc = name + up(hdr[0]);
    const std::uint64_t next = desc + up(hdr[1]);
    // next <= pos also catches padded sizes that wrap around, so each step moves forward and stays
    // inside area.
    if (desc > area.size() || next > area.size() || next <= pos) return false;
    // The descriptor must hold at least 8 bytes: the four 16-bit numbers copied below, in the
    // file's byte order.
    if (hdr[0] == sizeof kNoteName && hdr[2] == kNoteType && hdr[1] >= 8 &&
        std::memcmp(area.data() + name, kNoteName, sizeof kNoteName) == 0) {
      std::memcpy(v, area.data() + desc, 8);
      return true;
    }
    pos = next;
  }
  return false;
}

template <typename Ehdr, typename Shdr, typename Phdr>
bool ReadVersion(QFile& f, std::uint16_t v[4]) {
  Ehdr eh;
  if (!ReadAt(f, 0, &eh, sizeof eh)) return false;
  auto scan = [&](std::uint64_t offset, std::uint64_t size, std::uint64_t align) {
    if (size == 0 || size > kMaxNoteBytes) return false;
    std::vector<unsigned char> area(size);
    return ReadAt(f, offset, area.data(), size) && FindVersionNote(area, align, v);
  };

  // Section headers: every note section.
  if (eh.e_shoff != 0 && eh.e_shentsize == sizeof(Shdr)) {
    std::uint64_t count = eh.e_shnum;
    if (count == 0) {  // more than 0xff00 sections: the count is in section 0
      Shdr first;
      if (ReadAt(f, eh.e_shoff, &first, sizeof first)) count = first.sh_size;
    }
    // At most 0x10000 section headers are examined, whatever count says.
    for (std::uint64_t i = 0; i < count && i < 0x10000; ++i) {
      Shdr sh;
      if (!ReadAt(f, eh.e_shoff + i * sizeof(Shdr), &sh, sizeof sh)) break;
      if (sh.sh_type == SHT_NOTE && scan(sh.sh_offset, sh.sh_size, sh.sh_addralign)) return true;
    }
  }
  // Program headers, for files without section headers.
  if (eh.e_phoff != 0 && eh.e_phentsize == sizeof(Phdr)) {
    for (std::uint64_t i = 0; i < eh.e_phnum; ++i) {
      Phdr ph;
      if (!ReadAt(f, eh.e_phoff + i * sizeof(Phdr), &ph, sizeof ph)) break;
      if (ph.p_type == PT_NOTE && scan(ph.p_offset, ph.p_filesz, ph.p_align)) return true;
    }
  }
  return false;
}

}  // namespace

QString FileVerGet(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  unsigned char ident[EI_NIDENT];
  if (!ReadAt(f, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) return QString();
  // Only files in this machine's byte order carry our note.
  constexpr unsigned char native = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ? ELFDATA2LSB : ELFDATA2MSB;
  if (ident[EI_DATA] != native) return QString();
  std::uint16_t v[4] = {};
  bool found = false;
  // EI_CLASS selects the 32- or 64-bit layouts; any other class finds nothing.
  if (ident[EI_CLASS] == ELFCLASS64)
    found = ReadVersion<Elf64_Ehdr, Elf64_Shdr, Elf64_Phdr>(f, v);
  else if (ident[EI_CLASS] == ELFCLASS32)
    found = ReadVersion<Elf32_Ehdr, Elf32_Shdr, Elf32_Phdr>(f, v);
  if (!found) return QString();
  // Only v[0], v[1] and v[3] are shown: the numbers 1, 2, 0, 7 give "1.2.7".
  return QStringLiteral("%1.%2.%3").arg(v[0]).arg(v[1]).arg(v[3]);
}

// --- log lines -----------------------------------------------------------------

namespace {

// The program's own file: its name in the program's folder (with ".exe" when
// the program was installed under its Windows name).
QString ProgramFile(const Common& c) {
  // The path is passed through MapPath, and the plain name is tried before the one with ".exe".
  const QString plain = c.MapPath(c.ProgramFolder + QLatin1Char('/') + c.ProgramName);
  if (QFileInfo::exists(plain)) return plain;
  return c.MapPath(c.ProgramFolder + QLatin1Char('/') + c.ProgramName + QStringLiteral(".exe"));
}

// c.Now, when set, replaces the system clock.
QDateTime Clock(const Common& c) { return c.Now ? c.Now() : QDateTime::currentDateTime(); }

// Appends the line and CR LF; a file that cannot be written gets the line on
// standard error instead, and the caller goes on.
void AppendLine(const QString& path, const QString& line) {
  // The line is written as UTF-8 with CR LF; the stderr fallback puts the path in front of it.
  const QByteArray bytes = line.toUtf8() + "\r\n";
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write(bytes) == bytes.size()) return;
  std::fprintf(stderr, "%s: %s", qPrintable(path), bytes.constData());
}

// The finished line: prefix, text, converted. One reading of the clock serves
// the line and the table row.
QString FinishLine(const Common& c, const QString& text, const QDateTime& now) {
  QString line = LogLinePrefix(c, now) + text;
  return SqlStrCnv(line);
}

}  // namespace

QString LogLinePrefix(const Common& c, const QDateTime& now) {
  // Date and time are joined without a separator, and the version part is empty when the program
  // file has no note.
  return now.toString(QStringLiteral("yyyy年M月d日")) + now.toString(QStringLiteral("H:mm:ss")) +
         QLatin1Char('(') + FileVerGet(ProgramFile(c)) + QStringLiteral(") - ");
}

void LogSet(Common& c, QString& text, const QString& /*flag*/) {
  const QDateTime now = Clock(c);
  // text is replaced here, so the caller's string holds the finished line even if the table insert
  // fails.
  text = FinishLine(c, text, now);
  AppendLine(c.MapPath(c.ProgramFolder + QStringLiteral("/err.log")), text);

  // The table row is skipped unless cnHead is in state 1; the file line is already written by
  // then.
  if (c.cnHead.State() != 1) return;
  try {
    // The store code is cut to its last six characters, and text, already converted by SqlStrCnv,
    // goes through QuoteConverted rather than Quote.
    const QString sql = QStringLiteral("insert into ログテーブル (") + QStringLiteral(" TEN_CODE,") +
                        QStringLiteral(" TEN_NAME,") + QStringLiteral(" LOG_TIME,") +
                        QStringLiteral(" LOG_MES") + QStringLiteral(" ) VALUES (") + QLatin1Char(' ') +
                        sql::Quote(c.StoreCode.right(6)) + QStringLiteral(", ") + sql::Quote(c.StoreName) +
                        QStringLiteral(", ") +
                        sql::Quote(now.toString(QStringLiteral("yyyy/MM/dd H:mm:ss"))) +
                        QStringLiteral(", ") + sql::QuoteConverted(text) + QStringLiteral(" );");
    c.cnHead.Execute(sql);
  } catch (const std::exception&) {
    // The head office may be gone; the line is in the file.
  }
}

void LogSet(Common& c, const QString& text, const QString& flag) {
  QString copy = text;
  LogSet(c, copy, flag);
}

void LogHandler(Common& c, const QString& tag, const QString& description, const QString& rest) {
  // The parts are concatenated with nothing between them, so the tag follows the program name
  // directly.
  LogSet(c, c.ProgramName + tag + description + rest, QStringLiteral("YES"));
}

void HaishinLogSet(Common& c, QString& text, const QString& /*ignored*/) {
  // Uses the same prefix and conversion as LogSet, but with a fresh clock reading and no database
  // row.
  text = FinishLine(c, text, Clock(c));
  AppendLine(c.MapPath(c.ProgramFolder + QStringLiteral("/Haishin.log")), text);
}

// --- run status ------------------------------------------------------------------

QString TreatLogSet(Common& c, const QString& text) {
  // TreatName is set before any database work, so it holds the text even when writing the row
  // fails.
  c.TreatName = text;
  try {
    const QString id = sql::Quote(c.StoreCode);
    // Looks for the store's row first, then updates it or inserts one; the update also sets [ID]
    // to the value it matched on.
    db::Recordset rs = c.cnHead.Execute(QStringLiteral("SELECT * FROM 処理中テーブル WHERE [ID] = ") + id);
    const bool exists = !rs.Eof();
    rs.Close();
    if (exists) {
      c.cnHead.Execute(QStringLiteral("UPDATE 処理中テーブル SET [ID] = ") + id + QStringLiteral(", [名称] = ") +
                       sql::Quote(text) + QStringLiteral(", [開始日時] = getdate() WHERE [ID] = ") + id);
    } else {
      c.cnHead.Execute(QStringLiteral("INSERT INTO 処理中テーブル ([ID], 名称, 開始日時) VALUES (") + id +
                       QStringLiteral(", ") + sql::Quote(text) + QStringLiteral(", getdate())"));
    }
  } catch (...) {
    LogHandler(c, QStringLiteral("(TreatLogSet):"), CurrentErrorDescription());
  }
  // Returns an empty string whether or not the row was written.
  return QString();
}

void ErrLogDel(Common& c) {
  // The files are handled in order; the first one that cannot be removed is logged, and the rest
  // are not tried.
  for (const char* file : {"c:\\front\\Tidepost\\Err.Log", "c:\\front\\Pelmo2\\Err.Log"}) {
    QFile f(c.MapPath(QString::fromLatin1(file)));
    if (!f.exists()) continue;
    if (!f.remove()) {
      LogHandler(c, QStringLiteral("(ErrLogDel):"), f.errorString());
      return;
    }
  }
}

}  // namespace shell
