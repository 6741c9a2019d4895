// The Windows build under Wine against vadrelon-pedal-sim, on a pseudo-terminal that Wine maps
// to a COM port: what the pedal receives, what is saved and what is answered must be what the
// Linux build gives from the same pedal, byte for byte, and the Windows editor must link and
// send a turned knob. Run by scripts/test-windows.sh, which names the Windows programs in
// VADRELON_WINDOWS_BIN and Wine's prefix in WINEPREFIX.
#include "support/paths.h"
#include "support/printers.h"
#include "support/simprocess.h"
#include "support/waitfor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace vadrelon;
using test::Outcome;
using test::Sim;

namespace {

const QString kSerial = QStringLiteral("VPWINE01");
const QString kDescription = QStringLiteral("Vadrelon MK3 (virtual)");

QString windowsBin()
{
    return qEnvironmentVariable("VADRELON_WINDOWS_BIN");
}

// Wine reaches the whole Linux file system through its drive Z:.
QString windowsPath(const QString &path)
{
    return QStringLiteral("Z:") + QString(path).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A COM port of Wine's prefix mapped to the sim's terminal while the object lives, announced
// as a virtual pedal in a folder of its own. The first free number from 20 is claimed by making
// its link, so that tests side by side never share a port; a link left behind by a test that
// crashed, to a terminal that is gone, is taken over.
class ComPort {
public:
    ComPort(const QString &terminal, const QString &announceDir)
    {
        const QString devices = qEnvironmentVariable("WINEPREFIX") + QStringLiteral("/dosdevices");
        for (int n = 20; n < 256 && name_.isEmpty(); ++n) {
            const QString link = devices + QStringLiteral("/com%1").arg(n);
            const QFileInfo existing(link);
            if (existing.isSymLink() && !QFileInfo::exists(existing.symLinkTarget()))
                QFile::remove(link);
            if (::symlink(QFile::encodeName(terminal).constData(), QFile::encodeName(link).constData()) == 0) {
                link_ = link;
                name_ = QStringLiteral("COM%1").arg(n);
            }
        }
        QDir().mkpath(announceDir);
        QFile announcement(announceDir + QStringLiteral("/%1.port").arg(kSerial));
        if (!name_.isEmpty() && announcement.open(QIODevice::WriteOnly))
            announcement.write(QStringLiteral("\\\\.\\%1\n%2\n%3\n").arg(name_, kSerial, kDescription).toUtf8());
    }
    ~ComPort()
    {
        if (!link_.isEmpty())
            QFile::remove(link_);
    }
    ComPort(const ComPort &) = delete;
    ComPort &operator=(const ComPort &) = delete;

    QString name() const { return name_; }

private:
    QString link_, name_;
};

// One pedal, and a program of one build run against it.
class Bench {
public:
    explicit Bench(bool windows, const QStringList &simOptions = {})
        : windows_(windows), sim_(dir_.filePath("linux-announce"), dir_.filePath("pedal.log"),
                                  QStringList{"--serial", kSerial, "--description", kDescription} + simOptions)
    {
        if (windows_)
            com_ = std::make_unique<ComPort>(sim_.port(), dir_.filePath("windows-announce"));
    }

    bool ready() const { return !sim_.port().isEmpty() && (!windows_ || !com_->name().isEmpty()); }
    const Sim &sim() const { return sim_; }
    QString comPort() const { return com_ ? com_->name() : QString(); }
    QString file(const QString &name) const { return dir_.filePath(name); }
    // A file's name as the program takes it.
    QString argument(const QString &path) const { return windows_ ? windowsPath(path) : path; }

    Outcome vadrelon(const QStringList &args, int boundMs = 30000) const
    {
        QProcess p;
        start(p, args);
        return test::runProgram(p.program(), p.arguments(), p.processEnvironment(), boundMs);
    }

    // Sets the program of this build up in p, with the pedal announced to it; starts it unless
    // told otherwise.
    void start(QProcess &p, const QStringList &args, bool now = false) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (windows_) {
            // The Windows programs keep their settings in Wine's prefix, not in the home.
            env.insert("VADRELON_VIRTUAL_PEDALS_DIR", windowsPath(dir_.filePath("windows-announce")));
            p.setProgram(test::sourceDir() + "/scripts/wine-run");
            p.setArguments(QStringList{windowsBin() + "/vadrelon.exe"} + args);
        } else {
            env.insert("HOME", dir_.path());
            env.insert("VADRELON_VIRTUAL_PEDALS_DIR", dir_.filePath("linux-announce"));
            p.setProgram(test::binDir() + "/vadrelon");
            p.setArguments(args);
        }
        p.setProcessEnvironment(env);
        if (now)
            p.start();
    }

private:
    QTemporaryDir dir_;
    bool windows_;
    Sim sim_;
    std::unique_ptr<ComPort> com_;
};

class WindowsUnderWine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(windowsBin().isEmpty() || qEnvironmentVariableIsEmpty("WINEPREFIX"))
            << "run through scripts/test-windows.sh, which names the Windows programs and Wine's prefix";
    }
};

