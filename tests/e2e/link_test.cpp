// The real programs over a pseudo-terminal: the editor's windows driven through the system's
// serial driver against vadrelon-pedal-sim, and the built editor started and ended.
#include "device/serialdrivers.h"
#include "support/printers.h"
#include "support/scopedpedalsdir.h"
#include "support/scriptedprompt.h"
#include "support/synthetic_images.h"
#include "ui/dialwidget.h"
#include "ui/editor.h"
#include "ui/effectwindow.h"
#include "ui/firmwarewindow.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QResource>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "support/paths.h"
#include "support/waitfor.h"

using namespace vadrelon;

namespace {

// Directory holding the built programs; both the pedal simulator and the editor binary are started
// from here.
const QString kBin = vadrelon::test::binDir();

// vadrelon-pedal-sim announced in a folder of the test's own, ended by SIGTERM.
class PedalProcess {
public:
    // Starts the simulator with its announce folder and log file inside the test's temporary
    // directory, plus any extra options. It waits up to 5 s for the simulator's first output line
    // and takes it, trimmed, as the port name. If nothing arrives, port_ stays empty, which every
    // test asserts against before going on.
    explicit PedalProcess(const QTemporaryDir &dir, const QStringList &extra = {})
    {
        announce_ = dir.filePath("announce");
        log_ = dir.filePath("pedal.log");
        process_.start(kBin + "/vadrelon-pedal-sim", QStringList{"--announce-dir", announce_, "--log", log_} + extra);
        if (process_.waitForReadyRead(5000))
            port_ = QString::fromLatin1(process_.readLine().trimmed());
    }
    // Asks the simulator to end first, and kills it only if it has not finished within 5 s, so a
    // hung simulator cannot outlive the test.
    ~PedalProcess()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
    }
    QString port() const { return port_; }
    QString announceDir() const { return announce_; }
    // Reads the whole log on each call, so polling it inside waitFor sees new lines as they are
    // written. Each non-empty line loses everything up to its first space: "x 02 00" becomes "02
    // 00". A line without a space stays whole, because indexOf gives -1 and mid(0) is the full
    // line. A missing log yields an empty list.
    QStringList logMessages() const
    {
        QFile f(log_);
        QStringList out;
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    out << QString::fromLatin1(line.mid(line.indexOf(' ') + 1));
        return out;
    }
    QProcess &process() { return process_; }

private:
    QProcess process_;
    QString port_, announce_, log_;
};

using test::waitFor;

} // namespace

TEST(EndToEnd, LinkOverThePseudoTerminalShowsThePedalsVersions)
{
    QTemporaryDir dir;
    PedalProcess pedal(dir, {"--firmware", "11", "--algorithm", "0012"});
    ASSERT_FALSE(pedal.port().isEmpty()) << "the virtual pedal did not start";
    // Built after the pedal has started, so its announce folder is known, and before the Editor is
    // created.
    const test::ScopedPedalsDir announced(pedal.announceDir());

    const std::unique_ptr<SerialDriver> driver = makeSerialDriver();
    test::ScriptedPrompt prompt;
    Editor editor(*driver, prompt, dir.filePath("documents"));
    MainWindow &w = *editor.mainWindow;
    const auto label = [&](const char *name) { return w.findChild<QLabel *>(name)->text(); };
    // Before linking, the device label already shows the announced virtual pedal, without the
    // "linked" suffix.
    EXPECT_EQ(label("lblDeviceName"), "Vadrelon MK3 (virtual)");
    w.findChild<QAction *>("menuConnect")->trigger();
    // Connecting runs asynchronously, so the checks below wait until the link is idle again, for
    // up to 5 s.
    ASSERT_TRUE(waitFor([&] { return !editor.link.busy(); }, 5000));
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join('|').toStdString();
    EXPECT_EQ(label("lblDeviceName"), "Vadrelon MK3 (virtual) linked");
    EXPECT_EQ(label("lblFirmwareVersion"), "Device Firmware: 11");
    EXPECT_EQ(label("lblAlgorithmVersion"), "Device Algorithm: 0012");
    // The simulator writes its log independently of the editor's labels, so this gets its own
    // wait; the whole log is printed if "02 00" never appears.
    EXPECT_TRUE(waitFor([&] { return pedal.logMessages().contains("02 00"); }, 2000))
        << pedal.logMessages().join('|').toStdString();

    w.findChild<QAction *>("menuDisconnect")->trigger();
    // Disconnecting is checked without waiting: the label must already be back to the unlinked
    // text.
    EXPECT_EQ(label("lblDeviceName"), "Vadrelon MK3 (virtual)");
}

