/*
 * Drives the editor's main window against simulated pedals and checks what the user would see:
 * labels, which commands are enabled, menu check marks, prompt messages and the trace log. Each
 * test calls start() with zero, one or two virtual pedals and often link(). It then clicks buttons
 * or triggers actions by object name, and waits with settle() or waitFor() until exchanges finish.
 * Faults come from the pedal's faults(), its state() and the driver. The scripted prompt records
 * every message shown and hands out the queued answers to questions. Looping tests build a fresh
 * pedal for each case and end with editor.reset() and driver.detach(), so the next start finds
 * only that case's device.
 */
#include "editorfixture.h"

#include "device/jobs.h"
#include "support/settings.h"
#include "ui/consolewindow.h"
#include "ui/dialwidget.h"
#include "ui/editor.h"
#include "ui/effectwindow.h"
#include "ui/firmwarewindow.h"
#include "ui/mainwindow.h"
#include "ui/notecutwindow.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommonStyle>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vadrelon;
using vadrelon::test::EditorFixture;

namespace {

// Returns the file's text decoded as UTF-8, or "<missing>" when it cannot be opened, so an absent
// settings file shows up in a failed check as that word rather than as empty text.
QString readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

// Creates or truncates the file and writes the bytes exactly as given. The tests use it to seed
// settings files, or to put a file where a folder is expected, before an editor starts.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// The device commands, and those that stay disabled in these tests: Start Firmware Upgrade
// needs a link to the bootloader, Update Now a newer release on the update server. Guitar and Bass follow their menu;
// Upgrade Mode is there whenever no exchange runs, as the way out of an old firmware.
const char *const kDeviceCommands[] = {"btnUpload",
                                       "btnRequest",
                                       "btnSaveParameters",
                                       "btnAssign",
                                       "btnSetFootswitchMode",
                                       "btnSetTuning",
                                       "menuMIDI",
                                       "menuInstrument",
                                       "menuBypassStatus",
                                       "menuLoadPreset",
                                       "menuSavePreset",
                                       "menuLoadAlgorithmFromFile",
                                       "menuUploadTuningsData",
                                       "menuEraseSettings"};
// No test here makes these two available, so commandsNot reports them whenever they are enabled,
// whatever state it is asked about.
const char *const kLaterCommands[] = {"menuStartFirmwareUpgrade", "menuUpdateNow"};

} // namespace

// Shared helpers for every group below: a label's text, the list of device commands out of an
// expected state, and a probe for the periodic read.
class Fixture : public EditorFixture {
protected:
    // Names of the device commands whose enabled state is not `value`.
    QStringList commandsNot(bool value)
    {
        QStringList out;
        // Example: right after a link every device command is enabled and both later commands are
        // disabled, so commandsNot(true) returns an empty list. With no pedal, commandsNot(false)
        // is empty as well.
        for (const char *name : kDeviceCommands)
            if (enabled(name) != value)
                out << name;
        for (const char *name : kLaterCommands)
            if (enabled(name))
                out << name;
        return out;
    }
    // Returns the current text of the label with this object name.
    QString text(const char *label) { return find<QLabel>(label)->text(); }
    // Whether the editor reads what the pedal sends unasked.
    bool periodicReadRuns(sim::VirtualPedal &p)
    {
        // Counts the trace lines for a 3-byte read, has the pedal send the three bytes "abc"
        // unasked, then waits up to 300 ms for one more such line. If there were 4 before, the
        // result is true only once a fifth appears.
        const int before = log().count("num of bytes read: 3");
        emit p.toHost("abc");
        return waitFor([&] { return log().count("num of bytes read: 3") > before; }, 300);
    }
    // Same probe aimed at the fixture's default pedal.
    bool periodicReadRuns() { return periodicReadRuns(pedal); }
};

// Checks the state the editor reaches on start-up, before anything is linked.
class StartUp : public Fixture {};

TEST_F(StartUp, WithoutAPedalOffersScanOnly)
{
    start({});
    EXPECT_EQ(text("lblDeviceName"), "No device found");
    EXPECT_FALSE(enabled("menuConnect"));
    EXPECT_TRUE(enabled("menuScan"));
    EXPECT_FALSE(enabled("menuDisconnect"));
    EXPECT_EQ(action("menuSerialNumber")->text(), "Device Serial: ");
    // With no pedal, every device command is disabled and neither later command is enabled.
    EXPECT_TRUE(commandsNot(false).isEmpty());
    EXPECT_EQ(action("menuAppVersion")->text(), "Editor Version:  1.15.0.0");
    EXPECT_EQ(w().windowTitle(), "Vadrelon Editor");
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(w().minimumSize(), w().maximumSize()) << "the window must not be resizable";
    EXPECT_FALSE(w().windowFlags() & Qt::WindowMaximizeButtonHint);
    // The side windows wait until they are needed.
    EXPECT_FALSE(editor->windows.builtConsole());
    EXPECT_FALSE(editor->windows.builtEffect());
    EXPECT_FALSE(editor->windows.builtFirmware());
}

TEST_F(StartUp, FirstRunCreatesTheSettingsWithYes)
{
    start({});
    // The product's settings folder sits under the maker folder inside the fixture's docs path.
    const QString product = docs.path() + "/NEROV/Vadrelon MK3/";
    // A first run writes both settings files with YES, and the matching menu items start checked.
    EXPECT_EQ(readFile(product + "ReportUSBErrors.txt"), "YES");
    EXPECT_EQ(readFile(product + "ShowMessageVersionAtStartup.txt"), "YES");
    EXPECT_TRUE(action("menuReportUSBErrors")->isChecked());
    EXPECT_TRUE(action("menuShowUpdateMsg")->isChecked());
}

TEST_F(StartUp, OnePedalIsReadyToLinkWithoutAQuestion)
{
    start({&pedal});
    EXPECT_EQ(text("lblDeviceName"), "Vadrelon MK3 (virtual)");
    EXPECT_EQ(action("menuSerialNumber")->text(), "Device Serial: VP000001");
    EXPECT_TRUE(enabled("menuConnect"));
    trigger("menuConnect");
    // With a single pedal, Link runs without any scan question, so no prompt message may appear.
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join('|').toStdString();
    EXPECT_TRUE(editor->session.link().isLinked());
}

TEST_F(StartUp, TwoPedalsShowTheLastAndBothSerials)
{
    start({&pedal, &pedal2});
    EXPECT_EQ(text("lblDeviceName"), "Second pedal");
    // The serial item joins both serials in pedal order with no separator. The name label and the
    // link target follow the last pedal found.
    EXPECT_EQ(action("menuSerialNumber")->text(), "Device Serial: VP000001VP000002");
    EXPECT_EQ(editor->session.device.linkSerialNumber, "VP000002");
}

