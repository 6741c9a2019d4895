// The built `vadrelon` against vadrelon-pedal-sim over a pseudo-terminal: what each command
// prints, the exit status, and what the pedal received (its --log, one line of hex a message).
#include "content/preset.h"
#include "effect/messages.h"
#include "support/httpsserver.h"
#include "support/jsonschema.h"
#include "support/paths.h"
#include "support/printers.h"
#include "support/simprocess.h"
#include "support/synthetic_images.h"
#include "support/updateserver.h"
#include "support/waitfor.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vadrelon;

namespace {

// The directory of the built program. Every run below starts kBin + "/vadrelon" from it.
const QString kBin = vadrelon::test::binDir();

using test::Received;
using test::Sim;

using test::Outcome;

// One run of the program, with the virtual pedals of announceDir and a home of its own.
Outcome vadrelon(const QString &announceDir, const QString &home, const QStringList &args)
{
    // The run starts from the caller's environment with two variables replaced. The program then
    // finds only the virtual pedals announced in announceDir, and anything it writes under HOME
    // stays in the test's directory.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VADRELON_VIRTUAL_PEDALS_DIR", announceDir);
    env.insert("HOME", home);
    return test::runProgram(kBin + "/vadrelon", args, env);
}

std::string shown(const Outcome &o)
{
    // One message for a failed assertion, with the exit code and both streams, so a failure shows
    // what the program said.
    return QStringLiteral("exit %1\nstdout: %2\nstderr: %3").arg(o.exitCode).arg(o.out, o.err).toStdString();
}

// What the command printed, against a definition of the documented schema: one object, one line.
QStringList schemaViolations(const QString &printed, const char *definition)
{
    // The schema is read from the source tree on every call. A file that cannot be opened gives
    // one violation instead of an empty list, so a missing schema cannot pass as conforming.
    QFile f(vadrelon::test::sourceDir() + QStringLiteral("/docs/vadrelon.schema.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {"the schema is not there"};
    const QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(printed.toUtf8(), &error);
    // An array, a number or text that fails to parse is one violation that quotes the printed
    // text.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {"no JSON object: " + printed};
    // The definition name is put into a $ref against the root's $defs. For example, "status"
    // checks the object against #/$defs/status.
    QStringList found = test::schemaViolations(
        doc.object(), QJsonObject{{"$ref", QStringLiteral("#/$defs/") + QLatin1String(definition)}}, root);
    // Valid JSON can still fail here: the text must end in "}\n" and hold exactly one newline, so
    // pretty-printed output or two objects count as a violation.
    if (!printed.endsWith("}\n") || printed.count('\n') != 1)
        found << "not one line";
    return found;
}

// "|" separates arguments, so that one may hold a blank ("Input Level").
QStringList args(const QString &line)
{
    // Empty parts are dropped. "set|Input Level|25%" gives three arguments, and "a||b" gives two,
    // so an empty argument cannot be passed this way.
    return line.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so comparing a missing file with expected bytes
    // fails the expectation.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// One virtual pedal and the program run against it.
class Cli : public ::testing::Test {
protected:
    void startPedal(const QStringList &extra = {})
    {
        // Each call builds a new simulator and drops the earlier one. Its log of received messages
        // goes to pedal.log, and it announces itself in announceDir.
        sim = std::make_unique<Sim>(announceDir(), dir.filePath("pedal.log"), extra);
        ASSERT_FALSE(sim->port().isEmpty()) << "the virtual pedal did not start";
    }
    // home must exist before any run, because every run is given it as HOME.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(home())); }
    QString announceDir() const { return dir.filePath("announce"); }
    QString home() const { return dir.filePath("home"); }
    QString file(const QString &name) const { return dir.filePath(name); }
    // The line is split on "|" and run against the pedals of this test's announce directory, with
    // this test's home.
    Outcome run(const QString &line) { return vadrelon(announceDir(), home(), args(line)); }
    // What the pedal received since the last call, once it has had `count` more.
    QStringList newMessages(int count = 0)
    {
        // For example, with seen_ at 2 and count 3 this waits for 5 messages, returns those from
        // index 2 on, and sets seen_ to however many the log holds.
        const QStringList all = sim->messages(seen_ + count);
        const QStringList fresh = all.mid(seen_);
        seen_ = static_cast<int>(all.size());
        return fresh;
    }

    // Removed with its contents when the test ends. The pedal log, the announce directory, home
    // and every file a test writes live in it.
    QTemporaryDir dir;
    std::unique_ptr<Sim> sim;

private:
    // How many messages newMessages has already handed out. newMessages() with no count only
    // catches up to the log.
    int seen_ = 0;
};

TEST_F(Cli, StatusPrintsTheVersionsAndEveryParameterByName)
{
    // Firmware 11 and algorithm 0012 are versions the program accepts. The failure cases below
    // show firmware 10 and algorithm 0011 refused before anything is sent.
    startPedal({"--firmware", "11", "--algorithm", "0012"});
    const Outcome o = run("status");
    ASSERT_EQ(o.exitCode, 0) << shown(o);
    EXPECT_EQ(o.err, "");
    // Each expected line must appear somewhere in the output, in any order. Extra lines do not
    // fail the check.
    const QStringList lines = o.out.split('\n', Qt::SkipEmptyParts);
    for (const char *line : {"Firmware: 11",
                             "Algorithm: 0012",
                             "Versions: current",
                             "Effect: 00 Vadrelon MK3 0012",
                             "Dry: 0.0 % (00000000)",
                             "Sub Mix: 0.0 % (00000000)",
                             "-1 Oct: 0.0 % (00000000)",
                             "-2 Oct: 0.0 % (00000000)",
                             "Wave: unknown (00000000)",
                             "Low Pass: 0 (00000000)",
                             "High Pass: 0 (00000000)",
                             "1st Harmonic: 0.0 % (00000000)",
                             "Split: off (00000000)",
                             "Range: 0 (00000000)",
                             "Input Level: 0.0 % (00000000)",
                             "1st Harmonic Pitch: unknown (00000000)",
                             "Wave Clip: 0.0 % (00000000)",
                             "Dominant Notes Cut: off (00000000)",
                             "High Notes Cut: off (00000000)",
                             "Dry HPF: 0.0 % (00000000)",
                             "Footswitch: short press bypass, long press preset",
                             "Control I: none",
                             "Control II: none",
                             "Control III: none",
                             "Control IV: none",
                             "Remote footswitch: none",
                             "Tuning: 0 No Tuning Selected",
                             "Semitone shift: 0",
                             "Bypass: off",
                             "Bypass storage: off",
                             "Instrument: guitar",
                             "MIDI channel: omni"})
        EXPECT_TRUE(lines.contains(line)) << line << "\n" << o.out.toStdString();
    // A status command sends the status request and nothing else.
    EXPECT_EQ(newMessages(1), QStringList{"02 00"});

    // The JSON form prints the algorithm as the number 12, not the text 0012, and holds one entry
    // in parameters for each of the 16 parameters listed above.
    const Outcome json = run("--json|status");
    ASSERT_EQ(json.exitCode, 0) << shown(json);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out.toStdString();
    EXPECT_EQ(doc.object()["algorithm"], QJsonValue(12));
    EXPECT_EQ(doc.object()["parameters"].toArray().size(), 16);
    // An empty list means the object matches the status definition and fills exactly one line.
    EXPECT_EQ(schemaViolations(json.out, "status"), QStringList());
    EXPECT_TRUE(json.out.endsWith("}\n")) << "one object, one line";
}

TEST_F(Cli, APresetSavedThenAnotherLoadedBringsTheOthersValuesToThePedal)
{
    startPedal();
    // A raw value, which the saved file must hold exactly.
    ASSERT_EQ(run("set|Sub Mix|0x00200000").exitCode, 0);
    // The virtual pedal starts with Wave at 00000000, which is neither on nor off: a preset
    // holding that is refused, so the saved one holds off.
    ASSERT_EQ(run("set|Wave|off").exitCode, 0);
    const Outcome saved = run("preset|save|" + file("before.txt"));
    ASSERT_EQ(saved.exitCode, 0) << shown(saved);
    // Preset entries follow the parameter order: 1 is Sub Mix and 4 is Wave. The others stay at
    // the simulator's starting zero.
    PresetValues before{};
    before[1] = 0x200000; // Sub Mix
    before[4] = 0x600000; // Wave off
    // Byte for byte what writePreset makes from those values, so the file holds what the pedal
    // reported.
    EXPECT_EQ(readAll(file("before.txt")), writePreset(before)) << "what the pedal reported";
    // Catches up, so that the load's messages are counted from here.
    newMessages();

    PresetValues wanted = before;
    wanted[0] = 0x3FC000;  // Dry, at 0025
    wanted[4] = 0x400000;  // Wave, at 0002
    wanted[5] = 12;        // Low Pass, a step, at 00CF
    wanted[15] = 0x7FE000; // Dry HPF, at 0006
    // The file is written directly, not saved from the pedal. Four entries differ from what the
    // pedal holds.
    ASSERT_TRUE(write(file("live.txt"), writePreset(wanted)));
    const Outcome loaded = run("preset|load|" + file("live.txt"));
    ASSERT_EQ(loaded.exitCode, 0) << shown(loaded);
    EXPECT_EQ(loaded.err, "");
    // Only the four changed parameters are printed, each as old -> new, in parameter order.
    EXPECT_EQ(loaded.out, "Dry: 0.0 % (00000000) -> 49.8 % (003FC000)\n"
                          "Wave: off (00600000) -> on (00400000)\n"
                          "Low Pass: 0 (00000000) -> 12 (0000000C)\n"
                          "Dry HPF: 0.0 % (00000000) -> 99.9 % (007FE000)\n");
    // The status request, then one message for each changed value, in the order of the preset's
    // entries.
    const QStringList got = newMessages(5);
    ASSERT_EQ(got.size(), 5) << got.join('|').toStdString();
    EXPECT_EQ(got[0], "02 00");
    EXPECT_EQ(got[1], "01 00 25 00 3F C0 00");
    EXPECT_EQ(got[2], "01 00 02 00 40 00 00");
    // Only the start of the Low Pass message is checked; its value bytes are not compared.
    EXPECT_TRUE(got[3].startsWith("01 00 CF ")) << got[3].toStdString();
    EXPECT_EQ(got[4], "01 00 06 00 7F E0 00");

    // The pedal now reports the preset, step included: saved again, it is the same file.
    ASSERT_EQ(run("preset|save|" + file("after.txt")).exitCode, 0);
    EXPECT_EQ(readAll(file("after.txt")), writePreset(wanted));

    // Back to the first file: only what differs goes out.
    newMessages();
    const Outcome back = run("preset|load|" + file("before.txt"));
    ASSERT_EQ(back.exitCode, 0) << shown(back);
    // 1 + 4: the status request and one message for each of the four values that differ from
    // before.txt again.
    EXPECT_EQ(newMessages(5).size(), 1 + 4);
    const Outcome again = run("preset|load|" + file("before.txt"));
    ASSERT_EQ(again.exitCode, 0) << shown(again);
    // Loading what the pedal already holds sends only the status request.
    EXPECT_EQ(newMessages(1), QStringList{"02 00"}) << "the pedal holds it already";
}

// The library the window shows, listed offline and against the pedal, and a preset of it
// loaded by its bank and name.
TEST_F(Cli, ThePresetLibraryIsListedAndItsPresetsLoadedByName)
{
    startPedal();
    // The library folder under the test's home, which preset list and load by name read.
    const QString library = home() + "/Documents/NEROV/Vadrelon MK3/Preset";
    ASSERT_TRUE(QDir().mkpath(library + "/Live"));
    // Saved from the pedal itself, so --match below finds the pedal holding As is.
    ASSERT_EQ(run("preset|save|" + library + "/Live/As is.txt").exitCode, 0);
    PresetValues fat{};
    fat[0] = 0x7FE000; // Dry
    // Only Dry differs from what the pedal starts with, which the load below proves by sending
    // just one value.
    ASSERT_TRUE(write(library + "/Live/Fat sub.txt", writePreset(fat)));
    // Notes are keyed by bank and name without the .txt extension.
    ASSERT_TRUE(write(library + "/library.json", R"({"notes": {"Live/Fat sub": "low and round"}})"));

    newMessages();
    // -j is the short form of --json. Without --match the pedal is not asked anything.
    const Outcome listed = run("-j|preset|list");
    ASSERT_EQ(listed.exitCode, 0) << shown(listed);
    EXPECT_EQ(schemaViolations(listed.out, "presetList"), QStringList()) << listed.out.toStdString();
    const QJsonArray presets = QJsonDocument::fromJson(listed.out.toUtf8()).object()["presets"].toArray();
    // Two presets, with Fat sub second, so the list puts As is before it.
    ASSERT_EQ(presets.size(), 2);
    EXPECT_EQ(presets[1].toObject()["name"], QJsonValue("Fat sub"));
    EXPECT_EQ(presets[1].toObject()["note"], QJsonValue("low and round"));
    EXPECT_FALSE(presets[1].toObject().contains("held")) << "offline, nothing is compared";
    EXPECT_TRUE(newMessages().isEmpty()) << "listing alone never touches the pedal";

    // --match reads the pedal's values and marks with * the preset they match. Each line is
    // tab-separated: mark, bank, name and more.
    const Outcome matched = run("preset|list|--match");
    ASSERT_EQ(matched.exitCode, 0) << shown(matched);
    const QStringList lines = matched.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("*\tLive\tAs is\t")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("\tLive\tFat sub\t")) << lines[1].toStdString();
    EXPECT_EQ(schemaViolations(run("-j|preset|list|--match").out, "presetList"), QStringList());

    newMessages();
    // Named by bank/name, not by path, so it is looked up in the library folder.
    const Outcome loaded = run("preset|load|Live/Fat sub");
    ASSERT_EQ(loaded.exitCode, 0) << shown(loaded);
    EXPECT_EQ(newMessages(2), QStringList({"02 00", "01 00 25 00 7F E0 00"})) << "only Dry differs";
    // After the load the mark has moved to Fat sub.
    EXPECT_TRUE(run("preset|list|--match").out.contains("*\tLive\tFat sub\t"));
}

TEST_F(Cli, TuningDataFollowsTheBypassAfterItsPauseAndTheBypassIsReadBack)
{
    startPedal();
    // --yes is needed because the upload changes what the pedal keeps; the refusal case below
    // shows exit 2 without it.
    const Outcome o = run("--yes|tuning|upload");
    ASSERT_EQ(o.exitCode, 0) << shown(o);
    EXPECT_EQ(o.out, "Tuning data sent (641 bytes)\nBypass: on\n");
    EXPECT_EQ(o.err, "") << "no progress where stderr is no terminal";
    // Waits for four messages with their arrival times. takeFirst drops the status request, so
    // got[0] is the bypass, got[1] the table and got[2] the status request that reads the bypass
    // back.
    QList<Received> got = sim->received(4);
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got.takeFirst().hex, "02 00") << "the pedal runs its firmware";
    EXPECT_EQ(got[0].hex, "0D 01");
    // Each byte prints as two hex digits with one blank between bytes, so 641 bytes give 641 * 3 -
    // 1 = 1922 characters.
    EXPECT_EQ(got[1].hex.size(), 641 * 3 - 1) << "one message of 641 bytes";
    EXPECT_TRUE(got[1].hex.startsWith("0E 00 7F F5 EC FF 00 2B 70")) << got[1].hex.left(40).toStdString();
    EXPECT_TRUE(got[1].hex.endsWith("FF 81 37 C0"));
    EXPECT_EQ(got[2].hex, "02 00");
    // Five milliseconds under each pause, as slack for timing.
    EXPECT_GE(got[1].ms - got[0].ms, 395) << "the pedal's 400 ms to go quiet";
    EXPECT_GE(got[2].ms - got[1].ms, 95) << "the 100 ms after the table";
}

// Each command against one pedal in turn: the status request that finds the pedal running its
// firmware, then exactly the command's messages, and its answer.
TEST_F(Cli, EachCommandSendsExactlyItsMessages)
{
    startPedal();
    struct Case {
        const char *line;
        QStringList messages;
        const char *answer;
    };
    // The cases run in order against one pedal, and later ones rely on earlier ones. store reports
    // Input Level as set two cases before, and the Dominant Notes Cut assignment relies on the
    // tuning set earlier.
    const Case cases[] = {
        {"midi|omni", {"02 00", "07 00"}, "MIDI channel: omni\n"},
        {"midi|10", {"02 00", "07 0A"}, "MIDI channel: 10\n"},
        {"midi|16", {"02 00", "07 10"}, "MIDI channel: 16\n"},
        {"bypass-storage|on", {"02 00", "10 01"}, "Bypass storage: on\n"},
        {"bypass-storage|off", {"02 00", "10 FF"}, "Bypass storage: off\n"},
        {"tuning|set|7|-5", {"02 00", "09 07 FB"}, "Tuning: 7 Open C (CGCGCE)\nSemitone shift: -5\n"},
        {"tuning|set|8|+3", {"02 00", "09 08 03"}, "Tuning: 8 Bass Guitar\nSemitone shift: +3\n"},
        {"--yes|instrument|bass", {"02 00", "0F BA 02 03 04 05 06 B3"}, "Instrument: bass\n"},
        {"--yes|instrument|guitar", {"02 00", "0F FF 01 02 03 04 05 F1"}, "Instrument: guitar\n"},
        {"set|Dry|0x3FC000", {"02 00", "01 00 25 00 3F C0 00"}, "Dry: 49.8 % (003FC000)\n"},
        {"set|Input Level|25%", {"02 00", "01 00 0A 00 20 00 00"}, "Input Level: 25.0 % (00200000)\n"},
        // Stored: the six values the pedal reported just before, Input Level as set above.
        {"--yes|store",
         {"02 00", "03 00 20 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
         "Input Level: 25.0 % (00200000)\n1st Harmonic Pitch: unknown (00000000)\nWave Clip: 0.0 % (00000000)\n"
         "Dominant Notes Cut: off (00000000)\nHigh Notes Cut: off (00000000)\nDry HPF: 0.0 % (00000000)\n"},
        {"--json|midi|omni", {"02 00", "07 00"}, "{\"midiChannel\":0}\n"},
        // Values in a player's terms, each the message the window's control sends for it.
        {"set|Dry|50%", {"02 00", "01 00 25 00 40 00 00"}, "Dry: 50.0 % (00400000)\n"},
        {"set|Low Pass|12", {"02 00", "01 00 CF 00 3F E0 00"}, "Low Pass: 12 (003FE000)\n"},
        {"set|high pass|16", {"02 00", "01 00 E3 00 7F E0 00"}, "High Pass: 16 (007FE000)\n"},
        {"set|Range|0", {"02 00", "01 00 00 00 00 00 00"}, "Range: 0 (00000000)\n"},
        {"set|Wave|on", {"02 00", "01 00 02 00 40 00 00"}, "Wave: on (00400000)\n"},
        {"set|Wave|OFF", {"02 00", "01 00 02 00 60 00 00"}, "Wave: off (00600000)\n"},
        {"set|Split|on", {"02 00", "01 00 EE 00 00 00 01"}, "Split: on (00000001)\n"},
        {"set|1st Harmonic Pitch|+3", {"02 00", "01 00 78 00 50 00 00"}, "1st Harmonic Pitch: +3 (00500000)\n"},
        {"set|1st Harmonic Pitch|+12", {"02 00", "01 00 78 00 80 00 00"}, "1st Harmonic Pitch: +12 (00800000)\n"},
        {"set|Dry HPF|100", {"02 00", "01 00 06 00 7F E0 00"}, "Dry HPF: 99.9 % (007FE000)\n"},
        {"set|Dominant Notes Cut|off", {"02 00", "01 00 1B 00 00 00 00"}, "Dominant Notes Cut: off (00000000)\n"},
        // The window's Assign and Set Footswitch Mode, and its bypass switch: the same bytes.
        {"assign|I|Input Level",
         {"02 00", "04 01 00 00 00 00 00 0A FF FF FF FF FF FF FF FF"},
         "Control I: Input Level\n"},
        {"assign|remote|bypass",
         {"02 00", "04 01 00 00 00 01 00 0A FF FF FF FF FF FF FF FE"},
         "Remote footswitch: bypass\n"},
        {"assign|ii|wave clip",
         {"02 00", "04 01 01 00 00 01 00 0A 00 EC FF FF FF FF FF FE"},
         "Control II: Wave Clip\n"},
        // A tuning was set above, so a note cut may go on a control.
        {"assign|III|Dominant Notes Cut",
         {"02 00", "04 01 01 01 00 01 00 0A 00 EC 00 1B FF FF FF FE"},
         "Control III: Dominant Notes Cut\n"},
        {"assign|I|none", {"02 00", "04 00 01 01 00 01 FF FF 00 EC 00 1B FF FF FF FE"}, "Control I: none\n"},
        {"footswitch|short|bypass|long|preset",
         {"02 00", "08 00 00"},
         "Footswitch: short press bypass, long press preset\n"},
        {"footswitch|long|bypass|short|preset",
         {"02 00", "08 01 01"},
         "Footswitch: short press preset, long press bypass\n"},
        {"bypass|on", {"02 00", "0D 01"}, "Bypass: on\n"},
        {"bypass|off", {"02 00", "0D 00"}, "Bypass: off\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const Outcome o = run(c.line);
        ASSERT_EQ(o.exitCode, 0) << shown(o);
        EXPECT_EQ(o.out, c.answer);
        EXPECT_EQ(o.err, "");
        // Waits for as many messages as the case lists and compares them all. Each command sends
        // the status request first, then only its own message.
        EXPECT_EQ(newMessages(static_cast<int>(c.messages.size())), c.messages);
    }
    // The instrument is the pedal's setting; the window's menu marks are not the command's.
    QDirIterator files(home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // Any file under home, hidden ones included, fails the test, and next() names the first one in
    // the failure message.
    EXPECT_FALSE(files.hasNext()) << files.next().toStdString();
}

TEST_F(Cli, WhatCanBeRefusedWithoutThePedalIsRefusedBeforeAnythingIsSent)
{
    startPedal();
    PresetValues values{};
    values[3] = 0x123;
    const QByteArray good = writePreset(values);
    QByteArray badLine3 = good;
    badLine3.replace(3 + 2 * 9, 8, "00ZZ0040");
    ASSERT_TRUE(write(file("bad.txt"), badLine3));
    ASSERT_TRUE(write(file("short.txt"), good.left(good.lastIndexOf('\r'))));
    // Saving over kept.txt without --yes must be refused. The file is compared after the loop to
    // show it was left alone.
    ASSERT_TRUE(write(file("kept.txt"), good));
    QByteArray image = MakeAlgorithmImage(0x0012);
    // One more in byte 2 makes the length field say 4513 while the file holds 4512 bytes, as the
    // case below expects.
    image[2] = char(image[2] + 1); // its length field no longer gives its size
    ASSERT_TRUE(write(file("bad.dat"), image));
    struct Case {
        QString line;
        int exitCode;
        const char *says;
    };
    // Exit 2 is for a refused use, such as a missing --yes or a value out of range. Exit 1 is for
    // a file that cannot be read or written. The same bad image gives 2 without --yes, before its
    // content is checked, and 1 with it.
    const Case cases[] = {
        {"preset|load|" + file("bad.txt"), 1, "line 3 is \"00ZZ0040\""},
        {"preset|load|" + file("short.txt"), 1, "it ends after line 15"},
        {"preset|load|" + file("missing.txt"), 1, "missing.txt"},
        {"preset|save|" + file("kept.txt"), 2, "already exists; give --yes to replace it"},
        {"store", 2, "store changes what the pedal keeps: give --yes"},
        {"tuning|upload", 2, "tuning upload changes what the pedal keeps"},
        {"instrument|bass", 2, "instrument changes what the pedal keeps"},
        {"algorithm|upload|" + file("bad.dat"), 2, "algorithm upload changes what the pedal keeps"},
        {"--yes|algorithm|upload|" + file("bad.dat"), 1, "length field says 4513 bytes, but the file has 4512"},
        {"tuning|set|9|0", 2, "INDEX is 0 to 8"},
        {"tuning|set|1|-6", 2, "INDEX is 0 to 8"},
        {"set|Volume|1", 2, "no parameter is called \"Volume\""},
        // Out of range, in a player's terms or raw: refused before the pedal is asked anything.
        {"set|Dry HPF|0xFFFFFFFF", 2, "is not a raw value from 0x00000000 to 0x007FE000 for Dry HPF"},
        {"set|Dry|101%", 2, "\"101%\" is not a level from 0 to 100 % for Dry"},
        {"set|Wave|0x00500000", 2, "is not the raw value 0x00400000 or 0x00600000 for Wave"},
        {"set|Split|2", 2, "\"2\" is not on or off for Split"},
        {"set|Low Pass|25", 2, "is not a step from 0 to 24 for Low Pass"},
        {"set|1st Harmonic Pitch|+13", 2, "is not a pitch from -12 to +12 semitones"},
        {"assign|III|Wave Clip", 2, "control III takes"},
        {"footswitch|short|bypass|long|mute", 2, "a long press does bypass or preset"},
        // Outputs are looked at before the pedal is: a dump would be read for nothing.
        {"eeprom|read|-o|" + file("missing/dir/dump.bin"), 1, "Error writing file"},
        {"preset|save|" + file("missing/live.txt"), 1, "Error saving file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const Outcome o = run(c.line);
        EXPECT_EQ(o.exitCode, c.exitCode) << shown(o);
        // Every refusal is one line on stderr starting with "vadrelon: ", and nothing on stdout.
        EXPECT_TRUE(o.err.startsWith("vadrelon: ")) << shown(o);
        EXPECT_TRUE(o.err.contains(c.says)) << shown(o);
        EXPECT_EQ(o.err.count('\n'), 1) << "one line";
        EXPECT_EQ(o.out, "");
    }
    EXPECT_EQ(readAll(file("kept.txt")), good);
    // Across every case the pedal received nothing at all.
    EXPECT_EQ(sim->messages(), QStringList{}) << "not even a status request";
}

// A pedal that fails in the middle: one line, a non-zero status, well within the bounds, and
// nothing sent after what the pedal said could not be trusted.
TEST_F(Cli, APedalThatFailsIsToldInOneLine)
{
    struct Case {
        const char *name;
        QStringList faults;
        QString line;
        const char *says;
        QStringList messages; // what the pedal received
    };
    // faults are simulator options. messages is what the pedal must have received when the run
    // ends; in the unplug-after-2 case the bypass went out before the failure.
    const Case cases[] = {
        {"silent", {"--silent"}, "status", "did not answer the status request", {"02 00"}},
        {"short reply", {"--reply-values", "40"}, "status", "incomplete (40 of 90 values)", {"02 00"}},
        {"garbled reply", {"--garble", "digits"}, "set|Dry|1", "garbled", {"02 00"}},
        {"old firmware", {"--firmware", "10"}, "set|Dry|1", "Upgrade to Firmware 11. Nothing was sent.", {"02 00"}},
        {"old algorithm",
         {"--algorithm", "0011"},
         "--yes|store",
         "Upload Vadrelon MK3 0012. Nothing was sent.",
         {"02 00"}},
        {"old algorithm, preset",
         {"--algorithm", "0011"},
         "preset|save|" + file("never.txt"),
         "Nothing was sent.",
         {"02 00"}},
        {"unplugged after the status", {"--unplug-after", "1"}, "--yes|store", "no longer connected", {"02 00"}},
        {"unplugged after the bypass",
         {"--unplug-after", "2"},
         "--yes|tuning|upload",
         "no longer connected",
         {"02 00", "0D 01"}},
        {"effect number not in the catalogue", {"--value-text", "3=5"}, "status", "effect number", {"02 00"}},
        {"a note cut switched on with no tuning",
         {},
         "set|High Notes Cut|on",
         "Set a tuning before using this parameter",
         {"02 00"}},
        {"another control carrying an address no entry has",
         {"--value-text", "6=1", "--value-text", "12=1", "--value-text", "13=35"},
         "assign|I|Input Level",
         "Control II carries something this effect has no entry for",
         {"02 00"}},
        {"a note cut assigned with no tuning",
         {},
         "assign|IV|Dominant Notes Cut",
         "select a tuning before assigning this parameter",
         {"02 00"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own directory and pedal, so one fault never carries into the next
        // case; the home is shared.
        QTemporaryDir own;
        const QString announce = own.filePath("announce");
        // The pedal is destroyed at the end of each iteration.
        Sim pedal(announce, own.filePath("pedal.log"), c.faults);
        ASSERT_FALSE(pedal.port().isEmpty());
        const Outcome o = vadrelon(announce, home(), args(c.line));
        EXPECT_EQ(o.exitCode, 1) << shown(o);
        EXPECT_TRUE(o.err.contains(c.says)) << shown(o);
        EXPECT_EQ(o.err.count('\n'), 1) << shown(o);
        // status still tells the versions it could read.
        EXPECT_EQ(o.out, c.line == "status" && c.faults.contains("3=5") ? "Firmware: 11\nAlgorithm: 0012\n" : "");
        // o.ms is how long the run took. Each failure must end in under five seconds.
        EXPECT_LT(o.ms, 5000);
        EXPECT_EQ(pedal.messages(static_cast<int>(c.messages.size())), c.messages);
    }
    EXPECT_FALSE(QFile::exists(file("never.txt")));
}

// A tuning table that went out is not taken back by a status read that fails after it: the
// player is told it went out, and that the pedal is left bypassed.
TEST_F(Cli, AFailedReadAfterTheTuningTableSaysTheTableWentOut)
{
    // Only the first status request is answered, so the read after the table gets no answer.
    startPedal({"--answer-status-requests", "1"});
    const Outcome o = run("--yes|tuning|upload");
    EXPECT_EQ(o.exitCode, 1) << shown(o);
    EXPECT_TRUE(o.err.startsWith("vadrelon: The tuning table went out (641 bytes) and left the pedal bypassed, but its "
                                 "status could not be read after it: The pedal did not answer the status request."))
        << shown(o);
    EXPECT_EQ(o.err.count('\n'), 1);
    // The status request, the bypass, the table, and the status request that went unanswered.
    EXPECT_EQ(newMessages(4).size(), 4) << "the status request, the bypass, the table, the status request";
}

// With --json the answer and the failure are objects of the documented schema, numbers where
// numbers belong; a failure also keeps its line on stderr and its exit status.
TEST_F(Cli, JsonAnswersAndFailuresFollowTheDocumentedSchema)
{
    startPedal({"--firmware", "11", "--algorithm", "0012"});
    struct Case {
        const char *line;
        const char *definition;
        int exitCode;
    };
    // The cases run in order on one pedal. The set, assign and footswitch cases leave the state
    // that the status object is checked for after the loop.
    const Case cases[] = {
        {"-j|status", "status", 0},
        {"--json|set|Dry|50%", "set", 0},
        {"-j|assign|remote|preset", "assign", 0},
        {"-j|footswitch|short|preset|long|preset", "footswitch", 0},
        {"-j|bypass|off", "bypass", 0},
        {"-j|list", "list", 0},
        {"-j|--version", "version", 0},
        {"-j|coeff|D2", "coeff", 0},
        {"-j|set|Dry|200%", "failure", 2},
        {"-j|frobnicate", "failure", 2},
        {"-j|--serial|NONE|status", "failure", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const Outcome o = run(c.line);
        EXPECT_EQ(o.exitCode, c.exitCode) << shown(o);
        EXPECT_EQ(schemaViolations(o.out, c.definition), QStringList()) << o.out.toStdString();
        // stderr is empty exactly when the command succeeds. A failure prints its object on stdout
        // and its line on stderr.
        EXPECT_EQ(o.err.isEmpty(), c.exitCode == 0) << shown(o);
    }
    const QJsonObject status = QJsonDocument::fromJson(run("-j|status").out.toUtf8()).object();
    EXPECT_EQ(status["firmware"], QJsonValue(11));
    // ParDry indexes the parameters array. Dry reads 50.0 % with raw 0x400000 because of the set
    // case in the loop.
    EXPECT_EQ(status["parameters"].toArray()[ParDry].toObject(),
              QJsonObject({{"name", "Dry"}, {"value", 50.0}, {"unit", "%"}, {"raw", 0x400000}}));
    EXPECT_EQ(status["assignments"].toArray()[CtrlRemote].toObject()["parameter"], QJsonValue("preset"));
    // Both presses are preset, as the footswitch case in the loop set them; mode 2 is what the
    // program reports for that.
    EXPECT_EQ(status["footswitch"].toObject(), QJsonObject({{"mode", 2}, {"short", "preset"}, {"long", "preset"}}));

    const Outcome refused = run("-j|set|Dry|200%");
    const QJsonObject error = QJsonDocument::fromJson(refused.out.toUtf8()).object()["error"].toObject();
    EXPECT_EQ(error["code"], QJsonValue("usage"));
    // The JSON message is the stderr line without the "vadrelon: " prefix and the newline.
    EXPECT_EQ("vadrelon: " + error["message"].toString() + "\n", refused.err) << "the same words on both";
}

// A status reply refused for its effect number still gives its versions, in JSON too.
TEST_F(Cli, StatusOfAnUnknownEffectTellsTheVersions)
{
    // The same simulator fault as the effect-number case among the failures above.
    startPedal({"--value-text", "3=5"});
    const Outcome o = run("--json|status");
    EXPECT_EQ(o.exitCode, 1) << shown(o);
    EXPECT_EQ(schemaViolations(o.out, "failure"), QStringList());
    const QJsonObject json = QJsonDocument::fromJson(o.out.toUtf8()).object();
    // The versions are numbers in the failure object, although the effect number made the reply
    // unusable.
    EXPECT_EQ(json["firmware"], QJsonValue(11));
    EXPECT_EQ(json["algorithm"], QJsonValue(12));
    EXPECT_TRUE(o.err.contains("effect number that is not valid (05)")) << shown(o);
}

TEST(CliOffline, VersionIsPrintedWithoutAPedal)
{
    QTemporaryDir dir;
    // No pedal is needed: the announce directory is never created.
    for (const char *option : {"--version", "-V"}) {
        const Outcome o = vadrelon(dir.filePath("announce"), dir.path(), {option});
        EXPECT_EQ(o.exitCode, 0) << shown(o);
        // VADRELON_EDITOR_VERSION is a string macro pasted between the two literals.
        EXPECT_EQ(o.out, "vadrelon " VADRELON_EDITOR_VERSION "\n");
        EXPECT_EQ(o.err, "");
    }
    const Outcome help = vadrelon(dir.filePath("announce"), dir.path(), {"help", "assign"});
    EXPECT_EQ(help.exitCode, 0) << shown(help);
    EXPECT_TRUE(help.out.startsWith("usage: vadrelon [OPTIONS] assign CONTROL PARAMETER|none\n")) << shown(help);
    // assign --help prints the same text as help assign.
    EXPECT_EQ(vadrelon(dir.filePath("announce"), dir.path(), {"assign", "--help"}).out, help.out);
}

// "-" is stdout for -o and for a saved preset, and stdin for a preset to load.
// The answer is the command's result: one that standard output did not take (a full disk, a
// descriptor the caller closed) fails the command, with the cause, however much of the rest
// went well.
TEST_F(Cli, AnAnswerStandardOutputDidNotTakeFailsTheCommand)
{
    startPedal();
    struct Case {
        const char *line;
        bool closed; // else the output is a full disk
        const char *cause;
    };
    const Case cases[] = {
        {"--version", false, "No space left on device"},     {"-j|status", false, "No space left on device"},
        {"preset|save|-", false, "No space left on device"}, {"eeprom|read|-o|-", false, "No space left on device"},
        {"--version", true, "Bad file descriptor"},          {"status", true, "Bad file descriptor"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.closed ? " into a closed descriptor" : " into a full disk"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VADRELON_VIRTUAL_PEDALS_DIR", announceDir());
        env.insert("HOME", home());
        p.setProcessEnvironment(env);
        if (c.closed) {
            // sh replaces itself with the program, with stdout closed. "$0" is the program path,
            // the first word after the script, and "$@" the arguments from args().
            p.start("/bin/sh", QStringList{"-c", "exec \"$0\" \"$@\" >&-", kBin + "/vadrelon"} + args(c.line));
        } else {
            // Every write to /dev/full fails with ENOSPC, the "No space left on device" in the
            // expected line.
            p.setStandardOutputFile("/dev/full");
            p.start(kBin + "/vadrelon", args(c.line));
        }
        ASSERT_TRUE(p.waitForFinished(15000));
        EXPECT_EQ(p.exitCode(), 1);
        // Exit 1 and exactly this line, even for --version, which needs no pedal.
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()),
                  QStringLiteral("vadrelon: the answer was not written to standard output: %1\n").arg(c.cause));
    }
}

TEST_F(Cli, ADashIsStdoutOrStdin)
{
    startPedal();
    // A value other than zero, so the preset written to stdout below differs from one of all
    // zeros.
    ASSERT_EQ(run("set|Sub Mix|0x00200000").exitCode, 0);
    const Outcome dump = run("eeprom|read|-o|-");
    ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
    // The dump's bytes alone, with no text around them, must be the 16384 bytes that the file dump
    // holds too.
    ASSERT_EQ(dump.bytes.size(), 16384) << "the bytes alone";
    ASSERT_EQ(run("eeprom|read|-o|" + file("dump.bin")).exitCode, 0);
    EXPECT_EQ(dump.bytes, readAll(file("dump.bin"))) << "the same bytes as into a file";
    EXPECT_EQ(dump.err, "");
    // "-" must not create a file named - in the working directory.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("-")));

    const Outcome saved = run("preset|save|-");
    ASSERT_EQ(saved.exitCode, 0) << shown(saved);
    PresetValues values{};
    values[ParSubMix] = 0x200000;
    EXPECT_EQ(saved.bytes, writePreset(values));

    // Dry changed on top of what the pedal holds, so loading from stdin sends only Dry.
    values[ParDry] = 0x3FC000;
    newMessages();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VADRELON_VIRTUAL_PEDALS_DIR", announceDir());
    env.insert("HOME", home());
    p.setProcessEnvironment(env);
    p.start(kBin + "/vadrelon", {"preset", "load", "-"});
    ASSERT_TRUE(p.waitForStarted());
    p.write(writePreset(values));
    // Closing the write channel ends the program's input, so it can finish reading the preset.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(newMessages(2), QStringList({"02 00", "01 00 25 00 3F C0 00"}));
}

// The bash completion as a shell loads it: what Tab offers after the words typed so far.
QStringList completions(const QStringList &words, const QString &announceDir = QString())
{
    const QString script = vadrelon::test::sourceDir() + QStringLiteral("/packaging/completion/vadrelon.bash");
    QProcess bash;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The built program comes first on PATH, for completions that run it, such as the serial
    // numbers of announced pedals.
    env.insert("PATH", kBin + ":" + env.value("PATH"));
    if (!announceDir.isEmpty())
        env.insert("VADRELON_VIRTUAL_PEDALS_DIR", announceDir);
    bash.setProcessEnvironment(env);
    // The words come as arguments, so that no quoting of the test's own gets in the way.
    bash.start("bash", QStringList{"-c",
                                   "source \"$0\" && COMP_WORDS=(vadrelon \"$@\") && COMP_CWORD=$# && _vadrelon && "
                                   "printf '%s\\n' \"${COMPREPLY[@]}\"",
                                   script} +
                           words);
    bash.waitForFinished(10000);
    // Empty lines are dropped, so a completion that offers nothing gives an empty list.
    return QString::fromUtf8(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

TEST(CliShell, TheBashCompletionLoadsAndOffersNamesValuesAndPedals)
{
    // Skipped, not failed, where bash is not installed.
    if (QStandardPaths::findExecutable("bash").isEmpty())
        GTEST_SKIP() << "no bash";
    QProcess load;
    load.start("bash", {"-c", "source \"$0\" && complete -p vadrelon",
                        vadrelon::test::sourceDir() + QStringLiteral("/packaging/completion/vadrelon.bash")});
    ASSERT_TRUE(load.waitForFinished(10000));
    // complete -p prints how vadrelon is completed: by the function _vadrelon.
    EXPECT_EQ(load.readAllStandardOutput(), "complete -F _vadrelon vadrelon\n");

    // Every parameter name in parameter order, with blanks escaped by a backslash.
    EXPECT_EQ(completions({"set", ""}),
              QStringList({"Dry", "Sub\\ Mix", "-1\\ Oct", "-2\\ Oct", "Wave", "Low\\ Pass", "High\\ Pass",
                           "1st\\ Harmonic", "Split", "Range", "Input\\ Level", "1st\\ Harmonic\\ Pitch", "Wave\\ Clip",
                           "Dominant\\ Notes\\ Cut", "High\\ Notes\\ Cut", "Dry\\ HPF"}));
    struct Case {
        QStringList words;
        QStringList offered;
    };
    const Case cases[] = {
        {{"st"}, {"status", "store"}},
        {{"set", "\"1st"}, {"\"1st Harmonic\"", "\"1st Harmonic Pitch\""}},
        {{"set", "dry\\ h"}, {"Dry\\ HPF"}},
        {{"--json", "set", "Wave", ""}, {"on", "off"}},
        {{"set", "\"High Notes Cut\"", "o"}, {"on", "off"}},
        {{"set", "Dry", ""}, {}},
        {{"assign", "iii", ""}, {"Dominant\\ Notes\\ Cut", "High\\ Notes\\ Cut", "none"}},
        {{"assign", "remote", ""}, {"bypass", "preset", "none"}},
        {{"midi", "o"}, {"omni"}},
        {{"coeff", "G#"}, {"G#2", "G#3", "G#4", "G#5"}},
        {{"--j"}, {"--json"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(completions(c.words), c.offered) << c.words.join(' ').toStdString();

    QTemporaryDir dir;
    Sim pedal(dir.filePath("announce"), dir.filePath("pedal.log"), {"--serial", "VPTAB1"});
    ASSERT_FALSE(pedal.port().isEmpty());
    // With a pedal announced, --serial offers its serial number.
    EXPECT_EQ(completions({"--serial", ""}, dir.filePath("announce")), QStringList{"VPTAB1"});
}

// zsh finds the completion among its functions and takes it for the command.
TEST(CliShell, TheZshCompletionIsTakenForTheCommand)
{
    if (QStandardPaths::findExecutable("zsh").isEmpty())
        GTEST_SKIP() << "no zsh";
    QProcess zsh;
    // -f skips the user's startup files, and the completion directory is put first in fpath.
    // compinit -u -D accepts the directory without its ownership check and writes no dump file.
    // _comps maps each command to its completer.
    zsh.start("zsh", {"-fc",
                      "fpath=(\"$1\" $fpath); autoload -Uz compinit && compinit -u -D && "
                      "print -r -- $_comps[vadrelon]",
                      "zsh", vadrelon::test::sourceDir() + QStringLiteral("/packaging/completion")});
    ASSERT_TRUE(zsh.waitForFinished(20000));
    EXPECT_EQ(zsh.readAllStandardOutput(), "_vadrelon\n") << zsh.readAllStandardError().toStdString();
}

// The manual page reads without a warning and names itself for the whatis database.
TEST(CliShell, TheManualPageHasNoWarnings)
{
    const QString page = vadrelon::test::sourceDir() + QStringLiteral("/packaging/man/vadrelon.1");
    if (QStandardPaths::findExecutable("man").isEmpty() || QStandardPaths::findExecutable("lexgrog").isEmpty())
        GTEST_SKIP() << "man or lexgrog is not installed";
    QProcess man;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MANWIDTH", "200"); // no phrase broken over two lines
    env.insert("MAN_KEEP_FORMATTING", "");
    man.setProcessEnvironment(env);
    // -l reads this file rather than an installed page. --warnings turns on formatter warnings,
    // which go to stderr, checked to be empty below.
    man.start("man", {"-l", "--warnings", "-E", "UTF-8", page});
    ASSERT_TRUE(man.waitForFinished(20000));
    EXPECT_EQ(man.exitCode(), 0);
    EXPECT_EQ(man.readAllStandardError(), "");
    const QString text = QString::fromUtf8(man.readAllStandardOutput());
    // Every command of the program is documented, and so is every variable it reads.
    for (const char *word : {"list",
                             "status",
                             "set",
                             "assign",
                             "footswitch",
                             "bypass",
                             "store",
                             "preset save",
                             "preset load",
                             "tuning set",
                             "tuning upload",
                             "instrument",
                             "midi",
                             "bypass-storage",
                             "algorithm upload",
                             "upgrade",
                             "eeprom read",
                             "eeprom erase",
                             "coeff",
                             "check-update",
                             "help",
                             "VADRELON_VIRTUAL_PEDALS_DIR",
                             "VADRELON_UPDATE_BASE_URL",
                             "VADRELON_UPDATE_CA_FILE",
                             "EXIT STATUS",
                             "FILES",
                             "EXAMPLES"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word;
    QProcess lexgrog;
    lexgrog.start("lexgrog", {page});
    ASSERT_TRUE(lexgrog.waitForFinished(20000));
    EXPECT_EQ(lexgrog.exitCode(), 0) << lexgrog.readAllStandardError().toStdString();
    // lexgrog reads the page's NAME section, the line a whatis database gets.
    EXPECT_TRUE(lexgrog.readAllStandardOutput().contains("vadrelon - talk to the Vadrelon MK3 pedal"));
}

// --yes lets a save replace a file of that name, not a named pipe standing in its place.
TEST_F(Cli, ASaveRefusesANamedPipeEvenWithYes)
{
    startPedal();
    const QString pipe = file("pipe.txt");
    // A named pipe where the preset would go, readable and writable only by its owner.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const Outcome o = run("--yes|preset|save|" + pipe);
    EXPECT_EQ(o.exitCode, 1) << shown(o);
    EXPECT_EQ(o.err, "vadrelon: Error saving file: \"" + pipe + "\": it is a named pipe, not a file\n");
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(sim->messages(), QStringList{}) << "refused before the pedal is asked anything";
    struct stat seen {};
    // Still a named pipe after the run, so the save did not replace it with a file.
    EXPECT_TRUE(::stat(QFile::encodeName(pipe).constData(), &seen) == 0 && S_ISFIFO(seen.st_mode));
}

TEST_F(Cli, APortHeldByAnotherProgramIsToldInOneLine)
{
    startPedal();
    // O_NONBLOCK keeps the open from waiting on the terminal, and O_NOCTTY keeps it from becoming
    // the test's controlling terminal.
    const int held = ::open(QFile::encodeName(sim->port()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(held, 0);
    // An exclusive lock taken without waiting. The program's own attempt to open the port must
    // find it and give up.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const Outcome o = run("status");
    ::close(held);
    EXPECT_EQ(o.exitCode, 1) << shown(o);
    EXPECT_TRUE(o.err.contains("is in use by another program")) << shown(o);
    EXPECT_EQ(o.err.count('\n'), 1);
    EXPECT_EQ(sim->messages(), QStringList{});
}

TEST_F(Cli, AnAlgorithmImageGoesOutWholeAfterTheBypassAndThePedalsAnswerIsPrinted)
{
    startPedal();
    ASSERT_TRUE(write(file("0012.dat"), MakeAlgorithmImage(0x0012)));
    const Outcome o = run("--yes|algorithm|upload|" + file("0012.dat"));
    ASSERT_EQ(o.exitCode, 0) << shown(o);
    EXPECT_EQ(o.out, "Upload complete\n");
    EXPECT_EQ(o.err, "");
    // As in the tuning test, takeFirst drops the status request, so got[0] is the bypass and
    // got[1] the image.
    QList<Received> got = sim->received(3);
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got.takeFirst().hex, "02 00") << "the pedal runs its firmware";
    EXPECT_EQ(got[0].hex, "0D 01");
    // 4512 bytes as hex with blanks between them: 4512 * 3 - 1 = 13535 characters, the whole image
    // in one message.
    EXPECT_EQ(got[1].hex.size(), 4512 * 3 - 1) << "the image in one message";
    // The same pause after the bypass as in the tuning upload, with 5 ms of slack.
    EXPECT_GE(got[1].ms - got[0].ms, 395);
}

// Interrupted from the shell, the command says what it was doing and how the pedal is left,
// and ends with the signal's status.
TEST_F(Cli, AnInterruptedCommandSaysHowThePedalIsLeft)
{
    struct Case {
        const char *what;
        QStringList pedal;
        QString line;
        int signal;
        int afterMs;
        QString says; // the start of the one line on stderr
    };
    ASSERT_TRUE(write(file("0012.dat"), MakeAlgorithmImage(0x0012)));
    ASSERT_TRUE(write(file("FIRMWARE_11.bin"), MakeFirmwareImage(11, 52376)));
    // afterMs is how long the program runs before the signal. says is the start of the one line it
    // must write.
    const Case cases[] = {
        {"an upload the pedal does not confirm",
         {"--silent-after", "1"},
         "--yes|algorithm|upload|" + file("0012.dat"),
         SIGINT,
         1500,
         "vadrelon: the algorithm upload was interrupted after all 4512 bytes, before the pedal confirmed it: "
         "upload again\n"},
        {"a status request", {"--silent"}, "status", SIGTERM, 300, "vadrelon: status was interrupted\n"},
        {"a status request, for a script",
         {"--silent"},
         "-j|status",
         SIGINT,
         300,
         "vadrelon: status was interrupted\n"},
        {"an upgrade at the line's own pace",
         {"--bootloader", "--line-rate"},
         "--yes|upgrade|" + file("FIRMWARE_11.bin"),
         SIGINT,
         2500,
         "vadrelon: the firmware upgrade was interrupted at the "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new pedal with the case's options. sim.reset() at the end of the loop removes it
        // before the next case.
        startPedal(c.pedal);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VADRELON_VIRTUAL_PEDALS_DIR", announceDir());
        env.insert("HOME", home());
        p.setProcessEnvironment(env);
        p.start(kBin + "/vadrelon", args(c.line));
        ASSERT_TRUE(p.waitForStarted());
        QTest::qWait(c.afterMs);
        ::kill(static_cast<pid_t>(p.processId()), c.signal);
        ASSERT_TRUE(p.waitForFinished(5000));
        // QProcess reports a process killed by a signal as CrashExit. NormalExit with 128 + signal
        // shows the program caught the signal and exited itself: SIGINT (2) gives 130, SIGTERM
        // (15) gives 143.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 128 + c.signal);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE(err.startsWith(c.says)) << err.toStdString();
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // A run with -j also prints a failure object with code interrupted on stdout. The others
        // print nothing there.
        if (c.line.startsWith("-j|")) {
            EXPECT_EQ(schemaViolations(out, "failure"), QStringList());
            EXPECT_TRUE(out.contains("\"code\":\"interrupted\"")) << out.toStdString();
        } else {
            EXPECT_EQ(out, "");
        }
        if (c.line.contains("upgrade")) {
            EXPECT_TRUE(err.contains("the pedal waits in its bootloader without working firmware"))
                << err.toStdString();
        }
        sim.reset();
    }
}

// Without --serial or --port there must be exactly one pedal; otherwise the program says what
// it found.
TEST(CliPedals, NoneOrSeveralAreToldAndListed)
{
    QTemporaryDir dir;
    const QString announce = dir.filePath("announce");
    const QString home = dir.path();
    // The announce directory does not exist yet, so no pedal can be found.
    const Outcome none = vadrelon(announce, home, {"status"});
    EXPECT_EQ(none.exitCode, 1) << shown(none);
    EXPECT_EQ(none.err, "vadrelon: No pedal was found: plug one in, or start a virtual pedal.\n");
    const Outcome emptyList = vadrelon(announce, home, {"list"});
    EXPECT_EQ(emptyList.exitCode, 1) << shown(emptyList);
    EXPECT_EQ(emptyList.err, "vadrelon: no pedal found\n");
    EXPECT_EQ(emptyList.out, "");

    // Both simulators announce in the same directory, so a run without --serial or --port finds
    // two.
    Sim a(announce, dir.filePath("a.log"), {"--serial", "VPA", "--description", "Pedal A"});
    Sim b(announce, dir.filePath("b.log"), {"--serial", "VPB", "--description", "Pedal B"});
    ASSERT_FALSE(a.port().isEmpty() || b.port().isEmpty());
    const QString lineA = "VPA\tPedal A\t" + a.port();
    const QString lineB = "VPB\tPedal B\t" + b.port();

    const Outcome two = vadrelon(announce, home, {"status"});
    EXPECT_EQ(two.exitCode, 1) << shown(two);
    // The message, a header, then one tab-separated line for each pedal: serial number,
    // description and port.
    EXPECT_EQ(two.err.split('\n', Qt::SkipEmptyParts),
              QStringList({"vadrelon: 2 pedals found; choose one with --serial or --port.",
                           "Pedals found (serial number, description, port):", lineA, lineB}));
    EXPECT_EQ(two.out, "");

    const Outcome list = vadrelon(announce, home, {"list"});
    EXPECT_EQ(list.out, lineA + "\n" + lineB + "\n");

    const Outcome bySerial = vadrelon(announce, home, {"--serial", "VPB", "midi", "3"});
    EXPECT_EQ(bySerial.exitCode, 0) << shown(bySerial);
    const Outcome byPort = vadrelon(announce, home, {"--port", a.port(), "midi", "4"});
    EXPECT_EQ(byPort.exitCode, 0) << shown(byPort);
    // Each pedal got only its own run's messages, so each run opened only the pedal it was given.
    EXPECT_EQ(a.messages(2), QStringList({"02 00", "07 04"}));
    EXPECT_EQ(b.messages(2), QStringList({"02 00", "07 03"}));

    const Outcome unknown = vadrelon(announce, home, {"--serial", "VPC", "status"});
    EXPECT_EQ(unknown.exitCode, 1) << shown(unknown);
    EXPECT_TRUE(unknown.err.startsWith("vadrelon: No pedal has the serial number VPC.\n")) << shown(unknown);
    EXPECT_TRUE(unknown.err.contains(lineA) && unknown.err.contains(lineB)) << shown(unknown);
}

// --port takes a terminal that no listing finds (another maker's adapter, a pseudo-terminal
// nobody announced), and refuses what is no terminal before anything is opened for it.
TEST(CliPedals, AnyTerminalIsTakenByItsPath)
{
    QTemporaryDir dir;
    // It announces in elsewhere, not in the directory the program is told to search.
    Sim unannounced(dir.filePath("elsewhere"), dir.filePath("pedal.log"));
    ASSERT_FALSE(unannounced.port().isEmpty());
    const QString announce = dir.filePath("announce"); // where the command looks: nothing
    const Outcome o = vadrelon(announce, dir.path(), {"--port=" + unannounced.port(), "bypass", "off"});
    EXPECT_EQ(o.exitCode, 0) << shown(o);
    EXPECT_EQ(unannounced.messages(2), QStringList({"02 00", "0D 00"}));
    const Outcome notATerminal = vadrelon(announce, dir.path(), {"--port", "/dev/null", "status"});
    EXPECT_EQ(notATerminal.exitCode, 1) << shown(notATerminal);
    // A path that is no terminal is refused by name before anything is opened for it.
    EXPECT_EQ(notATerminal.err, "vadrelon: No pedal can be at /dev/null: /dev/null is not a terminal.\n");
}

} // namespace

// The upgrade from a shell: into the bootloader from the running firmware, or found there;
// afterwards stm32flash, another host, reads the flash back and finds the image and the record.
class CliUpgrade : public Cli {
protected:
    // The whole flash as stm32flash reads it, after the running firmware was sent back into
    // its bootloader (stm32flash greets it itself).
    QByteArray flashReadByAnotherHost()
    {
        // An empty result here makes the flash comparison in the test fail.
        const QString stm32flash = QStandardPaths::findExecutable(QStringLiteral("stm32flash"));
        if (stm32flash.isEmpty())
            return {};
        const int fd = ::open(QFile::encodeName(sim->port()).constData(), O_RDWR | O_NOCTTY);
        if (fd < 0)
            return {};
        // The same bytes the upgrade sends third in the test below, written straight to the port.
        const QByteArray entry = QByteArray::fromHex("0500010203040506");
        const bool sent = ::write(fd, entry.constData(), size_t(entry.size())) == entry.size();
        ::close(fd);
        if (!sent)
            return {};
        // Gives the simulator time to switch before stm32flash greets it.
        QThread::msleep(200);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        const QString out = file("readback.bin");
        // 8n1 framing at 115200 baud. -r reads into out, and -S takes 131072 bytes from
        // 0x08000000: the whole 128 KiB.
        p.start(stm32flash, {"-m", "8n1", "-b", "115200", "-r", out, "-S", "0x08000000:131072", sim->port()});
        // Only stm32flash's failure adds a test failure. The earlier returns give an empty array,
        // which fails the comparison in the test instead.
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            ADD_FAILURE() << "stm32flash: " << p.readAll().constData();
            return {};
        }
        return readAll(out);
    }
    static QByteArray flashOf(const QByteArray &image, quint8 version)
    {
        // 128 KiB of 0xFF with the image at the start. At 0x1FC00 (130048, 1024 bytes before the
        // end) go seven zero bytes and the version.
        QByteArray flash(128 * 1024, char(0xFF));
        flash.replace(0, image.size(), image);
        flash.replace(0x1FC00, 8, QByteArray(7, '\0') + char(version));
        return flash;
    }
};

TEST_F(CliUpgrade, FromTheRunningFirmwareThroughItsBootloaderToTheNewOne)
{
    if (QStandardPaths::findExecutable(QStringLiteral("stm32flash")).isEmpty())
        GTEST_SKIP() << "stm32flash is not installed";
    // Firmware 10 is running, so the program must first send it into its bootloader.
    startPedal({"--firmware", "10"});
    const QByteArray image = MakeFirmwareImage(11, 8000);
    ASSERT_TRUE(write(file("FIRMWARE_11.bin"), image));
    const Outcome o = run("--yes|upgrade|" + file("FIRMWARE_11.bin"));
    ASSERT_EQ(o.exitCode, 0) << shown(o);
    EXPECT_EQ(o.out, "Firmware 11 installed, verified and started\n");
    EXPECT_EQ(o.err, "");
    const QStringList got = newMessages();
    ASSERT_GE(got.size(), 6);
    // The first six and the last two messages are fixed. How many come between depends on the
    // image size.
    EXPECT_EQ(got.mid(0, 6), QStringList({"02 00", "0D 01", "05 00 01 02 03 04 05 06", "7F", "43 BC", "FF 00"}));
    EXPECT_EQ(got.mid(got.size() - 2), QStringList({"21 DE", "08 00 00 00 08"}));
    // What another host reads back must be the image, the 0xFF fill and the version record, as
    // flashOf builds them.
    EXPECT_EQ(flashReadByAnotherHost(), flashOf(image, 11));
}

// An older firmware than the pedal runs is installed as asked, and said to be older.
TEST_F(CliUpgrade, ADowngradeIsSaid)
{
    startPedal({"--firmware", "13"});
    ASSERT_TRUE(write(file("FIRMWARE_11.bin"), MakeFirmwareImage(11, 3000)));
    const Outcome o = run("--yes|upgrade|" + file("FIRMWARE_11.bin"));
    ASSERT_EQ(o.exitCode, 0) << shown(o);
    EXPECT_EQ(o.out, "Firmware 11 installed, verified and started\n");
    // The warning goes to stderr while the exit status stays 0.
    EXPECT_EQ(o.err, "vadrelon: firmware 11 is older than the pedal's 13; it is installed as asked\n");
}

// Firmware before 9 does not go into its bootloader when asked; the command says how to get it
// there.
TEST_F(CliUpgrade, FirmwareBeforeNineIsNotAskedIntoItsBootloader)
{
    ASSERT_TRUE(write(file("FIRMWARE_11.bin"), MakeFirmwareImage(11, 3000)));
    startPedal({"--firmware", "8"});
    const Outcome o = run("--yes|upgrade|" + file("FIRMWARE_11.bin"));
    EXPECT_EQ(o.exitCode, 1) << shown(o);
    EXPECT_EQ(o.err, "vadrelon: Firmware 8 cannot be sent into its bootloader. Unplug the pedal, plug it in again "
                     "with its SHIFT button held, and run the upgrade again.\n");
    // Only the status request: the refusal comes before the pedal is asked into its bootloader.
    EXPECT_EQ(newMessages(), QStringList({"02 00"}));
}

// A running firmware that takes its time, but not the new link's whole probe, is asked into its
// bootloader (whose refused erase then ends the run).
TEST_F(CliUpgrade, AFirmwareAnsweringWithinTheProbeIsAskedIn)
{
    ASSERT_TRUE(write(file("FIRMWARE_11.bin"), MakeFirmwareImage(11, 3000)));
    // A 100 ms delay is inside the 300 ms probe the next test names. The refused erase ends the
    // run early, so its exit status is not checked.
    startPedal({"--firmware", "10", "--answer-delay", "100", "--nack", "erase"});
    run("--yes|upgrade|" + file("FIRMWARE_11.bin"));
    const QStringList got = newMessages();
    ASSERT_GE(got.size(), 2);
    EXPECT_EQ(got.mid(0, 2), QStringList({"02 00", "0D 01"})) << got.join('|').toStdString();
}

// One slower still is greeted, is told that it did not answer in time, and is sent nothing more.
TEST_F(CliUpgrade, AFirmwareSilentBeyondTheProbeIsToldSoAndSentNothingMore)
{
    ASSERT_TRUE(write(file("FIRMWARE_11.bin"), MakeFirmwareImage(11, 3000)));
    // A 1000 ms delay is longer than the 300 ms the expected message names.
    startPedal({"--firmware", "10", "--answer-delay", "1000"});
    const Outcome o = run("--yes|upgrade|" + file("FIRMWARE_11.bin"));
    EXPECT_EQ(o.exitCode, 1) << shown(o);
    EXPECT_TRUE(o.err.contains("did not answer the status request within 300 ms")) << shown(o);
    // The greetings go out in the bootloader's framing, which the firmware's line takes for noise.
    const QStringList got = newMessages();
    EXPECT_EQ(got, QStringList({"02 00"})) << got.join('|').toStdString();
}

TEST_F(CliUpgrade, APedalAlreadyInItsBootloaderIsFoundThere)
{
    startPedal({"--bootloader"});
    const QByteArray image = MakeFirmwareImage(9, 3000);
    ASSERT_TRUE(write(file("maker.bin"), image));
    // Exit 2: the version cannot be read from maker.bin's name, unlike FIRMWARE_11.bin.
    // --firmware-version gives it below.
    EXPECT_EQ(run("--yes|upgrade|" + file("maker.bin")).exitCode, 2) << "the version is not in the name";
    const Outcome o = run("--yes|--firmware-version=9|upgrade|" + file("maker.bin"));
    ASSERT_EQ(o.exitCode, 0) << shown(o);
    EXPECT_EQ(o.out, "Firmware 9 installed, verified and started\n");
    const QStringList got = newMessages();
    ASSERT_GE(got.size(), 2);
    // The run begins with the bootloader's messages, with no status request before them.
    EXPECT_EQ(got.mid(0, 2), QStringList({"7F", "43 BC"})) << "the status request means nothing to a bootloader";
}

// A pedal in its bootloader takes a message's bytes for commands of its own: every command but
// the upgrade finds it there with the probe a new link makes (the status request, then the
// bootloader's greeting), says so, and sends it nothing more, whether it was greeted before or
// not.
TEST_F(CliUpgrade, EveryCommandNamesAPedalInItsBootloaderAndSendsItNothingButTheProbe)
{
    ASSERT_TRUE(write(file("0012.dat"), MakeAlgorithmImage(0x0012)));
    ASSERT_TRUE(write(file("in.txt"), writePreset(PresetValues{})));
    const QString says = "vadrelon: The pedal is in its bootloader, which takes nothing but a firmware upgrade: it "
                         "was switched on with its SHIFT button held, or an upgrade did not finish. Nothing was "
                         "sent. Switch it off and on again to start its firmware, or install firmware with vadrelon "
                         "--yes upgrade FILE.\n";
    const QString commands[] = {
        "status",
        "set|Dry|50",
        "assign|I|Input Level",
        "footswitch|short|bypass|long|preset",
        "bypass|on",
        "--yes|store",
        "preset|save|" + file("out.txt"),
        "preset|load|" + file("in.txt"),
        "preset|list|--match",
        "tuning|set|3|-2",
        "--yes|tuning|upload",
        "--yes|instrument|bass",
        "midi|5",
        "bypass-storage|on",
        "--yes|algorithm|upload|" + file("0012.dat"),
        "eeprom|read|-o|" + file("dump.bin"),
        "--yes|eeprom|erase",
    };
    // Two rounds. In the second, one status run first greets the bootloader, so both a fresh and a
    // greeted bootloader are covered.
    for (const bool greeted : {false, true}) {
        // A serial number of its own: the first pedal's announcement goes when it ends.
        startPedal({"--bootloader", "--serial", greeted ? "VPBOOT2" : "VPBOOT1"});
        if (greeted) {
            ASSERT_EQ(run("status").exitCode, 1);
        }
        for (const QString &command : commands) {
            SCOPED_TRACE((greeted ? "greeted: " : "not greeted: ") + command.toStdString());
            newMessages();
            const Outcome o = run(command);
            EXPECT_EQ(o.exitCode, 1) << shown(o);
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err, says);
            for (const QString &message : newMessages()) {
                // A message passes only if it is the status request or nothing but 7F bytes; for
                // example "7F 7F" leaves a blank that trims to empty.
                EXPECT_TRUE(message == "02 00" || QString(message).remove("7F").trimmed().isEmpty())
                    << message.toStdString() << ": more than the probe";
            }
        }
        const Outcome json = run("-j|midi|5");
        EXPECT_EQ(json.exitCode, 1);
        // In JSON the same refusal carries code upgrade-mode.
        EXPECT_TRUE(json.out.contains("\"code\":\"upgrade-mode\"")) << shown(json);
        // Neither the preset save nor the dump created its file.
        EXPECT_FALSE(QFile::exists(file("out.txt")) || QFile::exists(file("dump.bin")));
    }
}

TEST_F(CliUpgrade, AStepRefusedStopsItBeforeTheStartWithOneLine)
{
    // The bootloader refuses each write of data, so the upgrade stops at block 0.
    startPedal({"--bootloader", "--nack", "write:data"});
    ASSERT_TRUE(write(file("FIRMWARE_11.bin"), MakeFirmwareImage(11, 3000)));
    const Outcome o = run("--yes|upgrade|" + file("FIRMWARE_11.bin"));
    EXPECT_EQ(o.exitCode, 1) << shown(o);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(o.err.startsWith("vadrelon: The firmware upgrade stopped at the data of block 0 (0x08000000): the "
                                 "pedal answered NACK."))
        << o.err.toStdString();
    EXPECT_EQ(o.err.count('\n'), 1);
    // "21 DE" is among the last messages of a whole upgrade, and a refused step must stop the run
    // before it.
    EXPECT_FALSE(newMessages().contains("21 DE"));
}

// The message of a stopped upgrade says to run it again: the pedal, greeted before, NACKs the
// status request, and that leads the second run to its bootloader. In between, status says
// where the pedal is.
TEST_F(CliUpgrade, AStoppedUpgradeIsFinishedByRunningItAgain)
{
    // Only the first write of data is refused, so the second run can finish.
    startPedal({"--firmware", "10", "--nack", "write:data", "--nack-times", "1"});
    const QByteArray image = MakeFirmwareImage(11, 3000);
    ASSERT_TRUE(write(file("FIRMWARE_11.bin"), image));
    const Outcome stopped = run("--yes|upgrade|" + file("FIRMWARE_11.bin"));
    EXPECT_EQ(stopped.exitCode, 1) << shown(stopped);
    EXPECT_EQ(stopped.err, "vadrelon: The firmware upgrade stopped at the data of block 0 (0x08000000): the pedal "
                           "answered NACK. The pedal waits in its bootloader without working firmware. Run vadrelon "
                           "--yes upgrade FILE again: it finds the pedal there.\n");

    // Between the runs, status finds the pedal in its bootloader and says so.
    const Outcome status = run("status");
    EXPECT_EQ(status.exitCode, 1) << shown(status);
    EXPECT_EQ(status.out, "");
    EXPECT_EQ(status.err, "vadrelon: The pedal is in its bootloader, which takes nothing but a firmware upgrade: it "
                          "was switched on with its SHIFT button held, or an upgrade did not finish. Nothing was "
                          "sent. Switch it off and on again to start its firmware, or install firmware with vadrelon "
                          "--yes upgrade FILE.\n");

    newMessages();
    const Outcome again = run("--yes|upgrade|" + file("FIRMWARE_11.bin"));
    ASSERT_EQ(again.exitCode, 0) << shown(again);
    EXPECT_EQ(again.out, "Firmware 11 installed, verified and started\n");
    const QStringList got = newMessages();
    ASSERT_GE(got.size(), 3);
    EXPECT_EQ(got.mid(0, 3), QStringList({"02 00", "7F 7F", "43 BC"}))
        << "the status request's NACK leads to the greeting, and a second 0x7F makes a command the bootloader NACKs";
    // The same last message as at the end of the first upgrade test.
    EXPECT_EQ(got.last(), "08 00 00 00 08");
}

TEST_F(Cli, TheSettingsMemoryIsReadIntoAFileAndErased)
{
    startPedal();
    const Outcome read = run("eeprom|read|-o|" + file("dump.bin"));
    ASSERT_EQ(read.exitCode, 0) << shown(read);
    EXPECT_EQ(readAll(file("dump.bin")).size(), 16384);
    // Without --address the dump reads memory 50.
    EXPECT_EQ(read.out, "16384 bytes of memory 50 written to " + file("dump.bin") + "\n");
    // The dump file now exists, so a second dump without --yes is refused.
    EXPECT_EQ(run("eeprom|read|-o|" + file("dump.bin")).exitCode, 2) << "an existing file needs --yes";
    EXPECT_EQ(run("eeprom|erase").exitCode, 2) << "erasing needs --yes";
    const Outcome erase = run("--yes|eeprom|erase|--address|51");
    ASSERT_EQ(erase.exitCode, 0) << shown(erase);
    // The read of memory 50, then the erase of 51, each after its own status request.
    EXPECT_EQ(newMessages(4), QStringList({"02 00", "0C 50 00 00 00 00", "02 00", "0B 51 00 00 00"}));
    // Address 5 is refused before anything is sent, as the empty list below shows.
    EXPECT_EQ(run("--yes|eeprom|erase|--address|5").exitCode, 2);
    EXPECT_TRUE(newMessages().isEmpty());
}

namespace {

TEST(CliCoeff, PrintsTheTableRowWithoutAPedal)
{
    QTemporaryDir dir;
    const Outcome o = vadrelon(dir.filePath("announce"), dir.path(), {"coeff", "D2"});
    ASSERT_EQ(o.exitCode, 0) << shown(o);
    // A table row for D2 with its defaults, printed without any pedal; 20 values, four to a line.
    EXPECT_EQ(o.out, "D2_6db_cut_Q11 : array[0..19] of string =\n('00', '7F', 'F5', 'EC', \n'FF', '00', '2B', '70', \n"
                     "'00', '7F', 'E1', 'AB', \n'00', 'FF', 'D4', '90', \n'FF', '80', '28', '6A');\n");
    EXPECT_EQ(vadrelon(dir.filePath("announce"), dir.path(), {"coeff", "C3", "--gain", "-20", "--q", "12"})
                  .out.split('\n')[0],
              "C3_20db_cut_Q12 : array[0..19] of string =");
    // A q of 0 is refused as a usage error.
    EXPECT_EQ(vadrelon(dir.filePath("announce"), dir.path(), {"coeff", "D2", "--q", "0"}).exitCode, 2);
    // A design the DSP's word cannot hold is a failure, not a table of wrapped numbers.
    const Outcome steep =
        vadrelon(dir.filePath("announce"), dir.path(), {"coeff", "A1", "--gain", "60", "--q", "0.001"});
    EXPECT_EQ(steep.exitCode, 1) << shown(steep);
    EXPECT_EQ(steep.out, "");
    // The design cannot be held, so nothing is printed on stdout and stderr starts with the
    // warning about b0.
    EXPECT_TRUE(steep.err.startsWith("vadrelon: warning: b0 = ")) << shown(steep);
}

// The built command against a local HTTPS server, which answers while the command runs.
TEST(CliCheckUpdate, SaysWhetherTheServerHasANewerEditor)
{
    test::HttpsServer server;
    ASSERT_EQ(server.problem(), "");
    struct Case {
        const char *name;
        test::HttpsServer::Answer answer;
        int exitCode;
        const char *printed; // on stdout, or the start of stderr
    };
    // The download page, which the answer must end with only when the server has a newer version.
    const QString page = server.base().toString() + "/download/";
    const Case cases[] = {
        {"a newer release",
         {200, "OK", "1.16.0.0\n"},
         0,
         "Editor version: 1.15.0.0\nServer version: 1.16.0.0\nAn update is available: "},
        {"the same one",
         {200, "OK", "1.15"},
         0,
         "Editor version: 1.15.0.0\nServer version: 1.15\nNo update available.\n"},
        {"not found", {404, "Not Found", ""}, 1, "vadrelon: Error: Not Found (status 404"},
        {"garbage", {200, "OK", "<html>"}, 1, "vadrelon: The update server's answer is no version"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Sets what the server answers at the editor version path for this case.
        server.answer(updatepath::kEditorVersion, c.answer);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The program is pointed at the local server and told to trust its certificate.
        env.insert("VADRELON_UPDATE_BASE_URL", server.base().toString());
        env.insert("VADRELON_UPDATE_CA_FILE", server.caFile());
        p.setProcessEnvironment(env);
        p.start(kBin + "/vadrelon", {"check-update"});
        // Polls until the process has ended, for at most 15 seconds.
        ASSERT_TRUE(test::waitFor([&] { return p.state() == QProcess::NotRunning; }, 15000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.exitCode) << err.toStdString();
        // A success is checked on stdout, a failure on stderr.
        EXPECT_TRUE((c.exitCode == 0 ? out : err).startsWith(c.printed)) << out.toStdString() << err.toStdString();
        if (c.exitCode == 0) {
            EXPECT_EQ(out.endsWith(page + "\n"), c.answer.body.startsWith("1.16"));
        }
    }
}

} // namespace