std::string shown(const Outcome &o)
{
    return QStringLiteral("exit %1\nstdout: %2\nstderr: %3").arg(o.exitCode).arg(o.out, o.err).toStdString();
}

// The synthetic images that the test build makes, as files.
QString testImage(const QString &name)
{
    return QFileInfo(test::testImagesRcc()).absolutePath() + QStringLiteral("/test_images/images/") + name;
}

TEST_F(WindowsUnderWine, EveryCommandSendsAnswersAndSavesWhatLinuxDoes)
{
    // "|" separates arguments; IN names a file that the command reads, OUT one that it
    // writes, and both builds get the same IN. A command whose answer names a file is judged
    // by the file, not by the answer.
    struct Case {
        const char *command;
        bool answerNamesAFile = false;
    };
    const Case cases[] = {
        {"status"},
        {"--json|status"},
        {"set|Dry|50"},
        {"--json|set|Input Level|-3"},
        {"bypass|on"},
        {"assign|II|Wave Clip"},
        {"footswitch|short|preset|long|bypass"},
        {"tuning|set|3|-2"},
        {"midi|5"},
        {"--yes|instrument|bass"},
        {"--yes|tuning|upload"},
        {"--yes|store"},
        {"set|Dry|101"}, // refused before a byte
        {"preset|save|OUT", true},
        {"preset|load|IN"},
        {"eeprom|read|-o|OUT", true},
        {"eeprom|read|-o|-"}, // the dump on standard output, every byte as it is
        {"preset|save|-"},
        {"--yes|eeprom|erase|--address|51"},
        {"--yes|algorithm|upload|VADRELON_MK3_0012.hex", true},
        {"--yes|upgrade|FIRMWARE_11.bin", true},
    };
    QTemporaryDir shared;
    const QString preset = shared.filePath("in.txt");
    {
        QFile f(preset);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Dry at 49.8 %, Wave on, Low Pass at step 12; the rest as the virtual pedal starts.
        const quint32 values[16] = {0x3FC000, 0, 0, 0, 0x400000, 12};
        QByteArray text = "\xEF\xBB\xBF";
        for (const quint32 v : values)
            text += QByteArray::number(v, 16).toUpper().rightJustified(8, '0') + '\r';
        f.write(text);
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        struct Run {
            Outcome outcome;
            QStringList received;
            QByteArray written;
        };
        Run runs[2];
        for (const bool windows : {false, true}) {
            const Bench bench(windows);
            ASSERT_TRUE(bench.ready()) << (windows ? "no COM port mapped" : "the pedal did not start");
            QStringList args;
            for (const QString &arg : QString::fromUtf8(c.command).split(QLatin1Char('|'))) {
                if (arg == QLatin1String("IN"))
                    args << bench.argument(preset);
                else if (arg == QLatin1String("OUT"))
                    args << bench.argument(bench.file("out"));
                else if (arg.endsWith(QLatin1String(".hex")) || arg.endsWith(QLatin1String(".bin")))
                    args << bench.argument(testImage(arg));
                else
                    args << arg;
            }
            Run &run = runs[windows ? 1 : 0];
            run.outcome = bench.vadrelon(args);
            run.received = bench.sim().messages();
            run.written = readAll(bench.file("out"));
        }
        const Run &onLinux = runs[0];
        const Run &onWindows = runs[1];
        EXPECT_EQ(onWindows.outcome.exitCode, onLinux.outcome.exitCode)
            << "Windows: " << shown(onWindows.outcome) << "\nLinux: " << shown(onLinux.outcome);
        if (!c.answerNamesAFile) {
            EXPECT_EQ(onWindows.outcome.bytes, onLinux.outcome.bytes);
            EXPECT_EQ(onWindows.outcome.err, onLinux.outcome.err);
        }
        EXPECT_EQ(onWindows.received, onLinux.received);
        EXPECT_EQ(onWindows.written, onLinux.written);
    }
}

