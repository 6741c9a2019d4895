/*
 * Drives the effect window through the whole editor on virtual pedals and checks both what each
 * control shows and which messages reach the pedal. Each test starts the editor with start() and
 * links. Most then clear what the pedal received, so sent() holds only the bytes their own action
 * caused. flush() waits for the knob's pacing period and any exchange to end before the bytes are
 * compared. A parameter write appears as 01, a two-byte address high byte first and a four-byte
 * value, and the status request appears as 02 00. Tests that loop over cases make a fresh pedal
 * and editor for each case and drop both at the end of each pass.
 */
#include "editorfixture.h"

#include "device/jobs.h"
#include "effect/dialmapping.h"
#include "ui/dialwidget.h"
#include "ui/editor.h"
#include "ui/effectwindow.h"
#include "ui/mainwindow.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace vadrelon;

namespace {

// The pedal's parameter values as it reports them, block order.
enum : int {
    // Numbered from 0 in declaration order, so Dry is 0, Split 8 and DryHpf 15; the tests use them
    // as indexes into the virtual pedal's parameters and into session.live.
    Dry,
    SubMix,
    Minus1,
    Minus2,
    Wave,
    LowPass,
    HighPass,
    Harmonic,
    Split,
    Range,
    InputLevel,
    Pitch,
    Clip,
    DominantCut,
    HighCut,
    DryHpf
};

} // namespace

// Its linkAndClear and sent hide the fixture's members of the same names, and both work on the
// member pedal only.
class EffectWindowTest : public test::EditorFixture {
public:
    // Forgets everything the link caused on pedal, including the status request 02 00, so the next
    // sent() starts empty.
    void linkAndClear()
    {
        link();
        pedal.clearReceived();
    }
    // Lets the knob's period end and any exchange finish.
    void flush()
    {
        // A knob's message can wait out its period while no exchange runs, as in the turning-knob
        // test where nothing is sent until the period ends, so both conditions must be clear
        // before bytes are compared.
        ASSERT_TRUE(
            waitFor([&] { return !editor->session.link().hasPacedMessage() && !editor->session.link().busy(); }));
    }
    // Shorthand for the member pedal; the looping tests use received(p) instead because their
    // pedal is a local.
    QStringList sent() { return received(pedal); }
};

