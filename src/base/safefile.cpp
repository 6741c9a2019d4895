/*
 * Builds the Error values and reason texts that the file readers and writers share, with paths
 * shown in native separators.
 */
#include "base/safefileparts.h"

#include <QDir>
#include <QFileInfo>

namespace vadrelon::safefile {

namespace {

QString detail(const QString &path, const QString &reason)
{
    return QStringLiteral("\"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
}

} // namespace

Error notRead(const QString &path, const QString &reason)
{
    return {ErrorCode::FileNotRead, detail(path, reason)};
}

Error notWritten(const QString &path, const QString &reason)
{
    return {ErrorCode::FileNotWritten, detail(path, reason)};
}

QString tooLarge(qint64 cap)
{
    return QStringLiteral("it is larger than the %1 bytes such a file may have").arg(cap);
}

QString linkedFile(const QString &path)
{
    QFileInfo info(path);
    // Follows a chain of links to the last target, stopping after 40 steps so that a loop of links
    // cannot run for ever.
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.filePath();
}

} // namespace vadrelon::safefile
