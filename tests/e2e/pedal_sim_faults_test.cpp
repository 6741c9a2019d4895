// vadrelon-pedal-sim's fault options seen from the editor's end of its pseudo-terminal, with
// nothing of the editor in between: plain POSIX opens, writes, reads and polls.
#include "support/paths.h"
#include "virtualpedal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The program's path, taken from the test support's bin folder.
const QString kSim = vadrelon::test::binDir() + QStringLiteral("/vadrelon-pedal-sim");
// Passed to every Sim as --serial; it also names the announcement file, "<announce
// dir>/VPFAULT1.port".
const QString kSerial = QStringLiteral("VPFAULT1");

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Appends one byte that is the XOR of all the others. For example, "08000000" gives 08 00 00 00
// 08. Because x starts at 0, an empty text gives a single 0 byte.
QByteArray withXor(const char *text)
{
    QByteArray bytes = hex(text);
    char x = 0;
    for (char b : bytes)
        x ^= b;
    return bytes + x;
}

// The status reply of a pedal started with the program's defaults.
QByteArray defaultReply()
{
    // A default-constructed PedalState, so each expectation matches a pedal started without state
    // options.
    return vadrelon::sim::buildStatusReply(vadrelon::sim::PedalState{});
}

// The reply's lines, each with its CR LF.
QList<QByteArray> linesOf(const QByteArray &reply)
{
    // Each line ends just after its CR LF. Any tail without CR LF becomes the last line as it is.
    // "a\r\nb" gives "a\r\n" and "b"; an empty reply gives no lines.
    QList<QByteArray> lines;
    for (qsizetype from = 0; from < reply.size();) {
        const qsizetype end = reply.indexOf("\r\n", from);
        const qsizetype next = end < 0 ? reply.size() : end + 2;
        lines << reply.mid(from, next - from);
        from = next;
    }
    return lines;
}

// The program, announced in a folder of the test's own; ended by SIGTERM unless it ended itself.
class Sim {
public:
    // Reads standard output until the first newline, or until 5 s pass with nothing new. If the
    // program prints nothing or ends first, port_ stays without a "/dev/" path, and the tests
    // check for that before opening it.
    explicit Sim(const QStringList &args)
    {
        // Inside this Sim's temporary folder, so no two runs share announcements, and the folder
        // goes with the Sim.
        announceDir_ = dir_.filePath("announce");
        process_.start(kSim, QStringList{"--serial", kSerial, "--announce-dir", announceDir_} + args);
        QByteArray line;
        while (!line.contains('\n') && process_.waitForReadyRead(5000))
            line += process_.readAllStandardOutput();
        port_ = QString::fromLocal8Bit(line.left(line.indexOf('\n')));
    }
    ~Sim()
    {
        // After an unplug the program has already ended, and there is nothing left to terminate.
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        // SIGTERM first; SIGKILL only if the program is still running 5 s later.
        if (!process_.waitForFinished(5000))
            process_.kill();
    }
    QString port() const { return port_; }
    // The path at which the program is expected to announce its port while it serves it.
    QString announcement() const { return announceDir_ + '/' + kSerial + ".port"; }
    QProcess &process() { return process_; }

private:
    // Declared before process_, so it is destroyed after process_. The folder is removed only once
    // the program's QProcess is gone.
    QTemporaryDir dir_;
    QProcess process_;
    QString announceDir_, port_;
};

// The editor's end of the pseudo-terminal, raw and non-blocking.
class EditorEnd {
public:
    // One read's bytes, stamped with the milliseconds counted by clock_ when they arrived.
    struct Piece {
        qint64 ms; // since the last write
        QByteArray bytes;
    };

