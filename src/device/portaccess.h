#pragma once
// What finding and holding a port asks of the system itself, one file for each kind of system,
// chosen by the build: the hold that the Qt Serial Port driver takes before QSerialPort opens
// the port (the termios driver's lock, so that editors on either driver keep each other out),
// and the checks of a virtual pedal's announcement.
#include "device/d2xx.h"

#include <QString>
#include <memory>
#include <optional>

namespace vadrelon {

class PortHold {
public:
    PortHold() = default;
    virtual ~PortHold() = default;
    PortHold(const PortHold &) = delete;
    PortHold &operator=(const PortHold &) = delete;
};

// Holds the port at path for this program, or answers null and says why it cannot.
std::unique_ptr<PortHold> holdPort(const QString &path, OpenFailure::Cause &why);

// Whether the program with that process number has ended: an announcement outlives a program
// that crashed. False for 0, an announcement that names no program.
bool processEnded(qint64 pid);

// Why path is no port the editor could link through, or nothing when it is one.
std::optional<QString> notAPort(const QString &path);

} // namespace vadrelon
