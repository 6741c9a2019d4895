/*
 * Routes everything the command says: an answer goes to the out stream as its text or as one
 * compact JSON line, a complaint goes to the err stream with the "vadrelon: " prefix (and with
 * --json its object goes to out too), and notes and traces go to err. Progress is drawn on err
 * only when err is a terminal. startClock starts a timer that redraws "<what> N.N s" through
 * progress(). answer, data, complain and note each call endProgress first, so their text never
 * lands on the end of a half-drawn progress line.
 */
#include "cli/terminal.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vadrelon::cli {

namespace {

// How often the counting progress line is drawn again.
constexpr int kProgressTickMs = 250;

} // namespace

// A value outside the listed cases, such as one cast from an integer, falls past the switch to
// "failed".
QString errorCodeWord(ErrorCode code)
{
    switch (code) {
    case ErrorCode::Transport:
        return QStringLiteral("transport");
    case ErrorCode::OpenFailed:
        return QStringLiteral("open-failed");
    case ErrorCode::PortGone:
        return QStringLiteral("port-gone");
    case ErrorCode::PortInUse:
        return QStringLiteral("port-in-use");
    case ErrorCode::PermissionDenied:
        return QStringLiteral("permission-denied");
    case ErrorCode::NotASerialPort:
        return QStringLiteral("not-a-serial-port");
    case ErrorCode::NoAnswer:
        return QStringLiteral("no-answer");
    case ErrorCode::NoAnswerAfterCut:
        return QStringLiteral("no-answer-after-cut");
    case ErrorCode::ShortReply:
        return QStringLiteral("short-reply");
    case ErrorCode::GarbledReply:
        return QStringLiteral("garbled-reply");
    case ErrorCode::UntrustedReply:
        return QStringLiteral("untrusted-reply");
    case ErrorCode::InBootloader:
        return QStringLiteral("in-bootloader");
    case ErrorCode::UpgradeMode:
        return QStringLiteral("upgrade-mode");
    case ErrorCode::Busy:
        return QStringLiteral("busy");
    case ErrorCode::NotRead:
        return QStringLiteral("not-read");
    case ErrorCode::NotLinked:
        return QStringLiteral("not-linked");
    case ErrorCode::WriteStalled:
        return QStringLiteral("write-stalled");
    case ErrorCode::VersionsOutdated:
        return QStringLiteral("versions-outdated");
    case ErrorCode::AddressesUnreadable:
        return QStringLiteral("addresses-unreadable");
    case ErrorCode::AddressUnknown:
        return QStringLiteral("address-unknown");
    case ErrorCode::UploadNotConfirmed:
        return QStringLiteral("upload-not-confirmed");
    case ErrorCode::FirmwareTooOld:
        return QStringLiteral("firmware-too-old");
    case ErrorCode::BootloaderNotEntered:
        return QStringLiteral("bootloader-not-entered");
    case ErrorCode::FileInTheWay:
        return QStringLiteral("file-in-the-way");
    case ErrorCode::NoSuchPedal:
        return QStringLiteral("no-such-pedal");
    case ErrorCode::DumpGarbled:
        return QStringLiteral("dump-garbled");
    case ErrorCode::DumpShort:
        return QStringLiteral("dump-short");
    case ErrorCode::FolderNotCreated:
        return QStringLiteral("folder-not-created");
    case ErrorCode::SubfolderNotCreated:
        return QStringLiteral("subfolder-not-created");
    case ErrorCode::FileNotRead:
        return QStringLiteral("file-not-read");
    case ErrorCode::FileNotWritten:
        return QStringLiteral("file-not-written");
    case ErrorCode::ResourceMissing:
        return QStringLiteral("resource-missing");
    case ErrorCode::ResourceUnreadable:
        return QStringLiteral("resource-unreadable");
    case ErrorCode::BadCatalogue:
        return QStringLiteral("bad-catalogue");
    case ErrorCode::BadImage:
        return QStringLiteral("bad-image");
    case ErrorCode::BadInput:
        return QStringLiteral("bad-input");
    case ErrorCode::BadFirmwareImage:
        return QStringLiteral("bad-firmware-image");
    case ErrorCode::UpgradeFailed:
        return QStringLiteral("upgrade-failed");
    case ErrorCode::UpgradeRefused:
        return QStringLiteral("upgrade-refused");
    case ErrorCode::UpgradeCut:
        return QStringLiteral("upgrade-cut");
    case ErrorCode::StartNotConfirmed:
        return QStringLiteral("start-not-confirmed");
    case ErrorCode::PresetNotLoaded:
        return QStringLiteral("preset-not-loaded");
    case ErrorCode::PresetNotSaved:
        return QStringLiteral("preset-not-saved");
    case ErrorCode::UpdateFailed:
        return QStringLiteral("update-failed");
    }
    return QStringLiteral("failed");
}