    explicit EditorEnd(const QString &port)
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
        // O_NONBLOCK makes reads and writes return EAGAIN instead of waiting. On failure fd_ stays
        // -1, and the tests assert fd() >= 0.
        fd_ = ::open(QFile::encodeName(port).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0)
            return;
        termios t{};
        tcgetattr(fd_, &t);
        // Raw mode: no echo and no CR or LF translation. The replies' CR LF framing and garbled
        // bytes therefore arrive exactly as sent.
        cfmakeraw(&t);
        tcsetattr(fd_, TCSANOW, &t);
    }
    ~EditorEnd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }

    bool write(const QByteArray &bytes)
    {
        // Restarting the clock here makes read's deadline and every Piece's ms count from this
        // write.
        clock_.start();
        // A partial write counts as a failure, just like an error.
        return ::write(fd_, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // What arrives until `count` bytes came or `ms` passed since the last write, piece by piece.
    QList<Piece> read(int count, int ms)
    {
        QList<Piece> pieces;
        int total = 0;
        while (total < count && clock_.elapsed() < ms) {
            pollfd p{fd_, POLLIN, 0};
            // Stops on timeout, on a poll error, or when poll reports only something else, such as
            // POLLHUP. The loop condition keeps the remaining time positive.
            if (poll(&p, 1, int(ms - clock_.elapsed())) <= 0 || !(p.revents & POLLIN))
                break;
            char buffer[512];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            // 0 or an error (EIO, or EAGAIN after a spurious wake-up) ends the read with whatever
            // has come so far.
            if (n <= 0)
                break;
            pieces.append({clock_.elapsed(), QByteArray(buffer, int(n))});
            total += int(n);
        }
        return pieces;
    }
    // Writes and returns all that came once `count` bytes did, and a moment later for extras.
    QByteArray exchange(const QByteArray &bytes, int count)
    {
        // The text cannot equal an expected reply, so the comparison fails and prints why.
        if (!write(bytes))
            return "write failed";
        // Waits up to 2 s from the write for the expected bytes.
        QByteArray got = joined(read(count, 2000));
        // Restarted so that the 50 ms for extras count from now, not from the write. A reply sent
        // twice, or trailing bytes, then shows up in the result.
        clock_.start();
        return got + joined(read(1, 50));
    }
    // What arrives in the next `ms`, unasked.
    QList<Piece> listen(int ms)
    {
        clock_.start();
        // The count can never be reached, so only the `ms` deadline ends the read.
        return read(std::numeric_limits<int>::max(), ms);
    }
    // What arrives until the port hangs up, and whether it did within `ms`.
    std::pair<QByteArray, bool> untilHangUp(int ms)
    {
        // A local clock, so this leaves clock_ and the timings of earlier pieces alone.
        QElapsedTimer clock;
        clock.start();
        QByteArray got;
        while (clock.elapsed() < ms) {
            pollfd p{fd_, POLLIN, 0};
            // poll reports POLLHUP even when only POLLIN is asked for, so a hang-up wakes it. A
            // timeout or poll error returns not hung up.
            if (poll(&p, 1, int(ms - clock.elapsed())) <= 0)
                break;
            char buffer[512];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                got += QByteArray(buffer, int(n));
                continue;
            }
            // A pseudo-terminal's master end reads EOF (0) or fails with EIO once the other end is
            // gone; either counts as the hang-up.
            if (n == 0 || errno == EIO)
                return {got, true};
            // EAGAIN and EINTR just mean nothing to read yet, so the loop polls again; any other
            // error gives up.
            if (errno != EAGAIN && errno != EINTR)
                break;
        }
        return {got, false};
    }
    // The events poll reports within `ms`; 0 if none.
    short waitFor(short events, int ms)
    {
        pollfd p{fd_, events, 0};
        return poll(&p, 1, ms) > 0 ? p.revents : 0;
    }

    static QByteArray joined(const QList<Piece> &pieces)
    {
        QByteArray all;
        for (const Piece &p : pieces)
            all += p.bytes;
        return all;
    }
    // When the byte at `offset` arrived.
    static qint64 arrivalOf(const QList<Piece> &pieces, int offset)
    {
        for (const Piece &p : pieces) {
            if (offset < p.bytes.size())
                return p.ms;
            offset -= int(p.bytes.size());
        }
        return -1;
    }

private:
    int fd_ = -1;
    QElapsedTimer clock_;
};

} // namespace

