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

// What the operator is told before the completion message when the run had
// errors: that the restore ended with errors, the categories that failed in
// their order, and where the details are (err.log in the program's folder).
QString FailureNotice(const shell::Common& c, const QStringList& failed) {
  QString text = QStringLiteral("復元処理はエラーがあったまま終了しました。\n\nエラーのあった処理:\n");
  for (const QString& category : failed) text += QStringLiteral("　") + category + QLatin1Char('\n');
  text += QStringLiteral("\n詳しい内容はプログラムのフォルダの err.log に記録されています。\n") +
          c.MapPath(c.ProgramFolder + QStringLiteral("/err.log"));
  return text;
}
}  // namespace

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

SequenceEnd DataSendTreat(shell::Common& c, const QDate& date, const StepTable& steps) {
  const QString no = QStringLiteral("NO");
  QStringList failed;
  if (!c.StartUpFailure.isEmpty()) failed << QStringLiteral("起動処理");
  try {
    shell::LogSet(c, QStringLiteral("復元処理開始"), no);

    c.ui->SetProgressValue(0);
    c.ui->SetProgressMax(static_cast<int>(steps.size()));
    c.ui->SetProgressVisible(true);

    for (const RestoreStep& step : steps) {
      if (!step.gate || step.gate(c)) {
        if (!step.statusText.isEmpty()) {
          shell::TreatLogSet(c, step.statusText + StatusDateText(date) + QLatin1Char(')'));
        }
        shell::LogSet(c, step.startLine, no);
        if (step.call && step.call(c, date) == StepEnd::Failed) failed << StepCategory(step);
      }
      c.ui->SetProgressValue(step.number);
    }

    shell::LogSet(c, QStringLiteral("復元処理終了"), no);
  } catch (...) {
    shell::LogHandler(c, QStringLiteral("(DataSendTreat):"), shell::CurrentErrorDescription(),
                      c.TreatName);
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
