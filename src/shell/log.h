#pragma once
// The log writer and the run-status row.

#include "shell/common.h"

#include <QString>

namespace db { class DbError; }

namespace shell {

// Doubles apostrophes, removes NUL, CR and LF. Changes its argument.
QString SqlStrCnv(QString& text);
QString SqlStrCnv(const QString& text);  // copy form

// Appends the log line to err.log in the program's folder (UTF-8, CR LF) and
// inserts it into the head-office ログテーブル when cnHead is open (errors there
// are ignored). text is replaced by the finished line. flag is "YES" or "NO"
// and changes nothing in the line. When err.log cannot be written the line
// goes to standard error; LogSet never raises.
void LogSet(Common& c, QString& text, const QString& flag);
void LogSet(Common& c, const QString& text, const QString& flag);

// The handler line of an operation's error handler: program name, tag (such
// as "(Init):"), the description and the further text, joined as they are
// (rest brings its own blanks), flag "YES".
void LogHandler(Common& c, const QString& tag, const QString& description,
                const QString& rest = QString());

// Writes the status text into the store's head-office 処理中テーブル row
// (update or insert, 開始日時 = getdate()); errors are logged with
// "(TreatLogSet):". Always "".
QString TreatLogSet(Common& c, const QString& text);

// Same line as LogSet, to Haishin.log; no table row.
void HaishinLogSet(Common& c, QString& text, const QString& ignored = QString());

// "major.minor.build" from the version note of an ELF file (a path of this
// machine: map Windows paths with Common::MapPath first); "" for a missing
// file or one without the note.
QString FileVerGet(const QString& path);

// Deletes c:\front\Tidepost\Err.Log and c:\front\Pelmo2\Err.Log where they
// exist; a failure is logged with "(ErrLogDel):" and ends it.
void ErrLogDel(Common& c);

// The log line's prefix for the given time: long date "yyyy年M月d日", long
// time "H:mm:ss", "(" version of the program's file ") - ".
QString LogLinePrefix(const Common& c, const QDateTime& now);

}  // namespace shell
