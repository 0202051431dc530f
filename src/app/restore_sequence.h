#pragma once
// The restore run proper: the 29 restore steps in their fixed order, each
// announced in the head office's run-status row and in the log, with the
// progress bar advanced after every position.

#include "shell/common.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace app {

// How a step ended, as the sequence reads it: Failed when the step returned
// its failure value or, having no result, wrote a failure line.
enum class StepEnd { Done, Failed };

using StepCall = std::function<StepEnd(shell::Common&, const QDate&)>;

// One position of the restore sequence.
struct RestoreStep {
  int number = 0;
  // Written with the date and ")" into the run-status row before the step;
  // empty for the step that writes its own (the customer restore).
  QString statusText;
  // Logged before the step ("...の復元開始").
  QString startLine;
  // What the step itself reports when it is done: its end line
  // ("　→...の復元終了"), or, for the day's register money, the run-status
  // text it writes in place of one. The sequence writes nothing here; the
  // text documents the step and lets the run be checked end to end.
  QString endOfStep;
  // The step runs only when the gate holds; no gate: always.
  std::function<bool(const shell::Common&)> gate;
  // The operation, called with the restore date. A failed step does not
  // stop the run; it is named to the operator at the end. An exception that
  // leaves it stops the run.
  StepCall call;
};

using StepTable = std::vector<RestoreStep>;

// The gates of the sequence. Catalog names are tested for a substring,
// case significant.
bool RefusalGate(const shell::Common& c);         // step 8
bool UpdateHistoryGate(const shell::Common& c);   // step 9
bool IncomingCallGate(const shell::Common& c);    // step 12: Hensu90014 = "1"
bool WebNoReservationGate(const shell::Common& c);  // step 16: Hensu90015 not empty

// The program's table of the 29 steps with the real operations.
const StepTable& RestoreSteps();

// The date inside the status texts (yyyy/mm/dd).
QString StatusDateText(const QDate& date);

enum class SequenceEnd {
  Completed,  // every position passed, the completion message was shown and
              // the end of the program requested
  Stopped,    // an error left a step or the sequence; it was logged
};

// What ended a run before the end of the sequence, as the operator is told it.
struct RunStop {
  // What stopped it: "起動処理", a connection of the run, or the category of
  // the step that was running.
  QString stoppedAt;
  // The categories that had failed before it ("起動処理" for a failed
  // start-up that did not stop the run).
  QStringList failed;
};

// Runs the steps with the restore date. On completion it shows
// "復元が完了しました。" and asks the window to end the program. When a step
// failed, or start-up had failed (c.StartUpFailure), a message comes first
// (title "復元処理", exclamation icon): the restore ended with errors, the
// failed categories by their status texts without "(" ("起動処理" for the
// start-up, "顧客" for the customer restore) and err.log's place.
// When it stops, stop (when given) receives the category of the step that
// was running and those that had failed before it; it shows nothing then.
SequenceEnd DataSendTreat(shell::Common& c, const QDate& date, const StepTable& steps,
                          RunStop* stop = nullptr);

// The message of a run that ended before the end of the sequence (title
// "復元処理", exclamation icon): the restore did not complete, what stopped
// it, the categories that had failed before it and err.log's place.
void ShowStopNotice(shell::Common& c, const RunStop& stop);

}  // namespace app