// The status line says what just happened: where to go from a pedal found, then linked, read,
// stored, unlinked.
TEST_F(StartUp, TheStatusLineSaysWhatJustHappened)
{
    start({});
    EXPECT_EQ(text("lblStatus"), "Status: no pedal found");
    // The first editor is dropped before starting again with one pedal, so each status text comes
    // from its own start.
    editor.reset();
    start({&pedal});
    EXPECT_EQ(text("lblStatus"), "Status: Connection → Link");
    EXPECT_TRUE(find<QLabel>("lblStatus")->toolTip().contains("Connection → Link"));
    link();
    EXPECT_EQ(text("lblStatus"), "Status: settings read");
    // One yes answers the question the save asks before it stores anything.
    prompt.answers = {true};
    find<QPushButton>("btnSaveParameters")->click();
    // The stored status is read only after the save exchange has finished.
    ASSERT_TRUE(settle());
    EXPECT_EQ(text("lblStatus"), "Status: parameters stored");
    trigger("menuDisconnect");
    EXPECT_EQ(text("lblStatus"), "Status: not linked");
}

class Linking : public Fixture {};

TEST_F(Linking, LinkAsksForTheStatusAndShowsTheVersions)
{
    start({&pedal});
    link();
    // Linking sends exactly one message to the pedal, the status request, recorded as the hex
    // bytes "02 00".
    EXPECT_EQ(received(pedal), QStringList({"02 00"}));
    EXPECT_EQ(text("lblDeviceName"), "Vadrelon MK3 (virtual) linked");
    EXPECT_EQ(text("lblFirmwareVersion"), "Device Firmware: 11");
    EXPECT_EQ(text("lblAlgorithmVersion"), "Device Algorithm: 0012");
    EXPECT_FALSE(enabled("menuScan"));
    EXPECT_FALSE(enabled("menuConnect"));
    EXPECT_TRUE(enabled("menuDisconnect"));
    EXPECT_EQ(commandsNot(true), QStringList());
    // Once linked and idle, the editor reads bytes the pedal sends unasked.
    EXPECT_TRUE(periodicReadRuns());
    // Each of these trace lines comes from a step of the link and its status read.
    for (const char *line : {"serial number: VP000001", "baud rate = 115200", "Firmware Version: 11",
                             "Algorithm version: 0012", "Most recent firmware: 11", "Effect Number: 00"})
        EXPECT_TRUE(logHas(line)) << line;
}

TEST_F(Linking, WhileAnExchangeRunsTheDeviceCommandsAreDisabled)
{
    // A silent pedal never answers, so the status request stays pending long enough to inspect the
    // window mid-exchange.
    pedal.faults().silent = true;
    start({&pedal});
    trigger("menuConnect");
    // Waits until the request has actually reached the pedal before the busy state is checked.
    ASSERT_TRUE(waitFor([&] { return received(pedal) == QStringList({"02 00"}); }));
    EXPECT_TRUE(editor->session.link().busy());
    // While the request runs, every device command is off, and Disconnect is off too.
    EXPECT_EQ(commandsNot(false), QStringList());
    EXPECT_FALSE(enabled("menuDisconnect"));
    // settle returns once the unanswered request gives up.
    ASSERT_TRUE(settle());
    EXPECT_EQ(commandsNot(true), QStringList()) << "enabled again when the request gave up";
}

TEST_F(Linking, UnlinkReturnsToTheFoundStateAndLinkWorksAgain)
{
    start({&pedal});
    link();
    trigger("menuDisconnect");
    EXPECT_EQ(text("lblDeviceName"), "Vadrelon MK3 (virtual)");
    EXPECT_TRUE(enabled("menuScan"));
    EXPECT_TRUE(enabled("menuConnect"));
    EXPECT_FALSE(enabled("menuDisconnect"));
    EXPECT_EQ(commandsNot(false), QStringList());
    // After unlinking, nothing reads unasked bytes any more.
    EXPECT_FALSE(periodicReadRuns());
    EXPECT_FALSE(editor->session.link().isLinked());

    link();
    EXPECT_EQ(text("lblDeviceName"), "Vadrelon MK3 (virtual) linked");
    // Relinking sends a second status request, so the pedal's record now holds two.
    EXPECT_EQ(received(pedal), QStringList({"02 00", "02 00"}));
}

TEST_F(Linking, UnlinkEndsUnlinkedEvenWhenThePortIsAlreadyGone)
{
    start({&pedal});
    link();
    // Clears what the link showed, so that only messages caused by the unlink are counted.
    prompt.messages.clear();
    driver.close(editor->session.link().transport().handle()); // the port went away under the editor
    // Unlinking must finish quietly even though the handle it closes is already closed.
    trigger("menuDisconnect");
    EXPECT_FALSE(editor->session.link().isLinked());
    EXPECT_TRUE(enabled("menuConnect"));
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join('|').toStdString();
    // A fresh link must still work after that.
    link();
}

TEST_F(Linking, ScanAsksAboutEveryPedalInOrder)
{
    start({&pedal, &pedal2});
    // Two noes decline both pedals. The scan still asks about the second after the first refusal.
    prompt.answers = {false, false};
    trigger("menuScan");
    EXPECT_EQ(prompt.messages, QStringList({"Vadrelon MK3 (virtual) found, link the device now?",
                                            "Second pedal found, link the device now?"}));
    // Each pedal asked about becomes the link target in turn, so after two refusals the second
    // stays the target and Link stays enabled.
    EXPECT_EQ(editor->session.device.linkSerialNumber, "VP000002");
    EXPECT_TRUE(enabled("menuConnect"));
    EXPECT_FALSE(editor->session.link().isLinked());
    EXPECT_TRUE(logHas("FT device count: 2"));
    EXPECT_TRUE(logHas("FT_Device_String: VP000001"));
}

TEST_F(Linking, YesInScanLinksThatPedalAndEndsTheScan)
{
    start({&pedal, &pedal2});
    // Only the first yes is used, because a yes links that pedal and ends the scan.
    prompt.answers = {true, true};
    trigger("menuScan");
    ASSERT_TRUE(settle());
    EXPECT_EQ(prompt.messages, QStringList({"Vadrelon MK3 (virtual) found, link the device now?"}));
    EXPECT_EQ(received(pedal), QStringList({"02 00"}));
    // The second pedal is never asked anything on the wire.
    EXPECT_TRUE(received(pedal2).isEmpty());
    EXPECT_TRUE(editor->session.link().isLinked());
}

TEST_F(Linking, ScanWithoutPedalsSaysSo)
{
    start({});
    trigger("menuScan");
    // A scan with no pedal shows a single message and keeps the label saying no device.
    EXPECT_EQ(prompt.messages, QStringList({"No device found"}));
    EXPECT_EQ(text("lblDeviceName"), "No device found");
}