// What a status request brings back under each fault, read for a second.
struct ReplyCase {
    const char *name;
    QStringList options;
    std::function<void(const QByteArray &full, const QList<EditorEnd::Piece> &got)> check;
    // read is asked for the reply's size plus this plus one. Usually that is one byte more than
    // expected, so the read lasts its full second and catches any stray byte.
    // GarbageBeforeAndAfter sets 5, because its prefix adds 2 bytes and its suffix 4. Together
    // with the +1 that is exactly its 6 extra bytes.
    int moreThanTheReply = 0; // bytes to wait for beyond the reply's own
};
// gtest prints the parameter by its name rather than dumping its bytes.
void PrintTo(const ReplyCase &c, std::ostream *os)
{
    *os << c.name;
}

class StatusReplyOverThePty : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(StatusReplyOverThePty, ArrivesAsTheFaultSays)
{
    Sim sim(GetParam().options);
    ASSERT_TRUE(sim.port().startsWith("/dev/")) << "the virtual pedal did not start";
    EditorEnd end(sim.port());
    ASSERT_GE(end.fd(), 0);
    ASSERT_TRUE(end.write(hex("0200")));
    const QByteArray full = defaultReply();
    // Every case gets the same status request and one second of reading, stamped piece by piece,
    // so the checks can look at timing as well as content.
    GetParam().check(full, end.read(full.size() + GetParam().moreThanTheReply + 1, 1000));
}