// Sets each kind of value the status reply carries, then checks that every control shows it and
// that linking writes none of it back.
TEST_F(EffectWindowTest, LinkingOpensItFilledFromThePedal)
{
    sim::PedalState &s = pedal.state();
    // 0x3FC000 is 510 × 0x2000, the level the comment names; its text below is 49.8 %.
    s.parameters[Dry] = 0x3FC000; // level 510: 91 degrees
    s.parameters[LowPass] = 12;   // step 12 of 24: 90 degrees
    s.parameters[HighPass] = 8;   // step 8 of 16: 89 degrees
    // 0x7FE000 is 1023 × 0x2000; the dial shows it at -45 degrees and as 99.9 %.
    s.parameters[InputLevel] = 0x7FE000;
    s.parameters[Wave] = 0x400000;
    s.parameters[Split] = 1;
    s.parameters[Pitch] = 0x800000; // "+12"
    s.parameters[HighCut] = 1;
    s.tuning = 1;
    s.semitones = -1;
    s.bypass = 1;
    s.footswitchMode = 3;
    s.assignFlags = {1, 0, 1, 0, 1};
    // The five entries feed UNO, DUE, TRE, QUATTRO and Remote in that order, as the checks below
    // bear out: 0x000A reads as Input Level, 0x000C as High Notes Cut and 0xFFFE as Bypass.
    s.assignAddresses = {0x000A, 0xFFFF, 0x000C, 0xFFFF, 0xFFFE};
    start({&pedal});
    link();

    ASSERT_TRUE(fx().isVisible());
    EXPECT_EQ(fx().windowTitle(), "Vadrelon MK3 0012[*]");
    EXPECT_FALSE(fx().isWindowModified());
    // The effect window sits one pixel past the main window's right frame edge, so the two stand
    // side by side.
    EXPECT_EQ(fx().pos().x(), w().frameGeometry().right() + 1);
    EXPECT_EQ(find<DialWidget>("dialDry")->angle(), 91);
    EXPECT_EQ(find<DialWidget>("dialLowPass")->angle(), 90);
    EXPECT_EQ(find<DialWidget>("dialHighPass")->angle(), 89);
    EXPECT_EQ(find<DialWidget>("dialInputLevel")->angle(), -45);
    // Under each knob the value the pedal holds, exactly, in a player's terms.
    EXPECT_EQ(find<DialWidget>("dialDry")->valueText(), "49.8 %");
    EXPECT_EQ(find<DialWidget>("dialLowPass")->valueText(), "12");
    EXPECT_EQ(find<DialWidget>("dialHighPass")->valueText(), "8");
    EXPECT_EQ(find<DialWidget>("dialInputLevel")->valueText(), "99.9 %");
    EXPECT_EQ(QApplication::focusWidget(), find<DialWidget>("dialDry")) << "Dry has the keyboard";
    // Sub Mix is left as the virtual pedal starts it, and its dial rests at -135 degrees.
    EXPECT_EQ(find<DialWidget>("dialSubMix")->angle(), -135);
    EXPECT_TRUE(find<QPushButton>("swtWave")->isChecked());
    EXPECT_TRUE(find<QPushButton>("swtSplit")->isChecked());
    EXPECT_EQ(find<QComboBox>("cmbVariableWavePitch")->currentText(), "+12");
    EXPECT_TRUE(find<QCheckBox>("chkHighNoteCut")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("chkDominantNoteCut")->isChecked());
    EXPECT_EQ(find<QComboBox>("cmbGuitarTuning")->currentText(), "Standard (EADGBE)");
    EXPECT_EQ(find<QComboBox>("cmbSemitonesVariation")->currentText(), "-1");
    EXPECT_EQ(editor->session.effect.semitoneVariation, -1);
    EXPECT_TRUE(find<QPushButton>("swtBypass")->isChecked());
    EXPECT_TRUE(find<QRadioButton>("chkChangePresetShortPress")->isChecked());
    EXPECT_TRUE(find<QRadioButton>("chkBypassLongPress")->isChecked());
    EXPECT_EQ(find<QComboBox>("cmbAssignCtrlUNO")->currentText(), "Input Level");
    EXPECT_EQ(find<QComboBox>("cmbAssignCtrlTRE")->currentText(), "High Notes Cut")
        << "the pedal's tuning makes it valid";
    EXPECT_EQ(find<QComboBox>("cmbAssignRemote")->currentText(), "Bypass");
    EXPECT_TRUE(editor->session.parameters.InputLevel.isAssigned);
    EXPECT_TRUE(find<DialWidget>("dial1stHarmonic")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("swtWave")->isEnabled());
    // The log shows each reported value as eight hex digits after a tab, and the semitone
    // variation -1 as the byte FF.
    EXPECT_TRUE(logHas("Dry: \t003FC000"));
    EXPECT_TRUE(logHas("Footswitch Mode: 3"));
    EXPECT_TRUE(logHas("Semitones variation: FF"));
    // What the pedal reported stays as it reported it, and nothing of it goes back.
    EXPECT_EQ(editor->session.parameters.LowPass.value, 12u);
    // Lets any pacing period run out, so that a write caused merely by filling the controls would
    // show up in the next check.
    flush();
    EXPECT_EQ(sent(), QStringList({"02 00"}));
}

// A fresh status request whose reply matches the controls must not turn into writes; only the
// request's own 02 00 reaches the pedal.
TEST_F(EffectWindowTest, AStatusReplyEqualToWhatIsShownSendsNothing)
{
    pedal.state().parameters[Dry] = 0x3FC000;
    // 0x600000 is what the window sends when Wave is switched off (see
    // EachControlSendsItsMessage), so here Wave shows off.
    pedal.state().parameters[Wave] = 0x600000;
    pedal.state().parameters[Split] = 1;
    pedal.state().parameters[LowPass] = 12;
    start({&pedal});
    linkAndClear();
    click("btnRequest");
    flush();
    EXPECT_EQ(sent(), QStringList({"02 00"}));
}

// Ten positions are set within one period, and only the last, 90 degrees, goes out: Dry's address
// 0x0025 with the value 0x3FC000.
TEST_F(EffectWindowTest, ATurningKnobSendsAtMostOneMessagePerPeriodWithTheLastPosition)
{
    start({&pedal});
    linkAndClear();
    for (int angle : {-120, -100, 180, 170, 160, 150, 140, 120, 100, 90})
        find<DialWidget>("dialDry")->setAngle(angle);
    EXPECT_TRUE(sent().isEmpty()) << "nothing before the period ends";
    flush();
    EXPECT_EQ(sent(), QStringList({"01 00 25 00 3F C0 00"}));
    EXPECT_TRUE(logHas("Send Dry string (standard par): 010025003FC000"));
    EXPECT_EQ(editor->session.parameters.Dry.value, 0x3FC000u);
}