TEST_F(Linking, AFailedOpenGivesOneMessageAndNothingElse)
{
    // Runs once with ReportUSBErrors.txt set to YES and once set to NO. The open failure is shown
    // either way, as a single message.
    for (const QByteArray &setting : {QByteArray("YES"), QByteArray("NO")}) {
        SCOPED_TRACE(setting.toStdString());
        // Each pass has its own folder, driver, prompt and editor, so nothing from the fixture's
        // editor takes part.
        QTemporaryDir folder;
        QDir().mkpath(folder.path() + "/NEROV/Vadrelon MK3");
        writeFile(folder.path() + "/NEROV/Vadrelon MK3/ReportUSBErrors.txt", setting);
        sim::InProcessDriver drv;
        sim::VirtualPedal gone;
        drv.attach(&gone);
        test::ScriptedPrompt answers;
        Editor e(drv, answers, folder.path(), timing);
        // The pedal is detached only after the editor has been built, so start-up finds it but
        // Link finds it gone.
        drv.detach(&gone);
        e.mainWindow->findChild<QAction *>("menuConnect")->trigger();
        waitFor([&] { return !e.link.busy(); });
        EXPECT_EQ(answers.messages, QStringList({"Open_USB_Device_By_Serial_Number - Device not found..."}));
        // The menu check mark follows whatever the seeded file says.
        EXPECT_EQ(e.mainWindow->findChild<QAction *>("menuReportUSBErrors")->isChecked(), setting == "YES");
        EXPECT_FALSE(e.link.isLinked());
        // The name label still shows the pedal found at start-up.
        EXPECT_EQ(e.mainWindow->findChild<QLabel *>("lblDeviceName")->text(), "Vadrelon MK3 (virtual)");
        // The failed open sends nothing to the pedal.
        EXPECT_TRUE(gone.received().isEmpty());
    }
}

