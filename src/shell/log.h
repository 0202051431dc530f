#pragma once
// The log writer and the run-status row.

#include "shell/common.h"

#include <QString>

namespace db { class DbError; }

namespace shell {

// Doubles apostrophes, removes NUL, CR and LF. Changes its argument.
QString SqlStrCnv(QString& text);
QString SqlStrCnv(const QString& text);  // copy form

// Appends the log line to err.log in the program's folder and inserts it into
// the head-office ログテーブル (errors there are ignored). text is replaced by
// the finished line. flag is "YES" or "NO".
void LogSet(Common& c, QString& text, const QString& flag);
void LogSet(Common& c, const QString& text, const QString& flag);

// The handler line of an operation's error handler: program name, tag (such
// as "(Init):"), the description and the further text, flag "YES".
void LogHandler(Common& c, const QString& tag, const QString& description,
                const QString& rest = QString());

// Writes the status text into the store's 処理中テーブル row. Always "".
QString TreatLogSet(Common& c, const QString& text);

// Same line as LogSet, to Haishin.log; no table row.
void HaishinLogSet(Common& c, QString& text, const QString& ignored = QString());

// "major.minor.build" from the file's version note; "" without one.
QString FileVerGet(const QString& path);

// Deletes the error logs of two sibling programs.
void ErrLogDel(Common& c);

// The log line's prefix for the given time: long date, long time, (version).
QString LogLinePrefix(const Common& c, const QDateTime& now);

}  // namespace shell