INSTANTIATE_TEST_SUITE_P(
    PedalSim, StatusReplyOverThePty,
    ::testing::Values(
        ReplyCase{"Silent",
                  {"--silent"},
                  [](const QByteArray &, const QList<EditorEnd::Piece> &got) { EXPECT_TRUE(got.isEmpty()); }},
        ReplyCase{"CutShort",
                  {"--cut-reply", "40"},
                  [](const QByteArray &full, const QList<EditorEnd::Piece> &got) {
                      // Only the first 40 bytes, and nothing after them within the second.
                      EXPECT_EQ(EditorEnd::joined(got), full.left(40));
                  }},
        ReplyCase{"SplitWithPauses",
                  {"--split-reply", "100,10", "--split-gap", "150"},
                  [](const QByteArray &full, const QList<EditorEnd::Piece> &got) {
                      EXPECT_EQ(EditorEnd::joined(got), full);
                      for (int cut : {10, 100}) {
                          // The gap between the byte before the cut and the byte at it. Bytes in
                          // the same piece give 0, so an unsplit reply fails. The window is 150 ms
                          // with 5 ms slack below and room for a busy machine above.
                          const qint64 pause = EditorEnd::arrivalOf(got, cut) - EditorEnd::arrivalOf(got, cut - 1);
                          EXPECT_GE(pause, 145) << "before byte " << cut;
                          EXPECT_LT(pause, 400) << "before byte " << cut;
                      }
                  }},
        ReplyCase{"GarbledDigitsKeepTheLines",
                  {"--garble", "digits"},
                  [](const QByteArray &full, const QList<EditorEnd::Piece> &got) {
                      const QByteArray garbled = EditorEnd::joined(got);
                      // ASSERT, because the indexing below needs equal sizes.
                      ASSERT_EQ(garbled.size(), full.size());
                      for (int i = 0; i < full.size(); ++i) {
                          const bool framing = full[i] == '\r' || full[i] == '\n';
                          // CR and LF must stay where they were, and every other byte must differ
                          // from the original.
                          EXPECT_EQ(garbled[i] == full[i], framing) << "at " << i;
                          EXPECT_FALSE(std::isdigit(quint8(garbled[i]))) << "at " << i;
                      }
                  }},
        ReplyCase{"GarbledAllLosesTheLinesToo",
                  {"--garble", "all"},
                  [](const QByteArray &full, const QList<EditorEnd::Piece> &got) {
                      const QByteArray garbled = EditorEnd::joined(got);
                      // Only EXPECT, because this loop does not index into `full`.
                      EXPECT_EQ(garbled.size(), full.size());
                      for (char c : garbled)
                          EXPECT_TRUE(c != '\r' && c != '\n' && !std::isdigit(quint8(c))) << int(c);
                  }},
        ReplyCase{"Delayed",
                  {"--answer-delay", "300"},
                  [](const QByteArray &full, const QList<EditorEnd::Piece> &got) {
                      EXPECT_EQ(EditorEnd::joined(got), full);
                      // The first byte must come at least 300 ms after the write, less 5 ms of
                      // slack.
                      EXPECT_GE(EditorEnd::arrivalOf(got, 0), 295);
                  }},
        ReplyCase{"SplitWithPausesLongerThanATenthOfASecond",
                  {"--split-reply", "10,100", "--split-gap", "300"},
                  [](const QByteArray &full, const QList<EditorEnd::Piece> &got) {
                      // Comparing std::string makes gtest print both byte strings when they
                      // differ.
                      EXPECT_EQ(EditorEnd::joined(got).toStdString(), full.toStdString());
                      for (int cut : {10, 100}) {
                          const qint64 pause = EditorEnd::arrivalOf(got, cut) - EditorEnd::arrivalOf(got, cut - 1);
                          // The same measure as SplitWithPauses: a 300 ms gap, accepted from 295
                          // ms up to under 550 ms.
                          EXPECT_GE(pause, 295) << "before byte " << cut;
                          EXPECT_LT(pause, 550) << "before byte " << cut;
                      }
                  }},
        ReplyCase{"OnlyTheFirstValues",
                  {"--reply-values", "5"},
                  [](const QByteArray &full, const QList<EditorEnd::Piece> &got) {
                      const QByteArray reply = EditorEnd::joined(got);
                      // Exactly five CR LF, and those are the first five lines of the default
                      // reply with nothing after them.
                      EXPECT_EQ(reply.count("\r\n"), 5);
                      EXPECT_EQ(reply.toStdString(), linesOf(full).mid(0, 5).join().toStdString());
                  }},
        ReplyCase{"ValueTextsVerbatimInTheirPlaces",
                  {"--value-text", "25=-1", "--value-text", "0=x1", "--value-text", "3=300", "--value-text", "4=007",
                   "--value-text", "7=", "--value-text", "89=a\\tb"},
                  [](const QByteArray &full, const QList<EditorEnd::Piece> &got) {
                      // Each --value-text index replaces that line whatever order the options come
                      // in (25 is given first). The text goes in verbatim: "007" keeps its zeros,
                      // "7=" leaves an empty line that keeps its CR LF, and the escape "\t"
                      // becomes a real tab.
                      QList<QByteArray> lines = linesOf(full);
                      lines[0] = "x1\r\n";
                      lines[3] = "300\r\n";
                      lines[4] = "007\r\n";
                      lines[7] = "\r\n";
                      lines[25] = "-1\r\n";
                      lines[89] = "a\tb\r\n";
                      EXPECT_EQ(EditorEnd::joined(got).toStdString(), lines.join().toStdString());
                  }},
        ReplyCase{"GarbageBeforeAndAfter",
                  {"--reply-prefix", "\\r\\n", "--reply-suffix", "zz\\xFF\\\\"},
                  [](const QByteArray &full, const QList<EditorEnd::Piece> &got) {
                      // The options' escapes become bytes: the prefix "\r\n" is CR LF, and the
                      // suffix gives 'z', 'z', 0xFF and a backslash.
                      EXPECT_EQ(EditorEnd::joined(got).toStdString(), ("\r\n" + full + "zz\xFF\\").toStdString());
                  },
                  5}),
    [](const ::testing::TestParamInfo<ReplyCase> &info) { return std::string(info.param.name); });

TEST(PedalSimUnplug, ThePortHangsUpAtTheChosenMessageAndTheAnnouncementGoes)
{
    // The third message pulls the pedal out.
    Sim sim({"--unplug-after", "3"});
    ASSERT_TRUE(sim.port().startsWith("/dev/")) << "the virtual pedal did not start";
    ASSERT_TRUE(QFile::exists(sim.announcement()));
    EditorEnd end(sim.port());
    ASSERT_GE(end.fd(), 0);

    const QByteArray full = defaultReply();
    // The first message is answered in full.
    EXPECT_EQ(end.exchange(hex("0200"), full.size()), full);
    ASSERT_TRUE(end.write(hex("0D01")));
    // 0 means the second message brought neither bytes nor a hang-up within 200 ms.
    EXPECT_EQ(end.waitFor(POLLIN, 200), 0) << "still plugged in after the second message";

    ASSERT_TRUE(end.write(hex("0200"))); // the third: pulled out before it can answer
    // Only POLLIN is asked for, but a hang-up is reported as POLLHUP anyway.
    EXPECT_TRUE(end.waitFor(POLLIN, 3000) & POLLHUP);
    char byte = 0;
    // Cleared so that the message below cannot show an errno left from earlier.
    errno = 0;
    const ssize_t n = ::read(end.fd(), &byte, 1);
    EXPECT_TRUE(n == 0 || (n < 0 && errno == EIO)) << "read " << n << ", errno " << errno;
    EXPECT_FALSE(QFile::exists(sim.port())) << "the device node is gone";

    // The program ends by itself with code 0, and it removes its announcement without being
    // signalled.
    ASSERT_TRUE(sim.process().waitForFinished(3000)) << "the program ends once its pedal is gone";
    EXPECT_EQ(sim.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.process().exitCode(), 0);
    EXPECT_FALSE(QFile::exists(sim.announcement()));
}

