/*
 * Catches SIGINT and SIGTERM through a pipe written to by the signal handler. The handler only
 * writes the signal's number into a nonblocking pipe, and a QSocketNotifier on the pipe's read end
 * calls `then` from context's event loop.
 */
#include "base/interrupts.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vadrelon {

namespace {

// The handler writes the signal's number into a pipe, which the event loop reads.
int g_pipe[2] = {-1, -1};

void onSignal(int signal)
{
    const char number = static_cast<char>(signal);
    // write is allowed in a signal handler; on a full nonblocking pipe it fails instead of
    // blocking, and that request is lost.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
}

} // namespace

int exitCodeFor(Interrupt interrupt)
{
    // SIGINT is 2 and SIGTERM is 15, giving 130 and 143.
    return 128 + (interrupt == Interrupt::Interrupted ? SIGINT : SIGTERM);
}

bool catchInterrupts(QObject *context, std::function<void(Interrupt)> then)
{
    // The pipe is made only once; a later call reuses it and adds another notifier.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [then = std::move(then)] {
        char number = 0;
        if (::read(g_pipe[0], &number, 1) == 1)
            then(number == SIGINT ? Interrupt::Interrupted : Interrupt::Ended);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    return true;
}

void releaseInterrupts()
{
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
}

} // namespace vadrelon
