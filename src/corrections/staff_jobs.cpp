/*
 * Holds job 1's data in code, reads jobs 2 to 8 from sections Job2 to Job8 of a profile file, and
 * runs each job on the store database. ZOL_sagyo runs job 1 first and goes on only when it
 * succeeded. Each later job passes through ReadJob, which builds the job and hands it to CheckJob,
 * before RunJob executes any statement. CheckJob holds every job to the counts in kSizes and to
 * dates from 2011/03/12 to 2011/04/30. A finished job ticks its column of the store's ZOL_20121128
 * row at the head office.
 */
#include "corrections/corrections_senders.h"

#include "platform/db/db_error.h"
#include "platform/profile/profile.h"
#include "shell/log.h"
#include "shell/sql_literal.h"
#include "shell/statement_trail.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <exception>

namespace corrections {

namespace {

using shell::sql::Quote;

// The counts a job must have; slipDays is the total over all targets.
struct JobSize {
  int daysOff;
  int targets;
  int slipDays;
};

// The sizes of jobs 1 to 8.
constexpr JobSize kSizes[] = {{17, 3, 19}, {2, 10, 33}, {7, 2, 29}, {5, 6, 28},
                              {3, 6, 24},  {2, 6, 25},  {5, 5, 31}, {8, 8, 16}};

// InWindow includes both ends.
const QDate kFirstDay(2011, 3, 12);
const QDate kLastDay(2011, 4, 30);

QString Tag(int job) {
  return job == 1 ? QStringLiteral("(ZOL_sagyo):") : QStringLiteral("(ZOL_sagyo%1):").arg(job);
}

bool IsStaffNo(const QString& s) {
  static const QRegularExpression re(QStringLiteral("^[0-9]{13}$"));
  return re.match(s).hasMatch();
}

// Printing the parsed date back and comparing it rejects any text not in exactly this form.
// Invalid dates such as 2011/02/30 and days outside the window are rejected too.
bool InWindow(const QString& text, const QString& format) {
  const QDate d = QDate::fromString(text, format);
  return d.isValid() && d.toString(format) == text && d >= kFirstDay && d <= kLastDay;
}

// Splits at commas and drops empty parts before trimming. So "a,,b" gives two items, while a part
// made only of blanks survives as an empty string, which CheckJob then rejects as a date.
QStringList SplitList(const QString& text) {
  QStringList out;
  for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) out << part.trimmed();
  return out;
}

}  // namespace

StaffJob JobOne() {
  StaffJob job;
  job.number = 1;
  job.source = QStringLiteral("0000000000016");
  job.daysOff = QStringList{
      "2011/03/12", "2011/03/13", "2011/03/16", "2011/03/20", "2011/03/23", "2011/03/26",
      "2011/03/27", "2011/03/30", "2011/04/02", "2011/04/03", "2011/04/09", "2011/04/10",
      "2011/04/16", "2011/04/17", "2011/04/23", "2011/04/24", "2011/04/30"};
  job.targets = {
      {QStringLiteral("0000000000017"),
       QStringList{"20110314", "20110315", "20110317", "20110318", "20110419", "20110421", "20110427"}},
      {QStringLiteral("0000000000929"),
       QStringList{"20110319", "20110322", "20110325", "20110405", "20110407", "20110412", "20110420",
                   "20110426", "20110428"}},
      {QStringLiteral("0000000000255"), QStringList{"20110321", "20110324", "20110414"}},
  };
  return job;
}

QString JobDataFile(const shell::Common& c) {
  return QDir(c.ProgramFolder).filePath(QStringLiteral("ZOL_sagyo.ini"));
}

QString CheckJob(const StaffJob& job) {
  if (job.number < 1 || job.number > 8) return QStringLiteral("作業番号が不正です");
  const JobSize& size = kSizes[job.number - 1];
  if (!IsStaffNo(job.source)) return QStringLiteral("社員番号が13桁の数字ではありません(Source)");
  if (job.daysOff.size() != size.daysOff) return QStringLiteral("休日の数が違います(DaysOff)");
  if (static_cast<int>(job.targets.size()) != size.targets) return QStringLiteral("振替先の数が違います(Target)");
  // Checks run in order, and the first failure's text is returned. Days off are turned into
  // yyyyMMdd so they compare with slip days: day off 2011/03/12 bars slip day 20110312 for every
  // target. A slip day may appear only once across all targets.
  QSet<QString> offDays;
  for (const QString& d : job.daysOff) {
    if (!InWindow(d, QStringLiteral("yyyy/MM/dd"))) return QStringLiteral("休日が期間外か不正です(DaysOff)");
    offDays.insert(QDate::fromString(d, QStringLiteral("yyyy/MM/dd")).toString(QStringLiteral("yyyyMMdd")));
  }
  QSet<QString> slipDays;
  int count = 0;
  for (std::size_t i = 0; i < job.targets.size(); ++i) {
    const JobTarget& t = job.targets[i];
    const QString which = QStringLiteral("(Target%1)").arg(i + 1);
    if (!IsStaffNo(t.staffNo)) return QStringLiteral("社員番号が13桁の数字ではありません") + which;
    for (const QString& d : t.slipDays) {
      if (!InWindow(d, QStringLiteral("yyyyMMdd"))) return QStringLiteral("売上日が期間外か不正です") + which;
      if (slipDays.contains(d)) return QStringLiteral("売上日が二つの振替先にあります") + which;
      if (offDays.contains(d)) return QStringLiteral("売上日が休日と重なります") + which;
      slipDays.insert(d);
      ++count;
    }
  }
  // The total over all targets must match; how the days are split among targets is free.
  if (count != size.slipDays) return QStringLiteral("売上日の数が違います(Target)");
  return {};
}

