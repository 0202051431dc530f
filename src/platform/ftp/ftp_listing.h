#pragma once
// Directory listings of FTP servers: MLSD lines (RFC 3659) and the LIST lines
// of Unix and DOS/IIS style servers.

#include "platform/ftp/mc_win_ftp.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace ftp {

// One MLSD line ("type=file;size=12;modify=20240101123456; name"). False for
// lines that are no entry of the folder (".", "..", malformed lines).
bool ParseMlsdLine(const QByteArray& line, FindData& out);

// One LIST line in the Unix form ("-rw-r--r-- 1 u g 12 Jan  1 12:34 name") or
// the DOS form ("01-02-24  03:04PM  12 name", "<DIR>" for folders). A Unix
// date given with a time of day lies in the year that puts it not after
// `today`. False for other lines (totals, ".", "..").
bool ParseListLine(const QByteArray& line, const QDate& today, FindData& out);

// Whether the name matches the pattern: * any run, ? one character, case
// ignored; "*.*" and "" match every name.
bool WildcardMatch(const QString& pattern, const QString& name);

}  // namespace ftp
