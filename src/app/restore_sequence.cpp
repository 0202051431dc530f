#include "app/restore_sequence.h"

#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"

#include <QStringList>

namespace app {

namespace {
bool Contains(const QString& text, const char* part) {
  return text.contains(QString::fromUtf8(part), Qt::CaseSensitive);
}

// The category a step restores, as the operator is told it: its status text
// without the "(" (the customer restore, which has none: its start line
// without "の復元開始").
QString StepCategory(const RestoreStep& step) {
  QString text = step.statusText;
  if (text.isEmpty()) {
    text = step.startLine;
    if (text.endsWith(QStringLiteral("の復元開始"))) text.chop(5);
  } else if (text.endsWith(QLatin1Char('('))) {
    text.chop(1);
  }
  return text;
}

// The categories of a notice, one a line, indented.
QString Categories(const QStringList& categories) {
  QString text;
  for (const QString& category : categories) text += QStringLiteral("　") + category + QLatin1Char('\n');
  return text;
}

// The end of every notice: where the details are (err.log in the program's
// folder).
QString ErrLogPlace(const shell::Common& c) {
  return QStringLiteral("\n詳しい内容はプログラムのフォルダの err.log に記録されています。\n") +
         c.MapPath(c.ProgramFolder + QStringLiteral("/err.log"));
}

// What the operator is told before the completion message when the run had
// errors: that the restore ended with errors, the categories that failed in
// their order, and where the details are.
QString FailureNotice(const shell::Common& c, const QStringList& failed) {
  return QStringLiteral("復元処理はエラーがあったまま終了しました。\n\nエラーのあった処理:\n") + Categories(failed) +
         ErrLogPlace(c);
}

// What the operator is told when the run ends before the end of the
// sequence: that the restore did not complete, what stopped it, the
// categories that had failed before it, and where the details are.
QString StopNotice(const shell::Common& c, const RunStop& stop) {
  QString text = QStringLiteral("復元処理は完了しないまま終了しました。\n\n中断した処理:\n") +
                 Categories({stop.stoppedAt});
  if (!stop.failed.isEmpty())
    text += QStringLiteral("\nそれまでにエラーのあった処理:\n") + Categories(stop.failed);
  return text + ErrLogPlace(c);
}
}  // namespace

void ShowStopNotice(shell::Common& c, const RunStop& stop) {
  c.ui->MessageBox(StopNotice(c, stop), QStringLiteral("復元処理"), shell::MsgIcon::Exclamation);
}

bool RefusalGate(const shell::Common& c) {
  return Contains(c.HeadDbName, "サリオン") || Contains(c.HeadDbName, "zivizivuv") ||
         Contains(c.HeadDbName, "ノルヴァ");
}

bool UpdateHistoryGate(const shell::Common& c) {
  return Contains(c.HeadDbName, "ノルヴァ本社") || Contains(c.HeadDbName, "ノルヴァテスト本社");
}

bool IncomingCallGate(const shell::Common& c) { return c.Hensu90014 == QLatin1String("1"); }

bool WebNoReservationGate(const shell::Common& c) { return !c.Hensu90015.isEmpty(); }

QString StatusDateText(const QDate& date) { return date.toString(QStringLiteral("yyyy/MM/dd")); }

SequenceEnd DataSendTreat(shell::Common& c, const QDate& date, const StepTable& steps, RunStop* stop) {
  const QString no = QStringLiteral("NO");
  QStringList failed;
  if (!c.StartUpFailure.isEmpty()) failed << QStringLiteral("起動処理");
  const RestoreStep* running = nullptr;
  try {
    shell::LogSet(c, QStringLiteral("復元処理開始"), no);

    c.ui->SetProgressValue(0);
    c.ui->SetProgressMax(static_cast<int>(steps.size()));
    c.ui->SetProgressVisible(true);

    for (const RestoreStep& step : steps) {
      if (!step.gate || step.gate(c)) {
        running = &step;
        if (!step.statusText.isEmpty()) {
          shell::TreatLogSet(c, step.statusText + StatusDateText(date) + QLatin1Char(')'));
        }
        shell::LogSet(c, step.startLine, no);
        if (step.call && step.call(c, date) == StepEnd::Failed) failed << StepCategory(step);
      }
      c.ui->SetProgressValue(step.number);
      running = nullptr;
    }

    shell::LogSet(c, QStringLiteral("復元処理終了"), no);
  } catch (...) {
    shell::LogHandler(c, QStringLiteral("(DataSendTreat):"), shell::CurrentErrorDescription(),
                      c.TreatName);
    if (stop) {
      stop->stoppedAt = running ? StepCategory(*running) : QStringLiteral("復元処理");
      stop->failed = failed;
    }
    return SequenceEnd::Stopped;
  }

  if (!failed.isEmpty())
    c.ui->MessageBox(FailureNotice(c, failed), QStringLiteral("復元処理"), shell::MsgIcon::Exclamation);
  c.ui->MessageBox(QStringLiteral("復元が完了しました。"), QStringLiteral("復元処理"),
                   shell::MsgIcon::Information);
  c.ui->EndProgram();
  return SequenceEnd::Completed;
}

}  // namespace app