TEST_F(Linking, AnUnplugIsReportedOnceWhateverRuns)
{
    // Each case pairs a name with a step that should leave an exchange running when the cable is
    // pulled.
    struct Case {
        const char *what;
        std::function<void(Fixture &, sim::VirtualPedal &)> during;
    };
    const Case cases[] = {
        {"idle", [](Fixture &, sim::VirtualPedal &) {}},
        {"status request",
         [](Fixture &f, sim::VirtualPedal &p) {
             // A 2000 ms answer delay keeps the status request open across the unplug.
             p.faults().answerDelayMs = 2000;
             f.click("btnRequest");
         }},
        {"the middle of a reply",
         [](Fixture &f, sim::VirtualPedal &p) {
             p.faults().silent = true;
             f.click("btnRequest");
             // The pedal stays silent and only the first 100 bytes of a real status reply are sent
             // by hand, leaving the editor partway through a reply.
             emit p.toHost(sim::buildStatusReply(p.state()).left(100));
         }},
        {"save parameters",
         [](Fixture &f, sim::VirtualPedal &) {
             // Answers the save question so the save actually starts.
             f.prompt.answers = {true};
             f.click("btnSaveParameters");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim::VirtualPedal p;
        start({&p});
        link();
        prompt.messages.clear();
        c.during(*this, p);
        // Every case except idle must have an exchange running at the moment of the unplug.
        ASSERT_TRUE(editor->session.link().busy() || std::string(c.what) == "idle");
        // Drops messages produced by the step itself, such as the save question, so that only the
        // unplug report is compared.
        prompt.messages.clear();
        p.unplug();
        // Waits until the link is both closed and idle before checking how many times the unplug
        // was reported.
        ASSERT_TRUE(waitFor([&] { return !editor->session.link().isLinked() && !editor->session.link().busy(); }));
        QTest::qWait(200); // more ticks of the periodic read must not report it again
        EXPECT_EQ(prompt.messages,
                  QStringList({"The pedal is no longer connected. Plug it in again and choose Connection → Link."}));
        EXPECT_TRUE(enabled("menuScan"));
        // Request is disabled because nothing is linked any more, while Scan is enabled again.
        EXPECT_FALSE(enabled("btnRequest"));
        EXPECT_EQ(text("lblDeviceName"), "Vadrelon MK3 (virtual)");
        editor.reset();
        // Detaches this case's pedal so the next start finds only the next case's pedal.
        driver.detach(&p);
    }
}

TEST_F(Linking, UpgradeModeGreetsTheBootloaderAndAsksItNothingElse)
{
    // The pedal starts in its bootloader, which answers the greeting instead of the status
    // request.
    pedal.startInBootloader();
    start({&pedal});
    // The upgrade-mode flag is set before linking, and that is what makes link greet the
    // bootloader.
    editor->session.device.firmwareUpgradeMode = true;
    link();
    EXPECT_TRUE(logHas("baud rate = 115200"));
    // The bootloader's one-byte answer to the greeting is traced as 79.
    EXPECT_TRUE(logHas("received Byte: 79"));
    EXPECT_EQ(prompt.messages, QStringList({"Connection to bootloader succeeded, ready for firmware upgrade"}));
    EXPECT_EQ(received(pedal), QStringList({"7F"})) << "no status request goes to a bootloader";
    EXPECT_EQ(editor->session.link().state(), LinkState::Bootloader);
    EXPECT_FALSE(enabled("btnRequest"));
    EXPECT_FALSE(enabled("btnUpload"));
    EXPECT_FALSE(enabled("btnAssign")) << "the bootloader understands none of the device commands";
    // After the greeting the transport is left at even parity.
    EXPECT_EQ(editor->session.link().transport().parity(), FT_PARITY_EVEN);

    trigger("menuDisconnect");
    // Clearing the flag makes the next Link a normal one.
    editor->session.device.firmwareUpgradeMode = false;
    // A normal link starts at no parity; the pedal, still in its bootloader, does not answer the
    // status request, and the greeting finds it there again.
    trigger("menuConnect");
    ASSERT_TRUE(settle());
    EXPECT_EQ(editor->session.link().state(), LinkState::Bootloader);
    EXPECT_EQ(editor->session.link().transport().parity(), FT_PARITY_EVEN);
}

TEST_F(Linking, UpgradeModeWithoutABootloaderFails)
{
    start({&pedal}); // running firmware: it does not answer 0x7F
    editor->session.device.firmwareUpgradeMode = true;
    link();
    // With firmware running, the greeting goes unanswered: one failure message, the state stays
    // Linked, and no status request follows.
    EXPECT_EQ(prompt.messages, QStringList({"Connection to bootloader failed"}));
    EXPECT_EQ(editor->session.link().state(), LinkState::Linked);
    EXPECT_FALSE(received(pedal).contains("02 00"));
}

class StatusExchange : public Fixture {};

TEST_F(StatusExchange, OldFirmwareAsksForAnUpgradeAndDisablesEverything)
{
    // Firmware 10 is below 11, the most recent firmware the link traces.
    pedal.state().firmwareVersion = 10;
    start({&pedal});
    link();
    // Two messages: that an upgrade is required, then the instructions.
    ASSERT_EQ(prompt.messages.size(), 2);
    EXPECT_EQ(prompt.messages[0], "A firmware upgrade is required. Upgrade to Firmware 11");
    EXPECT_TRUE(prompt.messages[1].startsWith("If current firmware is below 9 follow legacy firmware upgrade mode:\r\n"
                                              "1) close editor application and disconnect pedal from USB\r\n"));
    EXPECT_TRUE(prompt.messages[1].endsWith(
        "\r\n\r\nIf current firmware is 9 or above go to Firmware Upgrade menu and follow instructions."));
    // Every device command stays disabled, but Disconnect remains available.
    EXPECT_EQ(commandsNot(false), QStringList());
    EXPECT_TRUE(enabled("menuDisconnect"));
    EXPECT_EQ(text("lblFirmwareVersion"), "Device Firmware: 10");
}

TEST_F(StatusExchange, OldAlgorithmAsksForTheNewest)
{
    // 0x0011 is below the newest algorithm, 0012.
    pedal.state().algorithmVersion = 0x0011;
    start({&pedal});
    link();
    EXPECT_EQ(prompt.messages,
              QStringList({"Upload the latest version of Vadrelon MK3 algorithm:\r\nUpload Vadrelon MK3 0012"}));
    // The effect window is not opened, and Upload stays enabled so that the newer algorithm can be
    // sent.
    EXPECT_FALSE(editor->windows.effect().isVisible());
    EXPECT_TRUE(enabled("btnUpload"));
}

// A reply that cannot be trusted is refused whole: one message, the windows as they were,
// nothing sent to the pedal, and the effect window as live as before.
TEST_F(StatusExchange, RepliesThatCannotBeTrustedChangeNothing)
{
    // Each case names a fault, injects it into the pedal, and gives the single message the editor
    // must show.
    struct Case {
        const char *what;
        std::function<void(sim::VirtualPedal &)> fault;
        const char *message;
    };
    // A reply cut at 100 bytes must be reported as 25 of 90 values, and a reply with 60 values as
    // 60 of 90. The bad effect numbers 1 and 10 are shown as two hex digits, 01 and 0A.
    const Case cases[] = {
        {"silent pedal", [](sim::VirtualPedal &p) { p.faults().silent = true; },
         "The pedal did not answer the status request. Check that it is powered and linked, then try again."},
        {"short reply", [](sim::VirtualPedal &p) { p.faults().cutReplyAfterBytes = 100; },
         "The pedal's answer was incomplete (25 of 90 values). Check the cable and press Request to try again."},
        {"garbled digits", [](sim::VirtualPedal &p) { p.faults().garbleReplyDigits = true; },
         "The pedal's answer was garbled (value 1 was \"kh\"). Press Request to try again."},
        {"garbled bytes without framing", [](sim::VirtualPedal &p) { p.faults().garbleReply = true; },
         "The pedal's answer was garbled (value 1 was \"khWPjWPk…\"). Press Request to try again."},
        {"only 60 values", [](sim::VirtualPedal &p) { p.faults().replyValueCount = 60; },
         "The pedal's answer was incomplete (60 of 90 values). Check the cable and press Request to try again."},
        {"a value of -1",
         [](sim::VirtualPedal &p) {
             // replyValueTexts counts from 0, but the message counts from 1. Index 25 is reported
             // as value 26, index 0 below as value 1, and index 40 as value 41.
             p.faults().replyValueTexts = {{25, "-1"}};
         },
         "The pedal's answer was garbled (value 26 was \"-1\"). Press Request to try again."},
        {"a firmware of x1",
         [](sim::VirtualPedal &p) {
             p.faults().replyValueTexts = {{0, "x1"}};
         },
         "The pedal's answer was garbled (value 1 was \"x1\"). Press Request to try again."},
        {"a value above 255",
         [](sim::VirtualPedal &p) {
             p.faults().replyValueTexts = {{40, "300"}};
         },
         "The pedal's answer was garbled (value 41 was \"300\"). Press Request to try again."},
        {"a stray CR LF first", [](sim::VirtualPedal &p) { p.faults().replyPrefix = "\r\n"; },
         "The pedal's answer was garbled (value 1 was \"\"). Press Request to try again."},
        {"no answer to a second request", [](sim::VirtualPedal &p) { p.faults().statusRequestsAnswered = 1; },
         "The pedal did not answer the status request. Check that it is powered and linked, then try again."},
        {"a late answer", [](sim::VirtualPedal &p) { p.faults().answerDelayMs = 400; },
         "The pedal did not answer the status request. Check that it is powered and linked, then try again."},
        {"algorithm not BCD", [](sim::VirtualPedal &p) { p.state().algorithmVersion = 0x001A; },
         "The pedal reported an algorithm version that is not valid (001A)."},
        {"effect beyond the catalogue", [](sim::VirtualPedal &p) { p.state().effectNumber = 1; },
         "The pedal reported an effect number that is not valid (01)."},
        {"effect above 9", [](sim::VirtualPedal &p) { p.state().effectNumber = 10; },
         "The pedal reported an effect number that is not valid (0A)."},
    };
    // Every case gets its own pedal and editor, so one fault cannot leak into the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim::VirtualPedal p;
        p.state().parameters[0] = 0x3FC000; // Dry at 91 degrees
        start({&p});
        link();
        // The first link reads a trusted reply, which sets the baseline values that a refused
        // reply must leave alone.
        ASSERT_EQ(text("lblFirmwareVersion"), "Device Firmware: 11");
        prompt.messages.clear();
        // Forgets the first link's bytes, so only what the Request button sends is compared.
        p.clearReceived();
        p.state().parameters[0] = 0; // what a trusted reply would now move the knob to
        // Firmware 12 would change the label if the faulty reply were taken.
        p.state().firmwareVersion = 12;
        c.fault(p);
        click("btnRequest");
        ASSERT_TRUE(settle());
        EXPECT_EQ(prompt.messages, QStringList({c.message}));
        // Both version labels and the dial keep the values from the first link.
        EXPECT_EQ(text("lblFirmwareVersion"), "Device Firmware: 11");
        EXPECT_EQ(text("lblAlgorithmVersion"), "Device Algorithm: 0012");
        EXPECT_EQ(find<DialWidget>("dialDry")->angle(), 91);
        // Waits 150 ms so that any late message to the pedal would have arrived before the check.
        QTest::qWait(150);
        EXPECT_EQ(received(p), QStringList({"02 00"})) << "nothing sent but the request";
        EXPECT_TRUE(enabled("btnRequest"));
        // The link is idle again, so the periodic read is back.
        EXPECT_TRUE(periodicReadRuns(p)) << "linked and idle again";
        p.clearReceived();
        // Turning the dial sends a live message once the paced message has gone out, which proves
        // the effect window still drives the pedal.
        find<DialWidget>("dialDry")->setAngle(0);
        ASSERT_TRUE(waitFor([&] { return !editor->session.link().hasPacedMessage(); }));
        EXPECT_EQ(received(p), QStringList({"01 00 25 00 6A 80 00"})) << "the effect window is still live";
        editor.reset();
        driver.detach(&p);
    }
}

// A later firmware may append values to its reply: what follows the 90th is traced, not held
// against the reply.
TEST_F(StatusExchange, WhatFollowsTheNinetiethValueIsTracedAndTheReplyTaken)
{
    // The suffixes are a value with line end, a bare line end, and text with line end.
    for (const char *suffix : {"7\r\n", "\r\n", "OK\r\n"}) {
        SCOPED_TRACE(suffix);
        sim::VirtualPedal p;
        start({&p});
        link();
        prompt.messages.clear();
        p.state().parameters[0] = 0x3FC000; // Dry at 91 degrees
        p.state().firmwareVersion = 12;
        p.faults().replySuffix = suffix;
        click("btnRequest");
        ASSERT_TRUE(settle());
        EXPECT_EQ(prompt.messages, QStringList());
        // The reply is taken whole: the firmware label moves to 12 and no message appears.
        EXPECT_EQ(text("lblFirmwareVersion"), "Device Firmware: 12");
        EXPECT_EQ(find<DialWidget>("dialDry")->angle(), 91);
        // The extra bytes are traced as upper-case hex. For example, "7\r\n" is traced as 370D0A
        // and "OK\r\n" as 4F4B0D0A.
        EXPECT_TRUE(logHas(QStringLiteral("bytes after the reply's 90 values, ignored: ") +
                           QString::fromLatin1(QByteArray(suffix).toHex().toUpper())));
    }
}

// After a status read that failed, the window's values are not the pedal's: storing them
// would wipe what the pedal holds.
TEST_F(StatusExchange, CommandsThatStoreTheWindowsValuesWaitForAReadOfThePedal)
{
    const QString refused = "The pedal's settings have not been read since it was linked, so the editor does not "
                            "know what it would store. Press Request, then try again.";
    // These three commands store the window's values on the pedal.
    for (const char *button : {"btnSaveParameters", "btnAssign", "btnSetFootswitchMode"}) {
        SCOPED_TRACE(button);
        sim::VirtualPedal p;
        // A silent pedal makes the link's status read fail, so the window holds no values read
        // from the pedal.
        p.faults().silent = true;
        start({&p});
        link();
        prompt.messages.clear();
        p.clearReceived();
        // A yes is queued so that any question would be answered; the refusal must come before any
        // question.
        prompt.answers = {true};
        click(button);
        ASSERT_TRUE(settle());
        EXPECT_EQ(prompt.messages, QStringList({refused})) << "refused before any question";
        // A refused command sends nothing at all.
        EXPECT_TRUE(received(p).isEmpty());

        // With the pedal answering again, a manual Request succeeds and unlocks the command.
        p.faults().silent = false;
        click("btnRequest");
        ASSERT_TRUE(settle());
        prompt.messages.clear();
        prompt.answers = {true};
        click(button);
        ASSERT_TRUE(settle());
        // Two messages arrive at the pedal: the request first, then the command.
        EXPECT_EQ(received(p).size(), 2) << "the request, then the command";
        EXPECT_FALSE(prompt.messages.contains(refused));

        trigger("menuDisconnect");
        p.faults().silent = true;
        link(); // a new link whose read fails: what was read before does not count
        prompt.messages.clear();
        // The refusal needs no exchange, so it is checked without settling.
        click(button);
        EXPECT_EQ(prompt.messages, QStringList({refused}));
        editor.reset();
        driver.detach(&p);
    }
}

TEST_F(StatusExchange, AReplySplitAcrossReadsIsGatheredWhole)
{
    timing.scale = 1.0; // the reply's gaps are real time
    // The cuts are tried near the start, in the middle and near the end of the reply.
    for (int at : {1, 37, 200, 359}) {
        SCOPED_TRACE(at);
        sim::VirtualPedal p;
        p.faults().answerDelayMs = 250; // after the request's pause: the pieces are gathered
        // Cuts the reply at byte at and at+2, with splitReplyGapMs between the pieces.
        p.faults().splitReplyAtBytes = {at, at + 2};
        p.faults().splitReplyGapMs = 60;
        start({&p});
        link();
        EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join('|').toStdString();
        // The gathered values must equal the parse of the exact reply this pedal builds, all 90 of
        // them.
        EXPECT_EQ(editor->session.device.statusValues, readStatusReply(sim::buildStatusReply(p.state())).values);
        EXPECT_EQ(editor->session.device.statusValues.size(), 90);
        EXPECT_EQ(text("lblAlgorithmVersion"), "Device Algorithm: 0012");
        editor.reset();
        driver.detach(&p);
    }
}

TEST_F(StatusExchange, BytesFromBeforeTheRequestAreNotItsReply)
{
    start({&pedal});
    link();
    prompt.messages.clear();
    emit pedal.toHost("7\r\n"); // a value left over, not yet taken by the periodic read
    click("btnRequest");
    ASSERT_TRUE(settle());
    // The stray bytes are neither counted into the reply nor reported.
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join('|').toStdString();
    EXPECT_EQ(text("lblFirmwareVersion"), "Device Firmware: 11");
    EXPECT_EQ(editor->session.device.statusValues.size(), 90);
}

TEST_F(StatusExchange, OptionMarksFollowThePedal)
{
    struct Case {
        quint8 midi;
        int checkedChannel; // -1: none
        quint8 storage;
        bool store;
        quint8 instrument;
        bool guitar;
    };
    // Channel values 0 to 16 check the item with that index, 255 checks item 0, and 17 checks
    // none. Storage 1 checks Store and 0 checks Do Not Store. Instrument 255 marks Guitar and 186
    // marks Bass.
    const Case cases[] = {
        {0, 0, 0, false, 255, true},    {255, 0, 1, true, 186, false}, {5, 5, 1, true, 255, true},
        {16, 16, 0, false, 186, false}, {17, -1, 0, false, 255, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.midi);
        sim::VirtualPedal p;
        p.state().midiChannel = c.midi;
        p.state().bypassStorage = c.storage;
        p.state().instrument = c.instrument;
        start({&p});
        link();
        const QList<QAction *> channels = find<QMenu>("menuMIDIchannel")->actions();
        // The channel menu always has 17 items.
        ASSERT_EQ(channels.size(), 17);
        for (int i = 0; i < channels.size(); ++i)
            EXPECT_EQ(channels[i]->isChecked(), i == c.checkedChannel) << i;
        EXPECT_EQ(action("menuStoreBypassStatus")->isChecked(), c.store);
        EXPECT_EQ(action("menuDoNotStoreBypassStatus")->isChecked(), !c.store);
        EXPECT_EQ(action("menuGuitar")->isChecked(), c.guitar);
        EXPECT_EQ(action("menuBass")->isChecked(), !c.guitar);
        EXPECT_EQ(editor->session.device.instrumentCode, c.instrument);
        // The trace shows the raw channel byte, for example "MIDI channel: 255".
        EXPECT_TRUE(logHas(QStringLiteral("MIDI channel: %1").arg(c.midi)));
        editor.reset();
        driver.detach(&p);
    }
}

TEST_F(StatusExchange, OptionCommandsSendTheirMessages)
{
    start({&pedal});
    link();
    // Forgets the link's status request so that only the option messages are compared.
    pedal.clearReceived();
    const QList<QAction *> channels = find<QMenu>("menuMIDIchannel")->actions();
    // Picks the first, a middle and the last channel item.
    for (int i : {0, 10, 16}) {
        channels[i]->trigger();
        ASSERT_TRUE(settle());
    }
    trigger("menuStoreBypassStatus");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(action("menuStoreBypassStatus")->isChecked());
    EXPECT_FALSE(action("menuDoNotStoreBypassStatus")->isChecked());
    trigger("menuDoNotStoreBypassStatus");
    ASSERT_TRUE(settle());
    // Each channel item sends 07 followed by its index as a hex byte: 10 becomes 0A and 16 becomes
    // 10. Store sends 10 01 and Do Not Store sends 10 FF.
    EXPECT_EQ(received(pedal), QStringList({"07 00", "07 0A", "07 10", "10 01", "10 FF"}));
    EXPECT_TRUE(logHas("0700"));
    // Item 16 is traced as OMNI.
    EXPECT_TRUE(logHas("Midi channel: OMNI"));
    // Only the channel sent last keeps its check mark.
    for (int i = 0; i < channels.size(); ++i)
        EXPECT_EQ(channels[i]->isChecked(), i == 16) << "the channel the pedal was told last, item " << i;
}

TEST_F(StatusExchange, AMemoryDumpIsListedWholeByThePeriodicRead)
{
    pedal.setLineRate(true); // the dump takes its real time and arrives over many ticks
    // Byte i holds the low 8 bits of i*7. The last one, 16383*7 = 114681, is 0xF9, so the listing
    // ends with "16383: F9".
    QByteArray eeprom(16384, '\0');
    for (int i = 0; i < eeprom.size(); ++i)
        eeprom[i] = static_cast<char>(i * 7);
    pedal.setEeprom(0x50, eeprom);
    start({&pedal});
    link();
    // Puts the dump command on the link as a send job; run must accept it for the dump to start.
    ASSERT_TRUE(editor->session.link().run(std::make_unique<SendJob>(QByteArray::fromHex("0C5000000000"), 0)));
    // Waits up to 10 s for the last address, zero-padded to two hex digits, to be listed.
    ASSERT_TRUE(waitFor(
        [&] { return logHas("16383: " + QString::number(quint8(16383 * 7), 16).toUpper().rightJustified(2, '0')); },
        10000));
    EXPECT_TRUE(logHas("0: 00"));
    EXPECT_TRUE(logHas("1: 07"));
    // The dump arrives over many reads, but no part of it may be traced as incomplete.
    EXPECT_FALSE(log().join('\n').contains("incomplete"));
}

class Console : public Fixture {};

TEST_F(Console, CtrlShiftPOpensItAndNothingElseDoes)
{
    start({});
    // The window is shown and activated so that the key clicks reach it.
    w().show();
    QApplication::setActiveWindow(&w());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));
    // P alone, with Ctrl, or with Shift leaves the console hidden.
    for (Qt::KeyboardModifiers mods :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier),
          Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        QTest::keyClick(&w(), Qt::Key_P, mods);
        EXPECT_FALSE(editor->windows.console().isVisible());
    }
    // Only Ctrl+Shift+P opens the console.
    QTest::keyClick(&w(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(editor->windows.console().isVisible());
}

TEST_F(Console, InfoTracesTheVersionEveryTime)
{
    start({});
    // Emitting aboutToShow twice counts as two openings of the Info menu, so the version is traced
    // twice.
    emit find<QMenu>("menuInfo")->aboutToShow();
    emit find<QMenu>("menuInfo")->aboutToShow();
    EXPECT_EQ(log().count("current app version: 1.15.0.0"), 2);
}

// A trace wider than the log (an address, a long error) must not open the log scrolled
// sideways to its end, every line's beginning hidden.
TEST_F(Console, LongLinesLeaveTheViewAtTheirBeginning)
{
    start({});
    // The prefix plus 300 x characters is wider than the log view.
    const QString wide = "Update check failed: " + QString(300, QLatin1Char('x'));
    // Printed before the console opens, so opening it must not scroll sideways.
    editor->session.log().print(wide);
    ConsoleWindow &console = editor->windows.console();
    console.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&console));
    auto *memo = find<QPlainTextEdit>("Memo1");
    QScrollBar *sideways = memo->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0) << "the line is wider than the view";
    EXPECT_EQ(sideways->value(), 0) << "opened";
    editor->session.log().print(wide);
    EXPECT_EQ(sideways->value(), 0) << "a line added";
    // Putting the keyboard in the log must not scroll sideways either.
    memo->setFocus();
    ASSERT_TRUE(waitFor([&] { return memo->hasFocus(); }));
    EXPECT_EQ(sideways->value(), 0) << "the keyboard in the log";
    // Vertically, the view still sits at the last line.
    EXPECT_EQ(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());
    // With everything selected, a new line must keep the selection.
    memo->selectAll();
    editor->session.log().print("more");
    EXPECT_TRUE(memo->textCursor().hasSelection()) << "a line added keeps what the player selected";
}