TEST(EndToEnd, ThePedalEndingWhileLinkedUnlinksTheEditor)
{
    QTemporaryDir dir;
    // Held in a unique_ptr so that the simulator can be ended partway through the test by
    // resetting it.
    auto pedal = std::make_unique<PedalProcess>(dir);
    ASSERT_FALSE(pedal->port().isEmpty());
    const test::ScopedPedalsDir announced(pedal->announceDir());
    const std::unique_ptr<SerialDriver> driver = makeSerialDriver();
    test::ScriptedPrompt prompt;
    Editor editor(*driver, prompt, dir.filePath("documents"));
    editor.mainWindow->findChild<QAction *>("menuConnect")->trigger();
    ASSERT_TRUE(waitFor([&] { return !editor.link.busy(); }, 5000));
    ASSERT_TRUE(editor.link.isLinked());
    pedal.reset(); // the cable is pulled
    EXPECT_TRUE(waitFor([&] { return !editor.link.isLinked(); }, 3000));
    // Losing the pedal must produce exactly one prompt message, not one per failed exchange.
    EXPECT_EQ(prompt.messages.size(), 1) << prompt.messages.join('|').toStdString();
}

// The editor's windows over the system's serial driver against the real program on its pty.
class OverThePty : public ::testing::Test {
public:
    // The order matters: the pedal's port and announce folder must exist before ScopedPedalsDir
    // points at them, and the Editor is built last so it starts with the pedal already announced.
    void startWith(const QStringList &options)
    {
        pedal = std::make_unique<PedalProcess>(dir, options);
        ASSERT_FALSE(pedal->port().isEmpty()) << "the virtual pedal did not start";
        announced = std::make_unique<test::ScopedPedalsDir>(pedal->announceDir());
        editor = std::make_unique<Editor>(*driver, prompt, dir.filePath("documents"));
    }
    // Looks in the main window first, then in the built effect window, which may be null and is
    // then skipped. Returns nullptr when neither has the named child, and callers dereference the
    // result directly.
    template <typename T>
    T *find(const char *name)
    {
        for (QWidget *top :
             {static_cast<QWidget *>(editor->mainWindow.get()), static_cast<QWidget *>(editor->windows.builtEffect())})
            if (T *found = top ? top->findChild<T *>(name) : nullptr)
                return found;
        return nullptr;
    }
    bool settle()
    {
        // Allows up to 8 s for the link to go idle, which is longer than the 5 s used in the plain
        // tests.
        return waitFor([&] { return !editor->session.link().busy(); }, 8000);
    }
    void link()
    {
        find<QAction>("menuConnect")->trigger();
        ASSERT_TRUE(settle());
    }

    // Members are destroyed in reverse order, so the editor goes before the driver and prompt it
    // refers to, and the pedal is ended before the temporary directory holding its log is removed.
    QTemporaryDir dir;
    std::unique_ptr<PedalProcess> pedal;
    std::unique_ptr<test::ScopedPedalsDir> announced;
    const std::unique_ptr<SerialDriver> driver = makeSerialDriver();
    test::ScriptedPrompt prompt;
    std::unique_ptr<Editor> editor;
};