// The pedal pulled out by a fault: what the editor's end gets before it hangs up, and whether
// the announcement stays behind as a crashed pedal's would.
struct PulledCase {
    const char *name;
    QStringList options;
    // The exact bytes that must arrive before the hang-up.
    QByteArray beforeHangUp;
    bool announcementStays;
};
void PrintTo(const PulledCase &c, std::ostream *os)
{
    *os << c.name;
}

class PulledOutOverThePty : public ::testing::TestWithParam<PulledCase> {};

TEST_P(PulledOutOverThePty, HangsUpAfterWhatItSent)
{
    const PulledCase &c = GetParam();
    Sim sim(c.options);
    ASSERT_TRUE(sim.port().startsWith("/dev/")) << "the virtual pedal did not start";
    ASSERT_TRUE(QFile::exists(sim.announcement()));
    EditorEnd end(sim.port());
    ASSERT_GE(end.fd(), 0);

    ASSERT_TRUE(end.write(hex("0200")));
    // By the time of reading the hang-up may already have happened, and what was sent before it
    // must still be readable.
    QThread::msleep(300); // an editor busy elsewhere still gets what was sent before the hang-up
    const auto [got, hungUp] = end.untilHangUp(3000);
    EXPECT_EQ(got.toStdString(), c.beforeHangUp.toStdString());
    EXPECT_TRUE(hungUp);
    ASSERT_TRUE(sim.process().waitForFinished(3000)) << "the program ends once its pedal is gone";
    EXPECT_EQ(sim.process().exitCode(), 0);
    EXPECT_EQ(QFile::exists(sim.announcement()), c.announcementStays);
}

// "11\r\n0\r\n" is 7 bytes, so --die-mid-reply 7 stops right after the second line. With a 2-byte
// prefix, dying at 2 leaves only the prefix: the count includes it. A split at 3 delays but does
// not change what comes before byte 7. Unplugging after the first message sends nothing at all.
INSTANTIATE_TEST_SUITE_P(
    PedalSim, PulledOutOverThePty,
    ::testing::Values(
        PulledCase{"DyingMidReply", {"--die-mid-reply", "7"}, "11\r\n0\r\n", false},
        PulledCase{"DyingMidReplyLeavingTheAnnouncement",
                   {"--die-mid-reply", "7", "--leave-announcement"},
                   "11\r\n0\r\n",
                   true},
        PulledCase{"DyingAfterItsPrefix", {"--reply-prefix", "\\r\\n", "--die-mid-reply", "2"}, "\r\n", false},
        PulledCase{"DyingAfterAPauseInItsReply",
                   {"--split-reply", "3", "--split-gap", "300", "--die-mid-reply", "7"},
                   "11\r\n0\r\n",
                   false},
        PulledCase{"UnpluggedLeavingTheAnnouncement", {"--unplug-after", "1", "--leave-announcement"}, "", true}),
    [](const ::testing::TestParamInfo<PulledCase> &info) { return std::string(info.param.name); });

TEST(PedalSimLeaveAnnouncement, StillGoesWhenThePedalIsStoppedRatherThanPulledOut)
{
    Sim sim({"--leave-announcement"});
    ASSERT_TRUE(sim.port().startsWith("/dev/")) << "the virtual pedal did not start";
    ASSERT_TRUE(QFile::exists(sim.announcement()));
    // A SIGTERM stop, unlike a fault, removes the announcement even with --leave-announcement.
    sim.process().terminate();
    ASSERT_TRUE(sim.process().waitForFinished(3000));
    EXPECT_FALSE(QFile::exists(sim.announcement()));
}

