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
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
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

  // The program's environment: offscreen, the driver preloaded. The lock
  // against a second copy is the program folder's, which is the test's own:
  // a copy running elsewhere on the machine neither stops these runs nor is
  // stopped by them.
  QProcessEnvironment Environment(const QString& press, const QString& reportPath) const {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TP_E2E_DRIVER));
    e.insert(QStringLiteral("TP_E2E_REPORT"), reportPath);
    e.insert(QStringLiteral("TP_E2E_PRESS"), press);
    e.remove(QStringLiteral("TIDEPOST_SETTINGS"));
    // Sanitizer builds: the driver is preloaded ahead of the runtime.
    e.insert(QStringLiteral("ASAN_OPTIONS"),
             e.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    return e;
  }

  // Runs the program to its end; change, when given, alters its environment.
  ProgramRun Start(const QString& press, const std::function<void(QProcessEnvironment&)>& change = {}) {
    const QString reportPath = tmp.path() + QStringLiteral("/report.txt");
    QFile::remove(reportPath);
    QProcess p;
    QProcessEnvironment e = Environment(press, reportPath);
    if (change) change(e);
    p.setProcessEnvironment(e);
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

  // Starts a copy that opens its window and waits (no button pressed);
  // true once the window is shown, when the copy holds its lock.
  bool StartIdle(QProcess& idle, const QString& runtimeFolder) {
    const QString reportPath = tmp.path() + QStringLiteral("/idle.txt");
    QFile::remove(reportPath);
    QProcessEnvironment e = Environment(QStringLiteral("none"), reportPath);
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    idle.setProcessEnvironment(e);
    idle.start(ProgramPath(), {});
    if (!idle.waitForStarted(10000)) return false;
    for (int i = 0; i < 400 && !QFile::exists(reportPath); ++i) QThread::msleep(50);
    return QFile::exists(reportPath);
  }

  void CheckRestoreRun();
  void CheckSecondRunOfTheDay();
  void CheckFailedStep();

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

// A store that refuses every new row of 払出テーブル: the payout step fails,
// the run goes on to its end, and the operator is told which category failed
// and where to look before the completion message.
void EndToEnd::CheckFailedStep() {
  LayOut();
  {
    db::Connection store;
    store.Open(layout.storeServer ? app::sample::ServerConnectionString(layout, QStringLiteral("pelmoSQL"))
                                  : app::sample::StoreFileConnectionString(layout));
    store.Execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON 払出テーブル BEGIN "
                                 "SELECT RAISE(ABORT, 'refused'); END"));
  }
  const ProgramRun run = Start(QStringLiteral("cmd_復元"));
  ASSERT_FALSE(run.crashed) << run.stderrText.toStdString();
  EXPECT_EQ(run.exitCode, 0);

  ASSERT_EQ(run.report.size(), 4) << run.report.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(run.report[2], QStringLiteral("BOX 2 復元処理 復元処理はエラーがあったまま終了しました。\\n\\n"
                                          "エラーのあった処理:\\n　払出テーブル集計\\n\\n"
                                          "詳しい内容はプログラムのフォルダの err.log に記録されています。\\n") +
                               layout.programFolder + QStringLiteral("/err.log"));
  EXPECT_EQ(run.report[3], QStringLiteral("BOX 1 復元処理 復元が完了しました。"));

  // The log and the run's end are as in any run.
  const QStringList log = LogTexts();
  EXPECT_EQ(log.filter(QStringLiteral("TidepostPro(HaraDataCollect):")).size(), 1) << log.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("　→入出金の復元終了")));
  EXPECT_EQ(log.last(), QStringLiteral("復元処理終了"));
  for (const QString& line : log) {
    if (line.startsWith(QStringLiteral("TidepostPro("))) {
      EXPECT_TRUE(line.startsWith(QStringLiteral("TidepostPro(HaraDataCollect):"))) << line.toStdString();
    }
  }
  std::map<QString, long> counts;
  for (const auto& [t, n] : app::sample::StoreRowCounts(layout)) counts[t] = n;
  EXPECT_EQ(counts[QStringLiteral("払出テーブル")], 0);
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

TEST_F(EndToEnd, AFailedStepIsToldOnTheStoreDatabaseFile) { CheckFailedStep(); }