TEST_F(OverThePty, ASilentPedalGetsOneClearMessageAndStaysLinked)
{
    startWith({"--silent"});
    link();
    const Timing &t = editor->session.link().timing();
    // The expected text is built from the link's own Timing, so the scaled probe bound in the
    // message matches whatever scaling is in effect.
    EXPECT_EQ(prompt.messages, QStringList({QStringLiteral("The pedal did not answer the status request within %1 ms. "
                                                           "Check that it is powered and linked, then try again.")
                                                .arg(t.scaled(t.probeAnswerBoundMs))}));
    // A missing answer to the status request does not drop the link; the pedal stays linked and
    // the Request button stays usable.
    EXPECT_TRUE(editor->session.link().isLinked());
    EXPECT_TRUE(find<QPushButton>("btnRequest")->isEnabled());
}

TEST_F(OverThePty, AKnobAndAConfirmedCommandReachThePedalInOrder)
{
    startWith({});
    link();
    ASSERT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join('|').toStdString();
    find<DialWidget>("dialDry")->setAngle(90);
    // Queues one "yes" for the confirmation that Assign asks for, so the click goes through
    // without a real dialog.
    prompt.answers = {true};
    find<QPushButton>("btnAssign")->click();
    // Three lines are expected: the status request from linking, then the dial change, then the
    // assigned command, in that order.
    ASSERT_TRUE(waitFor([&] { return pedal->logMessages().size() >= 3; }, 3000));
    EXPECT_EQ(pedal->logMessages(),
              QStringList({"02 00", "01 00 25 00 3F C0 00", "04 00 00 00 00 00 FF FF FF FF FF FF FF FF FF FF"}));
}

TEST_F(OverThePty, AnImageGoesOutWholeAndThePedalsAnswerIsShown)
{
    // Registers the test images before the editor starts, so the upload finds them.
    ASSERT_TRUE(QResource::registerResource(vadrelon::test::testImagesRcc()));
    startWith({"--line-rate"}); // the image takes its real time on the line
    link();
    prompt.answers = {true};
    find<QPushButton>("btnUpload")->click();
    ASSERT_TRUE(waitFor([&] { return pedal->logMessages().size() >= 4 && !editor->session.link().busy(); }, 10000));
    const QStringList got = pedal->logMessages();
    EXPECT_EQ(got[1], "0D 01");
    // Each byte is logged as two hex digits plus a space, except for the last one, so 4512 bytes
    // give 4512 × 3 − 1 = 13535 characters.
    EXPECT_EQ(got[2].size(), 4512 * 3 - 1) << "one message of 4512 bytes";
    EXPECT_EQ(got[3], "02 00");
    EXPECT_EQ(find<QLabel>("lblStatus")->text(), "Upload complete\r\n");
    QResource::unregisterResource(vadrelon::test::testImagesRcc());
}

TEST_F(OverThePty, AnUnplugInTheMiddleOfUseIsToldOnce)
{
    startWith({"--unplug-after", "2"});
    link();
    prompt.answers = {true};
    // The simulator was told to unplug after two messages; the Save Parameters command is the
    // second.
    find<QPushButton>("btnSaveParameters")->click(); // the second message: the pedal goes
    ASSERT_TRUE(waitFor([&] { return !editor->session.link().isLinked() && !editor->session.link().busy(); }, 3000));
    // Gives any late failure reports time to arrive, so the check below proves the loss of the
    // pedal was reported only once.
    QTest::qWait(200);
    EXPECT_EQ(prompt.messages,
              QStringList({"Save Parameters to pedal?", "The pedal is no longer connected. Plug it in again and choose "
                                                        "Connection → Link."}));
    EXPECT_TRUE(find<QAction>("menuScan")->isEnabled());
}

