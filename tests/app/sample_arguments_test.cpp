// The trial-store tool's command line: what it refuses, by name.

#include "sample/sample_store.h"

#include <gtest/gtest.h>

namespace {

TEST(SampleArguments, ProblemsAreNamed) {
  // --fixtures is accepted here as a relative path. Only --root, --server and --program are
  // refused when they are not absolute.
  const QStringList folders{QStringLiteral("--fixtures"), QStringLiteral("fixtures"), QStringLiteral("--root"),
                            QStringLiteral("/t/c"),       QStringLiteral("--server"), QStringLiteral("/t/server"),
                            QStringLiteral("--program"),  QStringLiteral("/t/c/TidepostPro")};
  struct Case {
    QStringList args;
    const char* problem;
  };
  // An empty problem means the arguments were accepted. A value that begins with "--" is not taken
  // as a value, and "-1" is refused as a number. With --count, only --root and --server are
  // needed.
  const Case cases[] = {
      {folders, ""},
      {folders + QStringList{"--day", "2026-12-15", "--slips", "3"}, ""},
      {folders + QStringList{"--day", "2026-13-01"}, "--day needs a day as yyyy-MM-dd, not '2026-13-01'"},
      {folders + QStringList{"--day", "15.12.2026"}, "--day needs a day as yyyy-MM-dd, not '15.12.2026'"},
      {folders + QStringList{"--day"}, "--day needs a value"},
      {folders + QStringList{"--slips"}, "--slips needs a value"},
      {QStringList{"--slips", "--count"} + folders, "--slips needs a value"},
      {folders + QStringList{"--other", "many"}, "--other needs a number, not 'many'"},
      {folders + QStringList{"--lines", "-1"}, "--lines needs a number, not '-1'"},
      {folders + QStringList{"--fast"}, "unknown argument --fast"},
      {QStringList{"--root", "/t/c", "--server", "/t/server"}, "--fixtures, --root, --server and --program are required"},
      {QStringList{"--root", "/t/c", "--server", "/t/server", "--count"}, ""},
      {QStringList{"--root", "trial/c", "--server", "/t/server", "--count"},
       "--root needs an absolute folder, not 'trial/c'"},
      {QStringList{"--fixtures", "f", "--root", "/t/c", "--server", "server", "--program", "/t/p"},
       "--server needs an absolute folder, not 'server'"},
      {QStringList{"--fixtures", "f", "--root", "/t/c", "--server", "/t/s", "--program", "./p"},
       "--program needs an absolute folder, not './p'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
    // Each case gets a fresh layout and flag, so no value read earlier can leak into a later case.
    app::sample::Layout layout;
    bool countOnly = false;
    EXPECT_EQ(app::sample::ReadArguments(c.args, layout, countOnly).toStdString(), std::string(c.problem));
  }
  app::sample::Layout layout;
  bool countOnly = false;
  ASSERT_TRUE(app::sample::ReadArguments(folders + QStringList{"--day", "2026-12-15", "--lines", "0", "--count"},
                                         layout, countOnly)
                  .isEmpty());
  EXPECT_EQ(layout.day, QDate(2026, 12, 15));
  EXPECT_EQ(layout.volume.linesPerSlip, 1);
  EXPECT_TRUE(countOnly);
  EXPECT_EQ(layout.programFolder, QStringLiteral("/t/c/TidepostPro"));
}

}  // namespace
