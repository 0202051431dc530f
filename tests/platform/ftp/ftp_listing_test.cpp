// Listing lines of the servers the stores meet, and the FTPFile fields made
// of them.

#include "platform/ftp/ftp_listing.h"
#include "platform/ftp/mc_win_ftp.h"

#include <gtest/gtest.h>

#include <QStringEncoder>

namespace {

using ftp::FindData;

// One expected parse result: the listing line, whether it must yield an entry, and the name, size,
// attribute bits and modification time that entry must carry; the fields after entry are only
// compared when entry is true.
struct Line {
  const char* text;
  bool entry;
  const char* name;
  std::uint64_t size;
  std::uint32_t attributes;
  QDateTime when;
};

// Joins the two 32-bit halves of the size, high half shifted up; for example sizeHigh 1 and
// sizeLow 0 give 4294967296, the value the size=4294967296 MLSD case expects.
std::uint64_t SizeOf(const FindData& d) { return (std::uint64_t(d.sizeHigh) << 32) | d.sizeLow; }

// The ASSERT stops at a wrong accept or reject verdict, so the field checks never run on a
// FindData the parser did not fill; every message carries the input line so a failing case can be
// told apart from the others in its table.
void Check(const Line& c, bool ok, const FindData& d) {
  ASSERT_EQ(ok, c.entry) << c.text;
  if (!ok) return;
  EXPECT_EQ(d.name, QByteArray(c.name)) << c.text;
  EXPECT_EQ(SizeOf(d), c.size) << c.text;
  EXPECT_EQ(d.attributes, c.attributes) << c.text;
  EXPECT_EQ(d.lastWrite, c.when) << c.text;
}

// Builds a QDateTime from a date and a time of day with no zone given; the defaults let date-only
// cases, such as LIST lines that show a year, be written as At(2023, 3, 5).
QDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Fact names are matched without regard to case (Type=DIR, Modify), a fraction after the seconds
// is dropped, a missing modify leaves an invalid QDateTime, files get attribute 128 and
// directories 16, and the name is everything after "; ", spaces included, with the trailing \r
// removed; cdir, pdir and a line without facts give no entry.
TEST(FtpListingTest, MlsdLines) {
  const Line cases[] = {
      {"type=file;size=1234;modify=20240305140709; a b.lzh\r", true, "a b.lzh", 1234, 128, At(2024, 3, 5, 14, 7, 9)},
      {"Type=DIR;Modify=20231231235959.123; logs", true, "logs", 0, 16, At(2023, 12, 31, 23, 59, 59)},
      {"type=file;size=4294967296; big.bak", true, "big.bak", 4294967296ull, 128, QDateTime()},
      {"type=file;size=2147483648; half.bak", true, "half.bak", 2147483648ull, 128, QDateTime()},
      {"type=cdir;modify=20240101000000; .", false, "", 0, 0, {}},
      {"type=pdir;modify=20240101000000; ..", false, "", 0, 0, {}},
      {"garbage", false, "", 0, 0, {}},
  };
  for (const Line& c : cases) {
    FindData d;
    Check(c, ftp::ParseMlsdLine(c.text, d), d);
  }
}

// Sizes above 2^32 must survive the split into halves, a symlink keeps only the part before " -> "
// and counts as a file (128), and a line with no group column still parses; "total", "." and the
// empty line give no entry.
TEST(FtpListingTest, UnixAndDosListLines) {
  // The reference date for Unix lines that show a time instead of a year: Jun 09 14:07 lies before
  // 2024-06-10 and stays in 2024, while Dec 24 09:00 would lie after it and is put in 2023.
  const QDate today(2024, 6, 10);
  const Line cases[] = {
      {"-rw-r--r--    1 ftp      ftp        70000 Mar 05  2023 B.LZH", true, "B.LZH", 70000, 128, At(2023, 3, 5)},
      {"-rw-r--r--    1 ftp      ftp           10 Jun 09 14:07 two  spaces.txt\r", true, "two  spaces.txt", 10, 128,
       At(2024, 6, 9, 14, 7)},
      // a time of day later than today belongs to last year
      {"-rw-r--r--    1 ftp      ftp           10 Dec 24 09:00 xmas.txt", true, "xmas.txt", 10, 128, At(2023, 12, 24, 9, 0)},
      {"drwxr-xr-x    2 ftp      ftp         4096 Jan 02  2024 Bak", true, "Bak", 4096, 16, At(2024, 1, 2)},
      {"lrwxrwxrwx    1 ftp      ftp            6 Jan 02  2024 cur -> Bak", true, "cur", 6, 128, At(2024, 1, 2)},
      {"-rw-r--r--    1 1001            5000000000 Feb 29  2024 nogroup.bak", true, "nogroup.bak", 5000000000ull, 128,
       At(2024, 2, 29)},
      {"01-02-24  03:04PM       <DIR>          logs", true, "logs", 0, 16, At(2024, 1, 2, 15, 4)},
      {"12-31-99  12:00AM                 1234 old file.txt", true, "old file.txt", 1234, 128, At(1999, 12, 31, 0, 0)},
      {"06-10-2024  23:59              5 new.txt", true, "new.txt", 5, 128, At(2024, 6, 10, 23, 59)},
      {"total 12", false, "", 0, 0, {}},
      {"drwxr-xr-x    2 ftp      ftp         4096 Jan 02  2024 .", false, "", 0, 0, {}},
      {"", false, "", 0, 0, {}},
  };
  // DOS lines are covered in the same table: a two-digit year 99 becomes 1999 and 24 becomes 2024,
  // 03:04PM becomes 15:04 and 12:00AM becomes 00:00, a four-digit year with a 24-hour time is also
  // accepted, and <DIR> sets attribute 16 with size 0.
  for (const Line& c : cases) {
    FindData d;
    Check(c, ftp::ParseListLine(c.text, today, d), d);
  }
}

// Matching ignores case (*.lzh hits A.LZH), a star must let the pattern cover the whole name
// (a.lzh.bak fails), *.* also matches a name without a dot, an empty pattern matches anything, ?
// stands for exactly one character, and several stars backtrack: aXbYbZc fits a*b*c, aXbYbZ does
// not.
TEST(FtpListingTest, WildcardsIgnoreCase) {
  struct { const char* pattern; const char* name; bool match; } cases[] = {
      {"*.lzh", "A.LZH", true},    {"*.lzh", "a.lzh.bak", false}, {"*.*", "noext", true},
      {"", "x", true},             {"?.txt", "a.txt", true},      {"?.txt", "ab.txt", false},
      {"0000*_log.lzh", "0000000001_log.lzh", true},               {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},  {"売*", "売上.txt", true},       {"name", "NAME", true},
  };
  // The literals are UTF-8 in the source, so both sides are decoded with fromUtf8; the 売* case
  // then checks matching per character rather than per byte.
  for (const auto& c : cases)
    EXPECT_EQ(ftp::WildcardMatch(QString::fromUtf8(c.pattern), QString::fromUtf8(c.name)), c.match)
        << c.pattern << " / " << c.name;
}

// SetRemoteFile turns a FindData into the FTPFile fields and clears a SearchEnd left set from
// before.
TEST(FtpListingTest, RemoteFileFieldsFromFindData) {
  ftp::FTPFile f;
  f.SearchEnd = true;
  FindData d;
  // Ten bytes with a NUL after the name: FileName keeps only the part before the NUL.
  d.name = QByteArray("a.lzh\0junk", 10);
  d.attributes = 16;
  // sizeHigh 1 and sizeLow 0 make 1 * 2^32, which FileSize holds as the double 4294967296.0.
  d.sizeHigh = 1;
  d.sizeLow = 0;
  // The 750 milliseconds are there to show that FileDate keeps whole seconds only.
  d.lastWrite = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 750));
  ftp::McWinFTP::SetRemoteFile(f, d);
  EXPECT_FALSE(f.SearchEnd);
  EXPECT_EQ(f.FileName, QStringLiteral("a.lzh"));
  EXPECT_EQ(f.FileSize, 4294967296.0);
  EXPECT_EQ(f.FileType, 16);
  EXPECT_EQ(f.FileDate, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));  // milliseconds dropped

  // FileType is 16 only when the attributes equal 16 exactly; 17 is 16 with bit 1 also set, and
  // yields 0.
  d.attributes = 17;  // a read-only directory is not "exactly 16"
  d.sizeHigh = 0;
  // 0x80000000 is 2147483648, the lowest value whose top bit is set; FileSize must read the low
  // half as unsigned.
  d.sizeLow = 0x80000000u;
  ftp::McWinFTP::SetRemoteFile(f, d);
  EXPECT_EQ(f.FileType, 0);
  EXPECT_EQ(f.FileSize, 2147483648.0);

  // The name arrives as windows-31j (CP932) bytes and SetRemoteFile must decode it back to the
  // same text.
  d.name = QStringEncoder("windows-31j").encode(QStringLiteral("売上.txt"));
  ftp::McWinFTP::SetRemoteFile(f, d);
  EXPECT_EQ(f.FileName, QStringLiteral("売上.txt"));
}

}  // namespace
