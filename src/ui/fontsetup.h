#pragma once
// Reading the system's font configuration while the application connects to the display.

#include <thread>

namespace vadrelon {

// On Linux the first font Qt asks for makes fontconfig read its configuration, a few dozen XML
// files: about a quarter of the processor time before the main window shows. That reading
// needs nothing of Qt, so a second thread does it while QApplication starts. Make one before
// the QApplication and call wait() before the first widget: Qt must not start the same
// reading on its own while the thread is still at it. Elsewhere it does nothing.
class FontSetUp {
public:
    FontSetUp();
    ~FontSetUp();
    FontSetUp(const FontSetUp &) = delete;
    FontSetUp &operator=(const FontSetUp &) = delete;

    void wait();

private:
    std::thread thread_;
};

} // namespace vadrelon
