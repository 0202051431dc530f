// The window under the offscreen platform: its design, the refused close,
// the single-instance test, the Load event and the two buttons.

#include "app/frm_main.h"
#include "app_world.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Writes a settings file for the env in the program's folder (mode 600).
void WriteSettingsFile(tpt::Env& env) {
  // The passwords come from the env's current settings and both directory addresses from its
  // server address. A test that clears Settings afterwards can therefore check that Form_Load
  // reads them back from this file.
  const shell::DeploymentSettings& s = env.c().Settings;
  QString text;
  text += QStringLiteral("StoreDbPassword=") + s.StoreDbPassword + QLatin1Char('\n');
  text += QStringLiteral("StoreSqlPassword=") + s.StoreSqlPassword + QLatin1Char('\n');
  text += QStringLiteral("DirectoryPassword=") + s.DirectoryPassword + QLatin1Char('\n');
  text += QStringLiteral("VersionUpPassword=") + s.VersionUpPassword + QLatin1Char('\n');
  // Key lines are numbered from 1 while each value uses the zero-based index. For example, i = 0
  // gives CipherKey1=k0xxxx and i = 9 gives CipherKey10=k9xxxx, which is why LoadRunsStartUp
  // expects AngoKey[1] to be k0xxxx.
  for (int i = 0; i < 10; ++i)
    text += QStringLiteral("CipherKey%1=k%2xxxx\n").arg(i + 1).arg(i, 1, 10);
  text += QStringLiteral("DirectoryAddress=") + env.ServerAddress() + QLatin1Char('\n');
  text += QStringLiteral("DirectoryAddress2=") + env.ServerAddress() + QLatin1Char('\n');
  text += QStringLiteral("DefaultFtpHost=ftp.example.invalid\nAltUpdateFtpHost=ftp2.example.invalid\n");
  // DriveRoot is the env's root, the folder under which apptest::LayOutStore leaves front/ and the
  // store database file.
  text += QStringLiteral("DriveRoot=") + env.Root() + QLatin1Char('\n');
  QFile f(env.ProgramFolder() + QStringLiteral("/TidepostPro.settings"));
  // A failed open records a fatal failure and returns from this helper only, without writing; the
  // calling test carries on unless it checks for the failure itself.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text.toUtf8());
  f.close();
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Shared by the window tests. Every test builds its own app::frmMain on env.c() and records its
// steps into calls.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A QApplication has to exist before any frmMain is constructed, so this runs ahead of every
    // test body.
    apptest::EnsureApplication();
    // Each test starts with TIDEPOST_SETTINGS unset, whatever the process environment held before.
    qunsetenv("TIDEPOST_SETTINGS");
  }
  void WriteSettings() { WriteSettingsFile(env); }

  tpt::Env env;
  // Step numbers recorded by the steps from apptest::RecordingSteps. An empty vector means no
  // restore step ran; a full run in RestoreButtonRunsTheSequenceToTheCompletionMessage expects 25.
  std::vector<int> calls;
};

