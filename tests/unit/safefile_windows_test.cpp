// What may stand in a Windows user's folder where the editor reads or writes a file of its
// own: a folder, a device, a file made read-only, a file another program holds open, and
// folders named in any script.
#include "base/safefile.h"
#include "support/printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <windows.h>

namespace vadrelon {
namespace {

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

bool put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Every byte as it is, line feeds and carriage returns included: no text mode anywhere.
const QByteArray kBytes("new\r\nline\nend\x00\xFF\r", 15);

TEST(WindowsFiles, AWriteReplacesWholeOrLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char *name;
        // Makes what stands at the path; answers what must be left there after a refusal.
        std::function<QByteArray(const QString &)> make;
        const char *reason; // of the refusal; nothing when the write goes through
        std::function<void(const QString &)> undo = [](const QString &) {};
    };
    HANDLE held = INVALID_HANDLE_VALUE;
    const Case cases[] = {
        {"a new file", [](const QString &) { return QByteArray(); }, nullptr},
        {"an old file", [](const QString &p) { return put(p, "old") ? QByteArray("old") : QByteArray(); }, nullptr},
        {"a folder named in Japanese and with accents",
         [&](const QString &) {
             QDir(dir.path()).mkdir(QStringLiteral("プリセット Éric"));
             return QByteArray();
         },
         nullptr},
        {"a folder", [](const QString &p) { return QDir().mkdir(p) ? QByteArray() : QByteArray("no folder"); },
         "it is a folder, not a file"},
        {"a read-only file",
         [](const QString &p) {
             put(p, "kept");
             ::SetFileAttributesW(reinterpret_cast<const wchar_t *>(p.utf16()), FILE_ATTRIBUTE_READONLY);
             return QByteArray("kept");
         },
         "the file is read-only",
         [](const QString &p) {
             ::SetFileAttributesW(reinterpret_cast<const wchar_t *>(p.utf16()), FILE_ATTRIBUTE_NORMAL);
         }},
        // Windows says "sharing violation"; Wine says "access denied".
        {"a file another program holds open without sharing it",
         [&](const QString &p) {
             put(p, "held");
             held =
                 ::CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(p).utf16()),
                               GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
             return QByteArray("held");
         },
         "another program has it open|access is denied",
         [&](const QString &) {
             ::CloseHandle(held);
             held = INVALID_HANDLE_VALUE;
         }},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString path = dir.filePath(QStringLiteral("preset%1.txt").arg(++n));
        if (QByteArray(c.name).contains("Japanese"))
            path = dir.filePath(QStringLiteral("プリセット Éric/ベース ça.txt"));
        const QByteArray before = c.make(path);
        const std::optional<Error> error = writeWholeFile(path, kBytes);
        if (!c.reason) {
            EXPECT_FALSE(error) << errorText(*error).toStdString();
            EXPECT_EQ(contentOf(path), kBytes);
            auto read = readRegularFile(path, 100);
            ASSERT_TRUE(std::holds_alternative<QByteArray>(read));
            EXPECT_EQ(std::get<QByteArray>(read), kBytes);
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, ErrorCode::FileNotWritten);
            EXPECT_TRUE(error->detail.contains(QDir::toNativeSeparators(path))) << error->detail.toStdString();
            bool said = false;
            for (const QString &reason : QString::fromUtf8(c.reason).split(QLatin1Char('|')))
                said = said || error->detail.contains(reason);
            EXPECT_TRUE(said) << error->detail.toStdString();
            c.undo(path);
            if (!before.isEmpty() && !QFileInfo(path).isDir()) {
                EXPECT_EQ(contentOf(path), before) << "the old file is whole";
            }
        }
        // Nothing is left beside it: no temporary file survives a write, done or refused.
        const QStringList left = QFileInfo(path).dir().entryList({QFileInfo(path).fileName() + ".*"}, QDir::Files);
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
}

// A device is refused before it is opened: opening a COM port would take it from the pedal's
// link, and reading CON would wait for the keyboard.
TEST(WindowsFiles, DevicesAndFoldersAreNeitherReadNorWritten)
{
    QTemporaryDir dir;
    const struct {
        QString path;
        const char *reason;
    } cases[] = {
        {QStringLiteral("NUL"), "it is a device, not a file"},
        {QStringLiteral("\\\\.\\COM1"), "it is a device, not a file"},
        {dir.filePath("com3.txt"), "it is a device, not a file"},
        {dir.filePath("Lpt1 . "), "it is a device, not a file"},
        {dir.filePath("con"), "it is a device, not a file"},
        {dir.path(), "it is a folder, not a file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto read = readRegularFile(c.path, 100);
        ASSERT_TRUE(std::holds_alternative<Error>(read));
        EXPECT_TRUE(std::get<Error>(read).detail.contains(c.reason)) << std::get<Error>(read).detail.toStdString();
        const std::optional<Error> written = writeWholeFile(c.path, "x");
        ASSERT_TRUE(written);
        EXPECT_TRUE(written->detail.contains(c.reason)) << written->detail.toStdString();
    }
    // Names that only begin like a device's are files.
    for (const char *name : {"console.txt", "COM10.txt", "nullify"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(writeWholeFile(dir.filePath(name), "x"));
        EXPECT_TRUE(std::holds_alternative<QByteArray>(readRegularFile(dir.filePath(name), 10)));
    }
}

} // namespace
} // namespace vadrelon
