#include "device/portaccess.h"

#include <QRegularExpression>

#include <windows.h>

namespace vadrelon {

std::unique_ptr<PortHold> holdPort(const QString &path, OpenFailure::Cause &why)
{
    // Windows opens a COM port for one program at a time, and denies the others access to it:
    // QSerialPort's own open is the hold.
    Q_UNUSED(path);
    Q_UNUSED(why);
    return std::make_unique<PortHold>();
}

bool processEnded(qint64 pid)
{
    if (pid <= 0 || pid > qint64(MAXDWORD))
        return false;
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return ::GetLastError() == ERROR_INVALID_PARAMETER; // no such process; access denied: it runs
    DWORD code = 0;
    const bool ended = ::GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    ::CloseHandle(process);
    return ended;
}

// A port is a COM port here, named COMn or \\.\COMn; it is not opened, as Windows lets only one
// program at a time have it open.
std::optional<QString> notAPort(const QString &path)
{
    static const QRegularExpression comPort(QStringLiteral(R"(^(\\\\\.\\)?COM[1-9][0-9]{0,2}$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (comPort.match(path).hasMatch())
        return std::nullopt;
    return QStringLiteral("%1 is not a COM port").arg(path);
}

} // namespace vadrelon
