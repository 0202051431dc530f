#pragma once
// Profile (INI) files with the semantics of the Windows profile functions:
// section and key names without regard to case, integer and text reads with
// defaults, writes that keep every other line, no escape sequences. Files are
// read as UTF-8, or CP932 when not valid UTF-8; written as UTF-8.

#include <QString>

namespace profile {

// GetPrivateProfileInt: the leading decimal digits of the value (optional
// sign), 0 when none; def when the file, section or key is missing.
int GetInt(const QString& file, const QString& section, const QString& key, int def);

// GetPrivateProfileString into a buffer of bufferSize characters: the value
// without surrounding blanks or quotes, cut to bufferSize-1 characters; def
// when missing.
QString GetString(const QString& file, const QString& section, const QString& key,
                  const QString& def, int bufferSize = 256);

// WritePrivateProfileString: sets the key, adding the section or key when
// missing, keeping every other line. Returns false when the file cannot be
// written, and, writing nothing, when the section, key or value holds a
// carriage return or a line feed.
bool WriteString(const QString& file, const QString& section, const QString& key,
                 const QString& value);

}  // namespace profile
