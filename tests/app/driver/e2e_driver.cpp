// Loaded into the real program by the end-to-end test (LD_PRELOAD): when the
// application starts it watches the windows, presses the button named by
// TP_E2E_PRESS once the main window is shown, tries to close the window while
// the restore runs, answers every message box with OK, and writes what it saw
// to the file TP_E2E_REPORT, one line a fact:
//   WINDOW <title> <width>x<height> probar=<visible> <value>
//   RUNNING closeRefused=<0|1> probar=<visible> <value>/<maximum>
//   BOX <icon> <title> <text, its line breaks written as \n>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

void Report(const QString& line) {
  QFile f(qEnvironmentVariable("TP_E2E_REPORT"));
  if (f.open(QIODevice::WriteOnly | QIODevice::Append)) f.write(line.toUtf8() + '\n');
}

QWidget* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("frmMain") && w->isVisible()) return w;
  return nullptr;
}

void Watch() {
  static bool pressed = false;
  static bool closeTried = false;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box || !box->isVisible()) continue;
    QString text = box->text();
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    Report(QStringLiteral("BOX %1 %2 %3").arg(static_cast<int>(box->icon())).arg(box->windowTitle(), text));
    box->button(QMessageBox::Ok)->click();
    return;
  }
  QWidget* main = MainWindow();
  if (!main) return;
  auto* bar = main->findChild<QProgressBar*>(QStringLiteral("probar"));
  if (!pressed) {
    pressed = true;
    Report(QStringLiteral("WINDOW %1 %2x%3 probar=%4 %5")
               .arg(main->windowTitle())
               .arg(main->width())
               .arg(main->height())
               .arg(bar && bar->isVisible() ? 1 : 0)
               .arg(bar ? bar->value() : -1));
    auto* button = main->findChild<QPushButton*>(qEnvironmentVariable("TP_E2E_PRESS"));
    if (button) QTimer::singleShot(0, button, [button] { button->click(); });
    return;
  }
  if (!closeTried && bar && bar->isVisible()) {
    closeTried = true;
    const bool refused = !main->close() && main->isVisible();
    Report(QStringLiteral("RUNNING closeRefused=%1 probar=%2 %3/%4")
               .arg(refused ? 1 : 0)
               .arg(bar->isVisible() ? 1 : 0)
               .arg(bar->value())
               .arg(bar->maximum()));
  }
}

void Start() {
  if (qEnvironmentVariableIsEmpty("TP_E2E_REPORT")) return;
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, &Watch);
  timer->start(5);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
