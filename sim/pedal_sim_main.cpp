// vadrelon-pedal-sim: serves one virtual pedal on a pseudo-terminal, announces it to the
// editor's discovery, logs what it receives, and ends cleanly on SIGTERM or SIGINT. Each of the
// library's faults can be chosen on the command line, so that the editor's handling of a
// misbehaving pedal can be tried by hand and from tests of the built programs.
#include "virtualpedal.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using vadrelon::sim::BootloaderStep;
using vadrelon::sim::Framing;
using vadrelon::sim::ReceivedMessage;
using vadrelon::sim::VirtualPedal;

namespace {

// The master side of a raw pseudo-terminal. A slave descriptor stays open for the whole run:
// without it the master reads EIO whenever the editor closes its end.
class PtyServer {
public:
    // Creates the master, unlocks its slave and opens that slave itself so that it stays open for
    // the whole run. On any failure it returns false with `error` set; whatever descriptor was
    // already opened stays in its field until close() or the destructor releases it.
    bool open(QString &error)
    {
        // O_NOCTTY keeps the pty from becoming this process's controlling terminal; grantpt and
        // unlockpt must both succeed before the slave can be opened by name.
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            error = QStringLiteral("cannot create a pseudo-terminal: %1").arg(qt_error_string(errno));
            return false;
        }
        const char *name = ptsname(master_);
        if (!name) {
            error = QStringLiteral("ptsname failed");
            return false;
        }
        slavePath_ = QString::fromLocal8Bit(name);
        // This is the slave descriptor the class comment speaks of; the editor opens the same
        // path, printed and announced by main.
        slave_ = ::open(name, O_RDWR | O_NOCTTY);
        if (slave_ < 0) {
            error = QStringLiteral("cannot open %1: %2").arg(slavePath_, qt_error_string(errno));
            return false;
        }
        // Raw mode passes every byte through unchanged, with no echo, line editing or CR/LF
        // translation, which the binary bootloader frames need. The 115200 speed on a pty is
        // nominal and does not pace anything.
        termios t{};
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        cfsetispeed(&t, B115200);
        cfsetospeed(&t, B115200);
        tcsetattr(slave_, TCSANOW, &t);
        // Non-blocking, so that the read and write loops in main stop at EAGAIN instead of
        // stalling the event loop.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        return true;
    }
    ~PtyServer() { close(); }
    // Closing the master hangs up the editor's end as a pulled cable does (POLLHUP, end of file
    // on read, EIO on write); the slave kept against that has nothing left to guard.
    void close()
    {
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
        // Both are set to -1, so a second close(), including the one in the destructor after a
        // hang-up, closes nothing twice and isOpen() turns false.
        slave_ = master_ = -1;
    }
    bool isOpen() const { return master_ >= 0; }
    int master() const { return master_; }
    // Bytes written to the master that the editor's end has not read. A write shows up here
    // only once the kernel has moved it across, a moment later.
    int unreadAtTheEditorsEnd() const
    {
        int n = 0;
        // FIONREAD on the slave counts what is waiting to be read there, which is what the master
        // wrote and the editor has not yet taken; an ioctl failure or a closed slave reads as 0.
        return slave_ >= 0 && ioctl(slave_, FIONREAD, &n) == 0 ? n : 0;
    }
    QString slavePath() const { return slavePath_; }

private:
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
};

// The folder is chosen in order: the --announce-dir value, then the environment variable, then a
// subfolder of the runtime location.
QString announceFolder(const QString &option)
{
    if (!option.isEmpty())
        return option;
    const QByteArray env = qgetenv("VADRELON_VIRTUAL_PEDALS_DIR");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
           QStringLiteral("/vadrelon-virtual-pedals");
}

QByteArray logLine(const ReceivedMessage &m)
{
    // One line per message: its arrival time in ISO form with milliseconds, a space, then the
    // bytes as upper-case hex separated by spaces, so the status request 0x02 0x00 ends in "02
    // 00".
    return QDateTime::fromMSecsSinceEpoch(m.msecsSinceEpoch).toString(Qt::ISODateWithMs).toLatin1() + ' ' +
           m.bytes.toHex(' ').toUpper() + '\n';
}

