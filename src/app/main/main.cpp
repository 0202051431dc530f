// TidepostPro: the store-side restore tool. The window is the program: it
// loads, the operator presses "復元" (or "終了"), and the program ends after
// one run.

#include "app/frm_main.h"
#include "app/restore_sequence.h"
#include "shell/common.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  shell::Common common;
  app::frmMain window(common, app::RestoreSteps());
  if (!window.Form_Load()) return 0;
  window.show();
  if (window.Ending()) return 0;
  return application.exec();
}
