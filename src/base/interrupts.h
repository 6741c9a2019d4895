#pragma once
// The requests to end a program from outside it: Ctrl+C, and the system's own (SIGTERM on
// Unix; Ctrl+Break, a closed console, a log-off or shutdown on Windows). The system's handler
// may do almost nothing, so it only passes the request on to the event loop.
#include <QObject>

#include <functional>

namespace vadrelon {

enum class Interrupt {
    Interrupted, // Ctrl+C
    Ended,       // the system asks the program to end
};

// The status a shell expects of a program ended so, the same on every system: 128 plus the
// signal's number (130 for Ctrl+C, 143 for the system's request).
int exitCodeFor(Interrupt interrupt);

// From now on each request calls `then` from context's event loop instead of ending the
// program. False when requests cannot be caught (the system's default stays).
bool catchInterrupts(QObject *context, std::function<void(Interrupt)> then);

// The system's default again: a second request ends the program at once.
void releaseInterrupts();

} // namespace vadrelon