TEST_F(Console, ShowsTheLogAndFollowsScroll)
{
    start({});
    ConsoleWindow &console = editor->windows.console();
    console.show();
    auto *memo = find<QPlainTextEdit>("Memo1");
    // A hundred lines overflow the view, so the vertical bar has a range.
    for (int i = 0; i < 100; ++i)
        editor->session.log().print(QString::number(i));
    QScrollBar *bar = memo->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    // Scroll Top moves the view to the first line.
    click("btnScrollTop");
    EXPECT_EQ(bar->value(), 0);
    // The new-version window has a CheckBox1 of its own.
    auto *scroll = console.findChild<QCheckBox *>("CheckBox1");
    // With scrolling unchecked, printing leaves the view where it is.
    scroll->setChecked(false);
    editor->session.log().print("quiet");
    EXPECT_EQ(bar->value(), 0) << "with scroll off the view stays";
    scroll->setChecked(true);
    // With scrolling checked, appendLine still does not move the view, unlike print.
    editor->session.log().appendLine("direct");
    EXPECT_EQ(bar->value(), 0) << "a direct line does not move the view";
    // An empty print scrolls to the end and adds an empty last line.
    editor->session.log().print("");
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(memo->toPlainText().split('\n').last(), "");
    click("btnClear");
    // Clear empties the log behind the view as well.
    EXPECT_TRUE(log().isEmpty());
    editor->session.log().print("first");
    // After clearing, the text starts again with no leading line break.
    EXPECT_EQ(memo->toPlainText(), "first");
}

