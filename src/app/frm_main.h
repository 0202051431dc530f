#pragma once
// The program's window: caption "復元処理", the progress bar, the restore
// button "復元" and the exit button "終了". It is also what the operations
// see of the window (shell::Ui): progress, message boxes, event processing
// and the end of the program.

#include "app/instance_lock.h"
#include "app/restore_sequence.h"
#include "shell/common.h"
#include "shell/ui.h"

#include <QWidget>

class QProgressBar;
class QPushButton;
class QTimer;

namespace app {

class frmMain : public QWidget, public shell::Ui {
 public:
  frmMain(shell::Common& c, const StepTable& steps);
  ~frmMain() override;

  // The Load event: the single-instance test (a lock on the program's
  // folder, c.ProgramFolder), the deployment settings and Init, then the
  // hidden progress bar. False when another copy runs: the
  // message has been shown and the program is to end at once.
  bool Form_Load();

  // The click events of the two buttons.
  void cmd_復元_Click();
  void Command1_Click();
  // The timer's event (the timer is never started).
  void CycleTimer_Timer();

  // shell::Ui
  void DoEvents() override;
  void SetProgressValue(int value) override;
  void SetProgressMax(int value) override;
  void SetProgressVisible(bool visible) override;
  void MessageBox(const QString& text, const QString& title, shell::MsgIcon icon) override;
  void EndProgram() override;

  // True once the end of the program was asked for.
  bool Ending() const { return ending_; }

  QProgressBar* probar = nullptr;
  QPushButton* cmd_復元 = nullptr;
  QPushButton* Command1 = nullptr;
  QTimer* CycleTimer = nullptr;

 protected:
  // The operator cannot close the window: every close request is refused.
  void closeEvent(QCloseEvent* event) override;

 private:
  shell::Common& c_;
  const StepTable& steps_;
  InstanceLock lock_;
  bool ending_ = false;
};

// Reads the deployment settings into c.Settings. A missing, malformed or
// unsafe file is logged (the reader's message names the key or the line,
// never a value) to err.log and standard error; false then.
bool LoadSettings(shell::Common& c);

}  // namespace app
