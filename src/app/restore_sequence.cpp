#include "app/restore_sequence.h"

#include "shell/app_error.h"
#include "shell/connections.h"
#include "shell/log.h"

namespace app {

namespace {
bool Contains(const QString& text, const char* part) {
  return text.contains(QString::fromUtf8(part), Qt::CaseSensitive);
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
        if (step.call) step.call(c, date);
      }
      c.ui->SetProgressValue(step.number);
    }

    shell::LogSet(c, QStringLiteral("復元処理終了"), no);
  } catch (...) {
    shell::LogHandler(c, QStringLiteral("(DataSendTreat):"), shell::CurrentErrorDescription(),
                      c.TreatName);
    return SequenceEnd::Stopped;
  }

  c.ui->MessageBox(QStringLiteral("復元が完了しました。"), QStringLiteral("復元処理"),
                   shell::MsgIcon::Information);
  c.ui->EndProgram();
  return SequenceEnd::Completed;
}

}  // namespace app