// A player's hand goes from knob to knob faster than the period: PgUp on Dry, then on Sub Mix.
TEST_F(EffectWindowTest, TwoKnobsTurnedWithinAPeriodBothReachThePedal)
{
    start({&pedal});
    linkAndClear();
    // Sub Mix is pressed first, yet Dry's message is expected first: the two go out in the
    // parameters' block order, not in the order they were turned.
    QTest::keyClick(find<DialWidget>("dialSubMix"), Qt::Key_PageUp);
    QTest::keyClick(find<DialWidget>("dialDry"), Qt::Key_PageUp);
    flush();
    const QStringList got = sent();
    ASSERT_EQ(got.size(), 2) << got.join(" | ").toStdString();
    // Builds the start of a write to address; for Dry's 0x0025 it gives "01 00 25", the command
    // byte and then the address high byte first.
    const auto addressed = [](quint16 address) {
        return QString::asprintf("01 %02X %02X", address >> 8, address & 0xFF);
    };
    EXPECT_TRUE(got[0].startsWith(addressed(editor->session.parameters.Dry.address))) << "Dry, first in block order";
    EXPECT_TRUE(got[1].startsWith(addressed(editor->session.parameters.SubMix.address))) << "Sub Mix";
    EXPECT_EQ(pedal.state().parameters[Dry], editor->session.parameters.Dry.value) << "the pedal holds what is shown";
    EXPECT_EQ(pedal.state().parameters[SubMix], editor->session.parameters.SubMix.value);
}

// A value typed on a focused knob goes out as the exact level, not the nearest angle's; the knob
// shows its nearest angle and the exact value.
TEST_F(EffectWindowTest, ATypedValueSendsTheExactLevel)
{
    start({&pedal});
    linkAndClear();
    DialWidget *dry = find<DialWidget>("dialDry");
    dry->setFocus();
    // Return on a focused knob opens the value field edtDialValue, which then takes the keyboard.
    QTest::keyClick(dry, Qt::Key_Return);
    QLineEdit *field = find<QLineEdit>("edtDialValue");
    ASSERT_TRUE(field->hasFocus());
    field->clear();
    // Typed in the same form the knob shows its value, with the unit included.
    QTest::keyClicks(field, "49.8 %");
    QTest::keyClick(field, Qt::Key_Return);
    flush();
    EXPECT_EQ(sent(), QStringList({"01 00 25 00 3F C0 00"})) << "level 510, which no angle gives";
    EXPECT_EQ(pedal.state().parameters[Dry], 0x3FC000u);
    EXPECT_EQ(dry->valueText(), "49.8 %");
    // The knob moves to 91 degrees, the angle the first test shows for the same level, while its
    // text keeps the exact value.
    EXPECT_EQ(dry->angle(), 91);
    EXPECT_EQ(QApplication::focusWidget(), dry);

    // A step on a stepped knob goes out as the level its knob shows for that step.
    DialWidget *lowPass = find<DialWidget>("dialLowPass");
    lowPass->setFocus();
    // Enter from the keypad opens the field just as Return does.
    QTest::keyClick(lowPass, Qt::Key_Enter);
    field = find<QLineEdit>("edtDialValue");
    field->clear();
    QTest::keyClicks(field, "12");
    QTest::keyClick(field, Qt::Key_Return);
    flush();
    EXPECT_EQ(pedal.state().parameters[LowPass], 12u) << "the pedal reports the step it took";
    EXPECT_EQ(lowPass->valueText(), "12");
    EXPECT_EQ(editor->session.live[LowPass], 12u) << "kept as the pedal reports it";
}

// Escape, or text that is no value of the knob, sends nothing; the refusal says what the knob
// takes, in the field.
TEST_F(EffectWindowTest, ATypedValueThatIsNoValueOrEscapedSendsNothing)
{
    start({&pedal});
    linkAndClear();
    DialWidget *subMix = find<DialWidget>("dialSubMix");
    const int angle = subMix->angle();
    // A double-click four pixels above the knob's bottom edge also opens the field.
    QTest::mouseDClick(subMix, Qt::LeftButton, Qt::NoModifier, QPoint(subMix->width() / 2, subMix->height() - 4));
    QLineEdit *field = find<QLineEdit>("edtDialValue");
    field->clear();
    QTest::keyClicks(field, "120");
    QTest::keyClick(field, Qt::Key_Return);
    // The refusal replaces the typed text, and the field stays open for another try.
    EXPECT_EQ(field->text(), "\"120\" is not a level from 0 to 100 %");
    EXPECT_TRUE(field->isVisible());
    // These keys are never sent either, because Escape drops the field and leaves the angle where
    // it was.
    QTest::keyClicks(field, "60");
    QTest::keyClick(field, Qt::Key_Escape);
    flush();
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(subMix->angle(), angle);
    // The field may only go away once the event loop runs, so the check waits for it instead of
    // testing at once.
    EXPECT_TRUE(waitFor([&] { return fx().findChildren<QLineEdit *>().isEmpty(); })) << "the field has gone";
}