TEST_F(WindowsUnderWine, APedalPulledOutMidReplyIsToldAsOnLinux)
{
    Outcome outcomes[2];
    for (const bool windows : {false, true}) {
        const Bench bench(windows, {"--die-mid-reply", "40"});
        ASSERT_TRUE(bench.ready());
        outcomes[windows ? 1 : 0] = bench.vadrelon({"status"});
    }
    EXPECT_NE(outcomes[1].exitCode, 0) << shown(outcomes[1]);
    EXPECT_EQ(outcomes[1].exitCode, outcomes[0].exitCode);
    EXPECT_EQ(outcomes[1].err, outcomes[0].err);
}

// Ctrl+C reaches vadrelon.exe as the console's control event (Wine raises it for SIGINT), and
// the command says what it was doing, with the status a shell expects.
TEST_F(WindowsUnderWine, AnInterruptedCommandIsToldAsOnLinux)
{
    Outcome outcomes[2];
    for (const bool windows : {false, true}) {
        const Bench bench(windows, {"--silent"});
        ASSERT_TRUE(bench.ready());
        QProcess p;
        bench.start(p, {"status"}, true);
        ASSERT_TRUE(p.waitForStarted());
        // Long enough for Wine to start the program and the status request to go out.
        ASSERT_TRUE(test::waitFor([&] { return !bench.sim().messages().isEmpty(); }, 10000));
        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
        ASSERT_TRUE(p.waitForFinished(10000));
        Outcome &o = outcomes[windows ? 1 : 0];
        o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        o.err = QString::fromUtf8(p.readAllStandardError());
    }
    EXPECT_EQ(outcomes[1].exitCode, 130);
    EXPECT_EQ(outcomes[1].exitCode, outcomes[0].exitCode);
    EXPECT_EQ(outcomes[1].err, "vadrelon: status was interrupted\n");
    EXPECT_EQ(outcomes[1].err, outcomes[0].err);
}

// Any COM port, announced or not, by its name.
TEST_F(WindowsUnderWine, APortNamedOnTheCommandLineIsLinkedThrough)
{
    const Bench bench(true);
    ASSERT_TRUE(bench.ready());
    for (const QString &port : {bench.comPort(), "\\\\.\\" + bench.comPort()}) {
        SCOPED_TRACE(port.toStdString());
        const Outcome o = bench.vadrelon({"--port", port, "status"});
        EXPECT_EQ(o.exitCode, 0) << shown(o);
        EXPECT_TRUE(o.out.startsWith("Firmware: 11\n")) << shown(o);
    }
}

