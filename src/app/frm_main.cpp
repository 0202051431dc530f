/*
 * Builds the restore window and serves as the shell::Ui that the run reports to. Form_Load must
 * run before show(): it takes the single-instance lock, then loads the settings and runs Init. The
 * restore button runs CollectMain, and the exit button just ends the program. EndProgram sets the
 * ending flag and leaves the event loop only if that loop is running. Close requests are refused,
 * so EndProgram is the only way out.
 */
#include "app/frm_main.h"

#include "app/collect_main.h"
#include "platform/sys/ras_dial.h"
#include "shell/init.h"
#include "shell/log.h"
#include "shell/settings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace app {

namespace {

// The window's design is in twips; 15 twips make a pixel at 96 dpi.
constexpr int Px(int twips) { return twips / 15; }

// Any icon not matched by a case, None included, falls through to NoIcon.
QMessageBox::Icon BoxIcon(shell::MsgIcon icon) {
  switch (icon) {
    case shell::MsgIcon::Information: return QMessageBox::Information;
    case shell::MsgIcon::Exclamation: return QMessageBox::Warning;
    case shell::MsgIcon::Critical: return QMessageBox::Critical;
    case shell::MsgIcon::Question: return QMessageBox::Question;
    case shell::MsgIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

// Only SettingsError is caught, and other exceptions pass on to the caller. The message is sent to
// standard error, to the log and to c.StartUpFailure, which the run later reports as "起動処理".
bool LoadSettings(shell::Common& c) {
  try {
    c.Settings = shell::LoadDeploymentSettings(shell::DeploymentSettingsPath(c.ProgramFolder));
    return true;
  } catch (const shell::SettingsError& e) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(c.ProgramName), e.Message().toUtf8().constData());
    c.StartUpFailure = e.Message();
    shell::LogHandler(c, QStringLiteral("(Init):"), e.Message());
    return false;
  }
}

frmMain::frmMain(shell::Common& c, const StepTable& steps)
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      c_(c),
      steps_(steps) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("復元処理"));
  // For example, 5205 / 15 = 347 px wide and 1470 / 15 = 98 px high, since integer division drops
  // the remainder.
  setFixedSize(Px(5205), Px(1470));

  probar = new QProgressBar(this);
  probar->setObjectName(QStringLiteral("probar"));
  probar->setGeometry(Px(90), Px(210), Px(5085), Px(525));
  probar->setMinimum(0);
  probar->setTextVisible(false);

  cmd_復元 = new QPushButton(QStringLiteral("復元"), this);
  cmd_復元->setObjectName(QStringLiteral("cmd_復元"));
  cmd_復元->setGeometry(Px(2220), Px(870), Px(1395), Px(465));

  Command1 = new QPushButton(QStringLiteral("終了"), this);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setGeometry(Px(3720), Px(870), Px(1395), Px(465));

  // In the design without an interval; nothing starts it.
  CycleTimer = new QTimer(this);
  CycleTimer->setObjectName(QStringLiteral("CycleTimer"));

  QObject::connect(cmd_復元, &QPushButton::clicked, this, [this] { cmd_復元_Click(); });
  QObject::connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  QObject::connect(CycleTimer, &QTimer::timeout, this, [this] { CycleTimer_Timer(); });

  // The window is centred in the primary screen's available area; with no screen it stays where Qt
  // places it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }

  // The run reaches the progress bar, message boxes and EndProgram through c.ui, so this window
  // must outlive every run.
  c_.ui = this;
}

frmMain::~frmMain() = default;

bool frmMain::Form_Load() {
  // Busy and Failed both show a critical box and request the end. Failed also writes the lock's
  // reason to standard error.
  switch (lock_.Acquire(c_.ProgramFolder)) {
    case InstanceLock::Result::Taken:
      break;
    case InstanceLock::Result::Busy:
      MessageBox(QStringLiteral("既に起動中です。"), QStringLiteral("復元"), shell::MsgIcon::Critical);
      EndProgram();
      return false;
    case InstanceLock::Result::Failed: {
      // Without the lock a second copy could run on the same store.
      const QString text = QStringLiteral("二重起動を防ぐロックを取れないため終了します。\n") + lock_.Reason();
      std::fprintf(stderr, "%s: %s\n", qPrintable(c_.ProgramName), text.toUtf8().constData());
      MessageBox(text, QStringLiteral("復元"), shell::MsgIcon::Critical);
      EndProgram();
      return false;
    }
  }

  // A failed start-up has been logged; the window opens as usual.
  if (LoadSettings(c_)) shell::Init(c_);

  probar->setValue(0);
  probar->setVisible(false);
  return true;
}

void frmMain::cmd_復元_Click() {
  // Both buttons are disabled first because the run calls DoEvents, and a click processed there
  // could otherwise start a second run or end the program mid-run.
  Command1->setEnabled(false);
  cmd_復元->setEnabled(false);
  // The result is ignored: the program ends after this one run whatever the outcome, even if the
  // sequence has already asked to end.
  CollectMain(c_, steps_);
  EndProgram();
}

void frmMain::Command1_Click() {
  Command1->setEnabled(false);
  cmd_復元->setEnabled(false);
  EndProgram();
}

void frmMain::CycleTimer_Timer() {
  // CycleCount is incremented on each tick while DialStatus is nonzero and set to 999 once it is
  // zero.
  if (!c_.RasDial) return;
  if (c_.RasDial->DialStatus() != 0) {
    ++c_.CycleCount;
  } else {
    c_.CycleCount = 999;
  }
}

void frmMain::DoEvents() { QCoreApplication::processEvents(); }

void frmMain::SetProgressValue(int value) { probar->setValue(value); }

void frmMain::SetProgressMax(int value) { probar->setMaximum(value); }

void frmMain::SetProgressVisible(bool visible) { probar->setVisible(visible); }

void frmMain::MessageBox(const QString& text, const QString& title, shell::MsgIcon icon) {
  // Before show(), as during Form_Load, the box has no parent window.
  QMessageBox box(BoxIcon(icon), title, text, QMessageBox::Ok, isVisible() ? this : nullptr);
  box.exec();
}

void frmMain::EndProgram() {
  // main reads this flag after show() so that it skips exec() when the end was asked for during
  // loading.
  ending_ = true;
  // exit() sends no close event: the window refuses those. Before the event
  // loop runs (the Load event) the caller returns on its own.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

// The title-bar close and the system close shortcut are ignored, which leaves EndProgram as the
// only way to end.
void frmMain::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace app