int fail(const QString &message)
{
    std::fprintf(stderr, "vadrelon-pedal-sim: %s\n", qPrintable(message));
    return 1;
}

// The bootloader commands the pedal understands and the frames of each that it answers.
struct BootloaderCommand {
    const char *name;
    quint8 code;
    std::vector<BootloaderStep> steps;
};

const std::vector<BootloaderCommand> &bootloaderCommands()
{
    // Built once on first use. Each command's steps are listed in the order the bootloader meets
    // them, and the last one is the default --nack step.
    static const std::vector<BootloaderCommand> commands{
        {"get", 0x00, {BootloaderStep::Command}},
        {"get-version", 0x01, {BootloaderStep::Command}},
        {"get-id", 0x02, {BootloaderStep::Command}},
        {"read", 0x11, {BootloaderStep::Command, BootloaderStep::Address, BootloaderStep::Count}},
        {"go", 0x21, {BootloaderStep::Command, BootloaderStep::Address}},
        {"write", 0x31, {BootloaderStep::Command, BootloaderStep::Address, BootloaderStep::Data}},
        {"erase", 0x43, {BootloaderStep::Command, BootloaderStep::Erase}},
    };
    return commands;
}

std::optional<BootloaderStep> bootloaderStepNamed(const QString &name)
{
    // Step names are matched without regard to case, so "Address" and "ADDRESS" both give
    // BootloaderStep::Address.
    const std::pair<const char *, BootloaderStep> steps[] = {
        {"command", BootloaderStep::Command}, {"address", BootloaderStep::Address}, {"count", BootloaderStep::Count},
        {"data", BootloaderStep::Data},       {"erase", BootloaderStep::Erase},
    };
    for (const auto &[stepName, step] : steps) {
        if (name.compare(QLatin1String(stepName), Qt::CaseInsensitive) == 0)
            return step;
    }
    return std::nullopt;
}