TEST(PedalSimStatusRequests, OnlyTheFirstAreAnsweredAndEverythingElseStillIs)
{
    // Only two status requests get answers; the ones after stay silent.
    Sim sim({"--answer-status-requests", "2"});
    ASSERT_TRUE(sim.port().startsWith("/dev/")) << "the virtual pedal did not start";
    EditorEnd end(sim.port());
    ASSERT_GE(end.fd(), 0);

    const QByteArray full = defaultReply();
    EXPECT_EQ(end.exchange(hex("0200"), full.size()), full);
    EXPECT_EQ(end.exchange(hex("0200"), full.size()), full);
    ASSERT_TRUE(end.write(hex("0200")));
    // read stops at the first byte, so any answer at all fails this within 500 ms.
    EXPECT_TRUE(end.read(1, 500).isEmpty()) << "the third status request was answered";

    // A message other than a status request is still answered, with 1 + kEepromSize bytes.
    const QByteArray dump = end.exchange(hex("0C5000000000"), 1 + vadrelon::sim::kEepromSize);
    ASSERT_EQ(dump.size(), 1 + vadrelon::sim::kEepromSize) << "an EEPROM read went unanswered";
    EXPECT_EQ(quint8(dump[0]), 0xAB);
    ASSERT_TRUE(end.write(hex("0200")));
    // A request after other traffic is still not answered, so the count of answered status
    // requests does not start over.
    EXPECT_TRUE(end.read(1, 300).isEmpty()) << "a later status request was answered";
}

// Chatter: bytes nobody asked for, about every period.
struct ChatterCase {
    const char *name;
    const char *option;
    QByteArray burst;
    int everyMs;
};
void PrintTo(const ChatterCase &c, std::ostream *os)
{
    *os << c.name;
}

class ChatterOverThePty : public ::testing::TestWithParam<ChatterCase> {};

TEST_P(ChatterOverThePty, ArrivesUnaskedAboutEveryPeriod)
{
    const ChatterCase &c = GetParam();
    Sim sim({"--chatter", c.option});
    ASSERT_TRUE(sim.port().startsWith("/dev/")) << "the virtual pedal did not start";
    EditorEnd end(sim.port());
    ASSERT_GE(end.fd(), 0);
    // TCIFLUSH drops input queued at this end.
    tcflush(end.fd(), TCIFLUSH); // what came before the port was opened

    const QByteArray got = EditorEnd::joined(end.listen(1000));
    // Integer division drops a trailing part burst, so a reading that ends mid-burst does not
    // match the repeated bursts.
    const int bursts = int(got.size() / c.burst.size());
    EXPECT_EQ(got.toStdString(), c.burst.repeated(bursts).toStdString());
    // A busy machine may lose a few periods, but never makes more of them.
    EXPECT_GE(bursts, 1000 / c.everyMs / 2);
    EXPECT_LE(bursts, 1000 / c.everyMs + 1);
}

