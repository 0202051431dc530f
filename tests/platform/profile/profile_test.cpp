/*
 * Tests the profile reader and writer on INI-style files in a temporary directory. Each test
 * writes raw bytes through the fixture and calls profile::GetInt, GetString or WriteString. It
 * then checks the returned values, or reads the bytes back to see exactly what a write changed,
 * down to line endings and encoding.
 */
#include "platform/profile/profile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class ProfileTest : public ::testing::Test {
 protected:
  QString Path(const char* name = "TidepostPro.ini") const { return dir_.filePath(QString::fromUtf8(name)); }
  void WriteBytes(const QByteArray& bytes, const char* name = "TidepostPro.ini") {
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QByteArray ReadBytes(const char* name = "TidepostPro.ini") const {
    QFile f(Path(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QTemporaryDir dir_;
};

TEST_F(ProfileTest, MissingFileSectionOrKeyGivesDefault) {
  EXPECT_EQ(profile::GetInt(Path(), "Init", "Cycle", 15), 15);
  EXPECT_EQ(profile::GetString(Path(), "Network", "ConDial", "dflt"), "dflt");
  WriteBytes("[Init]\r\nCycle=7\r\n");
  EXPECT_EQ(profile::GetInt(Path(), "Init", "RetCnt", 3), 3);
  EXPECT_EQ(profile::GetInt(Path(), "Wake", "Cycle", 5), 5);
  EXPECT_EQ(profile::GetInt(Path(), "Init", "Cycle", 15), 7);
}

TEST_F(ProfileTest, NamesWithoutRegardToCaseAndValuesTrimmed) {
  // Spaces before the section header and around the key and the value are ignored on lookup.
  WriteBytes("; comment\r\n [sqlServer] \r\n  address =  10.0.0.5  \r\nQuoted=\" a b \"\r\n"
             "Path=c:\\front\\new\\t.mdb\r\n[Other]\r\naddress=x\r\n");
  EXPECT_EQ(profile::GetString(Path(), "SQLSERVER", "ADDRESS", ""), "10.0.0.5");
  // Surrounding double quotes are removed, and the spaces inside them are kept.
  EXPECT_EQ(profile::GetString(Path(), "sqlserver", "quoted", ""), " a b ");
  // No escape sequences: the backslashes stay as written.
  EXPECT_EQ(profile::GetString(Path(), "SqlServer", "path", ""), "c:\\front\\new\\t.mdb");
  EXPECT_EQ(profile::GetString(Path(), "other", "ADDRESS", ""), "x");
}

TEST_F(ProfileTest, IntegerReadsLeadingDigits) {
  WriteBytes("[A]\nn1=42\nn2=-8\nn3=15min\nn4=abc\nn5=\nn6=99999999999\n");
  EXPECT_EQ(profile::GetInt(Path(), "A", "n1", 1), 42);
  EXPECT_EQ(profile::GetInt(Path(), "A", "n2", 1), -8);
  // Digits are read up to the first other character, so 15min gives 15, while abc, with no digits,
  // gives 0 rather than the default.
  EXPECT_EQ(profile::GetInt(Path(), "A", "n3", 1), 15);
  EXPECT_EQ(profile::GetInt(Path(), "A", "n4", 1), 0);
  EXPECT_EQ(profile::GetInt(Path(), "A", "n5", 1), 1);  // an empty value takes the default
  // A value beyond the int range is held at 2147483647, the largest int.
  EXPECT_EQ(profile::GetInt(Path(), "A", "n6", 1), 2147483647);
}

TEST_F(ProfileTest, StringIsCutToTheBuffer) {
  const QString longValue(300, QLatin1Char('x'));
  WriteBytes("[Network]\r\nConDial=" + longValue.toUtf8() + "\r\n");
  // Without a size, the result is cut to 255 characters; a size of 10 gives 9, one less than the
  // size, as with a terminated buffer.
  EXPECT_EQ(profile::GetString(Path(), "Network", "ConDial", "").size(), 255);
  EXPECT_EQ(profile::GetString(Path(), "Network", "ConDial", "", 10), "xxxxxxxxx");
  // The default value is cut the same way as a value read from the file.
  EXPECT_EQ(profile::GetString(Path(), "Network", "Missing", longValue).size(), 255);
}

TEST_F(ProfileTest, ReadsCp932AndUtf8) {
  // 店舗=ダイヤル in CP932 (Shift_JIS with the Windows extensions: ～ is 0x8160).
  WriteBytes("[\x93\x58\x95\xdc]\r\nName=\x83\x5f\x83\x43\x83\x84\x83\x8b\x81\x60\r\n");
  // The section name matches after CP932 decoding, and the key matches Name despite the difference
  // in case.
  EXPECT_EQ(profile::GetString(Path(), QString::fromUtf8("店舗"), "name", ""),
            QString::fromUtf8("ダイヤル～"));
  // EF BB BF is the UTF-8 byte order mark, so the same text stored as raw UTF-8 decodes too.
  WriteBytes("\xEF\xBB\xBF[店舗]\nName=ダイヤル\n", "u.ini");
  EXPECT_EQ(profile::GetString(Path("u.ini"), QString::fromUtf8("店舗"), "Name", ""),
            QString::fromUtf8("ダイヤル"));
}

TEST_F(ProfileTest, WriteKeepsEveryOtherLine) {
  const QByteArray before =
      "; kept comment\r\n[Init]\r\nCycle=15\r\nRetCnt=3\r\n\r\n[Wake]\r\nwaketime=5\r\n\r\n"
      "[SQLSERVER]\r\nADDRESS=c:\\front\r\n";
  WriteBytes(before);
  // Writing waketime under other spellings keeps the stored spelling of the key and changes only
  // its value.
  ASSERT_TRUE(profile::WriteString(Path(), "wake", "WakeTime", "9"));
  // A new key goes at the end of its section, before the blank line that separates it from the
  // next section.
  ASSERT_TRUE(profile::WriteString(Path(), "WAKE", "WakeInit", "1"));
  // A missing section is appended after a blank line, with CRLF endings like the rest of the file.
  ASSERT_TRUE(profile::WriteString(Path(), "Network", "ConDial", "dial 1"));
  EXPECT_EQ(ReadBytes(),
            "; kept comment\r\n[Init]\r\nCycle=15\r\nRetCnt=3\r\n\r\n[Wake]\r\nwaketime=9\r\n"
            "WakeInit=1\r\n\r\n[SQLSERVER]\r\nADDRESS=c:\\front\r\n\r\n[Network]\r\n"
            "ConDial=dial 1\r\n");
  EXPECT_EQ(profile::GetInt(Path(), "Wake", "WakeTime", 0), 9);
}

TEST_F(ProfileTest, WriteCreatesFileAndConvertsCp932ToUtf8) {
  ASSERT_TRUE(profile::WriteString(Path("new.ini"), "Wake", "ErrSts", "0"));
  EXPECT_EQ(ReadBytes("new.ini"), "[Wake]\r\nErrSts=0\r\n");

  WriteBytes("[Wake]\nName=\x83\x5f\x83\x43\nHandSend=1\n", "sj.ini");
  ASSERT_TRUE(profile::WriteString(Path("sj.ini"), "Wake", "ErrSts", "1"));
  // The CP932 file is rewritten in UTF-8, and its LF endings are kept while the new key is
  // appended.
  EXPECT_EQ(ReadBytes("sj.ini"), "[Wake]\nName=ダイ\nHandSend=1\nErrSts=1\n");

  // The directory does not exist, so the file cannot be made and the write returns false.
  EXPECT_FALSE(profile::WriteString(Path("missing/dir.ini"), "Wake", "ErrSts", "1"));
}

// A line break in the section, key or value could start a section or a key
// of its own: the write is refused and the file left as it was (or not made).
TEST_F(ProfileTest, WriteRefusesLineBreaks) {
  const QByteArray before = "[SQLSERVER]\r\nADDRESS=10.0.0.5\r\n";
  WriteBytes(before);
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"SQLSERVER", "ADDRESS", "10.0.0.6\r\n[Wake]\r\nErrSts=1"},
      {"SQLSERVER", "ADDRESS", "x\nADDRESS2=y"},
      {"SQLSERVER", "ADDRESS", "x\rADDRESS2=y"},
      {"SQLSERVER", "ADDRESS", "\n"},
      {"SQLSERVER", "ADDRESS2=y\nADDRESS", "x"},
      {"SQLSERVER", "NEW\r", "x"},
      {"Wake]\r\n[SQLSERVER", "ADDRESS", "x"},
      {"Wake\n", "ErrSts", "1"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.section << " / " << k.key << " / " << k.value);
    EXPECT_FALSE(profile::WriteString(Path(), QString::fromUtf8(k.section), QString::fromUtf8(k.key),
                                      QString::fromUtf8(k.value)));
    // Each refused write leaves the existing file byte for byte as it was, and creates no new
    // file.
    EXPECT_EQ(ReadBytes(), before);
    EXPECT_FALSE(profile::WriteString(Path("new.ini"), QString::fromUtf8(k.section), QString::fromUtf8(k.key),
                                      QString::fromUtf8(k.value)));
    EXPECT_FALSE(QFile::exists(Path("new.ini")));
  }
  EXPECT_EQ(profile::GetString(Path(), "Wake", "ErrSts", "none"), "none");
  EXPECT_EQ(profile::GetString(Path(), "SQLSERVER", "ADDRESS2", "none"), "none");
  // Other text still goes in as it is.
  ASSERT_TRUE(profile::WriteString(Path(), "SQLSERVER", "ADDRESS", "a\tb=c;[d]"));
  // Tabs, equals signs, semicolons and brackets inside a value come back unchanged.
  EXPECT_EQ(profile::GetString(Path(), "SQLSERVER", "ADDRESS", ""), "a\tb=c;[d]");
}

}  // namespace