// A screen reader finds each knob by its caption, with its value as the text under it, and can
// turn it.
TEST_F(EffectWindowTest, AScreenReaderNamesEveryKnobAndReadsItsValue)
{
    // 0x400000 is 512 × 0x2000 and reads as 50.0 % below.
    pedal.state().parameters[Dry] = 0x400000;
    start({&pedal});
    linkAndClear();
    // Each knob must offer the Dial role, a non-empty name, the same value text as the label under
    // it, and a value interface through which it can be turned.
    for (DialWidget *dial : fx().findChildren<DialWidget *>()) {
        QAccessibleInterface *knob = QAccessible::queryAccessibleInterface(dial);
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ(knob->role(), QAccessible::Dial);
        EXPECT_FALSE(knob->text(QAccessible::Name).isEmpty()) << dial->objectName().toStdString();
        EXPECT_EQ(knob->text(QAccessible::Value), dial->valueText());
        ASSERT_NE(knob->valueInterface(), nullptr);
    }
    QAccessibleInterface *dry = QAccessible::queryAccessibleInterface(find<DialWidget>("dialDry"));
    EXPECT_EQ(dry->text(QAccessible::Name), "Dry");
    EXPECT_EQ(dry->text(QAccessible::Value), "50.0 %");
    // Setting the maximum through the accessibility interface goes out like a turn by hand and
    // leaves the pedal at 0x7FE000, the value the first test shows as 99.9 %.
    dry->valueInterface()->setCurrentValue(dry->valueInterface()->maximumValue());
    flush();
    EXPECT_EQ(pedal.state().parameters[Dry], 0x7FE000u) << "turned to the top";
    // Combos and switches are checked only for a non-empty accessible name.
    for (const char *name : {"cmbVariableWavePitch", "cmbGuitarTuning", "cmbSemitonesVariation", "cmbAssignCtrlUNO",
                             "swtWave", "swtBypass"})
        EXPECT_FALSE(
            QAccessible::queryAccessibleInterface(fx().findChild<QWidget *>(name))->text(QAccessible::Name).isEmpty())
            << name;
}

// Tab goes through the controls as they are laid out: the knobs row by row, the pitch, the
// switches and Compare, the tracking functions, the assignments, the footswitch.
TEST_F(EffectWindowTest, TabFollowsTheLayout)
{
    start({&pedal});
    linkAndClear();
    // Changing Wave gives Compare something to compare, so Compare is enabled and takes its place
    // in the order.
    find<QPushButton>("swtWave")->click(); // something to compare
    QStringList order;
    QWidget *w = find<DialWidget>("dialDry");
    // Walks the focus chain from Dry, keeping only enabled, visible, tab-focusable and named
    // widgets; the 60-entry bound stops the walk if the chain never leads back to Dry.
    do {
        if (w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty())
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != find<DialWidget>("dialDry") && order.size() < 60);
    EXPECT_EQ(order, QStringList({"dialDry",
                                  "dialSubMix",
                                  "dialMinus1Oct",
                                  "dialMinus2Oct",
                                  "dialLowPass",
                                  "dialHighPass",
                                  "dialRange",
                                  "dialDryHPF",
                                  "dialInputLevel",
                                  "dialClipWave",
                                  "dial1stHarmonic",
                                  "cmbVariableWavePitch",
                                  "swtWave",
                                  "swtSplit",
                                  "swtBypass",
                                  "btnCompare",
                                  "cmbGuitarTuning",
                                  "cmbSemitonesVariation",
                                  "chkDominantNoteCut",
                                  "chkHighNoteCut",
                                  "cmbAssignCtrlUNO",
                                  "cmbAssignCtrlDUE",
                                  "cmbAssignCtrlTRE",
                                  "cmbAssignCtrlQUATTRO",
                                  "cmbAssignRemote",
                                  "chkBypassShortPress",
                                  "chkChangePresetShortPress",
                                  "chkBypassLongPress",
                                  "chkChangePresetLongPress"}));
}

// Every control a player can change says in its hint what it does.
TEST_F(EffectWindowTest, EveryControlHasAHint)
{
    // Runs with no pedal and no link, so the hints must be there before any value is known.
    start({});
    fx();
    for (QWidget *w : fx().findChildren<QWidget *>()) {
        // QAbstractButton covers push buttons, radio buttons and check boxes, so together with
        // knobs and combos these are the controls a player changes.
        if (!qobject_cast<DialWidget *>(w) && !qobject_cast<QComboBox *>(w) && !qobject_cast<QAbstractButton *>(w))
            continue;
        if (w->objectName().isEmpty() || w->objectName() == "btnCompare")
            continue; // the compare button takes its hint from its action
        EXPECT_FALSE(w->toolTip().isEmpty()) << w->objectName().toStdString();
    }
}

