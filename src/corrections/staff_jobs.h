#pragma once
// The staff re-attribution jobs of 2011: each job turns a list of the source
// staff member's days into days off and hands the source's sales of given
// days over to other staff members (the targets), then ticks its column of
// the head office's ZOL_20121128 row for the store.
//
// ZOL_sagyo runs job 1, whose data the program carries, and, when job 1 has
// done its work, jobs 2 to 8 (ZOL_sagyo2 to ZOL_sagyo8). Jobs 2 to 8 carry no
// data of their own: each reads its entry from the job-data file supplied
// with the deployment (ZOL_sagyo.ini in the program's folder; see README).
// An entry is checked before any statement runs; a job without a valid entry
// logs why and does nothing.

#include "shell/common.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace corrections {

struct JobTarget {
  QString staffNo;        // 社員番号, 13 digits
  QStringList slipDays;   // yyyyMMdd
};

struct StaffJob {
  int number = 0;          // 1 to 8
  QString source;          // 社員番号, 13 digits
  QStringList daysOff;     // yyyy/MM/dd
  std::vector<JobTarget> targets;
};

// The data of job 1.
StaffJob JobOne();

// The file of the data of jobs 2 to 8.
QString JobDataFile(const shell::Common& c);

// Reads and checks the entry of job (2 to 8) from the job-data file. Gives the
// job, or none with the reason in reason.
std::optional<StaffJob> ReadJob(const QString& file, int job, QString& reason);

// Checks a job against the sizes of its number; empty when sound.
QString CheckJob(const StaffJob& job);

// Runs one job; false after an error (logged, tick not written).
bool RunJob(shell::Common& c, const StaffJob& job);

void ZOL_sagyo(shell::Common& c);

}  // namespace corrections
