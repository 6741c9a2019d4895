#include "device/serialdrivers.h"

#include "device/qtserialdriver.h"

#if VADRELON_TERMIOS_DRIVER
#include "device/posixdriver.h"
#endif
#ifdef Q_OS_WIN
#include "device/comdriver.h"
#endif

namespace vadrelon {

std::unique_ptr<SerialDriver> makeSerialDriver()
{
    const bool qtAsked = qEnvironmentVariable("VADRELON_SERIAL_DRIVER") == QLatin1String("qt");
#if VADRELON_TERMIOS_DRIVER
    // The termios driver stays the one on Linux: it sets the FTDI bridge's low-latency mode
    // and reads the framing back, neither of which QSerialPort can do.
    if (!qtAsked)
        return std::make_unique<PosixSerialDriver>();
#endif
#ifdef Q_OS_WIN
    // The COM port driver on Windows: it reads the framing back, and it reads at all under
    // Wine, where QSerialPort waits for comm events that never come.
    if (!qtAsked)
        return std::make_unique<ComPortDriver>();
#endif
    Q_UNUSED(qtAsked);
    return std::make_unique<QtSerialDriver>();
}

} // namespace vadrelon
