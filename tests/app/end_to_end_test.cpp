// The real program on the offscreen platform, on a generated store: started,
// driven by the preloaded driver (buttons, message boxes), and checked in its
// databases, its log and its exit.

#include "app/instance_lock.h"
#include "app/restore_sequence.h"
#include "sample/sample_store.h"

#include "platform/db/connection.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

namespace {

QString ReadText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct ProgramRun {
  int exitCode = -1;
  bool crashed = true;
  QStringList report;
  QString stderrText;
};

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    ASSERT_TRUE(QDir().mkdir(LockFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    layout.fixtures = qEnvironmentVariable("TP_SOURCE_DIR") + QStringLiteral("/tests/fixtures");
    layout.driveRoot = tmp.path() + QStringLiteral("/c");
    layout.serverFolder = tmp.path() + QStringLiteral("/server");
    layout.programFolder = layout.driveRoot + QStringLiteral("/TidepostPro");
    layout.day = QDate::currentDate();
    layout.volume.slips = 12;
    layout.volume.linesPerSlip = 3;
    layout.volume.customers = 15;
    layout.volume.reservations = 12;
    layout.volume.cashRows = 4;
    layout.volume.otherRows = 4;
    layout.volume.otherStoreShare = 50;
  }

  void LayOut() {
    written = app::sample::LayOut(layout);
    const QString program = ProgramPath();
    QFile::remove(program);
    ASSERT_TRUE(QFile::copy(QStringLiteral(TP_PROGRAM), program));
    QFile(program).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  QString ProgramPath() const { return layout.programFolder + QStringLiteral("/TidepostPro"); }
  QString LockFolder() const { return tmp.path() + QStringLiteral("/run"); }

  // The program's environment: offscreen, the driver preloaded.
  QProcessEnvironment Environment(const QString& press, const QString& reportPath) const {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TP_E2E_DRIVER));
    e.insert(QStringLiteral("TP_E2E_REPORT"), reportPath);
    e.insert(QStringLiteral("TP_E2E_PRESS"), press);
    e.remove(QStringLiteral("TIDEPOST_SETTINGS"));
    // A lock place of the test's own: a copy of the program running on the
    // machine neither stops these runs nor is stopped by them.
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), LockFolder());
    // Sanitizer builds: the driver is preloaded ahead of the runtime.
    e.insert(QStringLiteral("ASAN_OPTIONS"),
             e.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    return e;
  }

  ProgramRun Start(const QString& press) {
    const QString reportPath = tmp.path() + QStringLiteral("/report.txt");
    QFile::remove(reportPath);
    QProcess p;
    p.setProcessEnvironment(Environment(press, reportPath));
    p.setWorkingDirectory(tmp.path());
    p.start(ProgramPath(), {});
    ProgramRun r;
    if (!p.waitForStarted(10000)) return r;
    if (!p.waitForFinished(240000)) {
      p.kill();
      p.waitForFinished();
      return r;
    }
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.stderrText = QString::fromUtf8(p.readAllStandardError());
    r.report = ReadText(reportPath).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return r;
  }

  QStringList LogTexts() const {
    QStringList texts;
    for (const QString& line :
         ReadText(layout.programFolder + QStringLiteral("/err.log")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
      const qsizetype at = line.indexOf(QStringLiteral(") - "));
      texts << (at < 0 ? line : line.mid(at + 4));
    }
    return texts;
  }

  db::Connection Head() {
    db::Connection cn;
    cn.CursorLocation = 3;
    cn.Open(app::sample::ServerConnectionString(layout, layout.headCatalog));
    return cn;
  }

  void CheckRestoreRun();
  void CheckSecondRunOfTheDay();

  QTemporaryDir tmp;
  app::sample::Layout layout;
  std::vector<std::pair<QString, long>> written;
  QDateTime firstRunStart;  // date-times from here on are stamps of the runs
};

