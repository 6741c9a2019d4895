#pragma once
// What the careful reader and the atomic writer say and follow alike on every system. Each
// system's own file (safefile_posix.cpp, safefile_windows.cpp) asks the system itself.
#include "base/error.h"

#include <QString>

namespace vadrelon::safefile {

// FileNotRead and FileNotWritten, with the detail `"<path>": <reason>`, the path as the system
// writes it.
Error notRead(const QString &path, const QString &reason);
Error notWritten(const QString &path, const QString &reason);

QString tooLarge(qint64 cap);

// The file that a write to path lands in: links are followed to their end, as the shell's ">"
// does, so that a link the user keeps stays a link and the file it names gets the content.
QString linkedFile(const QString &path);

} // namespace vadrelon::safefile