TEST_F(WindowTest, DesignAndIdleState) {
  const app::StepTable steps = apptest::RecordingSteps(calls);
  app::frmMain w(env.c(), steps);
  // No settings file is written here, so start-up fails, yet Form_Load still reports true and the
  // window can be shown.
  ASSERT_TRUE(w.Form_Load());
  w.show();
  // Lets the show settle so that geometry and visibility are read after the window is laid out.
  QApplication::processEvents();

  EXPECT_EQ(w.windowTitle(), QStringLiteral("復元処理"));
  const Qt::WindowFlags f = w.windowFlags();
  EXPECT_TRUE(f.testFlag(Qt::CustomizeWindowHint));
  EXPECT_TRUE(f.testFlag(Qt::WindowTitleHint));
  for (Qt::WindowType none : {Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                              Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint})
    EXPECT_FALSE(f.testFlag(none));
  // The window has a fixed 347 by 98 size; equal minimum and maximum sizes mean it cannot be
  // resized.
  EXPECT_EQ(w.size(), QSize(347, 98));
  EXPECT_EQ(w.minimumSize(), w.maximumSize());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The window is centred on the primary screen's available area, allowing up to 4 pixels of
  // Manhattan distance for rounding.
  EXPECT_LE((w.geometry().center() - screen.center()).manhattanLength(), 4);

  EXPECT_EQ(w.probar->geometry(), QRect(6, 14, 339, 35));
  EXPECT_EQ(w.cmd_復元->geometry(), QRect(148, 58, 93, 31));
  EXPECT_EQ(w.Command1->geometry(), QRect(248, 58, 93, 31));
  EXPECT_EQ(w.cmd_復元->text(), QStringLiteral("復元"));
  EXPECT_EQ(w.Command1->text(), QStringLiteral("終了"));
  // The restore button's object name equals its member name, so findChild returns the same button.
  EXPECT_EQ(w.findChild<QPushButton*>(QStringLiteral("cmd_復元")), w.cmd_復元);

  EXPECT_FALSE(w.probar->isVisible());
  EXPECT_EQ(w.probar->value(), 0);
  EXPECT_EQ(w.probar->minimum(), 0);
  EXPECT_TRUE(w.cmd_復元->isEnabled());
  EXPECT_TRUE(w.Command1->isEnabled());
  // Before any run the cycle timer is stopped and its interval is 0.
  EXPECT_FALSE(w.CycleTimer->isActive());
  EXPECT_EQ(w.CycleTimer->interval(), 0);

  // Every request to close is refused.
  EXPECT_FALSE(w.close());
  // A close event sent directly, as a window manager would send it, is ignored as well, and the
  // refusal leaves Ending false.
  QCloseEvent ev;
  QApplication::sendEvent(&w, &ev);
  EXPECT_FALSE(ev.isAccepted());
  QApplication::processEvents();
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.Ending());
}

// Without a settings file start-up fails, but Form_Load still returns true. Exactly one log line
// appears, carrying the Init tag and naming the settings file, and the progress bar stays hidden.
TEST_F(WindowTest, MissingSettingsAreAFailedStartUpAndTheWindowOpens) {
  const app::StepTable steps = apptest::RecordingSteps(calls);
  app::frmMain w(env.c(), steps);
  EXPECT_TRUE(w.Form_Load());
  const QStringList log = env.LogTexts();
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].startsWith(QStringLiteral("TidepostPro(Init):"))) << log[0].toStdString();
  EXPECT_TRUE(log[0].contains(QStringLiteral("TidepostPro.settings")));
  EXPECT_FALSE(w.probar->isVisible());
}