class Settings : public Fixture {};

// A failed live message is no command the user waits on: its driver text is shown only while
// Report USB Errors is checked, and traced either way.
TEST_F(Settings, ReportUsbErrorsDecidesWhetherAFailedLiveMessageIsShown)
{
    // Runs with reporting on, then off.
    for (const bool report : {true, false}) {
        SCOPED_TRACE(report);
        sim::VirtualPedal p;
        start({&p});
        link();
        // Toggles only when the check mark differs from this pass's setting.
        if (action("menuReportUSBErrors")->isChecked() != report)
            trigger("menuReportUSBErrors");
        prompt.messages.clear();
        // The next driver call fails with FT_OTHER_ERROR. Toggling the split switch makes that
        // call the write of a live message.
        driver.failNextCall(FT_OTHER_ERROR);
        find<QPushButton>("swtSplit")->toggle();
        const QStringList shown = report ? QStringList({"FT_Write - Other error ..."}) : QStringList();
        EXPECT_EQ(prompt.messages, shown);
        EXPECT_TRUE(logHas("FT_Write - Other error ..."));
        // A failed live message does not drop the link.
        EXPECT_TRUE(editor->session.link().isLinked());
        editor.reset();
        driver.detach(&p);
    }
}

TEST_F(Settings, ReportUsbErrorsWritesItsFileOnlyWhileItExists)
{
    start({});
    const QString file = docs.path() + "/NEROV/Vadrelon MK3/ReportUSBErrors.txt";
    // The first toggle unchecks the item and writes NO into the existing file.
    trigger("menuReportUSBErrors");
    EXPECT_FALSE(action("menuReportUSBErrors")->isChecked());
    EXPECT_EQ(readFile(file), "NO");

    // Once the file is gone, toggling flips the check mark, but the file is not written and the
    // stored setting stays false.
    QFile::remove(file);
    trigger("menuReportUSBErrors");
    EXPECT_TRUE(action("menuReportUSBErrors")->isChecked());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(editor->settings.reportUsbErrorsSetting);
}

