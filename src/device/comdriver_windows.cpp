#include "device/comdriver.h"

#include <QWinEventNotifier>

#include <algorithm>
#include <cstring>

#include <windows.h>

namespace vadrelon {

namespace {

// What an open's error says about the port, for the person linking. Windows lets one program
// at a time have a COM port and answers "access denied" to the others; Wine answers a lock
// violation for a terminal that a program of the host holds for itself.
OpenFailure::Cause openFailureCause(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEVICE_NOT_CONNECTED:
        return OpenFailure::Cause::Gone;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY:
        return OpenFailure::Cause::InUse;
    default:
        return OpenFailure::Cause::Unknown;
    }
}

// COMn and \\.\COMn name the same port; only the second reaches the ports above COM9.
std::wstring devicePath(const QString &path)
{
    const QString full = path.startsWith(QLatin1String("\\\\.\\")) ? path : QStringLiteral("\\\\.\\") + path;
    return full.toStdWString();
}

HANDLE newEvent()
{
    return ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

} // namespace

struct ComPortDriver::Port {
    HANDLE file = INVALID_HANDLE_VALUE;
    bool virtualPedal = false;
    bool gone = false;
    QByteArray received; // taken from the system, not yet read

    // The one read that stays armed: a single byte, so that it completes as soon as anything
    // arrives; the rest is taken from the queue when it does.
    OVERLAPPED readOverlap{};
    char readByte = 0;
    bool readArmed = false;
    HANDLE drainEvent = nullptr;

    OVERLAPPED writeOverlap{};
    QByteArray writing; // must stay put until the system is done with it
    bool writePending = false;
    bool full = false; // a write was cut short: writable() is owed

    QWinEventNotifier *readNotifier = nullptr;
    QWinEventNotifier *writeNotifier = nullptr;

    Port()
    {
        readOverlap.hEvent = newEvent();
        writeOverlap.hEvent = newEvent();
        drainEvent = newEvent();
    }
    Port(const Port &) = delete;
    Port &operator=(const Port &) = delete;
    ~Port()
    {
        if (file != INVALID_HANDLE_VALUE) {
            // The system writes into readByte and reads from writing until the cancelled
            // operations are done: wait for them before either goes.
            ::CancelIoEx(file, nullptr);
            DWORD n = 0;
            if (readArmed)
                ::GetOverlappedResult(file, &readOverlap, &n, TRUE);
            if (writePending)
                ::GetOverlappedResult(file, &writeOverlap, &n, TRUE);
            ::CloseHandle(file);
        }
        ::CloseHandle(drainEvent);
        // A notifier may be the sender of the signal that closes the port: it goes later, and
        // its event with it.
        for (auto [notifier, event] :
             {std::pair{readNotifier, readOverlap.hEvent}, std::pair{writeNotifier, writeOverlap.hEvent}}) {
            if (!notifier) {
                ::CloseHandle(event);
                continue;
            }
            notifier->setEnabled(false);
            QObject::connect(notifier, &QObject::destroyed, [event] { ::CloseHandle(event); });
            notifier->deleteLater();
        }
    }

    // Arms the one-byte read; false when the port is gone.
    bool armRead()
    {
        ::ResetEvent(readOverlap.hEvent);
        if (!::ReadFile(file, &readByte, 1, nullptr, &readOverlap) && ::GetLastError() != ERROR_IO_PENDING)
            return false;
        // Done at once or later, the event is set when it is done.
        readArmed = true;
        return true;
    }

    // Takes what waits in the system's queue; false when the port is gone.
    bool takeQueued()
    {
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(file, &errors, &status))
            return false;
        if (status.cbInQue == 0)
            return true;
        const qsizetype at = received.size();
        received.resize(at + status.cbInQue);
        OVERLAPPED overlap{};
        overlap.hEvent = drainEvent;
        ::ResetEvent(drainEvent);
        if (!::ReadFile(file, received.data() + at, status.cbInQue, nullptr, &overlap) &&
            ::GetLastError() != ERROR_IO_PENDING) {
            received.resize(at);
            return false;
        }
        // The bytes are in the queue already, so this read is done at once; the bound only
        // keeps a misbehaving driver from holding the window.
        if (::WaitForSingleObject(drainEvent, 200) != WAIT_OBJECT_0)
            ::CancelIoEx(file, &overlap);
        DWORD n = 0;
        const bool done = ::GetOverlappedResult(file, &overlap, &n, TRUE);
        received.resize(at + (done ? n : 0));
        return done || ::GetLastError() == ERROR_OPERATION_ABORTED;
    }
};

ComPortDriver::ComPortDriver(QObject *parent) : ListedPortDriver(parent) {}

ComPortDriver::~ComPortDriver() = default;

ComPortDriver::Port *ComPortDriver::find(FT_HANDLE handle)
{
    const auto it = open_.find(handle);
    return it == open_.end() ? nullptr : it->second.get();
}