TEST_F(WindowTest, LoadRunsStartUpWithTheSettings) {
  apptest::LayOutStore(env);
  WriteSettings();
  // Clearing the in-memory settings after the file is written leaves start-up only the file to go
  // by. The empty log then shows it read both the file and the store laid out above.
  env.c().Settings = {};
  const app::StepTable steps = apptest::RecordingSteps(calls);
  app::frmMain w(env.c(), steps);
  ASSERT_TRUE(w.Form_Load());
  EXPECT_EQ(env.c().StoreCode, apptest::kStoreCode);
  EXPECT_EQ(env.c().StoreName, QStringLiteral("青山店"));
  EXPECT_EQ(env.c().AngoKey[1], QStringLiteral("k0xxxx"));
  EXPECT_EQ(env.c().cnLocal.State(), 0);
  EXPECT_TRUE(env.LogTexts().isEmpty()) << env.LogTexts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(WindowTest, ASecondInstanceIsRefused) {
  app::InstanceLock first;
  // This lock holds the program folder as a running copy would, so the window's own attempt in
  // Form_Load finds it taken.
  ASSERT_EQ(first.Acquire(env.ProgramFolder()), app::InstanceLock::Result::Taken);
  const app::StepTable steps = apptest::RecordingSteps(calls);
  app::frmMain w(env.c(), steps);
  apptest::BoxAnswerer answer;

  // Form_Load returns false, shows one critical box, marks the window as ending, writes no err.log
  // and leaves the first lock held.
  EXPECT_FALSE(w.Form_Load());

  ASSERT_EQ(answer.boxes.size(), 1u);
  EXPECT_EQ(answer.boxes[0].text, QStringLiteral("既に起動中です。"));
  EXPECT_EQ(answer.boxes[0].title, QStringLiteral("復元"));
  EXPECT_EQ(answer.boxes[0].icon, static_cast<int>(QMessageBox::Critical));
  EXPECT_TRUE(w.Ending());
  EXPECT_FALSE(QFileInfo::exists(env.ProgramFolder() + QStringLiteral("/err.log")));
  EXPECT_TRUE(first.Held());

  // Once the first copy is gone, the program starts.
  first.Release();
  app::frmMain again(env.c(), steps);
  EXPECT_TRUE(again.Form_Load());
}

// A program folder that cannot be locked stops the program as a second copy
// would, with the reason; it never runs without the lock.
TEST_F(WindowTest, AProgramFolderThatCannotBeLockedStopsTheProgram) {
  // The folder does not exist, so the lock cannot be taken. The box must name this path, no step
  // may run, and the folder must still not exist afterwards.
  const QString gone = env.Root() + QStringLiteral("/gone");
  env.c().ProgramFolder = gone;
  const app::StepTable steps = apptest::RecordingSteps(calls);
  app::frmMain w(env.c(), steps);
  apptest::BoxAnswerer answer;

  EXPECT_FALSE(w.Form_Load());

  ASSERT_EQ(answer.boxes.size(), 1u);
  EXPECT_TRUE(answer.boxes[0].text.startsWith(QStringLiteral("二重起動を防ぐロックを取れないため終了します。")));
  EXPECT_TRUE(answer.boxes[0].text.contains(gone)) << answer.boxes[0].text.toStdString();
  EXPECT_EQ(answer.boxes[0].title, QStringLiteral("復元"));
  EXPECT_EQ(answer.boxes[0].icon, static_cast<int>(QMessageBox::Critical));
  EXPECT_TRUE(w.Ending());
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(QFileInfo::exists(gone));
}

// After a failed start-up the restore button still runs CollectMain; its
// line says that start-up failed and why, and names no status file or
// server that start-up never set. The operator is told that the restore did
// not complete, and why.
TEST_F(WindowTest, ARunAfterAFailedStartUpSaysWhy) {
  // settings chooses between having no settings file and having a written one whose store database
  // is then removed. why is text that the CollectMain log line must contain.
  struct Case {
    const char* name;
    bool settings;
    const char* why;
  };
  const Case cases[] = {
      {"no settings file", false, "TidepostPro.settings"},
      {"store file missing", true, "店舗データベースを開けません"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh env per case shadows the fixture's, so the cases share only calls, which must stay
    // empty.
    tpt::Env env;
    if (k.settings) {
      apptest::LayOutStore(env);
      WriteSettingsFile(env);
      // Removing the store database after layout makes start-up fail even though the settings are
      // present.
      QFile::remove(env.Root() + QStringLiteral("/front/Pelmo.mdb"));
    }
    env.c().Settings = {};
    const app::StepTable steps = apptest::RecordingSteps(calls);
    app::frmMain w(env.c(), steps);
    ASSERT_TRUE(w.Form_Load());
    // Start-up's own log lines are counted first, so the click can be shown to add exactly one.
    const qsizetype startUpLines = env.LogTexts().size();
    ASSERT_GE(startUpLines, 1);
    apptest::BoxAnswerer answer;

    w.cmd_復元->click();

    EXPECT_TRUE(w.Ending());
    ASSERT_EQ(answer.boxes.size(), 1u);
    // The box names the interrupted stage and ends with the full path of err.log in the program
    // folder.
    EXPECT_EQ(answer.boxes[0].text,
              QStringLiteral("復元処理は完了しないまま終了しました。\n\n中断した処理:\n　起動処理\n\n"
                             "詳しい内容はプログラムのフォルダの err.log に記録されています。\n") +
                  env.ProgramFolder() + QStringLiteral("/err.log"));
    EXPECT_EQ(answer.boxes[0].title, QStringLiteral("復元処理"));
    EXPECT_EQ(answer.boxes[0].icon, static_cast<int>(QMessageBox::Warning));
    EXPECT_TRUE(calls.empty());
    const QStringList log = env.LogTexts();
    ASSERT_EQ(log.size(), startUpLines + 1) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("TidepostPro(CollectMain):起動処理が失敗したため復元しません。")))
        << log.last().toStdString();
    EXPECT_TRUE(log.last().contains(QString::fromUtf8(k.why))) << log.last().toStdString();
    EXPECT_FALSE(QFileInfo::exists(env.ProgramFolder() + QStringLiteral("/TidepostPro_err.ini")));
  }
}