void EndToEnd::CheckRestoreRun() {
  LayOut();
  firstRunStart = QDateTime::currentDateTime().addSecs(-1);
  const ProgramRun run = Start(QStringLiteral("cmd_復元"));
  ASSERT_FALSE(run.crashed) << run.stderrText.toStdString();
  EXPECT_EQ(run.exitCode, 0);
  const QString day = app::StatusDateText(layout.day);

  // What the operator saw.
  ASSERT_EQ(run.report.size(), 3) << run.report.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(run.report[0], QStringLiteral("WINDOW 復元処理 347x98 probar=0 0"));
  EXPECT_TRUE(run.report[1].startsWith(QStringLiteral("RUNNING closeRefused=1 probar=1 "))) << run.report[1].toStdString();
  EXPECT_TRUE(run.report[1].endsWith(QStringLiteral("/29")));
  EXPECT_EQ(run.report[2], QStringLiteral("BOX 1 復元処理 復元が完了しました。"));

  // The log: the start, each step's start line and (for a step that reports
  // one) its end line in the sequence's order, the end; no error line.
  const QStringList log = LogTexts();
  ASSERT_FALSE(log.isEmpty());
  EXPECT_EQ(log.first(), QStringLiteral("復元処理開始"));
  EXPECT_EQ(log.last(), QStringLiteral("復元処理終了"));
  for (const QString& line : log) EXPECT_FALSE(line.startsWith(QStringLiteral("TidepostPro("))) << line.toStdString();
  qsizetype at = 0;
  for (const app::RestoreStep& s : app::RestoreSteps()) {
    const qsizetype start = log.indexOf(s.startLine, at);
    ASSERT_GT(start, at - 1) << s.number;
    at = start + 1;
    if (s.call && s.number != 24) {
      EXPECT_EQ(log.value(at), s.endOfStep) << s.number;
      if (log.value(at) == s.endOfStep) ++at;
    }
  }

  // The head office: the run-status row and the log table.
  db::Connection head = Head();
  db::Recordset status = head.Execute(QStringLiteral("SELECT 名称 FROM 処理中テーブル WHERE [ID] = '") +
                                      layout.storeCode + QStringLiteral("'"));
  ASSERT_FALSE(status.Eof());
  const QString lastStatus = status.Fields(0).ToString();
  EXPECT_EQ(lastStatus, QStringLiteral("アプローチ履歴テーブル(") + day + QStringLiteral(")"));
  QStringList table;
  for (db::Recordset rs = head.Execute(QStringLiteral("SELECT LOG_MES FROM ログテーブル ORDER BY rowid")); !rs.Eof();
       rs.MoveNext())
    table << rs.Fields(0).ToString();
  QStringList fileLines =
      ReadText(layout.programFolder + QStringLiteral("/err.log")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  EXPECT_EQ(table, fileLines);

  // The store: every category of a wired step holds the store's rows, and
  // none of the other store's.
  std::map<QString, long> generated(written.begin(), written.end());
  std::map<QString, long> counts;
  for (const auto& [t, n] : app::sample::StoreRowCounts(layout)) counts[t] = n;
  for (const app::sample::TablePair& p : app::sample::RestoredTables(layout)) {
    if (!app::RestoreSteps()[static_cast<std::size_t>(p.step - 1)].call) continue;
    EXPECT_EQ(counts[p.store], generated[p.head]) << p.step << " " << p.store.toStdString();
  }
}

// The restore run once more on the same day: it completes without an error
// line and every restored table holds the rows it held after the first run
// (the sent marks that each run stamps with its own time aside).
void EndToEnd::CheckSecondRunOfTheDay() {
  if (HasFatalFailure()) return;
  const std::map<QString, QStringList> first = app::sample::StoreRows(layout, firstRunStart);
  const ProgramRun run = Start(QStringLiteral("cmd_復元"));
  ASSERT_FALSE(run.crashed) << run.stderrText.toStdString();
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.report.size(), 3) << run.report.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(run.report[2], QStringLiteral("BOX 1 復元処理 復元が完了しました。"));
  const QStringList log = LogTexts();
  EXPECT_EQ(log.count(QStringLiteral("復元処理終了")), 2);
  for (const QString& line : log) EXPECT_FALSE(line.startsWith(QStringLiteral("TidepostPro("))) << line.toStdString();
  const std::map<QString, QStringList> second = app::sample::StoreRows(layout, firstRunStart);
  ASSERT_EQ(second.size(), first.size());
  for (const auto& [table, rows] : first) {
    const QStringList& again = second.at(table);
    EXPECT_EQ(again.size(), rows.size()) << table.toStdString();
    for (const QString& row : rows)
      EXPECT_TRUE(again.contains(row)) << table.toStdString() << " lost or changed: " << row.toStdString();
    for (const QString& row : again)
      EXPECT_TRUE(rows.contains(row)) << table.toStdString() << " gained: " << row.toStdString();
  }
}