FT_STATUS ComPortDriver::openPort(const PortInfo &info, FT_HANDLE &handle)
{
    using Cause = OpenFailure::Cause;
    lastOpenFailure_ = {};
    auto port = std::make_unique<Port>();
    port->virtualPedal = info.virtualPedal;
    if (!port->readOverlap.hEvent || !port->writeOverlap.hEvent || !port->drainEvent)
        return openFailed(FT_INSUFFICIENT_RESOURCES, Cause::Unknown, info.path);
    port->file = ::CreateFileW(devicePath(info.path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OVERLAPPED, nullptr);
    if (port->file == INVALID_HANDLE_VALUE) {
        const Cause cause = openFailureCause(::GetLastError());
        return openFailed(cause == Cause::Gone ? FT_DEVICE_NOT_FOUND : FT_DEVICE_NOT_OPENED, cause, info.path);
    }
    // Anything that opens but has no line settings is no serial port.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(port->file, &dcb))
        return openFailed(FT_DEVICE_NOT_OPENED, Cause::NotASerialPort, info.path);
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE; // an error must not stop every later read until cleared
    // No timeouts: a read waits for as many bytes as it asked for, which for the armed read is
    // one. The drain asks only for what is queued.
    COMMTIMEOUTS timeouts{};
    if (!::SetCommState(port->file, &dcb) || !::SetCommTimeouts(port->file, &timeouts) ||
        !::PurgeComm(port->file, PURGE_RXCLEAR | PURGE_TXCLEAR) || !port->armRead())
        return openFailed(FT_DEVICE_NOT_OPENED, Cause::Unknown, info.path);

    const FT_HANDLE newHandle = nextHandle_++;
    port->readNotifier = new QWinEventNotifier(port->readOverlap.hEvent, this);
    connect(port->readNotifier, &QWinEventNotifier::activated, this, [this, newHandle] { readDone(newHandle); });
    port->writeNotifier = new QWinEventNotifier(port->writeOverlap.hEvent, this);
    connect(port->writeNotifier, &QWinEventNotifier::activated, this, [this, newHandle] { writeDone(newHandle); });
    open_.emplace(newHandle, std::move(port));
    handle = newHandle;
    return FT_OK;
}

void ComPortDriver::portLost(Port &port)
{
    port.gone = true;
    port.readNotifier->setEnabled(false);
    port.writeNotifier->setEnabled(false);
}

void ComPortDriver::readDone(FT_HANDLE handle)
{
    Port *port = find(handle);
    if (!port || !port->readArmed || port->gone)
        return;
    DWORD n = 0;
    if (!::GetOverlappedResult(port->file, &port->readOverlap, &n, FALSE) && ::GetLastError() == ERROR_IO_INCOMPLETE)
        return;
    port->readArmed = false;
    // A failed read, or one done with nothing (which no COM port does while it is there), is a
    // port that went: the cable pulled, the bridge switched off, Wine's terminal closed.
    // Waiters wake once, and their next read reports the loss.
    if (n == 1)
        port->received.append(port->readByte);
    if (n != 1 || !port->takeQueued() || !port->armRead())
        portLost(*port);
    emit bytesArrived();
}

void ComPortDriver::writeDone(FT_HANDLE handle)
{
    Port *port = find(handle);
    if (!port || !port->writePending || port->gone)
        return;
    DWORD n = 0;
    const bool done = ::GetOverlappedResult(port->file, &port->writeOverlap, &n, FALSE);
    const DWORD error = done ? ERROR_SUCCESS : ::GetLastError();
    if (error == ERROR_IO_INCOMPLETE)
        return;
    ::ResetEvent(port->writeOverlap.hEvent);
    port->writePending = false;
    // A write cut short by a purge is what was asked for; any other failure is the port gone.
    if (error != ERROR_SUCCESS && error != ERROR_OPERATION_ABORTED) {
        portLost(*port);
        emit bytesArrived();
        return;
    }
    if (port->full) {
        port->full = false;
        emit writable();
    }
}

FT_STATUS ComPortDriver::close(FT_HANDLE handle)
{
    return open_.erase(handle) == 1 ? FT_OK : FT_INVALID_HANDLE;
}

FT_STATUS ComPortDriver::queueStatus(FT_HANDLE handle, quint32 &waiting)
{
    waiting = 0;
    Port *port = find(handle);
    if (!port)
        return FT_INVALID_HANDLE;
    waiting = static_cast<quint32>(port->received.size());
    return waiting == 0 && port->gone ? FT_IO_ERROR : FT_OK;
}

FT_STATUS ComPortDriver::read(FT_HANDLE handle, void *buffer, quint32 toRead, quint32 &bytesRead)
{
    bytesRead = 0;
    Port *port = find(handle);
    if (!port)
        return FT_INVALID_HANDLE;
    if (toRead > 0 && !buffer)
        return FT_INVALID_PARAMETER;
    if (port->received.isEmpty())
        return port->gone ? FT_IO_ERROR : FT_OK;
    const qsizetype n = std::min<qsizetype>(port->received.size(), toRead);
    std::memcpy(buffer, port->received.constData(), static_cast<size_t>(n));
    port->received.remove(0, n);
    bytesRead = static_cast<quint32>(n);
    return FT_OK;
}

FT_STATUS ComPortDriver::write(FT_HANDLE handle, const void *buffer, quint32 toWrite, quint32 &bytesWritten)
{
    bytesWritten = 0;
    Port *port = find(handle);
    if (!port)
        return FT_INVALID_HANDLE;
    if (toWrite > 0 && !buffer)
        return FT_INVALID_PARAMETER;
    if (port->gone)
        return FT_IO_ERROR;
    if (toWrite == 0)
        return FT_OK;
    if (port->writePending) {
        // The last write is still on its way: the rest waits for writable().
        port->full = true;
        return FT_OK;
    }
    const quint32 n = std::min(toWrite, kWriteBound);
    port->writing = QByteArray(static_cast<const char *>(buffer), n);
    ::ResetEvent(port->writeOverlap.hEvent);
    if (!::WriteFile(port->file, port->writing.constData(), n, nullptr, &port->writeOverlap) &&
        ::GetLastError() != ERROR_IO_PENDING) {
        portLost(*port);
        return FT_IO_ERROR;
    }
    port->writePending = true;
    bytesWritten = n;
    port->full = n < toWrite;
    return FT_OK;
}

FT_STATUS ComPortDriver::purge(FT_HANDLE handle, quint32 mask)
{
    Port *port = find(handle);
    if (!port)
        return FT_INVALID_HANDLE;
    if ((mask & ~(FT_PURGE_RX | FT_PURGE_TX)) != 0)
        return FT_INVALID_PARAMETER;
    if (port->gone)
        return FT_IO_ERROR;
    DWORD flags = 0;
    if (mask & FT_PURGE_RX)
        flags |= PURGE_RXCLEAR;
    if (mask & FT_PURGE_TX)
        flags |= PURGE_TXCLEAR | PURGE_TXABORT;
    if (flags == 0)
        return FT_OK;
    if (!::PurgeComm(port->file, flags))
        return FT_IO_ERROR;
    if (mask & FT_PURGE_RX) {
        port->received.clear();
        // A byte that completed the armed read before the purge is as old as the others.
        DWORD n = 0;
        if (port->readArmed && ::GetOverlappedResult(port->file, &port->readOverlap, &n, FALSE)) {
            port->readArmed = false;
            if (!port->armRead()) {
                portLost(*port);
                return FT_IO_ERROR;
            }
        }
    }
    return FT_OK;
}

FT_STATUS ComPortDriver::setBaudRate(FT_HANDLE handle, quint32 baud)
{
    Port *port = find(handle);
    if (!port)
        return FT_INVALID_HANDLE;
    if (port->gone)
        return FT_IO_ERROR;
    if (baud == 0)
        return FT_INVALID_BAUD_RATE;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(port->file, &dcb))
        return FT_IO_ERROR;
    dcb.BaudRate = baud;
    if (!::SetCommState(port->file, &dcb))
        return FT_INVALID_BAUD_RATE;
    DCB applied{};
    applied.DCBlength = sizeof applied;
    if (!::GetCommState(port->file, &applied))
        return FT_IO_ERROR;
    return applied.BaudRate == baud ? FT_OK : FT_INVALID_BAUD_RATE;
}