// An upgrade that stops leaves the pedal in its bootloader, greeted: the next editor's plain
// Link finds it there (its NACK to the status request tells), and an upgrade from the file
// finishes the job.
TEST_F(OverThePty, AnUpgradeStoppedByANackIsFinishedByTheNextEditor)
{
    // The simulator starts in its bootloader and refuses the first data write once, so the first
    // upgrade stops and the second one succeeds.
    startWith({"--bootloader", "--nack", "write:data", "--nack-times", "1"});
    const QString file = dir.filePath("FIRMWARE_11.bin");
    QFile image(file);
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.write(MakeFirmwareImage(11, 1000));
    image.close();
    const QString waiting = "The pedal is waiting in its bootloader, without working firmware. Choose Firmware "
                            "Upgrade → Start Firmware Upgrade to install its firmware.";
    // Queues the file for the file dialog before clicking the button. It then waits up to 20 s for
    // the link to be idle and for some message to have been shown.
    const auto upgrade = [&] {
        prompt.messages.clear();
        find<QAction>("menuStartFirmwareUpgrade")->trigger();
        prompt.files = {file};
        editor->windows.firmware().findChild<QPushButton *>("btnUpgradeFromFile")->click();
        return waitFor([&] { return !editor->session.link().busy() && !prompt.messages.isEmpty(); }, 20000);
    };

    link();
    ASSERT_EQ(prompt.messages, QStringList({waiting}));
    ASSERT_TRUE(upgrade());
    ASSERT_TRUE(prompt.messages.last().startsWith("The firmware upgrade stopped at the data of block 0"))
        << prompt.messages.join('|').toStdString();

    // The player closes the editor, which lets go of the port, and starts it again.
    find<QAction>("menuDisconnect")->trigger();
    // Destroying the Editor releases the port. The same driver and prompt are reused for the fresh
    // editor.
    editor.reset();
    prompt.messages.clear();
    editor = std::make_unique<Editor>(*driver, prompt, dir.filePath("documents"));
    link();
    EXPECT_EQ(prompt.messages, QStringList({waiting}));
    EXPECT_EQ(editor->session.link().state(), LinkState::Bootloader);
    EXPECT_FALSE(find<QPushButton>("btnUpload")->isEnabled());
    ASSERT_TRUE(upgrade());
    EXPECT_EQ(prompt.messages, QStringList({"Firmware Upgrade Complete, device will now restart"}));
    const QStringList got = pedal->logMessages();
    EXPECT_TRUE(got.contains("02 00")) << "asked as a running pedal first";
    // Takes the three log lines starting at "21 DE" to check their order.
    EXPECT_EQ(got.mid(got.indexOf("21 DE"), 3), QStringList({"21 DE", "08 00 00 00 08", "02 00"}))
        << "started at the end, then asked for its status";
}

TEST(EndToEnd, TheBuiltEditorShowsItsMainWindowAndEndsCleanly)
{
    // Without a display the editor cannot show its window, so the test is skipped instead of
    // failed.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (run the tests under xvfb-run)";
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xdotool.isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    QTemporaryDir home;
    QProcess editor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removes any platform override inherited from the test environment, so the editor opens on
    // the real display. The fresh HOME keeps the user's settings out of the run.
    env.remove("QT_QPA_PLATFORM");
    env.insert("HOME", home.path());
    editor.setProcessEnvironment(env);
    // Merges stderr into stdout, so readAll returns everything the editor printed when a check
    // fails.
    editor.setProcessChannelMode(QProcess::MergedChannels);
    editor.start(kBin + "/vadrelon-editor");
    ASSERT_TRUE(editor.waitForStarted(5000));

    QProcess search;
    // --sync makes xdotool wait until a visible window with exactly this title exists. The 15 s
    // wait bounds it, and the search is killed if the window never appears.
    search.start(xdotool, {"search", "--sync", "--onlyvisible", "--name", "^Vadrelon Editor$"});
    const bool shown = search.waitForFinished(15000) && search.exitCode() == 0;
    if (!shown)
        search.kill();
    EXPECT_TRUE(shown) << "no visible main window: " << editor.readAll().toStdString();

    // terminate asks the editor to end; a normal exit with code 0 shows that it handles that
    // request by shutting down cleanly.
    editor.terminate();
    ASSERT_TRUE(editor.waitForFinished(5000));
    EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(editor.exitCode(), 0) << editor.readAll().toStdString();
}
