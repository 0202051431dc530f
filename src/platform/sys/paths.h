#pragma once
// Windows paths of the Parts mapped onto this machine.

#include <QString>

namespace sys {

// Maps "c:\front\Pelmo.mdb" (or "c:/front/...", or a relative path) under
// driveRoot ("c:" and "c:\" become driveRoot). Each existing component is
// matched without regard to case, as Windows does; components that do not
// exist yet are kept as written. A path that is already absolute on this
// machine and not a drive path is returned cleaned but unchanged.
QString MapWindowsPath(const QString& driveRoot, const QString& windowsPath);

// Folder of the running executable.
QString ExecutableFolder();
// File name of the running executable without extension.
QString ExecutableBaseName();

}  // namespace sys