FT_STATUS ComPortDriver::setDataCharacteristics(FT_HANDLE handle, quint8 bits, quint8 stopBits, quint8 parity)
{
    Port *port = find(handle);
    if (!port)
        return FT_INVALID_HANDLE;
    if ((bits != 7 && bits != 8) || (stopBits != 0 && stopBits != 2) || parity > 2)
        return FT_INVALID_PARAMETER;
    if (port->gone)
        return FT_IO_ERROR;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(port->file, &dcb))
        return FT_IO_ERROR;
    dcb.ByteSize = bits;
    dcb.StopBits = stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.Parity = parity == 1 ? ODDPARITY : parity == 2 ? EVENPARITY : NOPARITY;
    const bool set = ::SetCommState(port->file, &dcb);
    DCB applied{};
    applied.DCBlength = sizeof applied;
    if (!::GetCommState(port->file, &applied))
        return FT_IO_ERROR;
    // On a real port a framing that did not take would garble every byte: the port is as good
    // as gone, as the other drivers say too. A pseudo-terminal behind Wine has no line and may
    // drop parity; a virtual pedal knows that.
    const bool parityTaken = applied.Parity == dcb.Parity || port->virtualPedal;
    return (set || port->virtualPedal) && applied.ByteSize == bits && applied.StopBits == dcb.StopBits && parityTaken
               ? FT_OK
               : FT_IO_ERROR;
}

FT_STATUS ComPortDriver::setTimeouts(FT_HANDLE handle, quint32 readMs, quint32 writeMs)
{
    // Nothing here waits, so there is nothing for a timeout to bound.
    Q_UNUSED(readMs);
    Q_UNUSED(writeMs);
    return find(handle) ? FT_OK : FT_INVALID_HANDLE;
}

FT_STATUS ComPortDriver::resetDevice(FT_HANDLE handle)
{
    return find(handle) ? FT_OK : FT_INVALID_HANDLE;
}

} // namespace vadrelon
