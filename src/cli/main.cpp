// vadrelon: the pedal from a shell. The same core as the editor's windows, without a window:
// one command a run, its answer on stdout, one line on stderr and a non-zero status when it
// fails.
#include "base/consolelog.h"
#include "base/interrupts.h"
#include "base/standardstreams.h"
#include "cli/answers.h"
#include "cli/commandline.h"
#include "cli/runner.h"
#include "cli/terminal.h"
#include "device/serialdrivers.h"
#include "device/transport.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The first failure to write standard output. The answer is what the command produced: one that
// did not arrive (a full disk, a closed descriptor) must not leave the command reported as done.
int g_outputError = 0;

void writeBytes(std::FILE *stream, const QByteArray &bytes)
{
    const size_t size = static_cast<size_t>(bytes.size());
    const bool written = std::fwrite(bytes.constData(), 1, size, stream) == size && std::fflush(stream) == 0;
    if (!written && stream == stdout && g_outputError == 0)
        g_outputError = errno != 0 ? errno : EIO;
}

void write(std::FILE *stream, const QString &text)
{
    writeBytes(stream, text.toUtf8());
}

// The command's exit status once standard output is known to hold the whole answer: its flush
// and its close are checked too, as some file systems report a failed write only then. A reader
// that went away (a closed pipe) hears nothing more; anything else is told on stderr.
int checkedExit(int exitCode)
{
    errno = 0;
    if ((std::fflush(stdout) != 0 || std::ferror(stdout) != 0) && g_outputError == 0)
        g_outputError = errno != 0 ? errno : EIO;
    errno = 0;
    if (std::fclose(stdout) != 0 && g_outputError == 0)
        g_outputError = errno != 0 ? errno : EIO;
    if (g_outputError == 0)
        return exitCode;
    if (g_outputError != EPIPE) {
        const QString line = QStringLiteral("vadrelon: the answer was not written to standard output: %1\n")
                                 .arg(QString::fromLocal8Bit(std::strerror(g_outputError)));
        std::fputs(line.toUtf8().constData(), stderr);
    }
    return exitCode != 0 ? exitCode : vadrelon::cli::kFailureExitCode;
}

// Qt's own remarks (a runtime folder it had to make up, and the like) are no answer and no
// failure of the command: they go with the trace, or nowhere. The handler is a plain function,
// so the choice it needs lives here, set once before the event loop starts.
bool g_traceQtMessages = false;

void qtMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (g_traceQtMessages || type == QtFatalMsg)
        write(stderr, message + QLatin1Char('\n'));
}

} // namespace

int main(int argc, char **argv)
{
    if (!vadrelon::prepareStandardStreams())
        g_outputError = EBADF;
    qInstallMessageHandler(qtMessage);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vadrelon"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VADRELON_EDITOR_VERSION));

    using namespace vadrelon;
    const QStringList args = QCoreApplication::arguments().mid(1);
    const auto parsed = cli::parseCommandLine(args);
    if (const cli::UsageError *usage = std::get_if<cli::UsageError>(&parsed)) {
        const QString text = QStringLiteral("%1 (vadrelon --help lists the commands)").arg(usage->message);
        // The line was refused, but a script that asked for JSON still gets its object.
        const qsizetype end = args.indexOf(QStringLiteral("--"));
        const QStringList options = end < 0 ? args : args.mid(0, end);
        if (options.contains(QStringLiteral("--json")) || options.contains(QStringLiteral("-j")))
            write(stdout, cli::errorJson(QStringLiteral("usage"), text));
        write(stderr, QStringLiteral("vadrelon: %1\n").arg(text));
        return checkedExit(cli::kUsageExitCode);
    }
    const cli::CommandLine &line = std::get<cli::CommandLine>(parsed);
    if (line.verb == cli::Verb::Help) {
        write(stdout,
              line.helpTopic.isEmpty() ? cli::usageText() : cli::commandHelp(line.helpTopic).value_or(QString()));
        return checkedExit(0);
    }
    if (line.verb == cli::Verb::Version) {
        const cli::Answer version = cli::versionAnswer(QStringLiteral(VADRELON_EDITOR_VERSION));
        write(stdout, line.json ? QString::fromUtf8(QJsonDocument(version.json).toJson(QJsonDocument::Compact)) +
                                      QLatin1Char('\n')
                                : version.text);
        return checkedExit(0);
    }

    g_traceQtMessages = line.trace;
    const std::unique_ptr<SerialDriver> driver = makeSerialDriver();
    UsbTransport transport(*driver);
    ConsoleLog log;
    PedalLink link(transport, log);
    cli::Streams streams{[](const QString &text) { write(stdout, text); },
                         [](const QString &text) { write(stderr, text); }, ::isatty(STDERR_FILENO) == 1,
                         [](const QByteArray &bytes) { writeBytes(stdout, bytes); }};
    cli::CommandRunner runner(line, link, streams);
    // Ctrl+C and the system's request end the command, but not before it says what the pedal is
    // left with: an upload cut off half-way leaves it waiting for the rest.
    catchInterrupts(&app, [&](Interrupt interrupt) {
        releaseInterrupts(); // a second one ends the program at once
        const QString state = link.interruptedState();
        const QString said = state.isEmpty() ? line.commandName + QStringLiteral(" was interrupted") : state;
        if (line.json)
            write(stdout, cli::errorJson(QStringLiteral("interrupted"), said));
        write(stderr, QStringLiteral("%1vadrelon: %2\n")
                          .arg(streams.errIsTerminal ? QStringLiteral("\r\033[K") : QString(), said));
        QCoreApplication::exit(exitCodeFor(interrupt));
    });
    QObject::connect(
        &runner, &cli::CommandRunner::finished, &app, [](int exitCode) { QCoreApplication::exit(exitCode); },
        Qt::QueuedConnection);
    QTimer::singleShot(0, &runner, &cli::CommandRunner::start);
    return checkedExit(QCoreApplication::exec());
}
