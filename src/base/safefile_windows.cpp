#include "base/safefile.h"
#include "base/safefileparts.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <windows.h>

namespace vadrelon {

using namespace safefile;

namespace {

std::wstring wide(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// The system's words for a failure, with those a player meets most often said plainly.
QString reasonFor(DWORD error)
{
    switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return QStringLiteral("another program has it open; close it there and try again");
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("access is denied");
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return QStringLiteral("the disk is full");
    default:
        return qt_error_string(static_cast<int>(error));
    }
}

// Whether the path names a device whatever stands on the disk: the device namespace (\\.\COM3)
// and the names that are devices in every folder, with any extension and trailing dots or
// blanks (NUL, CON, COM1, LPT1.txt). Their attributes do not say so on every system, and
// opening one to ask would take a COM port from whoever has it.
bool namesADevice(const QString &path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (native.startsWith(QLatin1String("\\\\.\\")) || native.startsWith(QLatin1String("\\\\?\\GLOBALROOT")))
        return true;
    static const QRegularExpression reserved(
        QStringLiteral(
            R"(^(CON|PRN|AUX|NUL|CONIN\$|CONOUT\$|COM[1-9\x{B9}\x{B2}\x{B3}]|LPT[1-9\x{B9}\x{B2}\x{B3}])(\..*)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    QString name = native.section(QLatin1Char('\\'), -1);
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return reserved.match(name.trimmed()).hasMatch();
}

// Why the file system object with these attributes is no regular file, or nothing.
std::optional<QString> notAFile(DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return QStringLiteral("it is a folder, not a file");
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return QStringLiteral("it is a device, not a file");
    return std::nullopt;
}

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle()
    {
        if (h_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(h_);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    // Closes now, for a caller that must know whether the close went well.
    bool close()
    {
        const bool closed = ::CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE h_;
};

} // namespace

Result<QByteArray> readRegularFile(const QString &path, qint64 cap)
{
    const auto refused = [&](const QString &reason) { return notRead(path, reason); };
    // Looked at before the open, so that no device (CON, a COM port) is opened at all.
    if (namesADevice(path))
        return refused(QStringLiteral("it is a device, not a file"));
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return refused(reasonFor(::GetLastError()));
    if (const std::optional<QString> why = notAFile(attributes))
        return refused(*why);

    const Handle file(::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return refused(reasonFor(::GetLastError()));
    // What was a file a moment ago may be a pipe or a device by now.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
        return refused(QStringLiteral("it is not a regular file"));

    // The file may grow while it is read: the cap holds for what is read, not for its size.
    QByteArray bytes;
    char chunk[4096];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), chunk, sizeof chunk, &n, nullptr))
            return refused(reasonFor(::GetLastError()));
        if (n == 0)
            return bytes;
        if (bytes.size() + qint64(n) > cap)
            return refused(tooLarge(cap));
        bytes.append(chunk, static_cast<qsizetype>(n));
    }
}

std::optional<Error> checkWritable(const QString &path)
{
    const auto failed = [&](const QString &reason) { return notWritten(path, reason); };
    if (path.isEmpty())
        return failed(reasonFor(ERROR_PATH_NOT_FOUND));
    if (namesADevice(path))
        return failed(QStringLiteral("it is a device, not a file"));
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND)
            return failed(reasonFor(error));
    } else {
        if (const std::optional<QString> why = notAFile(attributes))
            return failed(*why);
        if (attributes & FILE_ATTRIBUTE_READONLY)
            return failed(QStringLiteral("the file is read-only"));
    }
    // The temporary file is made beside the file the write lands in.
    const QString folder = QFileInfo(linkedFile(path)).absolutePath();
    const DWORD folderAttributes = ::GetFileAttributesW(wide(folder).c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES)
        return failed(reasonFor(::GetLastError()));
    if (!(folderAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return failed(reasonFor(ERROR_DIRECTORY));
    return std::nullopt;
}

std::optional<Error> writeWholeFile(const QString &path, const QByteArray &bytes)
{
    const auto failed = [&](const QString &reason) { return notWritten(path, reason); };
    if (std::optional<Error> refused = checkWritable(path))
        return refused;

    const QString target = linkedFile(path);
    QString temporary;
    HANDLE made = INVALID_HANDLE_VALUE;
    for (int attempt = 0; made == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        temporary = target + QLatin1Char('.') + QString::number(QRandomGenerator::global()->generate(), 36);
        made = ::CreateFileW(wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
        if (made == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
            return failed(reasonFor(::GetLastError()));
    }
    if (made == INVALID_HANDLE_VALUE)
        return failed(reasonFor(ERROR_FILE_EXISTS));
    Handle file(made);

    DWORD error = ERROR_SUCCESS;
    for (qsizetype done = 0; error == ERROR_SUCCESS && done < bytes.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(bytes.size() - done, 1 << 20));
        DWORD n = 0;
        if (!::WriteFile(file.get(), bytes.constData() + done, chunk, &n, nullptr))
            error = ::GetLastError();
        else if (n == 0) // a write that takes nothing and gives no reason would be tried for ever
            error = ERROR_WRITE_FAULT;
        else
            done += n;
    }
    // On the disk before the name points to it: after a crash the name holds the old content
    // or the new, not an empty file.
    if (error == ERROR_SUCCESS && !::FlushFileBuffers(file.get()))
        error = ::GetLastError();
    if (!file.close() && error == ERROR_SUCCESS)
        error = ::GetLastError();
    if (error == ERROR_SUCCESS && !::MoveFileExW(wide(temporary).c_str(), wide(target).c_str(),
                                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = ::GetLastError();
    if (error == ERROR_SUCCESS)
        return std::nullopt;
    ::DeleteFileW(wide(temporary).c_str());
    return failed(reasonFor(error));
}

} // namespace vadrelon