// The dial's message waits out its period while the Split switch is written at once; both must
// arrive, Split first, so the pending dial write is not lost to the other message.
TEST_F(EffectWindowTest, TheWaitingDialMessageSurvivesOtherMessages)
{
    start({&pedal});
    linkAndClear();
    find<DialWidget>("dialDry")->setAngle(90);
    find<QPushButton>("swtSplit")->setChecked(true); // written at once through the transmit buffer
    flush();
    EXPECT_EQ(sent(), QStringList({"01 00 EE 00 00 00 01", "01 00 25 00 3F C0 00"}));
}

// Each case runs on its own pedal and editor, so the expected bytes are all that one action sends.
TEST_F(EffectWindowTest, EachControlSendsItsMessage)
{
    struct Case {
        const char *what;
        std::function<void(EffectWindowTest &)> act;
        QStringList bytes;
    };
    // The byte lists read as command, address and value. The dead-sector turn sends Dry's
    // 0x7FE000, Range writes to address 0x0000, and Wave sends 0x400000 on and 0x600000 off.
    // Bypass goes out as its own 0D 01.
    const Case cases[] = {
        {"dial into the dead sector",
         [](EffectWindowTest &f) { f.find<DialWidget>("dialDry")->setAngle(-89); },
         {"01 00 25 00 7F E0 00"}},
        {"Range has no address",
         [](EffectWindowTest &f) { f.find<DialWidget>("dialRange")->setAngle(0); },
         {"01 00 00 00 6A 80 00"}},
        {"pitch +12",
         [](EffectWindowTest &f) { f.find<QComboBox>("cmbVariableWavePitch")->setCurrentIndex(24); },
         {"01 00 78 00 80 00 00"}},
        {"Wave on",
         [](EffectWindowTest &f) { f.find<QPushButton>("swtWave")->setChecked(true); },
         {"01 00 02 00 40 00 00"}},
        {"Wave on then off",
         [](EffectWindowTest &f) {
             f.find<QPushButton>("swtWave")->setChecked(true);
             f.find<QPushButton>("swtWave")->setChecked(false);
         },
         {"01 00 02 00 40 00 00", "01 00 02 00 60 00 00"}},
        {"Split on",
         [](EffectWindowTest &f) { f.find<QPushButton>("swtSplit")->setChecked(true); },
         {"01 00 EE 00 00 00 01"}},
        {"bypass on", [](EffectWindowTest &f) { f.find<QPushButton>("swtBypass")->setChecked(true); }, {"0D 01"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A local pedal rather than the fixture's, so nothing left over from one case reaches the
        // next.
        sim::VirtualPedal p;
        start({&p});
        link();
        flush();
        // Drops the link's own status request so only the action's bytes remain.
        p.clearReceived();
        c.act(*this);
        flush();
        // A short extra wait after flush, so that a message arriving after the last exchange is
        // still counted.
        QTest::qWait(20);
        EXPECT_EQ(received(p), c.bytes);
        // Dropping the editor and detaching p before the next pass leaves start() to attach only
        // the next case's pedal.
        editor.reset();
        driver.detach(&p);
    }
    // Ties the combo's index 24 to the value 0x800000, which the pitch +12 case sends and which
    // reads as "+12" in the first test.
    EXPECT_EQ(HarmonicPitchTable[24], 0x800000u);
}

TEST_F(EffectWindowTest, ANoteCutBoxNeedsATuning)
{
    start({&pedal});
    linkAndClear();
    // Clears whatever the link prompted, so only this box's refusal is counted.
    prompt.messages.clear();
    find<QCheckBox>("chkDominantNoteCut")->setChecked(true);
    // With no tuning the box is refused: the prompt says why, the box unchecks, and the value 0 is
    // still written to address 0x001B.
    EXPECT_EQ(prompt.messages, QStringList({"Set a tuning before using this parameter"}));
    EXPECT_FALSE(find<QCheckBox>("chkDominantNoteCut")->isChecked());
    EXPECT_EQ(editor->session.parameters.DominantNotesCut.value, 0u);
    EXPECT_EQ(sent(), QStringList({"01 00 1B 00 00 00 00"}));
    EXPECT_TRUE(logHas("write to DSP msg: 01001B00000000"));

    // Index 2 picks a tuning, so the High Notes Cut box is accepted and written as 1 to address
    // 0x000C, the address the first test shows assigned as High Notes Cut.
    find<QComboBox>("cmbGuitarTuning")->setCurrentIndex(2);
    find<QCheckBox>("chkHighNoteCut")->setChecked(true);
    EXPECT_EQ(sent().last(), "01 00 0C 00 00 00 01");
    EXPECT_EQ(editor->session.parameters.HighNotesCut.value, 1u);
}

TEST_F(EffectWindowTest, DuringAnExchangeChangesAreRefusedAndPutBack)
{
    pedal.state().parameters[Dry] = 0x3FC000;   // 91 degrees
    pedal.state().parameters[Pitch] = 0x400000; // "0"
    pedal.state().tuning = 1;
    start({&pedal});
    linkAndClear();
    pedal.faults().answerDelayMs = 120; // within the request's bound, which runs at a tenth
    click("btnRequest");
    // The request is still waiting on the delayed reply, so every change below falls inside the
    // exchange.
    ASSERT_TRUE(editor->session.link().busy());
    find<DialWidget>("dialDry")->setAngle(0);
    find<QComboBox>("cmbVariableWavePitch")->setCurrentIndex(3);
    find<QCheckBox>("chkHighNoteCut")->setChecked(true);
    find<QPushButton>("swtBypass")->setChecked(true);
    find<QPushButton>("swtWave")->setChecked(true);
    // Each control is put back as it was: Dry at 91 degrees, pitch at 0, the box and switches off,
    // and Bypass labelled OFF.
    EXPECT_EQ(find<DialWidget>("dialDry")->angle(), 91);
    EXPECT_EQ(find<QComboBox>("cmbVariableWavePitch")->currentText(), "0");
    EXPECT_FALSE(find<QCheckBox>("chkHighNoteCut")->isChecked());
    EXPECT_FALSE(find<QPushButton>("swtBypass")->isChecked());
    EXPECT_EQ(find<QPushButton>("swtBypass")->text(), "OFF");
    EXPECT_FALSE(find<QPushButton>("swtWave")->isChecked());
    flush();
    // Only the request went out, the session kept the old values, and no prompt was shown for the
    // refusals.
    EXPECT_EQ(sent(), QStringList({"02 00"}));
    EXPECT_EQ(editor->session.parameters.Dry.value, 0x3FC000u);
    EXPECT_EQ(editor->session.parameters.HarmonicPitch.value, 0x400000u);
    EXPECT_TRUE(prompt.messages.isEmpty()) << prompt.messages.join('|').toStdString();
}

TEST_F(EffectWindowTest, EveryEndOfARequestLeavesTheWindowLive)
{
    struct Case {
        const char *what;
        std::function<void(EffectWindowTest &, sim::VirtualPedal &)> request;
    };
    // Wraps a fault into a request case. It sets the fault, asks for status and waits until the
    // link is idle. It then clears the fault so the dial write that follows is answered normally.
    const auto requestWith = [](std::function<void(sim::Faults &)> fault) {
        return [fault](EffectWindowTest &f, sim::VirtualPedal &p) {
            fault(p.faults());
            f.click("btnRequest");
            ASSERT_TRUE(f.settle());
            p.faults() = {};
        };
    };
    // The silent, cut-short-after-100-bytes and garbled replies each end a request in failure. The
    // busy case tries a status job while the save runs and expects the link to refuse it. The
    // unplug case takes the pedal away mid-answer, plugs it back in and links again.
    const Case cases[] = {
        {"silent", requestWith([](sim::Faults &x) { x.silent = true; })},
        {"short", requestWith([](sim::Faults &x) { x.cutReplyAfterBytes = 100; })},
        {"garbled", requestWith([](sim::Faults &x) { x.garbleReply = true; })},
        {"busy",
         [](EffectWindowTest &f, sim::VirtualPedal &) {
             // The yes answer lets the save go ahead, which keeps the link busy for the status job
             // that follows.
             f.prompt.answers = {true};
             f.click("btnSaveParameters");
             EXPECT_FALSE(f.editor->session.link().run(std::make_unique<StatusJob>()));
             ASSERT_TRUE(f.settle());
         }},
        {"unplug",
         [](EffectWindowTest &f, sim::VirtualPedal &p) {
             p.faults().answerDelayMs = 500;
             f.click("btnRequest");
             // Detached while the 500 ms delayed answer is still pending.
             f.driver.detach(&p);
             ASSERT_TRUE(f.settle());
             p.faults() = {};
             f.driver.attach(&p);
             f.link();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim::VirtualPedal p;
        start({&p});
        link();
        c.request(*this, p);
        p.clearReceived();
        // After every kind of ending the window must still send a dial turn: here 90 degrees, sent
        // as Dry's 0x3FC000.
        find<DialWidget>("dialDry")->setAngle(90);
        flush();
        EXPECT_EQ(received(p), QStringList({"01 00 25 00 3F C0 00"}));
        editor.reset();
        driver.detach(&p);
    }
}

TEST_F(EffectWindowTest, AssignAsksFirst)
{
    start({&pedal});
    linkAndClear();
    find<QComboBox>("cmbAssignCtrlUNO")->setCurrentText("Input Level");
    find<QComboBox>("cmbAssignRemote")->setCurrentText("Bypass");
    // The first question is declined and nothing goes out; the second is accepted.
    prompt.answers = {false, true};
    click("btnAssign");
    EXPECT_TRUE(sent().isEmpty());
    click("btnAssign");
    // 16 bytes: command 04, then five assign flags with UNO and Remote set, then five two-byte
    // addresses. These are 0x000A for Input Level, three times 0xFFFF, and 0xFFFE for Bypass.
    EXPECT_EQ(sent(), QStringList({"04 01 00 00 00 01 00 0A FF FF FF FF FF FF FF FE"}));
    EXPECT_EQ(prompt.messages, QStringList({"Upload Assignments?", "Upload Assignments?"}));
    EXPECT_TRUE(logHas("lenght of assign message in bytes: 16"));
    // The button stays disabled until the assignment exchange ends, which flush waits for.
    EXPECT_FALSE(enabled("btnAssign")) << "the pedal takes its time over it";
    flush();
    EXPECT_TRUE(enabled("btnAssign"));
}

TEST_F(EffectWindowTest, NoteCutAssignmentsNeedATuningWhenTheUserChoosesThem)
{
    start({&pedal});
    linkAndClear();
    // Without a tuning the choice is refused with a prompt, and the combo falls back to index 0,
    // leaving slot 3, QUATTRO, unassigned.
    find<QComboBox>("cmbAssignCtrlQUATTRO")->setCurrentText("High Notes Cut");
    EXPECT_EQ(prompt.messages, QStringList({"No tuning selected, Select a tuning before assigning this parameter"}));
    EXPECT_EQ(find<QComboBox>("cmbAssignCtrlQUATTRO")->currentIndex(), 0);
    EXPECT_FALSE(editor->session.effect.controlAssigned[3]);

    // Once tuning index 1 is set, the same choice is kept and the slot is assigned.
    find<QComboBox>("cmbGuitarTuning")->setCurrentIndex(1);
    find<QComboBox>("cmbAssignCtrlQUATTRO")->setCurrentText("High Notes Cut");
    EXPECT_EQ(find<QComboBox>("cmbAssignCtrlQUATTRO")->currentText(), "High Notes Cut");
    EXPECT_TRUE(editor->session.effect.controlAssigned[3]);
}

TEST_F(EffectWindowTest, FootswitchModeIsSentAtOnce)
{
    start({&pedal});
    linkAndClear();
    // The first click sends the default choice as 08 00 00. After the two radio buttons change,
    // the second click sends 08 01 01. Each goes out at once and without a question.
    click("btnSetFootswitchMode");
    find<QRadioButton>("chkChangePresetShortPress")->setChecked(true);
    find<QRadioButton>("chkBypassLongPress")->setChecked(true);
    click("btnSetFootswitchMode");
    EXPECT_EQ(sent(), QStringList({"08 00 00", "08 01 01"}));
    EXPECT_TRUE(logHas("footswitch behaviour message: 080101"));
    EXPECT_TRUE(prompt.messages.isEmpty());
}

TEST_F(EffectWindowTest, SaveParametersSendsTheSixAssignableValuesAfterTheQuestion)
{
    pedal.state().parameters[InputLevel] = 0x7FE000; // the dial's maximum, taken over unchanged
    pedal.state().parameters[Pitch] = 0x400000;
    pedal.state().parameters[DominantCut] = 1;
    pedal.state().tuning = 1;
    start({&pedal});
    linkAndClear();
    // The first answer declines the save and nothing is sent; the second confirms it.
    prompt.answers = {false, true};
    click("btnSaveParameters");
    EXPECT_TRUE(sent().isEmpty());
    click("btnSaveParameters");
    ASSERT_EQ(sent().size(), 1);
    // 25 bytes: command 03, then six four-byte values. Here they are 0x7FE000, 0x400000, 0, 1, 0
    // and 0.
    EXPECT_EQ(sent()[0], "03 00 7F E0 00 00 40 00 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00");
    EXPECT_TRUE(logHas("Store settings message (HEX): 03007FE0000040000000000000000000010000000000000000"));
    // The logged length, 1 + 6 × 4 = 25.
    EXPECT_TRUE(logHas("25"));
    EXPECT_EQ(prompt.messages.last(), "Save Parameters to pedal?");
}

TEST_F(EffectWindowTest, NotLinkedAClickOpensItWithItsControlsDisabled)
{
    start({});
    QListWidget *list = find<QListWidget>("lstEffects");
    list->setCurrentRow(0);
    // Emitting itemClicked directly plays the part of a click on the first effect, with no pedal
    // linked.
    emit list->itemClicked(list->item(0));
    ASSERT_TRUE(fx().isVisible());
    EXPECT_EQ(fx().windowTitle(), "Vadrelon MK3 0012[*]");
    EXPECT_FALSE(fx().isWindowModified());
    // Without a link the parameter controls stay disabled, and the note explains why.
    EXPECT_FALSE(find<DialWidget>("dialDry")->isEnabled());
    EXPECT_FALSE(find<QComboBox>("cmbAssignCtrlUNO")->isEnabled());
    auto *note = find<QLabel>("lblAddresses");
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().startsWith("Not linked:")) << note->text().toStdString();
    EXPECT_TRUE(logHas("selected effect name: Vadrelon MK3 0012"));
    EXPECT_TRUE(editor->session.parameters.addressesKnown()) << "from the shipped header";
    EXPECT_EQ(editor->session.parameters.Dry.address, 0x0025);
}

// In its bootloader the pedal is still linked, so Link is no way back: the window says that
// the firmware upgrade is, and once the link has ended it says to link again.
TEST_F(EffectWindowTest, InItsBootloaderTheWindowPointsToTheUpgradeNotToLink)
{
    start({&pedal});
    link();
    ASSERT_TRUE(fx().isVisible());
    // Answers yes to the question before the pedal switches to its bootloader.
    prompt.answers = {true};
    trigger("menuFirmwareUpgradeMode");
    ASSERT_TRUE(settle());
    ASSERT_EQ(editor->session.link().state(), LinkState::Bootloader);
    auto *note = find<QLabel>("lblAddresses");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "The pedal is in its bootloader: these are the last values known. They can be changed "
                            "again once Firmware Upgrade → Start Firmware Upgrade has installed its firmware.");
    EXPECT_GE(note->height(), note->heightForWidth(note->width())) << "the fixed window has room for every line";
    EXPECT_FALSE(find<DialWidget>("dialDry")->isEnabled());

    // Triggering the same action again ends the link, and the note switches to the not-linked
    // text.
    trigger("menuFirmwareUpgradeMode");
    ASSERT_EQ(editor->session.link().state(), LinkState::Unlinked);
    EXPECT_TRUE(note->text().startsWith("Not linked:")) << note->text().toStdString();
}

TEST_F(EffectWindowTest, LinkedAClickChecksThePedalsAlgorithm)
{
    // Versions just below, at and above 0x0012: only the one below is refused, with one prompt and
    // no window.
    for (quint16 version : {quint16(0x0011), quint16(0x0012), quint16(0x0013)}) {
        SCOPED_TRACE(version);
        sim::VirtualPedal p;
        p.state().algorithmVersion = version;
        start({&p});
        link();
        // Closed after the link opened it, so the visibility checked below shows only what the
        // click did.
        fx().close();
        prompt.messages.clear();
        emit find<QListWidget>("lstEffects")->itemClicked(find<QListWidget>("lstEffects")->item(0));
        const bool old = version < 0x0012;
        EXPECT_EQ(fx().isVisible(), !old);
        EXPECT_EQ(prompt.messages.size(), old ? 1 : 0);
        editor.reset();
        driver.detach(&p);
    }
}

TEST_F(EffectWindowTest, WithoutAnyAddressesTheParameterControlsStayDisabled)
{
    start({&pedal});
    // An effect name whose addresses cannot be read makes readAddresses return an
    // AddressesUnreadable error.
    editor->session.content.selectedEffectName = "Vadrelon MK3 0099";
    const std::optional<Error> reading = editor->session.readAddresses();
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->code, ErrorCode::AddressesUnreadable);
    // The note, showing and link state are set directly, so only the missing addresses hold the
    // parameter controls back.
    fx().showAddressNote(errorText(*reading));
    fx().show();
    fx().setLinked(true);
    EXPECT_TRUE(find<QLabel>("lblAddresses")->isVisible());
    EXPECT_TRUE(find<QLabel>("lblAddresses")->text().contains("cannot be edited"));
    // The parameter knobs and switches stay disabled, while Bypass and the tuning combo stay
    // enabled.
    EXPECT_FALSE(find<DialWidget>("dialDry")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("swtWave")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("swtBypass")->isEnabled());
    EXPECT_TRUE(find<QComboBox>("cmbGuitarTuning")->isEnabled());
}

TEST_F(EffectWindowTest, ArrowKeysMoveTheSelectionWithoutLoadingTheEffectAndReturnLoadsIt)
{
    start({});
    QListWidget *list = find<QListWidget>("lstEffects");
    list->setCurrentRow(0);
    // Up at row 0 and Down back again only log and move the selection; nothing loads until Return.
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(logHas("arrow up pressed"));
    EXPECT_TRUE(logHas("arrow down pressed"));
    EXPECT_TRUE(editor->session.content.selectedEffectName.isEmpty());
    EXPECT_FALSE(fx().isVisible());
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(editor->session.content.selectedEffectName, "Vadrelon MK3 0012");
    EXPECT_TRUE(fx().isVisible());
}