// Exit is pressed without any Form_Load. Both buttons disable and no step runs. No err.log or
// status ini is written, the store file's modification time is unchanged, and no head log line
// appears.
TEST_F(WindowTest, ExitButtonTouchesNothing) {
  apptest::LayOutStore(env);
  const QFileInfo store(env.Root() + QStringLiteral("/front/Pelmo.mdb"));
  const QDateTime storeTime = store.lastModified();
  const app::StepTable steps = apptest::RecordingSteps(calls);
  app::frmMain w(env.c(), steps);
  w.show();
  w.Command1->click();

  EXPECT_TRUE(w.Ending());
  EXPECT_FALSE(w.Command1->isEnabled());
  EXPECT_FALSE(w.cmd_復元->isEnabled());
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(QFileInfo::exists(env.ProgramFolder() + QStringLiteral("/err.log")));
  EXPECT_FALSE(QFileInfo::exists(env.ProgramFolder() + QStringLiteral("/TidepostPro_err.ini")));
  EXPECT_EQ(QFileInfo(store.filePath()).lastModified(), storeTime);
  EXPECT_TRUE(apptest::HeadLogLines(env).isEmpty());
}

TEST_F(WindowTest, RestoreButtonRunsTheSequenceToTheCompletionMessage) {
  apptest::LayOutStore(env);
  WriteSettings();
  env.c().StoreCode = apptest::kStoreCode;
  env.c().StoreName = QStringLiteral("青山店");
  // These flags are filled by the step 10 hook while the run is in progress, because by the end of
  // the run the window state has moved on.
  bool closeRefused = false, buttonsOff = false, barShown = false;
  // Set once the window exists. The hook captures it by reference because the step table has to be
  // built before the window.
  app::frmMain* window = nullptr;
  const app::StepTable steps =
      apptest::RecordingSteps(calls, [&](int n) -> std::function<void(shell::Common&, const QDate&)> {
        // Only step 10 gets a hook; returning nullptr leaves every other step as RecordingSteps
        // makes it.
        if (n != 10) return nullptr;
        return [&](shell::Common& c, const QDate&) {
          // Events are pumped first so the checks see the window as it stands mid-run. Closing
          // must be refused, both buttons must be off, and the bar must be visible with maximum 29
          // and value 9.
          c.ui->DoEvents();
          closeRefused = !window->close() && window->isVisible();
          buttonsOff = !window->cmd_復元->isEnabled() && !window->Command1->isEnabled();
          barShown = window->probar->isVisible() && window->probar->maximum() == 29 &&
                     window->probar->value() == 9;
        };
      });
  app::frmMain w(env.c(), steps);
  window = &w;
  ASSERT_TRUE(w.Form_Load());
  w.show();
  apptest::BoxAnswerer answer;

  w.cmd_復元->click();

  // A full run records 25 steps, and the log is printed if the count differs. Afterwards the bar
  // stands at its maximum of 29.
  EXPECT_EQ(calls.size(), 25u) << env.LogTexts().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(closeRefused);
  EXPECT_TRUE(buttonsOff);
  EXPECT_TRUE(barShown);
  EXPECT_EQ(w.probar->value(), 29);
  ASSERT_EQ(answer.boxes.size(), 1u);
  EXPECT_EQ(answer.boxes[0].text, QStringLiteral("復元が完了しました。"));
  EXPECT_EQ(answer.boxes[0].title, QStringLiteral("復元処理"));
  EXPECT_EQ(answer.boxes[0].icon, static_cast<int>(QMessageBox::Information));
  EXPECT_TRUE(w.Ending());
}

}  // namespace
