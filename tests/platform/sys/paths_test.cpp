/*
 * Checks that MapWindowsPath turns Windows-style paths into paths under a root folder, matching
 * each existing component to its on-disk name whatever its case or separator. The fixture builds a
 * small file tree in a temporary folder before each test, and Map applies the mapping with that
 * root. The last test checks the executable folder and base name against /proc/self/exe.
 */
#include "platform/sys/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PathsTest : public ::testing::Test {
 protected:
  // The file is created with this exact casing, because the tests expect lookups in other cases to
  // return this spelling.
  void SetUp() override {
    root_ = dir_.path() + "/root";
    ASSERT_TRUE(QDir().mkpath(root_ + "/front/Pelmo2"));
    QFile f(root_ + "/front/Pelmo2/Err.Log");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QString Map(const QString& p) const { return sys::MapWindowsPath(root_, p); }

  QTemporaryDir dir_;
  QString root_;
};

TEST_F(PathsTest, DrivePathsLandUnderTheRootWhateverTheCaseAndSeparator) {
  const QString log = root_ + "/front/Pelmo2/Err.Log";
  EXPECT_EQ(Map("c:\\front\\Pelmo2\\Err.Log"), log);
  EXPECT_EQ(Map("C:\\FRONT\\pelmo2\\err.log"), log);
  EXPECT_EQ(Map("c:/front/pelmo2/ERR.LOG"), log);
  EXPECT_EQ(Map("\\front\\PELMO2\\err.log"), log);
  EXPECT_EQ(Map("c:"), root_);
  EXPECT_EQ(Map("c:\\"), root_);
  EXPECT_EQ(Map("c:\\temp\\"), root_ + "/temp");
}

TEST_F(PathsTest, MissingComponentsAreKeptAsWritten) {
  // Only components that exist are re-cased: FRONT becomes front, while New, which is not on disk,
  // stays as written, and nothing below a file is resolved.
  EXPECT_EQ(Map("c:\\FRONT\\New\\Pelmo.mdb"), root_ + "/front/New/Pelmo.mdb");
  EXPECT_EQ(Map("c:\\front\\pelmo2\\Err.Log\\x"), root_ + "/front/Pelmo2/Err.Log/x");
}

TEST_F(PathsTest, DotsNeverLeaveTheDrive) {
  // Dots are resolved before matching, and .. at the drive root stays there, so
  // c:\..\..\etc\passwd lands at root/etc/passwd.
  EXPECT_EQ(Map("c:\\front\\.\\pelmo2\\..\\Pelmo2\\err.log"), root_ + "/front/Pelmo2/Err.Log");
  EXPECT_EQ(Map("c:\\..\\..\\etc\\passwd"), root_ + "/etc/passwd");
}

TEST_F(PathsTest, PathsOfThisMachineKeepTheirPlace) {
  // The program folder with a Windows-style file name behind it.
  EXPECT_EQ(Map(root_ + "/FRONT\\pelmo2\\ERR.log"), root_ + "/front/Pelmo2/Err.Log");
  // With an empty root the drive becomes the filesystem root.
  EXPECT_EQ(sys::MapWindowsPath(QString(), "c:\\tmp"), "/tmp");
}

TEST_F(PathsTest, ExecutableIsThisTestProgram) {
  const QFileInfo self(QFile::symLinkTarget("/proc/self/exe"));
  EXPECT_EQ(sys::ExecutableFolder(), self.absolutePath());
  EXPECT_EQ(sys::ExecutableBaseName(), "test_platform_sys");
}

}  // namespace
