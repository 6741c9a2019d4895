/*
 * Tests the preset text format and the algorithm image check. writePreset and readPreset go round
 * trip on kValues, including line-ending, byte-order-mark and letter-case variants of the written
 * form. Malformed text must give a PresetNotLoaded error whose reason names the line. The file
 * helpers add the extension, leave the old file in place when a save fails, and put the native
 * path into load errors. checkAlgorithmFile cases cover the empty, too-short, wrong-length and
 * oversized files.
 */
#include "content/algorithmimage.h"
#include "content/preset.h"
#include "support/printers.h"
#ifdef Q_OS_UNIX
#include "unprivileged.h"
#endif

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vadrelon;

namespace {

// Sixteen 32-bit values, one per preset line in order. They mix zero, the all-ones maximum,
// 0x7FFFFFFF and small numbers, so a reader that drops digits or shifts lines gives different
// values.
const PresetValues kValues{0x007FE000, 0x00400000, 0,          0xFFFFFFFF, 0x00400000, 24, 16, 0x00123456,
                           1,          22,         0x00800000, 0x0000ABCD, 0x00010000, 1,  0,  0x7FFFFFFF};

// Joins the lines with end and then appends last. For example, lines({"A","B"}, "\r", "\r") gives
// "A\rB\r", and an empty last gives no final break.
QByteArray lines(const QByteArrayList &l, const QByteArray &end, const QByteArray &last = {})
{
    return l.join(end) + last;
}

// The canonical form of kValues: eight upper-case hex digits per value, zero-padded on the left,
// so 24 becomes "00000018" and 0 becomes "00000000".
QByteArrayList sixteen()
{
    QByteArrayList l;
    for (quint32 v : kValues)
        l << QByteArray::number(v, 16).toUpper().rightJustified(8, '0');
    return l;
}

TEST(PresetFile, IsWrittenIn146ExactBytes)
{
    // 146 bytes is the three-byte byte-order mark, plus 16 lines of 8 digits (128), plus the 15
    // CRs between them, with no final break.
    const QByteArray bytes = writePreset(kValues);
    EXPECT_EQ(bytes.size(), 146);
    EXPECT_EQ(bytes, "\xEF\xBB\xBF" + sixteen().join('\r'));
}

TEST(PresetFile, ReadsBackWhatOtherProgramsMayHaveMadeOfIt)
{
    const QByteArray bom("\xEF\xBB\xBF");
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    QByteArrayList lower = sixteen();
    lower[0] = "007fe000";
    // Every variant must read back to kValues: LF or CR LF breaks, a final break, a missing
    // byte-order mark, or lower-case digits.
    const Case cases[] = {
        {"as written", writePreset(kValues)},
        {"LF", bom + lines(sixteen(), "\n")},
        {"CR LF and a final one", bom + lines(sixteen(), "\r\n", "\r\n")},
        {"no byte-order mark, final LF", lines(sixteen(), "\n", "\n")},
        {"final CR", lines(sixteen(), "\r", "\r")},
        {"lower-case digits", lines(lower, "\r")},
    };
    for (const Case &c : cases) {
        const Result<Preset> got = readPreset(c.bytes);
        ASSERT_TRUE(std::holds_alternative<Preset>(got))
            << c.name << ": " << errorText(std::get<Error>(got)).toStdString();
        EXPECT_EQ(std::get<Preset>(got).values, kValues) << c.name;
    }
}

// The old reader took fields by position, so one odd line shifted all that followed it onto
// the wrong parameters. Anything but the one form is refused, and the reason names the line.
TEST(PresetFile, RefusesAnythingElseNamingTheLine)
{
    QByteArrayList shortLine = sixteen();
    shortLine[2] = "0000000";
    QByteArrayList letters = sixteen();
    letters[4] = "00ZZ0040";
    QByteArrayList lastNotHex = sixteen();
    lastNotHex[6] = "0000000G"; // a reader that checks all but the last character reads 0
    QByteArrayList spaced = sixteen();
    spaced[15] = "7FFFFFFF ";
    QByteArrayList blank = sixteen();
    blank.insert(8, "");
    struct Case {
        const char *name;
        QByteArray bytes;
        const char *reason;
    };
    // Reasons quote the offending line. The binary case shows unprintable bytes as '?' and cuts
    // the quote after twelve characters with an ellipsis.
    const Case cases[] = {
        {"empty", "", "the file is empty, and a preset has 16 lines"},
        {"only a byte-order mark", "\xEF\xBB\xBF", "the file is empty, and a preset has 16 lines"},
        {"fifteen lines", lines(sixteen().mid(0, 15), "\r"), "it ends after line 15, and a preset has 16 lines"},
        {"seventeen lines", lines(sixteen() << "00000000", "\r"),
         "it goes on after line 16, and a preset has 16 lines"},
        {"two final line breaks", lines(sixteen(), "\n", "\n\n"),
         "it goes on after line 16, and a preset has 16 lines"},
        {"a short line", lines(shortLine, "\r"), "line 3 is \"0000000\", not eight hex digits"},
        {"a letter that is no digit", lines(letters, "\r"), "line 5 is \"00ZZ0040\", not eight hex digits"},
        {"a last character that is no digit", lines(lastNotHex, "\r"), "line 7 is \"0000000G\", not eight hex digits"},
        {"a trailing blank", lines(spaced, "\r"), "line 16 is \"7FFFFFFF \", not eight hex digits"},
        {"a blank line", lines(blank, "\r\n"), "line 9 is \"\", not eight hex digits"},
        {"a sign", lines(QByteArrayList{"+0000001"} + sixteen().mid(1), "\r"),
         "line 1 is \"+0000001\", not eight hex digits"},
        {"binary", QByteArray("\x00\x01\x02garbage-and-more", 19), "line 1 is \"???garbage-a…\", not eight hex digits"},
    };
    for (const Case &c : cases) {
        const Result<Preset> got = readPreset(c.bytes);
        ASSERT_TRUE(std::holds_alternative<Error>(got)) << c.name;
        EXPECT_EQ(std::get<Error>(got), (Error{ErrorCode::PresetNotLoaded, c.reason})) << c.name;
    }
}

TEST(PresetFile, LoadTraceGivesEachKeyAndItsLine)
{
    QByteArrayList l = sixteen();
    l[0] = "007fe000";
    const Preset preset = std::get<Preset>(readPreset(lines(l, "\n")));
    const QStringList trace = presetLoadTrace(preset);
    ASSERT_EQ(trace.size(), 16);
    EXPECT_EQ(trace.first(), "Dry: 007fe000");
    EXPECT_EQ(trace[10], "input_level: 00800000");
    EXPECT_EQ(trace.last(), "DryHPF: 7FFFFFFF");
}

TEST(PresetFile, NameGetsItsExtensionUnlessItEndsInExactlyThat)
{
    // Only the exact lower-case ".txt" is left alone; ".TXT" and ".text" both get ".txt" appended.
    const std::pair<const char *, const char *> cases[] = {
        {"/p/live", "/p/live.txt"},
        {"/p/live.txt", "/p/live.txt"},
        {"/p/live.TXT", "/p/live.TXT.txt"},
        {"/p/live.text", "/p/live.text.txt"},
    };
    for (const auto &[chosen, saved] : cases)
        EXPECT_EQ(presetFileName(chosen), saved);
}

#ifdef Q_OS_UNIX
// A failed write must leave the preset that was there whole.
TEST(PresetFile, AFailedSaveLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.txt");
    // savePresetFile returns an Error only on failure, so false here means the first save of
    // kValues succeeded.
    ASSERT_FALSE(savePresetFile(path, kValues));
    PresetValues other = kValues;
    other[0] = 1;
    // A folder the user may read but not write in: nothing new can be made there.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    std::optional<Error> error;
    {
        const test::AsAnotherUser user;
        // The second save runs while the user object is alive, in a folder with no write
        // permission; the block closes before the permissions are changed back.
        error = savePresetFile(path, other);
    }
    // Write permission is given back so the temporary folder can be removed when dir goes out of
    // scope.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ErrorCode::PresetNotSaved);
    EXPECT_TRUE(error->detail.contains("kept.txt"));
    // The file still holds the first values, not other, whose first value is 1.
    EXPECT_EQ(std::get<Preset>(loadPresetFile(path)).values, kValues);
}
#endif

TEST(PresetFile, LoadingNamesTheFileInItsReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();
    const Result<Preset> got = loadPresetFile(path);
    ASSERT_TRUE(std::holds_alternative<Error>(got));
    // The load error wraps the reader's reason with the file path in native separators.
    EXPECT_EQ(errorText(std::get<Error>(got)),
              QStringLiteral("Error loading file: \"%1\": line 1 is \"hello\", not eight hex digits")
                  .arg(QDir::toNativeSeparators(path)));
    EXPECT_TRUE(std::holds_alternative<Error>(loadPresetFile(dir.filePath("missing.txt"))));
    EXPECT_TRUE(std::holds_alternative<Error>(loadPresetFile(dir.path()))) << "a folder";
}

// Before the pedal is bypassed, a file that cannot be an image is refused.
TEST(AlgorithmFile, IsCheckedBeforeAnythingIsSent)
{
    // Bytes 1 and 2 hold the length big-endian: 0x11A0 is 4512, the array's size. Setting byte 2
    // to 0xA1 makes the field say 4513.
    QByteArray good(4512, '\0');
    good[0] = 0x00;
    good[1] = char(0x11);
    good[2] = char(0xA0);
    QByteArray wrongLength = good;
    wrongLength[2] = char(0xA1);
    struct Case {
        const char *name;
        QByteArray bytes;
        std::optional<QString> reason;
    };
    const Case cases[] = {
        {"whole", good, std::nullopt},
        {"empty", {}, "the file is empty"},
        {"two bytes", QByteArray(2, '\0'), "the file has only 2 bytes"},
        {"length field one more", wrongLength, "its length field says 4513 bytes, but the file has 4512"},
        {"65537 bytes", QByteArray(65537, '\0'), "the file has 65537 bytes, more than the 65536 an image may have"},
    };
    for (const Case &c : cases) {
        const Result<QByteArray> got = checkAlgorithmFile(c.bytes);
        if (!c.reason) {
            EXPECT_TRUE(std::holds_alternative<QByteArray>(got)) << c.name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Error>(got)) << c.name;
        EXPECT_EQ(std::get<Error>(got), (Error{ErrorCode::BadImage, *c.reason})) << c.name;
    }
}

} // namespace