// A burst of n bytes is "abc\n" repeated and cut to n: 4 gives "abc\n", 6 gives "abc\nab".
INSTANTIATE_TEST_SUITE_P(PedalSim, ChatterOverThePty,
                         ::testing::Values(ChatterCase{"FourBytesEvery50Ms", "4,50", "abc\n", 50},
                                           ChatterCase{"SixBytesEvery100Ms", "6,100", "abc\nab", 100}),
                         [](const ::testing::TestParamInfo<ChatterCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(PedalSimStopReading, TheEditorsWritesStallOnceTheKernelBufferIsFull)
{
    // The program reads two messages and then none.
    Sim sim({"--stop-reading-after", "2"});
    ASSERT_TRUE(sim.port().startsWith("/dev/")) << "the virtual pedal did not start";
    EditorEnd end(sim.port());
    ASSERT_GE(end.fd(), 0);

    const QByteArray full = defaultReply();
    EXPECT_EQ(end.exchange(hex("0200"), full.size()), full);
    EXPECT_EQ(end.exchange(hex("0200"), full.size()), full) << "the message it stops at goes unread";
    ASSERT_TRUE(end.write(hex("0200")));
    // The third message is neither read nor answered.
    EXPECT_TRUE(end.read(1, 300).isEmpty()) << "a message after it was read";

    // Bypass messages, so that a pedal still reading has work with every pair. The kernel
    // makes a little room now and then as it moves bytes between its buffers, so the writes
    // have stalled only once the port stays unwritable.
    const QByteArray block = hex("0D00").repeated(2048);
    qint64 accepted = 0;
    bool stalled = false;
    // The 2 MiB limit ends the loop even if the writes never stall.
    while (!stalled && accepted < (qint64(2) << 20)) {
        const ssize_t n = ::write(end.fd(), block.constData(), size_t(block.size()));
        if (n > 0) {
            accepted += n;
            continue;
        }
        // A non-blocking write that cannot take bytes must fail with EAGAIN; 0 or any other error
        // fails the test.
        ASSERT_TRUE(n < 0 && errno == EAGAIN) << "write gave " << n << ", errno " << errno;
        // Stalled only if the port stays unwritable for 500 ms; room that opens up sooner sends
        // the loop back to writing.
        stalled = end.waitFor(POLLOUT, 500) == 0;
    }
    EXPECT_TRUE(stalled) << "the port still takes bytes after " << accepted;
    // Less than 1 MiB may go in before the stall.
    EXPECT_LT(accepted, qint64(1) << 20) << "more went in than the kernel's buffers hold";
    // A 0 ms poll: the stalled port must not have hung up.
    EXPECT_EQ(end.waitFor(POLLHUP, 0), 0) << "the port hung up";
    EXPECT_EQ(sim.process().state(), QProcess::Running);
}

// A NACK chosen on the command line, over the pseudo-terminal (which carries no parity, so the
// bootloader takes the bytes as they come): the frames before the refused one are acknowledged,
// and the bootloader then waits for a command again.
struct NackCase {
    const char *name;
    const char *option;
    // Every frame before the last must be answered with 79, and the last one with 1F.
    QList<QByteArray> frames; // up to the refused one, which is last
};
void PrintTo(const NackCase &c, std::ostream *os)
{
    *os << c.name;
}

class NackOverThePty : public ::testing::TestWithParam<NackCase> {};

TEST_P(NackOverThePty, ComesAtTheChosenStep)
{
    const NackCase &c = GetParam();
    Sim sim({"--bootloader", "--nack", c.option});
    ASSERT_TRUE(sim.port().startsWith("/dev/")) << "the virtual pedal did not start";
    EditorEnd end(sim.port());
    ASSERT_GE(end.fd(), 0);

    // The opening 7F must be answered with 79 before any frame is sent.
    ASSERT_EQ(end.exchange(hex("7F"), 1), hex("79"));
    for (int i = 0; i + 1 < c.frames.size(); ++i)
        EXPECT_EQ(end.exchange(c.frames[i], 1), hex("79")) << "step " << i;
    EXPECT_EQ(end.exchange(c.frames.last(), 1), hex("1F"));
    // After the refusal, this two-byte command must bring back exactly these five bytes, so the
    // bootloader is again waiting for a command.
    EXPECT_EQ(end.exchange(hex("01FE"), 5), hex("7922000079"));
}

// The option names a command, by name or byte and in any letter case, and optionally a step. Each
// frame list runs up to the frame that step refuses; withXor appends the checksum byte to the
// address and data frames.
INSTANTIATE_TEST_SUITE_P(
    PedalSim, NackOverThePty,
    ::testing::Values(
        NackCase{"WriteAtItsAddress", "write:address", {hex("31CE"), withXor("08000000")}},
        NackCase{"WriteByItsByteAtItsData", "0x31:data", {hex("31CE"), withXor("08000000"), withXor("03DEADBEEF")}},
        NackCase{"EraseWithoutAStepAtItsPageList", "erase", {hex("43BC"), withXor("0000")}},
        NackCase{"EraseByItsByteAtItsCommand", "0x43:command", {hex("43BC")}},
        NackCase{"ReadWithoutAStepAtItsCount", "read", {hex("11EE"), withXor("08000000"), hex("0FF0")}},
        NackCase{"GoInCapitalsAtItsAddress", "GO:Address", {hex("21DE"), withXor("08000000")}}),
    [](const ::testing::TestParamInfo<NackCase> &info) { return std::string(info.param.name); });

// Fault options the program cannot make sense of: it says which and serves nothing.
struct BadOptionCase {
    const char *name;
    QStringList options;
};
void PrintTo(const BadOptionCase &c, std::ostream *os)
{
    *os << c.name;
}

class BadFaultOption : public ::testing::TestWithParam<BadOptionCase> {};

TEST_P(BadFaultOption, IsRefusedBeforeAnyPortIsServed)
{
    const QStringList &options = GetParam().options;
    QTemporaryDir dir;
    QProcess sim;
    // No --serial is given; the bad option alone must make the program refuse.
    sim.start(kSim, QStringList{"--announce-dir", dir.path()} + options);
    ASSERT_TRUE(sim.waitForFinished(5000));
    // Exit code 1, with no port printed on standard output.
    EXPECT_EQ(sim.exitCode(), 1);
    EXPECT_TRUE(sim.readAllStandardOutput().isEmpty());
    // section('=', 0, 0) strips any "=value", so "--split-gap=-5" is looked for in the error text
    // as "--split-gap".
    const QString option = options[0].section('=', 0, 0);
    EXPECT_TRUE(QString::fromLocal8Bit(sim.readAllStandardError()).contains(option)) << qPrintable(option);
    // Nothing is announced for a refused option.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// Each case breaks exactly one rule of its option: a value out of range, a missing or extra part,
// or an escape that does not parse.
INSTANTIATE_TEST_SUITE_P(PedalSim, BadFaultOption,
                         ::testing::Values(BadOptionCase{"NackAtAStepTheCommandHasNot", {"--nack", "get:address"}},
                                           BadOptionCase{"NackOfACommandThePedalHasNot", {"--nack", "0x44"}},
                                           BadOptionCase{"NackAtAnUnknownStep", {"--nack", "write:verify"}},
                                           BadOptionCase{"NackWithTooManyParts", {"--nack", "write:data:1"}},
                                           BadOptionCase{"SplitAtByteZero", {"--split-reply", "0"}},
                                           BadOptionCase{"SplitAtSomethingElse", {"--split-reply", "10,x"}},
                                           BadOptionCase{"NegativeSplitGap", {"--split-gap=-5"}},
                                           BadOptionCase{"NegativeCut", {"--cut-reply=-1"}},
                                           BadOptionCase{"UnknownGarbleMode", {"--garble", "some"}},
                                           BadOptionCase{"UnplugBeforeAnyMessage", {"--unplug-after", "0"}},
                                           BadOptionCase{"MoreValuesThanTheReplyHas", {"--reply-values", "91"}},
                                           BadOptionCase{"NegativeValues", {"--reply-values=-1"}},
                                           BadOptionCase{"ValueTextPastTheReply", {"--value-text", "90=1"}},
                                           BadOptionCase{"ValueTextWithoutAnIndex", {"--value-text", "x=1"}},
                                           BadOptionCase{"ValueTextWithoutEquals", {"--value-text", "25"}},
                                           BadOptionCase{"UnknownEscape", {"--reply-prefix", "\\q"}},
                                           BadOptionCase{"ShortHexEscape", {"--reply-suffix", "\\x4"}},
                                           BadOptionCase{"TrailingBackslash", {"--value-text", "1=a\\"}},
                                           BadOptionCase{"NegativeAnswerCount", {"--answer-status-requests=-1"}},
                                           BadOptionCase{"ChatterWithoutAPeriod", {"--chatter", "4"}},
                                           BadOptionCase{"ChatterOfNoBytes", {"--chatter", "0,50"}},
                                           BadOptionCase{"ChatterEveryZeroMs", {"--chatter", "4,0"}},
                                           BadOptionCase{"DyingBeforeByteZero", {"--die-mid-reply=-1"}},
                                           BadOptionCase{"StopReadingBeforeMessageZero", {"--stop-reading-after=-1"}}),
                         [](const ::testing::TestParamInfo<BadOptionCase> &info) {
                             return std::string(info.param.name);
                         });