TEST_F(EndToEnd, RestoreIntoTheStoreDatabaseFile) {
  CheckRestoreRun();
  CheckSecondRunOfTheDay();
}

TEST_F(EndToEnd, RestoreIntoTheStoreServer) {
  layout.storeServer = true;
  CheckRestoreRun();
  CheckSecondRunOfTheDay();
}

TEST_F(EndToEnd, ExitButtonEndsWithoutARun) {
  LayOut();
  const ProgramRun run = Start(QStringLiteral("Command1"));
  ASSERT_FALSE(run.crashed);
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.report.size(), 1) << run.report.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(QFile::exists(layout.programFolder + QStringLiteral("/err.log")));
  EXPECT_FALSE(QFile::exists(layout.programFolder + QStringLiteral("/TidepostPro_err.ini")));
  db::Connection head = Head();
  EXPECT_TRUE(head.Execute(QStringLiteral("SELECT * FROM 処理中テーブル")).Eof());
}

TEST_F(EndToEnd, ASecondCopyIsRefused) {
  LayOut();
  app::InstanceLock first;
  ASSERT_EQ(first.Acquire(LockFolder(), QStringLiteral("TidepostPro")), app::InstanceLock::Result::Taken);
  const ProgramRun run = Start(QStringLiteral("cmd_復元"));
  ASSERT_FALSE(run.crashed);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.report, QStringList{QStringLiteral("BOX 3 復元 既に起動中です。")});
  EXPECT_FALSE(QFile::exists(layout.programFolder + QStringLiteral("/err.log")));

  // The lock goes with its holder: a copy started afterwards runs.
  first.Release();
  const ProgramRun again = Start(QStringLiteral("Command1"));
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.report.size(), 1);
}

TEST_F(EndToEnd, MissingSettingsAreReportedAndTheWindowOpens) {
  LayOut();
  QFile::remove(layout.programFolder + QStringLiteral("/TidepostPro.settings"));
  const ProgramRun run = Start(QStringLiteral("Command1"));
  ASSERT_FALSE(run.crashed);
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.report.size(), 1) << run.report.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(run.report[0].startsWith(QStringLiteral("WINDOW 復元処理 ")));
  EXPECT_TRUE(run.stderrText.contains(QStringLiteral("TidepostPro.settings")));
  const QStringList log = LogTexts();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(QStringLiteral("TidepostPro(Init):")));
  EXPECT_TRUE(log[0].contains(QStringLiteral("TidepostPro.settings")));

  // A run can be started; without settings it finds nothing to work on and
  // the program ends without a message.
  const ProgramRun restore = Start(QStringLiteral("cmd_復元"));
  ASSERT_FALSE(restore.crashed);
  EXPECT_EQ(restore.exitCode, 0);
  EXPECT_EQ(restore.report.size(), 1) << restore.report.join(QLatin1Char('\n')).toStdString();
  const QStringList after = LogTexts();
  ASSERT_EQ(after.size(), 3) << after.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(after[2].startsWith(QStringLiteral("TidepostPro(CollectMain):起動処理が失敗したため復元しません。")))
      << after[2].toStdString();
  EXPECT_TRUE(after[2].contains(QStringLiteral("TidepostPro.settings"))) << after[2].toStdString();
}

TEST_F(EndToEnd, AKilledCopyLeavesNoLockBehind) {
  LayOut();
  const QString reportPath = tmp.path() + QStringLiteral("/idle.txt");
  QProcess idle;
  idle.setProcessEnvironment(Environment(QStringLiteral("none"), reportPath));
  idle.start(ProgramPath(), {});
  ASSERT_TRUE(idle.waitForStarted(10000));
  // Wait for the window: the lock is held from the Load event on.
  for (int i = 0; i < 200 && !QFile::exists(reportPath); ++i) QThread::msleep(50);
  ASSERT_TRUE(QFile::exists(reportPath));
  app::InstanceLock probe;
  EXPECT_EQ(probe.Acquire(LockFolder(), QStringLiteral("TidepostPro")), app::InstanceLock::Result::Busy);
  idle.kill();
  idle.waitForFinished();

  const ProgramRun after = Start(QStringLiteral("Command1"));
  EXPECT_EQ(after.exitCode, 0);
  EXPECT_EQ(after.report.size(), 1);
}

}  // namespace
