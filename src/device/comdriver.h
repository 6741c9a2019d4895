#pragma once
// The serial driver for Windows' COM ports (the pedal's FTDI bridge under FTDI's virtual COM
// port driver or Windows' own), on the system's calls rather than on QSerialPort, whose reads
// wait for a comm event that Wine never delivers.
//
// Every call returns at once. One overlapped read of a single byte stays armed while the port
// is open; when it completes, the bytes that came with it are taken from the system's queue
// (ClearCommError names how many, so that read never waits) and bytesArrived() is emitted.
// A write hands its bytes to one overlapped write and takes no more until that one is done;
// writable() says when. Both completions come to the event loop through QWinEventNotifier.
//
// What it cannot do that the termios driver does: set the FTDI latency timer (16 ms unless set
// otherwise), which Windows keeps in the port's advanced settings in the Device Manager.
#include "device/d2xx.h"
#include "device/discovery.h"
#include "device/listedports.h"

#include <map>
#include <memory>

namespace vadrelon {

class ComPortDriver : public ListedPortDriver {
    Q_OBJECT
public:
    // What one write hands to the system at most.
    static constexpr quint32 kWriteBound = 4096;

    explicit ComPortDriver(QObject *parent = nullptr);
    ~ComPortDriver() override;

    FT_STATUS close(FT_HANDLE handle) override;
    FT_STATUS queueStatus(FT_HANDLE handle, quint32 &waiting) override;
    FT_STATUS read(FT_HANDLE handle, void *buffer, quint32 toRead, quint32 &bytesRead) override;
    FT_STATUS write(FT_HANDLE handle, const void *buffer, quint32 toWrite, quint32 &bytesWritten) override;
    FT_STATUS purge(FT_HANDLE handle, quint32 mask) override;
    FT_STATUS setBaudRate(FT_HANDLE handle, quint32 baud) override;
    FT_STATUS setDataCharacteristics(FT_HANDLE handle, quint8 bits, quint8 stopBits, quint8 parity) override;
    FT_STATUS setTimeouts(FT_HANDLE handle, quint32 readMs, quint32 writeMs) override;
    FT_STATUS resetDevice(FT_HANDLE handle) override;

    // Opens the given port, listed or not, for this program alone.
    FT_STATUS openPort(const PortInfo &port, FT_HANDLE &handle) override;

private:
    struct Port;

    Port *find(FT_HANDLE handle);
    void readDone(FT_HANDLE handle);
    void writeDone(FT_HANDLE handle);
    void portLost(Port &port);

    std::map<FT_HANDLE, std::unique_ptr<Port>> open_;
    // Handles are never reused, so a stale one is always recognised.
    FT_HANDLE nextHandle_ = 1;
};

} // namespace vadrelon
