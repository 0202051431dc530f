#include "platform/sys/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace sys {
namespace {

bool IsDrivePath(const QString& p) {
  return p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].isLetter() && p[0].unicode() < 128;
}

// The entry of folder whose name equals name without regard to case; the
// name as written when the folder has no such entry.
QString MatchEntry(const QString& folder, const QString& name, bool* found) {
  *found = true;
  if (QFileInfo::exists(folder + QLatin1Char('/') + name)) return name;
  const QStringList entries =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name);
  for (const QString& e : entries)
    if (QString::compare(e, name, Qt::CaseInsensitive) == 0) return e;
  *found = false;
  return name;
}

}  // namespace

QString MapWindowsPath(const QString& driveRoot, const QString& windowsPath) {
  QString p = windowsPath;
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));

  QString base;
  QString rest;
  if (IsDrivePath(p)) {
    base = driveRoot;
    rest = p.mid(2);
  } else if (windowsPath.startsWith(QLatin1Char('/'))) {
    base = QStringLiteral("/");  // already a path of this machine
    rest = p;
  } else {
    base = driveRoot;            // rooted at, or relative to, the drive
    rest = p;
  }
  if (base.isEmpty()) base = QStringLiteral("/");
  base = QDir::cleanPath(base);

  // Components below base; ".." never climbs above it (as "c:\.." is "c:\").
  QStringList parts;
  for (const QString& part : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) {
      if (!parts.isEmpty()) parts.removeLast();
      continue;
    }
    parts.append(part);
  }

  QString out = base;
  bool resolving = QFileInfo(base).isDir();
  for (const QString& part : parts) {
    QString name = part;
    if (resolving) name = MatchEntry(out, part, &resolving);
    if (!out.endsWith(QLatin1Char('/'))) out += QLatin1Char('/');
    out += name;
    if (resolving) resolving = QFileInfo(out).isDir();
  }
  return out;
}

namespace {
QFileInfo SelfExecutable() {
  return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
}
}  // namespace

QString ExecutableFolder() { return SelfExecutable().absolutePath(); }

QString ExecutableBaseName() { return SelfExecutable().completeBaseName(); }

}  // namespace sys
