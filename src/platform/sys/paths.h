#pragma once
// Windows paths used by the programs, mapped onto this machine.

#include <QString>

namespace sys {

// Maps "c:\front\Pelmo.mdb" (or "c:/front/...", "\front\...", or a relative
// path) under driveRoot ("c:" and "c:\" become driveRoot; the store PC has one
// drive, so every drive letter lands there). Both / and \ separate
// components; "." is dropped and ".." never climbs above the drive root.
// Each existing component is matched without regard to case, as Windows does;
// components that do not exist yet are kept as written. A path that is
// already absolute on this machine ("/...", such as the program's folder
// followed by "\TidepostPro.ini") keeps its place and is cleaned and
// resolved the same way. An empty driveRoot stands for "/".
QString MapWindowsPath(const QString& driveRoot, const QString& windowsPath);

// Folder of the running executable.
QString ExecutableFolder();
// File name of the running executable without extension.
QString ExecutableBaseName();

}  // namespace sys