TEST_F(EndToEnd, AFailedStepIsToldOnTheStoreServer) {
  layout.storeServer = true;
  CheckFailedStep();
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

// One copy per program folder, whatever the session's environment: a copy
// started with another runtime folder, or none, is refused while the first
// runs.
TEST_F(EndToEnd, ASecondCopyIsRefusedWhateverItsEnvironment) {
  LayOut();
  const QString runtime = tmp.path() + QStringLiteral("/run-a");
  ASSERT_TRUE(QDir().mkdir(runtime));
  QProcess first;
  ASSERT_TRUE(StartIdle(first, runtime));

  const QString elsewhere = tmp.path() + QStringLiteral("/run-b");
  ASSERT_TRUE(QDir().mkdir(elsewhere));
  const std::function<void(QProcessEnvironment&)> environments[] = {
      [](QProcessEnvironment& e) { e.remove(QStringLiteral("XDG_RUNTIME_DIR")); },
      [&](QProcessEnvironment& e) { e.insert(QStringLiteral("XDG_RUNTIME_DIR"), elsewhere); },
  };
  for (const auto& change : environments) {
    const ProgramRun run = Start(QStringLiteral("cmd_復元"), change);
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.report, QStringList{QStringLiteral("BOX 3 復元 既に起動中です。")});
    EXPECT_FALSE(QFile::exists(layout.programFolder + QStringLiteral("/err.log")));
  }
  EXPECT_EQ(first.state(), QProcess::Running);

  // The lock goes with its holder: a copy started afterwards runs.
  first.kill();
  first.waitForFinished();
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

  // A run can be started; without settings it finds nothing to work on, and
  // the operator is told that the restore did not complete.
  const ProgramRun restore = Start(QStringLiteral("cmd_復元"));
  ASSERT_FALSE(restore.crashed);
  EXPECT_EQ(restore.exitCode, 0);
  ASSERT_EQ(restore.report.size(), 2) << restore.report.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(restore.report[1], QStringLiteral("BOX 2 復元処理 復元処理は完了しないまま終了しました。\\n\\n"
                                              "中断した処理:\\n　起動処理\\n\\n"
                                              "詳しい内容はプログラムのフォルダの err.log に記録されています。\\n") +
                                   layout.programFolder + QStringLiteral("/err.log"));
  const QStringList after = LogTexts();
  ASSERT_EQ(after.size(), 3) << after.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(after[2].startsWith(QStringLiteral("TidepostPro(CollectMain):起動処理が失敗したため復元しません。")))
      << after[2].toStdString();
  EXPECT_TRUE(after[2].contains(QStringLiteral("TidepostPro.settings"))) << after[2].toStdString();
}

// A run that ends before the end of the sequence tells the operator so,
// what stopped it and what had failed before it, and shows no completion
// message: a start-up that failed (the store file without its 管理テーブル
// row), and a sequence stopped by an error that leaves the reservation step
// (the head office without a システム管理テーブル row) after the sales step
// had failed.
TEST_F(EndToEnd, ARunThatStopsSaysSoOnTheStoreDatabaseFile) {
  struct Case {
    const char* name;
    std::function<void(db::Connection& store, db::Connection& head)> breakIt;
    QString notice;  // the message after its title, line breaks as \n
    QString lastLine;
  };
  const QString errLog = QStringLiteral("\\n詳しい内容はプログラムのフォルダの err.log に記録されています。\\n");
  const Case cases[] = {
      {"start-up",
       [](db::Connection& store, db::Connection&) { store.Execute(QStringLiteral("DELETE FROM 管理テーブル")); },
       QStringLiteral("復元処理は完了しないまま終了しました。\\n\\n中断した処理:\\n　起動処理\\n") + errLog,
       QStringLiteral("TidepostPro(CollectMain):起動処理が失敗したため復元しません。")},
      {"reservations",
       [](db::Connection& store, db::Connection& head) {
         store.Execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON 売上テーブル BEGIN "
                                      "SELECT RAISE(ABORT, 'refused'); END"));
         head.Execute(QStringLiteral("DELETE FROM システム管理テーブル"));
       },
       QStringLiteral("復元処理は完了しないまま終了しました。\\n\\n中断した処理:\\n　予約データ集計\\n\\n"
                      "それまでにエラーのあった処理:\\n　売上集計処理\\n") +
           errLog,
       QStringLiteral("TidepostPro(DataSendTreat):")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    LayOut();
    QFile::remove(layout.programFolder + QStringLiteral("/err.log"));
    {
      db::Connection store;
      store.Open(app::sample::StoreFileConnectionString(layout));
      db::Connection head = Head();
      k.breakIt(store, head);
    }
    const ProgramRun run = Start(QStringLiteral("cmd_復元"));
    ASSERT_FALSE(run.crashed) << run.stderrText.toStdString();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.report.filter(QRegularExpression(QStringLiteral("^BOX "))),
              QStringList{QStringLiteral("BOX 2 復元処理 ") + k.notice + layout.programFolder +
                          QStringLiteral("/err.log")})
        << run.report.join(QLatin1Char('\n')).toStdString();
    const QStringList log = LogTexts();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().startsWith(k.lastLine)) << log.last().toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("復元処理終了")));
  }
}

TEST_F(EndToEnd, AKilledCopyLeavesNoLockBehind) {
  LayOut();
  QProcess idle;
  ASSERT_TRUE(StartIdle(idle, tmp.path()));
  // The lock is held from the Load event on.
  app::InstanceLock probe;
  EXPECT_EQ(probe.Acquire(layout.programFolder), app::InstanceLock::Result::Busy);
  idle.kill();
  idle.waitForFinished();

  const ProgramRun after = Start(QStringLiteral("Command1"));
  EXPECT_EQ(after.exitCode, 0);
  EXPECT_EQ(after.report.size(), 1);
}

}  // namespace
