#pragma once
// A generated store (app::sample) for runs of the program's own step table in
// the test process: laid out in a temporary folder for 2024/04/01, started up
// as the program starts, at 10:00 of that day, with a recording window.

#include "sample/sample_store.h"
#include "shell/common.h"
#include "support/env.h"

#include <QStringList>
#include <QTemporaryDir>

namespace apptest {

class SampleRun {
 public:
  // The layout's folders in tmp; storeServer: the store's data on the
  // store-side server.
  explicit SampleRun(bool storeServer = false);

  // Lays the store out and runs start-up (Init's result: 0 when it succeeded).
  int LayOutAndStart();

  // The texts of err.log's lines, after each line's prefix.
  QStringList LogTexts() const;

  QTemporaryDir tmp;
  app::sample::Layout layout;
  tpt::RecordingUi ui;
  shell::Common c;
};

}  // namespace apptest