// The port held by a program of the host, as another program holds a COM port on Windows.
TEST_F(WindowsUnderWine, APortInUseIsNamedSoAndNothingIsSent)
{
    const Bench bench(true);
    ASSERT_TRUE(bench.ready());
    const int held = ::open(QFile::encodeName(bench.sim().port()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::ioctl(held, TIOCEXCL), 0);
    const Outcome o = bench.vadrelon({"status"});
    ::ioctl(held, TIOCNXCL);
    ::close(held);
    EXPECT_EQ(o.exitCode, 1) << shown(o);
    EXPECT_TRUE(o.err.contains(QLatin1String("in use"))) << shown(o);
    EXPECT_TRUE(bench.sim().messages().isEmpty());
}

// The Windows editor on the X display through Wine's own window system: Connection → Link from
// the keyboard, the effect window opened with Enter, and a turn of the mouse wheel on the
// first knob (Dry), which must reach the pedal as the Linux editor sends it.
TEST_F(WindowsUnderWine, TheEditorLinksAndAKnobTurnedReachesThePedal)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (scripts/test-windows.sh runs under xvfb-run)";
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is not installed";
    const Bench bench(true);
    ASSERT_TRUE(bench.ready());

    QProcess editor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.insert("VADRELON_VIRTUAL_PEDALS_DIR", windowsPath(bench.file("windows-announce")));
    editor.setProcessEnvironment(env);
    editor.setProcessChannelMode(QProcess::MergedChannels);
    editor.start(test::sourceDir() + "/scripts/wine-run", {windowsBin() + "/Vadrelon Editor.exe"});
    ASSERT_TRUE(editor.waitForStarted(5000));
    const auto xdo = [&](const QStringList &args) {
        QProcess p;
        p.start(xdotool, args);
        if (!p.waitForFinished(10000))
            p.kill();
        return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    };
    // Wine's windows are never "visible" to xdotool without a window manager: found by name.
    const auto window = [&](const QString &name) {
        QElapsedTimer clock;
        clock.start();
        QString id;
        while ((id = xdo({"search", "--name", name}).section(QLatin1Char('\n'), 0, 0)).isEmpty() &&
               clock.elapsed() < 30000)
            QThread::msleep(200);
        return id;
    };
    const auto waitForMessages = [&](int count) {
        QElapsedTimer clock;
        clock.start();
        QStringList got;
        while ((got = bench.sim().messages()).size() < count && clock.elapsed() < 15000)
            QThread::msleep(100);
        return got;
    };

    const QString main = window("^Vadrelon Editor$");
    ASSERT_FALSE(main.isEmpty()) << editor.readAll().toStdString();
    xdo({"windowfocus", "--sync", main});
    QThread::msleep(500);
    xdo({"key", "alt+c"});
    QThread::msleep(700);
    xdo({"key", "l"});
    const QStringList linked = waitForMessages(1);
    ASSERT_FALSE(linked.isEmpty()) << "Connection → Link sent nothing";
    EXPECT_EQ(linked.first(), "02 00") << "the status request";
    QThread::msleep(1500);
    xdo({"key", "Return"});
    const QString effect = window("^Vadrelon MK3 .* - Vadrelon Editor$");
    ASSERT_FALSE(effect.isEmpty()) << "Enter on the effect did not open its window";
    QThread::msleep(1000);
    const int before = bench.sim().messages().size();
    const QString geometry = xdo({"getwindowgeometry", "--shell", effect});
    const auto value = [&](const char *key) {
        for (const QString &line : geometry.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String(key) + QLatin1Char('=')))
                return line.section(QLatin1Char('='), 1).toInt();
        return 0;
    };
    // The first knob sits in the window's top left corner.
    xdo({"mousemove", QString::number(value("X") + 50), QString::number(value("Y") + 30), "click", "4"});
    const QStringList after = waitForMessages(before + 1);
    ASSERT_GT(after.size(), before) << "the turned knob sent nothing";
    EXPECT_TRUE(after.last().startsWith(QLatin1String("01 00 25 00"))) << after.last().toStdString() << ": not Dry";

    editor.terminate();
    if (!editor.waitForFinished(10000))
        editor.kill();
}

} // namespace