std::optional<StaffJob> ReadJob(const QString& file, int number, QString& reason) {
  const QString section = QStringLiteral("Job%1").arg(number);
  const int kBuffer = 4096;
  const QString missing = QStringLiteral("\x01");
  StaffJob job;
  job.number = number;
  job.source = profile::GetString(file, section, QStringLiteral("Source"), missing, kBuffer);
  // missing is the default returned for an absent key, so a section without a Source key counts as
  // not supplied.
  if (job.source == missing) {
    reason = QStringLiteral("作業データがありません");
    return std::nullopt;
  }
  job.daysOff = SplitList(profile::GetString(file, section, QStringLiteral("DaysOff"), QString(), kBuffer));
  // Target1, Target2, ...: "社員番号:yyyyMMdd,yyyyMMdd,..."
  for (int i = 1; i <= 99; ++i) {
    const QString entry = profile::GetString(file, section, QStringLiteral("Target%1").arg(i), missing, kBuffer);
    // Targets are read from Target1 upward until the first absent key, at most 99. A gap ends the
    // list, and CheckJob then reports the wrong count.
    if (entry == missing) break;
    const qsizetype colon = entry.indexOf(QLatin1Char(':'));
    JobTarget t;
    // An entry without a colon is taken whole as the staff number, with no slip days.
    // "0000000000017:20110314,20110315" gives one number and two days.
    t.staffNo = (colon < 0 ? entry : entry.left(colon)).trimmed();
    if (colon >= 0) t.slipDays = SplitList(entry.mid(colon + 1));
    job.targets.push_back(t);
  }
  reason = CheckJob(job);
  if (!reason.isEmpty()) return std::nullopt;
  return job;
}

// Runs with no transaction: after an error, the updates already made stay, the tick is not
// written, and the trail reports the failing statement. A source 社員番号 can match several 従業者コード;
// each one gets the days off and hands over its sales.
bool RunJob(shell::Common& c, const StaffJob& job) {
  db::Connection& store = c.StoreDb();
  const bool server = c.StoreIsServer();
  shell::StatementTrail trail(c, Tag(job.number));
  try {
    trail.read = QStringLiteral("SELECT 従業者コード FROM 従業者マスタ Where 社員番号 = ") + Quote(job.source);
    db::Recordset sources = store.Execute(trail.read);
    const long count = sources.RecordCount();
    for (long i = 0; i < count; ++i, sources.MoveNext()) {
      const QString from = Quote(sources.Fields(QStringLiteral("従業者コード")));
      for (const QString& day : job.daysOff) {
        trail.read =
            QStringLiteral(
                "Update 勤怠テーブル SET 出社=0, 公休=1, 有休=0, 欠勤=0, 出張=0, 出社時間=Null,"
                " 再入時間=Null, 外出時間=Null, 退社時間=Null Where スタッフコード = ") +
            from +
            (server ? QStringLiteral(" And convert(char(10),年月日,111) = ") + Quote(day)
                    : QStringLiteral(" And 年月日 = ") +
                          shell::sql::JetDate(QDate::fromString(day, QStringLiteral("yyyy/MM/dd"))));
        store.Execute(trail.read);
      }
      for (const JobTarget& target : job.targets) {
        trail.read = QStringLiteral("SELECT 従業者コード FROM 従業者マスタ Where 社員番号 = ") + Quote(target.staffNo);
        db::Recordset targets = store.Execute(trail.read);
        // When a target 社員番号 has several 従業者コード, the first one takes every matching row, and the
        // later ones find none left with the source code.
        for (; !targets.Eof(); targets.MoveNext()) {
          const QString to = Quote(targets.Fields(QStringLiteral("従業者コード")));
          for (const QString& day : target.slipDays) {
            // A slip belongs to a day when its 伝票コード starts with that day, so 20110314 matches
            // codes beginning with 20110314.
            const QString onDay = QStringLiteral(" And left(伝票コード,8) = ") + Quote(day);
            const struct { const char* table; const char* column; } moves[] = {
                {"売上テーブル", "主担当者コード"},
                {"売上テーブル", "会計者コード"},
                {"売上明細テーブル", "明細担当者コード"},
                {"担当者テーブル", "担当者コード"},
            };
            for (const auto& m : moves) {
              const QString col = QString::fromUtf8(m.column);
              trail.read = QStringLiteral("Update ") + QString::fromUtf8(m.table) + QStringLiteral(" SET ") + col +
                           QStringLiteral(" = ") + to + QStringLiteral(" Where ") + col + QStringLiteral(" = ") + from +
                           onDay;
              store.Execute(trail.read);
            }
          }
        }
      }
    }
    // Job 3 writes 処理3 = '●'; job 8 also sets 完了 = '1'.
    const QString tick = QStringLiteral(" 処理%1 = '●'").arg(job.number) +
                         (job.number == 8 ? QStringLiteral(", 完了 = '1'") : QString());
    trail.read =
        QStringLiteral("Update ZOL_20121128 Set") + tick + QStringLiteral(" where 店舗コード = ") + Quote(c.StoreCode);
    c.cnHead.Execute(trail.read);
    return true;
  } catch (const std::exception&) {
    trail.Fail();
  }
  return false;
}

void ZOL_sagyo(shell::Common& c) {
  // A failed job 1 ends the run. For jobs 2 to 8, a missing or unsound entry or a failed run
  // affects only that job.
  if (!RunJob(c, JobOne())) return;
  const QString file = JobDataFile(c);
  for (int number = 2; number <= 8; ++number) {
    QString reason;
    const std::optional<StaffJob> job = ReadJob(file, number, reason);
    if (!job) {
      shell::LogHandler(c, Tag(number), reason);
      continue;
    }
    RunJob(c, *job);
  }
}

}  // namespace corrections
