#pragma once
// The one place where the driver of the system's serial ports is made, for the editor, the
// command, the end-to-end tests and the measurements alike.
#include "device/d2xx.h"

#include <memory>

namespace vadrelon {

// The termios driver on Linux, the COM port driver on Windows, unless the environment variable
// VADRELON_SERIAL_DRIVER is "qt"; the Qt Serial Port driver everywhere else (macOS).
std::unique_ptr<SerialDriver> makeSerialDriver();

} // namespace vadrelon
