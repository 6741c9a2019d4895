#include "device/portaccess.h"

#include <QFile>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vadrelon {

namespace {

// The lock lives on a descriptor of our own, opened before QSerialPort's: had it been taken on
// QSerialPort's and failed, closing that one would clear the exclusive flag of the program
// that holds the port.
class LockedDescriptor : public PortHold {
public:
    explicit LockedDescriptor(int fd) : fd_(fd) {}
    ~LockedDescriptor() override { ::close(fd_); }

private:
    int fd_;
};

OpenFailure::Cause openFailureCause(int error)
{
    using Cause = OpenFailure::Cause;
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return Cause::Gone;
    case EBUSY: // held with TIOCEXCL by another program
    case EWOULDBLOCK:
        return Cause::InUse;
    case EACCES:
    case EPERM:
        return Cause::PermissionDenied;
    case EISDIR:
    case ENOTDIR:
        return Cause::NotASerialPort;
    default:
        return Cause::Unknown;
    }
}

} // namespace

std::unique_ptr<PortHold> holdPort(const QString &path, OpenFailure::Cause &why)
{
    // QSerialPort answers "permission error" alike for a port barred to the user and for one
    // another program holds; this open tells the two apart. Its lock counts for root too,
    // whom the exclusive flag does not stop, and whose Qt lock file a termios driver never
    // looks at.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = openFailureCause(errno);
        return nullptr;
    }
    // A device that is no terminal is no serial port, whoever has locked it.
    if (::isatty(fd) != 1) {
        why = OpenFailure::Cause::NotASerialPort;
        ::close(fd);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        why = openFailureCause(errno);
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<LockedDescriptor>(fd);
}

bool processEnded(qint64 pid)
{
    // EPERM: it runs, under another user.
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// A port is a terminal here. The device is opened as the driver will open it and closed again
// at once.
std::optional<QString> notAPort(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat seen {};
        // A terminal that a program holds for itself (TIOCEXCL: another editor linked to the
        // pedal, or this one), or that this user may not open, refuses the open; it is still
        // the pedal's, and linking to it must say why it cannot be opened rather than find
        // nothing.
        const bool refusedToUs = error == EBUSY || error == EACCES || error == EPERM;
        if (refusedToUs && ::stat(name.constData(), &seen) == 0 && S_ISCHR(seen.st_mode))
            return std::nullopt;
        return QStringLiteral("%1 cannot be opened: %2").arg(path, qt_error_string(error));
    }
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    if (!terminal)
        return QStringLiteral("%1 is not a terminal").arg(path);
    return std::nullopt;
}

} // namespace vadrelon
