#pragma once
// Our LZH archiver, called the way the Windows archiver library is called:
// with a command line and an output text.
//
//   a [-n] <archive> <file> ...
//
// adds the files to <archive> (".lzh" is appended when the name has no
// extension), creating the archive or extending it; a member of the same name
// (compared without regard to case) is replaced in its place, new members are
// appended. Members are stored under their file name without folder, the name
// in CP932 as Windows archivers store it, with level-2 headers; the data is
// compressed with -lh5- or, when that does not make it smaller, stored with
// -lh0-. -n turns the progress lines off. Items may be put in double quotes.
//
// The result is 0 when the archive is complete. Otherwise it is one of the
// codes below, `output` tells why, and the archive is as it was before the
// call (the new archive is written beside it and takes its place at the end).

#include <QString>
#include <functional>

namespace lzh {

// Maps a path of the command line onto this machine (Windows paths such as
// "c:\temp\x"); none leaves paths as they are.
using PathMap = std::function<QString(const QString&)>;

enum UnlhaError : int {
  kUnlhaOk = 0,
  kUnlhaFileOpen = 0x800D,      // a file to add cannot be opened
  kUnlhaNotExist = 0x800F,      // a file to add does not exist (or is a folder)
  kUnlhaCannotWrite = 0x8013,   // writing the archive failed
  kUnlhaHeaderBroken = 0x8017,  // the existing archive is damaged
  kUnlhaNotArcFile = 0x8019,    // the existing file is no LZH archive
  kUnlhaCannotRead = 0x801A,    // reading a file to add failed
  kUnlhaCommandName = 0x801C,   // unknown command or switch
  kUnlhaNotSupport = 0x8023,    // a file of 4 GiB or more
  kUnlhaTmpOpen = 0x8025,       // the new archive cannot be created
  kUnlhaNotFilename = 0x802B,   // no archive or no file named
};

// The output text is cut at this many characters, the size of the buffer
// that the callers of the archiver library pass.
constexpr int kUnlhaOutputSize = 255;

int Unlha(const QString& commandLine, QString& output, const PathMap& mapPath = {});

}  // namespace lzh
