#include "base/interrupts.h"

#include <QMetaObject>

#include <windows.h>

namespace vadrelon {

namespace {

// Set once before the handler is installed; the handler runs on a thread of its own.
QObject *g_context = nullptr;
std::function<void(Interrupt)> g_then;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    const Interrupt interrupt = event == CTRL_C_EVENT ? Interrupt::Interrupted : Interrupt::Ended;
    QMetaObject::invokeMethod(
        g_context, [interrupt] { g_then(interrupt); }, Qt::QueuedConnection);
    // A closed console, a log-off or a shutdown ends the program as soon as this returns: the
    // event loop gets a moment to say what the pedal is left with and to exit by itself.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        ::Sleep(3000);
    return TRUE;
}

} // namespace

int exitCodeFor(Interrupt interrupt)
{
    // The POSIX numbers, so that scripts read the same status on every system.
    return 128 + (interrupt == Interrupt::Interrupted ? 2 : 15);
}

bool catchInterrupts(QObject *context, std::function<void(Interrupt)> then)
{
    g_context = context;
    g_then = std::move(then);
    return ::SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
}

void releaseInterrupts()
{
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

} // namespace vadrelon