QString errorJson(const QString &code, const QString &message, const QJsonObject &also)
{
    // also is copied, so the caller's object is untouched; an "error" key already in it is
    // replaced, since insert overwrites.
    QJsonObject object = also;
    object.insert(QStringLiteral("error"),
                  QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}});
    // Compact JSON holds no newline, so with the one added here the whole object is a single line
    // a script can read line by line.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
}

Terminal::Terminal(Streams streams, bool json, QObject *parent)
    : QObject(parent), streams_(std::move(streams)), json_(json)
{
    // Only the interval is set here; the timer runs from startClock until endProgress.
    tick_.setInterval(kProgressTickMs);
    // The elapsed milliseconds are shown in seconds with one decimal: 1234 ms gives "<what> 1.2
    // s".
    connect(&tick_, &QTimer::timeout, this,
            [this] { progress(QStringLiteral("%1 %2 s").arg(what_).arg(clock_.elapsed() / 1000.0, 0, 'f', 1)); });
}

void Terminal::answer(const Answer &reply)
{
    endProgress();
    // Text mode writes reply.text exactly as given and adds no newline; JSON mode adds one.
    streams_.out(json_ ? QString::fromUtf8(QJsonDocument(reply.json).toJson(QJsonDocument::Compact)) + QLatin1Char('\n')
                       : reply.text);
}

void Terminal::data(const QByteArray &bytes)
{
    endProgress();
    // Without a raw-bytes sink the bytes go out as Latin-1, so each byte becomes exactly one
    // character.
    if (streams_.data)
        streams_.data(bytes);
    else
        streams_.out(QString::fromLatin1(bytes));
}

void Terminal::complain(const Error &error, const Answer &partial, const QString &lead)
{
    endProgress();
    const QString own = errorText(error, Audience::Command);
    // The lead and the error's own text are joined by one space: "Not saved." and "disk full" give
    // "Not saved. disk full".
    const QString text = lead.isEmpty() ? own : lead + QLatin1Char(' ') + own;
    // What could be said before the failure goes first, as an answer would.
    if (json_)
        streams_.out(errorJson(errorCodeWord(error.code), text, partial.json));
    else if (!partial.text.isEmpty())
        streams_.out(partial.text);
    // The stderr line is written in both modes; in JSON mode the partial's fields sit beside
    // "error" in the object and its text is not written.
    streams_.err(QStringLiteral("vadrelon: ") + text + QLatin1Char('\n'));
}

void Terminal::note(const QString &text)
{
    endProgress();
    streams_.err(QStringLiteral("vadrelon: ") + text + QLatin1Char('\n'));
}

void Terminal::trace(const QString &line)
{
    // Written bare, without the "vadrelon: " prefix, and without ending the progress line first.
    streams_.err(line + QLatin1Char('\n'));
}

void Terminal::startClock(const QString &what)
{
    // When stderr is no terminal, neither the clock nor the tick starts, so piped output never
    // gets redrawn lines.
    if (!streams_.errIsTerminal)
        return;
    what_ = what;
    clock_.start();
    tick_.start();
}

void Terminal::progress(const QString &text)
{
    if (!streams_.errIsTerminal)
        return;
    shown_ = true;
    // Carriage return, then the escape that erases to the end of the line: each text replaces the
    // one before. No newline is written, so the line stays open for the next redraw.
    streams_.err(QStringLiteral("\r\033[K") + text);
}

void Terminal::endProgress()
{
    // The tick stops first, so no redraw can come after the erase.
    tick_.stop();
    // With nothing drawn, endProgress writes nothing, so calling it before every answer costs
    // nothing.
    if (!shown_)
        return;
    shown_ = false;
    streams_.err(QStringLiteral("\r\033[K"));
}

} // namespace vadrelon::cli