// COMMAND[:STEP], where COMMAND is a name or its byte in hex (0x31). STEP defaults to the
// command's last one, the step that does the work.
bool parseNack(const QString &text, int &command, BootloaderStep &step)
{
    // More than one colon is rejected. For "write:address" the parts are "write" and "address";
    // for "erase" there is only one part.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() > 2)
        return false;
    bool isByte = false;
    uint code = 0;
    // A leading 0x switches matching to the byte value. If the digits after it do not parse,
    // isByte stays false and the text is compared as a name, which no command has.
    if (parts[0].startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        code = parts[0].mid(2).toUInt(&isByte, 16);
    const auto &commands = bootloaderCommands();
    const auto chosen = std::find_if(commands.begin(), commands.end(), [&](const BootloaderCommand &c) {
        return isByte ? code == c.code : parts[0].compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0;
    });
    if (chosen == commands.end())
        return false;
    // For "0x31" this is 0x31 and, with no step given, the step becomes Data, the last of write's
    // steps.
    command = chosen->code;
    if (parts.size() == 1) {
        step = chosen->steps.back();
        return true;
    }
    const std::optional<BootloaderStep> named = bootloaderStepNamed(parts[1]);
    // The step must be one the chosen command actually has: "get:data" fails because get has only
    // the Command step.
    if (!named || std::find(chosen->steps.begin(), chosen->steps.end(), *named) == chosen->steps.end())
        return false;
    step = *named;
    return true;
}

// A comma-separated list of byte offsets, each at least 1.
bool parseCuts(const QString &text, QList<int> &cuts)
{
    // An empty text or an empty item between commas fails toInt. Offsets are appended in the given
    // order, duplicates included; the status reply code sorts them and skips any offset not past
    // the one before.
    for (const QString &item : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int cut = item.trimmed().toInt(&ok);
        if (!ok || cut < 1)
            return false;
        cuts << cut;
    }
    return true;
}

// Text as given, except for the escapes \r, \n, \t, \\ and \xHH, so that any byte can be
// typed in a shell.
std::optional<QByteArray> parseEscapedText(const QString &text)
{
    // The escapes are handled on UTF-8 bytes, so any non-ASCII character passes through as its
    // UTF-8 encoding.
    const QByteArray in = text.toUtf8();
    QByteArray out;
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        // A backslash as the last character has nothing to escape and makes the whole text
        // invalid.
        if (++i == in.size())
            return std::nullopt;
        switch (in[i]) {
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        case 'x':
            // For "\x0A", i is at 'x', the two following bytes must be hex digits, mid gives "0A"
            // and 10 is appended. Skipping two here plus the loop's ++i lands i just after the
            // escape.
            if (i + 2 >= in.size() || !std::isxdigit(quint8(in[i + 1])) || !std::isxdigit(quint8(in[i + 2])))
                return std::nullopt;
            out += char(in.mid(i + 1, 2).toUInt(nullptr, 16));
            i += 2;
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// K=TEXT: the value at index K of the status reply sent as TEXT.
bool parseValueText(const QString &item, QMap<int, QByteArray> &texts)
{
    // The split is made at the first '=', so TEXT may itself contain '='. "7=" gives an empty
    // text, and a K given twice keeps its last TEXT.
    const qsizetype equals = item.indexOf(QLatin1Char('='));
    if (equals < 0)
        return false;
    bool ok = false;
    const int index = item.left(equals).toInt(&ok);
    const std::optional<QByteArray> text = parseEscapedText(item.mid(equals + 1));
    if (!ok || index < 0 || index >= vadrelon::sim::kStatusValueCount || !text)
        return false;
    texts[index] = *text;
    return true;
}

// N,MS: N bytes of "abc\n" over and over (nothing the pedal ever answers) every MS milliseconds.
bool parseChatter(const QString &text, QByteArray &bytes, int &everyMs)
{
    const QStringList parts = text.split(QLatin1Char(','));
    bool countOk = false, periodOk = false;
    // Exactly two comma-separated parts are needed; anything else leaves both ok flags false.
    const int count = parts.size() == 2 ? parts[0].trimmed().toInt(&countOk) : 0;
    everyMs = parts.size() == 2 ? parts[1].trimmed().toInt(&periodOk) : 0;
    if (!countOk || !periodOk || count < 1 || everyMs < 1)
        return false;
    const QByteArray pattern("abc\n");
    bytes.clear();
    // The pattern repeats byte by byte, so "6,50" gives "abc\nab" every 50 ms and "2,50" gives
    // "ab".
    for (int i = 0; i < count; ++i)
        bytes += pattern[i % pattern.size()];
    return true;
}

// A number of at least `least`, or nothing when the option was not given.
bool parseCount(const QCommandLineParser &parser, const QCommandLineOption &option, int least, int &out)
{
    // An option that was not given leaves `out` as it was, keeping the Faults default.
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    out = parser.value(option).toInt(&ok);
    // `out` is written even when the value is invalid, but every caller then stops the program
    // through fail().
    return ok && out >= least;
}

} // namespace

int main(int argc, char **argv)
{
    // Blocked before any thread starts, so that only the signalfd sees them.
    sigset_t stopSignals;
    // With these signals blocked in the main thread before QCoreApplication starts any thread,
    // every later thread inherits the mask. SIGTERM and SIGINT then wait for the signalfd and do
    // not kill the process before the announcement file is removed.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vadrelon-pedal-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves a virtual Vadrelon MK3 on a pseudo-terminal."));
    parser.addHelpOption();
    // The last argument is each option's default value, so parser.value() returns "VP000001", "11"
    // and so on when the option is absent.
    const QCommandLineOption serialOpt("serial", "Serial number.", "S", "VP000001");
    const QCommandLineOption descriptionOpt("description", "Description.", "D", "Vadrelon MK3 (virtual)");
    const QCommandLineOption firmwareOpt("firmware", "Firmware version.", "N", "11");
    const QCommandLineOption algorithmOpt("algorithm", "Algorithm version, four BCD digits.", "XXXX", "0012");
    const QCommandLineOption bootloaderOpt("bootloader", "Start in the bootloader (SHIFT held at power-up).");
    const QCommandLineOption lineRateOpt("line-rate", "Take the time 115200 baud takes.");
    const QCommandLineOption delayOpt("answer-delay", "Fault: extra delay before every answer.", "MS", "0");
    const QCommandLineOption silentOpt("silent",
                                       "Fault: answer nothing at all (messages are still received and logged).");
    const QCommandLineOption silentAfterOpt(
        "silent-after", "Fault: answer the first N messages, then nothing (later messages are still logged).", "N");
    const QCommandLineOption cutOpt("cut-reply", "Fault: the status reply stops after N bytes.", "N");
    const QCommandLineOption splitOpt(
        "split-reply",
        "Fault: the status reply is sent in pieces, cut before each of these byte offsets, with --split-gap of quiet "
        "line before each later piece.",
        "AT[,AT...]");
    const QCommandLineOption splitGapOpt(
        "split-gap", "The pause between the pieces of a split status reply; 50 unless given.", "MS", "50");
    const QCommandLineOption garbleOpt(
        "garble",
        "Fault: a garbled status reply. 'digits': every digit becomes a letter and every CR LF stays where it was, "
        "so a reader sees the right number of fields with garbage in them; 'all': every byte changes, CR LF too.",
        "digits|all");
    const QCommandLineOption nackOpt(
        "nack",
        "Fault: the bootloader answers NACK at one step of one command and ACKs the steps before it. COMMAND is get, "
        "get-version, get-id, read, go, write or erase, or its byte (0x31). STEP is command (the command byte and its "
        "complement), address (the four address bytes and checksum), count (read's byte count), data (write's data "
        "block and checksum) or erase (erase's page list or global-erase code); without it, the command's last step. "
        "Examples: write:address, 0x31:data, erase, 0x43:command.",
        "COMMAND[:STEP]");
    const QCommandLineOption nackTimesOpt(
        "nack-times", "With --nack: the NACK comes only the first N times (a stopped upgrade that a second one mends).",
        "N");
    const QCommandLineOption unplugOpt(
        "unplug-after",
        "Fault: the pedal is pulled out after N received messages: once the editor has read what the pedal sent (or "
        "after 2 s), the pseudo-terminal closes (the editor's end hangs up), the announcement file goes, and the "
        "program ends.",
        "N");
    const QCommandLineOption valuesOpt(
        "reply-values", "Fault: the status reply carries only its first N values (N lines, each ended by CR LF).", "N");
    const QCommandLineOption valueTextOpt(
        "value-text",
        "Fault: value K of the status reply (0 to 89, in reply order) is sent as TEXT instead of its number, e.g. "
        "25=-1, 0=x1, 3=300, 4=007, or 7= for nothing before its CR LF. TEXT takes the escapes of --reply-prefix. "
        "May be given once for each value.",
        "K=TEXT");
    const QCommandLineOption prefixOpt(
        "reply-prefix",
        "Fault: bytes sent just before the status reply. TEXT is sent as given except for the escapes \\r, \\n, "
        "\\t, \\\\ and \\xHH (any byte), e.g. '\\r\\n' for a stray CR LF. The byte offsets of --cut-reply, "
        "--split-reply and --die-mid-reply count these bytes too.",
        "TEXT");
    const QCommandLineOption suffixOpt(
        "reply-suffix",
        "Fault: bytes sent just after the status reply, written as for --reply-prefix, e.g. 'xyz' or '\\x00\\xFF'.",
        "TEXT");
    const QCommandLineOption answerFirstOpt(
        "answer-status-requests",
        "Fault: only the first N status requests are answered; later ones get silence, while every other message is "
        "still handled.",
        "N");
    const QCommandLineOption chatterOpt(
        "chatter",
        "Fault: N bytes every MS milliseconds, unasked, for as long as the pedal is plugged in: \"abc\\n\" over and "
        "over, which is no answer the pedal ever gives. E.g. 4,50.",
        "N,MS");
    const QCommandLineOption dieOpt(
        "die-mid-reply",
        "Fault: the pedal sends the first N bytes of its status reply (prefix included) and is then pulled out as "
        "with --unplug-after.",
        "N");
    const QCommandLineOption leaveAnnouncementOpt(
        "leave-announcement",
        "When the pedal is pulled out (--unplug-after, --die-mid-reply), leave the announcement file behind, as a "
        "crashed pedal would. SIGTERM and SIGINT still remove it.");
    const QCommandLineOption stopReadingOpt(
        "stop-reading-after",
        "Fault: after N received messages the pedal reads nothing more from the pseudo-terminal, so its buffer fills "
        "and the editor's writes stall; it still sends what it has to and stays plugged in.",
        "N");
    const QCommandLineOption stuckBitOpt(
        "stuck-bit",
        "Fault: the flash byte at OFFSET from the start of flash keeps its lowest bit set whatever is written; the "
        "write is still acknowledged, so only reading the flash back finds it.",
        "OFFSET");
    const QCommandLineOption logOpt("log", "Log every received message to this file.", "FILE");
    const QCommandLineOption announceOpt("announce-dir", "Folder of the announcement file.", "DIR");
    parser.addOptions({serialOpt,      descriptionOpt, firmwareOpt, algorithmOpt, bootloaderOpt,
                       lineRateOpt,    logOpt,         announceOpt, delayOpt,     silentOpt,
                       silentAfterOpt, cutOpt,         splitOpt,    splitGapOpt,  garbleOpt,
                       valuesOpt,      valueTextOpt,   prefixOpt,   suffixOpt,    answerFirstOpt,
                       chatterOpt,     nackOpt,        unplugOpt,   dieOpt,       leaveAnnouncementOpt,
                       stopReadingOpt, stuckBitOpt,    nackTimesOpt});
    // process() handles --help and stops the program on options it does not know, before any value
    // below is checked.
    parser.process(app);

    bool ok = false;
    // The firmware version is later stored in a single byte, hence the 0 to 255 range.
    const uint firmware = parser.value(firmwareOpt).toUInt(&ok);
    if (!ok || firmware > 255)
        return fail(QStringLiteral("--firmware takes a number from 0 to 255"));
    const QString algorithm = parser.value(algorithmOpt);
    // The four digits are read as hex and also checked to be decimal, so "0012" becomes 0x0012:
    // each decimal digit takes one nibble, which is the BCD form the status reply sends as bytes
    // 0x00 and 0x12.
    const uint algorithmBcd = algorithm.toUInt(&ok, 16);
    if (algorithm.size() != 4 || !ok || algorithm.contains(QRegularExpression(QStringLiteral("[^0-9]"))))
        return fail(QStringLiteral("--algorithm takes four decimal digits, e.g. 0012"));
    const int answerDelay = parser.value(delayOpt).toInt(&ok);
    if (!ok || answerDelay < 0)
        return fail(QStringLiteral("--answer-delay takes a number of milliseconds"));

    // Every fault is gathered here first and handed to the pedal in one assignment after all
    // checks pass.
    vadrelon::sim::Faults faults;
    faults.answerDelayMs = answerDelay;
    faults.silent = parser.isSet(silentOpt);
    // The pedal counts each message before answering it and answers nothing once the count exceeds
    // N. With N=2 the first two messages are answered and the third is not; with 0 nothing is
    // answered.
    if (!parseCount(parser, silentAfterOpt, 0, faults.silentAfterMessages))
        return fail(QStringLiteral("--silent-after takes a number of messages"));
    // The cut counts from the start of the prefix, and the truncation is applied after the prefix
    // and suffix are added.
    if (!parseCount(parser, cutOpt, 0, faults.cutReplyAfterBytes))
        return fail(QStringLiteral("--cut-reply takes a number of bytes"));
    if (parser.isSet(splitOpt) && !parseCuts(parser.value(splitOpt), faults.splitReplyAtBytes))
        return fail(QStringLiteral("--split-reply takes byte offsets from 1 up, separated by commas, e.g. 10,100"));
    faults.splitReplyGapMs = parser.value(splitGapOpt).toInt(&ok);
    if (!ok || faults.splitReplyGapMs < 0)
        return fail(QStringLiteral("--split-gap takes a number of milliseconds"));
    // The two garble modes exclude each other. 'all' also turns CR and LF into other bytes, while
    // 'digits' leaves the line structure intact.
    if (parser.isSet(garbleOpt)) {
        const QString mode = parser.value(garbleOpt);
        if (mode == QLatin1String("digits"))
            faults.garbleReplyDigits = true;
        else if (mode == QLatin1String("all"))
            faults.garbleReply = true;
        else
            return fail(QStringLiteral("--garble takes 'digits' or 'all'"));
    }
    if (parser.isSet(nackOpt) &&
        !parseNack(parser.value(nackOpt), faults.nackAtBootloaderCommand, faults.nackAtBootloaderStep))
        return fail(QStringLiteral("--nack takes COMMAND[:STEP] with a step that command has, e.g. write:address "
                                   "(see --help)"));
    // Each refusal lowers the remaining count, and refusals stop once it reaches zero; the minimum
    // of 1 makes sure a given --nack-times refuses at least once.
    if (!parseCount(parser, nackTimesOpt, 1, faults.nackTimes))
        return fail(QStringLiteral("--nack-times takes a number from 1 up"));
    // At least 1, because the pedal checks whether to unplug only after a message has been
    // received and counted.
    if (!parseCount(parser, unplugOpt, 1, faults.unplugAfterMessages))
        return fail(QStringLiteral("--unplug-after takes a number of messages from 1 up"));
    // Up to kStatusValueCount values; 0 sends a reply with no lines, so only the prefix and suffix
    // are left.
    if (!parseCount(parser, valuesOpt, 0, faults.replyValueCount) ||
        faults.replyValueCount > vadrelon::sim::kStatusValueCount)
        return fail(QStringLiteral("--reply-values takes a number of values from 0 to %1")
                        .arg(vadrelon::sim::kStatusValueCount));
    // The option may repeat, and every occurrence is parsed into the same map.
    for (const QString &item : parser.values(valueTextOpt)) {
        if (!parseValueText(item, faults.replyValueTexts))
            return fail(QStringLiteral("--value-text takes K=TEXT with K from 0 to %1, e.g. 25=-1 (see --help)")
                            .arg(vadrelon::sim::kStatusValueCount - 1));
    }
    // The pairs bind each option to the Faults field it fills. Both are processed even when not
    // given, since an unset option's empty value yields empty bytes.
    const std::pair<const QCommandLineOption &, QByteArray &> garbage[] = {{prefixOpt, faults.replyPrefix},
                                                                           {suffixOpt, faults.replySuffix}};
    for (const auto &[option, bytes] : garbage) {
        const std::optional<QByteArray> text = parseEscapedText(parser.value(option));
        if (!text)
            return fail(QStringLiteral("--%1 takes text with the escapes \\r, \\n, \\t, \\\\ and \\xHH only")
                            .arg(option.names().constFirst()));
        bytes = *text;
    }
    if (!parseCount(parser, answerFirstOpt, 0, faults.statusRequestsAnswered))
        return fail(QStringLiteral("--answer-status-requests takes a number of requests"));
    if (parser.isSet(chatterOpt) && !parseChatter(parser.value(chatterOpt), faults.chatter, faults.chatterEveryMs))
        return fail(QStringLiteral("--chatter takes N,MS: a number of bytes and milliseconds, each from 1 up, e.g. "
                                   "4,50"));
    if (!parseCount(parser, dieOpt, 0, faults.dieAfterReplyBytes))
        return fail(QStringLiteral("--die-mid-reply takes a number of bytes"));
    if (!parseCount(parser, stopReadingOpt, 0, faults.stopReadingAfterMessages))
        return fail(QStringLiteral("--stop-reading-after takes a number of messages"));
    // The offset is checked against a flash of 128 KiB, counted from the start of flash.
    if (!parseCount(parser, stuckBitOpt, 0, faults.stuckBitOffset) || faults.stuckBitOffset >= 128 * 1024)
        return fail(QStringLiteral("--stuck-bit takes an offset into the 128 KiB of flash"));

    VirtualPedal pedal;
    pedal.serialNumber = parser.value(serialOpt).toUtf8();
    pedal.description = parser.value(descriptionOpt).toUtf8();
    pedal.state().firmwareVersion = quint8(firmware);
    // The BCD value fits in 16 bits because it has exactly four digits.
    pedal.state().algorithmVersion = quint16(algorithmBcd);
    // Going through faults() also wakes the pedal's chatter timer. Its first tick only schedules
    // the next one, so the first chatter bytes go out one period after start-up.
    pedal.faults() = faults;
    pedal.setLineRate(parser.isSet(lineRateOpt));
    // This records the firmware version in the simulated flash and switches the pedal to the
    // bootloader's framing before any byte arrives.
    if (parser.isSet(bootloaderOpt))
        pedal.startInBootloader();

    QFile log;
    if (parser.isSet(logOpt)) {
        log.setFileName(parser.value(logOpt));
        // Append mode keeps earlier runs in the same log, and the flush after each line keeps the
        // file current if the process is killed.
        if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
            return fail(QStringLiteral("cannot open the log %1: %2").arg(log.fileName(), log.errorString()));
        QObject::connect(&pedal, &VirtualPedal::messageReceived, [&log](const ReceivedMessage &m) {
            log.write(logLine(m));
            log.flush();
        });
    }

    PtyServer pty;
    QString error;
    if (!pty.open(error))
        return fail(error);

    // Host to pedal. A pty carries no parity, so the pedal is told the framing is unknown.
    Framing framing;
    // With the parity unknown, the pedal skips its framing check entirely and takes every byte in
    // either face.
    framing.parityKnown = false;
    // A pedal that stops reading leaves the bytes in the kernel, whose buffer then fills and
    // holds up the editor's writes.
    QSocketNotifier readable(pty.master(), QSocketNotifier::Read);
    // The notifier starts disabled when the pedal is already not reading, for example with
    // --stop-reading-after 0, where the count of zero received messages already meets the limit.
    readable.setEnabled(pedal.isReading());
    QObject::connect(&readable, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        while (pty.isOpen()) {
            // Once the pedal stops reading, the notifier is turned off and the bytes stay in the
            // kernel. If it were left on, a readable master that nobody reads would fire again
            // without end.
            if (!pedal.isReading()) {
                readable.setEnabled(false);
                return;
            }
            const ssize_t n = ::read(pty.master(), buffer, sizeof buffer);
            if (n > 0) {
                // All bytes read in one pass go in together with the same framing; the pedal
                // splits them into messages itself.
                pedal.hostWrite(QByteArray(buffer, int(n)), framing);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // Reached on EAGAIN once the master is drained, on end of file with n equal to 0, and
            // on any other read error.
            return; // EAGAIN: drained
        }
    });

    // Pedal to host: what the pty cannot take now waits until it becomes writable.
    QByteArray pending;
    QElapsedTimer sinceLastWrite;
    sinceLastWrite.start();
    QSocketNotifier writable(pty.master(), QSocketNotifier::Write);
    writable.setEnabled(false);
    // Writes until everything is sent or the master refuses more, keeping the rest in `pending`.
    // The write notifier is enabled only while something is waiting, because a writable pty would
    // otherwise wake it constantly.
    auto flush = [&] {
        while (pty.isOpen() && !pending.isEmpty()) {
            const ssize_t n = ::write(pty.master(), pending.constData(), size_t(pending.size()));
            if (n > 0) {
                pending.remove(0, int(n));
                // The hang-up check below measures from the last byte that actually went out.
                sinceLastWrite.restart();
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            break;
        }
        writable.setEnabled(pty.isOpen() && !pending.isEmpty());
    };
    QObject::connect(&writable, &QSocketNotifier::activated, flush);
    // New bytes join any still waiting, so their order on the line is kept.
    QObject::connect(&pedal, &VirtualPedal::toHost, [&](const QByteArray &bytes) {
        pending += bytes;
        flush();
    });

    // Non-blocking and close-on-exec; the signal record is never read, because one readable event
    // is enough to end the loop.
    const int signalFd = signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalFd < 0)
        return fail(QStringLiteral("signalfd failed: %1").arg(qt_error_string(errno)));
    QSocketNotifier stopNotifier(signalFd, QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    const QString folder = announceFolder(parser.value(announceOpt));
    QDir().mkpath(folder);
    // The file is named after the serial number, e.g. VP000001.port, so pedals with different
    // serials can share a folder.
    QFile announcement(folder + QLatin1Char('/') + QString::fromUtf8(pedal.serialNumber) + QStringLiteral(".port"));
    if (!announcement.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QStringLiteral("cannot write %1: %2").arg(announcement.fileName(), announcement.errorString()));
    // The process id lets the editor pass over the announcement of a pedal that was killed
    // before it could remove it.
    announcement.write(pty.slavePath().toUtf8() + '\n' + pedal.serialNumber + '\n' + pedal.description + '\n' +
                       QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    // The file holds one line each for the slave path, serial number, description and process id,
    // in that order.
    announcement.close();

    // Closing the master throws away what the editor's end has not read, but a pulled pedal's
    // last bytes have reached the host before it goes: the port hangs up once the editor has
    // taken them, or once it has had kHangUpWaitMs to do so.
    constexpr int kMoveAcrossMs = 20; // for a write to show up as unread at the editor's end
    // A hang-up waits at most this long: an editor that never reads still sees its end hang up 2 s
    // after the unplug.
    constexpr int kHangUpWaitMs = 2000;
    QElapsedTimer sinceUnplugged;
    QTimer hangUp;
    // Polled every 5 ms because no event reports that the editor has read the slave's input.
    hangUp.setInterval(5);
    QObject::connect(&hangUp, &QTimer::timeout, [&] {
        // Taken means nothing is left to write, at least 20 ms have passed since the last write so
        // that it shows at the slave, and the slave holds no unread byte.
        const bool taken =
            pending.isEmpty() && sinceLastWrite.elapsed() >= kMoveAcrossMs && pty.unreadAtTheEditorsEnd() == 0;
        if (!taken && sinceUnplugged.elapsed() < kHangUpWaitMs)
            return;
        hangUp.stop();
        writable.setEnabled(false);
        pty.close();
        // The count covers every message the pedal received, including the one that triggered the
        // unplug.
        std::fprintf(stderr, "vadrelon-pedal-sim: unplugged after %d messages\n", int(pedal.received().size()));
        app.quit(); // the announcement goes on the way out, as on SIGTERM, unless it is to stay
    });
    // Queued, so that the pty is not closed under the read that brought the last message.
    QObject::connect(
        &pedal, &VirtualPedal::unplugged, &app,
        [&] {
            // Nothing more is read once the pedal is out; the read loop also stops when close()
            // runs.
            readable.setEnabled(false);
            sinceUnplugged.start();
            hangUp.start();
        },
        Qt::QueuedConnection);

    // The slave path goes to stdout, flushed at once, so a script reading a pipe gets it before
    // the loop starts.
    std::printf("%s\n", qPrintable(pty.slavePath()));
    std::fflush(stdout);

    const int rc = app.exec();
    // The announcement stays only when --leave-announcement was given and the pedal was actually
    // pulled out; after SIGTERM or SIGINT it is removed even with that option.
    if (!(parser.isSet(leaveAnnouncementOpt) && pedal.isUnplugged()))
        announcement.remove();
    ::close(signalFd);
    return rc;
}