TEST_F(Settings, ALookAppliesAtOnceAndAtTheNextStart)
{
    start({});
    const QString styleFile = docs.path() + "/NEROV/style.txt";
    // A fresh docs folder has no style file.
    EXPECT_FALSE(QFile::exists(styleFile));
    const QString look0 = qApp->styleSheet();
    EXPECT_FALSE(look0.isEmpty()) << "look 0 applies without a style.txt";
    // Choosing look 3 applies it and writes "3" to the style file.
    find<QMenu>("menuLook")->actions().at(3)->trigger();
    EXPECT_EQ(readFile(styleFile), "3");
    const QString look3 = qApp->styleSheet();
    EXPECT_NE(look3, look0);

    // The editor is dropped and the application style cleared, so the style seen after the next
    // start can only have come from the style file.
    editor.reset();
    qApp->setStyleSheet(QString());
    start({});
    EXPECT_EQ(qApp->styleSheet(), look3);
    // The menu names each look, index first, and marks the one in use.
    QMenu *looks = find<QMenu>("menuLook");
    // aboutToShow fills in each look's name and marks the current one.
    emit looks->aboutToShow();
    EXPECT_EQ(looks->actions().at(0)->text(), "0 Light");
    EXPECT_EQ(looks->actions().at(1)->text(), "1 Graphite");
    for (int i = 0; i < looks->actions().size(); ++i)
        EXPECT_EQ(looks->actions().at(i)->isChecked(), i == 3) << i;
    // Choosing another look moves the check mark to it.
    looks->actions().at(1)->trigger();
    EXPECT_TRUE(looks->actions().at(1)->isChecked());
    EXPECT_FALSE(looks->actions().at(3)->isChecked());
}

// The menu bar's overflow button is given its icon late (reading it at start-up loads every
// image plugin); when a look squeezes the bar, the button still shows the style's own icon.
TEST_F(Settings, TheMenuBarsOverflowIconIsTheStylesOwn)
{
    start({});
    // The menu bar's extension button is found by the internal object name Qt gives it.
    auto *overflow = w().menuBar()->findChild<QToolButton *>(QStringLiteral("qt_menubar_ext_button"));
    ASSERT_NE(overflow, nullptr);
    const QImage shown = overflow->icon().pixmap(16, 16).toImage();
    // The reference icon comes from a fresh QCommonStyle.
    const QImage own =
        QCommonStyle().standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16, 16).toImage();
    ASSERT_FALSE(own.isNull());
    // Both images are converted to one format, so they compare by pixels alone.
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), own.convertToFormat(QImage::Format_ARGB32));
}

// In every look the effect list shows that it has the keyboard, and which entry Return would
// take, before an arrow key has selected one.
TEST_F(Settings, TheEffectListShowsTheKeyboardInEveryLook)
{
    start({});
    w().show();
    w().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));
    auto *list = find<QListWidget>("lstEffects");
    // Makes row 0 current without selecting it, so the only visible cue is the focus outline.
    list->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    ASSERT_TRUE(list->selectedItems().isEmpty());
    const QList<QAction *> looks = find<QMenu>("menuLook")->actions();
    for (int i = 0; i < looks.size(); ++i) {
        SCOPED_TRACE(i);
        looks.at(i)->trigger();
        // Grabs the list once without the keyboard and once with it, in each look.
        list->clearFocus();
        const QImage away = list->grab().toImage();
        list->setFocus();
        ASSERT_TRUE(waitFor([&] { return list->hasFocus(); }));
        const QImage focused = list->grab().toImage();
        // The list's border, along its foot below every entry.
        const QRect foot(0, list->height() - 2, list->width(), 2);
        // The two-pixel strip along the bottom must differ between the unfocused and focused
        // grabs.
        EXPECT_NE(away.copy(foot), focused.copy(foot));
        // The entry's outline, inside the border.
        const QRect row = list->visualItemRect(list->item(0))
                              .translated(list->viewport()->mapTo(list, QPoint(0, 0)))
                              .adjusted(4, 0, -4, 0);
        // The entry rectangle is mapped from viewport to list coordinates and narrowed 4 px on
        // each side, so the comparison stays inside the border.
        EXPECT_NE(away.copy(row), focused.copy(row));
    }
}

// In every look the preset list is a field like the effect list, not a patch of the window's
// background without an edge (the console's log has colours of its own), and both show when
// they have the keyboard.
TEST_F(Settings, ThePresetListAndTheLogShowTheKeyboardInEveryLook)
{
    start({});
    // Opens the preset library so that lstLibrary exists and is visible.
    trigger("menuPresetLibrary");
    // Shows the console so that its Memo1 log can be checked.
    editor->windows.console().show();
    auto *effects = find<QListWidget>("lstEffects");
    // A point inside a field, below what it lists.
    const auto inside = [](QAbstractScrollArea *view, const QImage &image) {
        // Takes the pixel in the viewport's horizontal middle, 4 px above its bottom, in the
        // view's own coordinates.
        const QWidget *port = view->viewport();
        return image.pixelColor(port->mapTo(view, QPoint(port->width() / 2, port->height() - 4)));
    };
    const QList<QAction *> looks = find<QMenu>("menuLook")->actions();
    const struct {
        const char *name;
        bool field;
    } cases[] = {{"lstLibrary", true}, {"Memo1", false}};
    // The library must match the effect list's field colour; the log is checked only for its focus
    // cue.
    for (const auto &c : cases) {
        auto *view = find<QAbstractScrollArea>(c.name);
        ASSERT_TRUE(waitFor([&] { return view->isVisible(); }));
        // The view's own window is activated so that setFocus can take effect.
        view->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
        for (int i = 0; i < looks.size(); ++i) {
            SCOPED_TRACE(QString("%1 in look %2").arg(c.name).arg(i).toStdString());
            looks.at(i)->trigger();
            view->clearFocus();
            const QImage away = view->grab().toImage();
            if (c.field) {
                // Unfocused, the library's empty area must be the same colour as the effect
                // list's.
                EXPECT_EQ(inside(view, away), inside(effects, effects->grab().toImage()));
            }
            view->setFocus();
            ASSERT_TRUE(waitFor([&] { return view->hasFocus(); }));
            const QRect foot(0, view->height() - 2, view->width(), 2);
            // The bottom strip must change when the view gains the keyboard.
            EXPECT_NE(away.copy(foot), view->grab().toImage().copy(foot));
        }
    }
}

// Every menu opens from the keyboard: Alt and its letter, or F10 for the first.
TEST_F(Settings, MenusOpenFromTheKeyboard)
{
    start({});
    w().show();
    w().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));
    const struct {
        Qt::Key key;
        const char *menu;
    } cases[] = {{Qt::Key_F, "menuFile"},
                 {Qt::Key_C, "menuConnection"},
                 {Qt::Key_S, "menuSettings"},
                 {Qt::Key_U, "menuFirmwareUpgrade"},
                 {Qt::Key_I, "menuInfo"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.menu);
        // Alt and the menu's letter must open that menu.
        QTest::keyClick(&w(), c.key, Qt::AltModifier);
        EXPECT_TRUE(waitFor([&] { return find<QMenu>(c.menu)->isVisible(); }));
        find<QMenu>(c.menu)->close();
        // Each menu is closed before the next key is tried.
        ASSERT_TRUE(waitFor([&] { return !find<QMenu>(c.menu)->isVisible(); }));
    }
    // F10 alone opens the first menu, File.
    QTest::keyClick(&w(), Qt::Key_F10);
    EXPECT_TRUE(waitFor([&] { return find<QMenu>("menuFile")->isVisible(); }));
    find<QMenu>("menuFile")->close();
}

// A setting that cannot be made, read or written is shown once, when its step runs, and the
// editor goes on with the defaults.
TEST_F(Settings, FailuresAreShownInTheOrderOfTheirSteps)
{
    const QString maker = docs.path() + "/NEROV";
    const QString product = maker + "/Vadrelon MK3";
    const QString show = product + "/ShowMessageVersionAtStartup.txt";
    const QString report = product + "/ReportUSBErrors.txt";
    const QString style = maker + "/style.txt";
    // Expected message openings, with the path in the platform's separators.
    const auto reading = [](const QString &path) {
        return QStringLiteral("Error reading file \"%1\": ").arg(QDir::toNativeSeparators(path));
    };
    const auto writing = [](const QString &path) {
        return QStringLiteral("Error writing file \"%1\": ").arg(QDir::toNativeSeparators(path));
    };
    struct Case {
        const char *what;
        std::function<void()> block;
        QStringList startUp;  // how the messages begin; the system's reason follows
        QStringList commands; // after both check-mark commands and a look
    };
    // When the maker folder is a file, start-up fails to create the folder and subfolder, then
    // fails to write both default files. Afterwards only the look's write fails, since the
    // check-mark commands write only a file that exists. When each settings file is a folder,
    // every read fails at start and every write fails later.
    const Case cases[] = {
        {"the maker folder is a file",
         [&] { writeFile(maker, "x"); },
         {"Error creating folder: ", "Error creating subfolder: ", writing(show), writing(report)},
         {writing(style)}},
        {"every settings file is a folder",
         [&] {
             for (const QString &p : {show, report, style})
                 QDir().mkpath(p);
         },
         {reading(show), reading(report), reading(style)},
         {writing(show), writing(report), writing(style)}},
    };
    // Requires exactly one message per head, each starting with its head and followed by the
    // system's reason, then clears the messages for the next step.
    const auto expectMessages = [&](const QStringList &heads) {
        ASSERT_EQ(prompt.messages.size(), heads.size()) << prompt.messages.join('|').toStdString();
        for (int i = 0; i < heads.size(); ++i)
            EXPECT_TRUE(prompt.messages[i].startsWith(heads[i]) && prompt.messages[i].size() > heads[i].size())
                << prompt.messages[i].toStdString();
        prompt.messages.clear();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's block, whether it was a file or a folder.
        QFile::remove(maker);
        QDir(maker).removeRecursively();
        c.block();
        start({});
        expectMessages(c.startUp);
        // Both check marks keep their default of checked despite the failures.
        EXPECT_TRUE(action("menuShowUpdateMsg")->isChecked());
        EXPECT_TRUE(action("menuReportUSBErrors")->isChecked());
        trigger("menuShowUpdateMsg");
        trigger("menuReportUSBErrors");
        // Choosing look 2 makes the editor write the style file.
        find<QMenu>("menuLook")->actions().at(2)->trigger();
        expectMessages(c.commands);
        editor.reset();
        // Clears the application-wide style so that the next case starts from none.
        qApp->setStyleSheet(QString());
    }
}

TEST_F(Settings, StyleFileThatIsNotAWholeNumberFallsBackToLookZero)
{
    QDir().mkpath(docs.path() + "/NEROV");
    // The trailing line break makes the content something other than a whole number.
    writeFile(docs.path() + "/NEROV/style.txt", "3\n");
    start({});
    const QString fallback = qApp->styleSheet();
    EXPECT_FALSE(fallback.isEmpty()) << "a look is applied, not none";
    find<QMenu>("menuLook")->actions().at(0)->trigger();
    // Choosing look 0 leaves the style unchanged, which shows the fallback was look 0.
    EXPECT_EQ(qApp->styleSheet(), fallback) << "and it is look 0's";
}

// A screen reader finds every control the keyboard reaches in every window by a name. On
// Linux a drop-down list is spoken by its entry, so what it chooses comes from its label.
class ScreenReader : public Fixture {};

TEST_F(ScreenReader, EveryControlTheKeyboardReachesHasAName)
{
    start({&pedal});
    link();
    w().show();
    trigger("menuPresetLibrary");
    // Shows every side window so that its controls count too.
    for (QWidget *side : std::initializer_list<QWidget *>{&editor->windows.console(), &editor->windows.effect(),
                                                          &editor->windows.firmware(), &editor->windows.noteCut()})
        side->show();
    int checked = 0;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // Only windows that are open take part.
        if (!top->isVisible())
            continue;
        for (QWidget *c : top->findChildren<QWidget *>()) {
            // A control that hands its focus on (an editable list's line) is reached as the other.
            if (!c->isVisible() || !(c->focusPolicy() & Qt::TabFocus) || c->focusProxy())
                continue;
            // Counts each control that Tab can reach.
            ++checked;
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(c);
            ASSERT_NE(a, nullptr) << c->objectName().toStdString();
            EXPECT_FALSE(a->text(QAccessible::Name).isEmpty())
                << top->objectName().toStdString() << " " << c->metaObject()->className() << " "
                << c->objectName().toStdString();
        }
    }
    // A count of 50 or fewer means some windows were not shown.
    EXPECT_GT(checked, 50) << "the windows were not all shown";

    const struct {
        const char *list;
        const char *label;
    } lists[] = {{"cmbSemitonesVariation", "Semitones"},
                 {"cmbVariableWavePitch", "1st Harmonic Pitch"},
                 {"cmbAssignCtrlUNO", "Control I"},
                 {"cmbAssignRemote", "Remote Footswitch"},
                 {"cmbI2Caddr", "E2P addr"}};
    // Each listed drop-down must have a label relation whose name matches the expected text.
    for (const auto &l : lists) {
        QStringList labels;
        for (const auto &relation :
             QAccessible::queryAccessibleInterface(find<QComboBox>(l.list))->relations(QAccessible::Label))
            labels << relation.first->text(QAccessible::Name);
        EXPECT_TRUE(labels.contains(QString::fromLatin1(l.label))) << l.list << ": " << labels.join('|').toStdString();
    }
}
