// The virtual pedal's faults: replies cut into pieces with pauses, garbled, cut short or never
// sent, chatter that comes unasked, a pedal that dies mid-reply or stops reading.
#include "virtualpedal.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

using namespace vadrelon::sim;

namespace {

// Turns text of hex digits into bytes, so that each message in the tables below reads as the bytes
// the pedal gets.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

// A split status reply: where its pieces start and the quiet line before each.
struct SplitCase {
    const char *name;
    int splitAtByte; // the one-cut fault; -1 for none
    // Cuts handed to the fault as given; the cases pass them unsorted, repeated and out of range,
    // and expect pieces only at distinct offsets inside the reply.
    QList<int> splitAtBytes;
    int gapMs;         // -1 leaves the default
    int cutAfterBytes; // -1 for the whole reply
    // Switches the pedal to its line rate, under which bytes also arrive in chunks of their own,
    // so the piece starts are then checked only by the pauses before them.
    bool lineRate;
    QList<int> pieceStarts; // past the first piece
    // The pause looked for before each piece start; where gapMs is -1 the case names the default,
    // 50 ms in the first case.
    int expectedGapMs;
};
// Lets googletest print a failing case's parameter by its name instead of as raw bytes.
void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << c.name;
}

class SplitReply : public ::testing::TestWithParam<SplitCase> {};

// Sends one status request and records each chunk that reaches the host with the reply offset it
// starts at and the time it came; the chunk starts after the first are the piece starts.
TEST_P(SplitReply, PiecesArriveWithTheChosenPauseBetweenThem)
{
    const SplitCase &c = GetParam();
    VirtualPedal pedal;
    pedal.setLineRate(c.lineRate);
    Faults &f = pedal.faults();
    f.splitReplyAtByte = c.splitAtByte;
    f.splitReplyAtBytes = c.splitAtBytes;
    if (c.gapMs >= 0)
        f.splitReplyGapMs = c.gapMs;
    f.cutReplyAfterBytes = c.cutAfterBytes;
    // Taken before anything flows; a cut shortens what is due, so the wait below is for those
    // bytes only.
    QByteArray expected = pedal.statusReply();
    if (c.cutAfterBytes >= 0)
        expected.truncate(c.cutAfterBytes);

    struct Arrival {
        int offset;
        qint64 ms;
    };
    QList<Arrival> arrivals;
    QByteArray got;
    QElapsedTimer clock;
    QObject::connect(&pedal, &VirtualPedal::toHost, &pedal, [&](const QByteArray &b) {
        // The offset is read before appending, so each arrival holds where its own chunk begins in
        // the reply.
        arrivals.append({int(got.size()), clock.elapsed()});
        got += b;
    });
    // Started just before the write, so arrival times count from the request.
    clock.start();
    pedal.hostWrite(hex("0200"), Framing{});
    (void)QTest::qWaitFor([&] { return got.size() >= expected.size(); }, 3000);
    QTest::qWait(c.expectedGapMs + 20); // anything past the reply would show up now
    EXPECT_EQ(got, expected);

    QList<int> starts;
    // The first arrival starts at 0 and has no pause before it, so it is left out.
    for (const Arrival &a : arrivals.mid(1))
        starts << a.offset;
    if (!c.lineRate) { // at line rate the pieces come in line chunks too
        EXPECT_EQ(starts, c.pieceStarts);
    }
    for (int start : c.pieceStarts) {
        // indexOf gives -1 for a start that never came, which makes i 0 and fails the assertion
        // below; otherwise arrivals[i] is the piece and arrivals[i - 1] the one before it.
        const int i = int(starts.indexOf(start)) + 1;
        ASSERT_GE(i, 1) << "no piece starts at " << start;
        const qint64 gap = arrivals[i].ms - arrivals[i - 1].ms;
        // Two milliseconds of slack for timer rounding: with a 60 ms pause a gap of 58 passes, 57
        // does not.
        EXPECT_GE(gap, c.expectedGapMs - 2) << "before " << start;
        // Room for a busy machine, but not for the pause twice over.
        EXPECT_LT(gap, std::max(c.expectedGapMs + 40, 2 * c.expectedGapMs - 5)) << "before " << start;
    }
}

// Worked case: the cuts 0, 50, 50 and 5000 leave one piece start at 50, as 0 would make an empty
// first piece, the repeat adds none and 5000 lies past the reply's end; with the reply cut after
// 40 bytes, the cut at 60 drops out and only 20 is left.
INSTANTIATE_TEST_SUITE_P(
    FirmwareFace, SplitReply,
    ::testing::Values(SplitCase{"OneCutWithTheUsualPause", 10, {}, -1, -1, false, {10}, 50},
                      SplitCase{"OneCutWithAChosenPause", 10, {}, 120, -1, false, {10}, 120},
                      SplitCase{"SeveralCutsGivenInAnyOrder", -1, {200, 1, 100}, 60, -1, false, {1, 100, 200}, 60},
                      SplitCase{"BothKindsOfCutTogether", 37, {150}, 60, -1, false, {37, 150}, 60},
                      SplitCase{
                          "CutsAtTheEdgesOrTwiceMakeNoEmptyPiece", -1, {0, 50, 50, 5000}, 60, -1, false, {50}, 60},
                      SplitCase{"ACutShortReplySplitsWhatIsLeft", -1, {20, 60}, 60, 40, false, {20}, 60},
                      SplitCase{"PausesLongerThanATenthOfASecond", -1, {10, 120}, 250, -1, false, {10, 120}, 250},
                      // At line rate the pause is quiet line after the last byte of the piece before it.
                      SplitCase{"AtLineRateThePauseFollowsTheLastByte", -1, {200}, 30, -1, true, {200}, 30}),
    [](const ::testing::TestParamInfo<SplitCase> &info) { return std::string(info.param.name); });

namespace {

// The lines of the default status reply, each with its CR LF.
QList<QByteArray> replyLines()
{
    // Cuts the reply just past each CR LF, keeping the pair with its line, so the reply is taken
    // to end with one.
    QList<QByteArray> lines;
    // The default reply, the same a fresh VirtualPedal sends; it holds 90 values, indexes 0 to 89,
    // as the ReplyText cases show.
    const QByteArray reply = buildStatusReply(PedalState{});
    for (qsizetype from = 0; from < reply.size();) {
        const qsizetype end = reply.indexOf("\r\n", from) + 2;
        lines << reply.mid(from, end - from);
        from = end;
    }
    return lines;
}

// A pedal whose every byte to the host is kept with the time it came, for the tables below.
class Listener {
public:
    // Connects as it is built, so it must exist before the pedal is made to send, and its clock
    // counts from here.
    explicit Listener(VirtualPedal &pedal)
    {
        clock.start();
        QObject::connect(&pedal, &VirtualPedal::toHost, &pedal, [this](const QByteArray &b) {
            // Each emission is kept apart so the tests can count bursts and pieces, while bytes
            // gathers them all in order.
            arrivals.append({clock.elapsed(), b});
            bytes += b;
        });
        // Stays -1 until the pedal emits unplugged.
        QObject::connect(&pedal, &VirtualPedal::unplugged, &pedal, [this] { unpluggedMs = clock.elapsed(); });
    }
    // The bytes once `count` came, and anything that follows within `quietMs`.
    std::string waitFor(qsizetype count, int quietMs = 100)
    {
        (void)QTest::qWaitFor([&] { return bytes.size() >= count; }, 3000);
        // Waits the whole quiet time even once the count is met, so that bytes past the expected
        // ones show in the result; if the count never comes within 3 s, whatever came is returned.
        QTest::qWait(quietMs);
        return bytes.toStdString();
    }

    struct Arrival {
        qint64 ms;
        QByteArray bytes;
    };
    QElapsedTimer clock;
    QList<Arrival> arrivals;
    QByteArray bytes;
    // The clock time of the unplug, compared with the last arrival in the dying tests.
    qint64 unpluggedMs = -1;
};

} // namespace

// Sleeping 250 ms in the first toHost handler blocks the event loop, so the second piece, due 150
// ms after the first, leaves at about 250; the third must then still wait the full 150 ms after
// that late piece, not be timed from when the second was due.
TEST(SplitReplyPauses, APieceHeldUpByABusyEventLoopStillHasTheWholePauseAfterIt)
{
    VirtualPedal pedal;
    pedal.faults().splitReplyAtBytes = {10, 20};
    pedal.faults().splitReplyGapMs = 150;
    Listener listener(pedal);
    bool held = false;
    QObject::connect(&pedal, &VirtualPedal::toHost, &pedal, [&held] {
        // std::exchange makes only the first emission sleep; later pieces pass straight through.
        if (!std::exchange(held, true))
            QThread::msleep(250); // the second piece, due at 150 ms, can only go at 250
    });
    pedal.hostWrite(hex("0200"), Framing{});
    const std::string full = pedal.statusReply().toStdString();
    ASSERT_EQ(listener.waitFor(qsizetype(full.size()), 200), full);
    // The cuts at 10 and 20 make three pieces, so three emissions.
    ASSERT_EQ(listener.arrivals.size(), 3);
    // 248 and 148 leave 2 ms of slack under the sleep and the pause.
    EXPECT_GE(listener.arrivals[1].ms - listener.arrivals[0].ms, 248);
    EXPECT_GE(listener.arrivals[2].ms - listener.arrivals[1].ms, 148) << "the late piece ate into the pause after it";
}

// What a status request brings under the faults that change the reply's text.
struct ReplyTextCase {
    const char *name;
    std::function<void(Faults &)> fault;
    std::function<QByteArray(QList<QByteArray> lines)> expected; // from the default reply's lines
};
void PrintTo(const ReplyTextCase &c, std::ostream *os)
{
    *os << c.name;
}

class ReplyText : public ::testing::TestWithParam<ReplyTextCase> {};

// The expected text is built from the default reply's lines, since a fresh pedal reports the
// default state.
TEST_P(ReplyText, IsWhatTheFaultMakesOfIt)
{
    VirtualPedal pedal;
    GetParam().fault(pedal.faults());
    Listener listener(pedal);
    pedal.hostWrite(hex("0200"), Framing{});
    const QByteArray expected = GetParam().expected(replyLines());
    // Waits for the expected length; any text past it shows within the quiet time and fails the
    // comparison.
    EXPECT_EQ(listener.waitFor(expected.size()), expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    FirmwareFace, ReplyText,
    ::testing::Values(ReplyTextCase{"OnlyTheFirstValues", [](Faults &f) { f.replyValueCount = 3; },
                                    [](QList<QByteArray> lines) { return lines.mid(0, 3).join(); }},
                      ReplyTextCase{"NoValueAtAll", [](Faults &f) { f.replyValueCount = 0; },
                                    [](QList<QByteArray>) { return QByteArray(); }},
                      ReplyTextCase{"AllValuesWhenAskedForMore", [](Faults &f) { f.replyValueCount = 91; },
                                    [](QList<QByteArray> lines) { return lines.join(); }},
                      ReplyTextCase{"ValueTextsInTheirPlaces",
                                    [](Faults &f) {
                                        // Given out of order, each text takes the place of one
                                        // whole value and keeps the CR LF after it; 007 shows
                                        // leading zeros are sent as written.
                                        f.replyValueTexts = {{0, "x1"}, {25, "-1"}, {89, "300"}, {3, "007"}};
                                    },
                                    [](QList<QByteArray> lines) {
                                        lines[0] = "x1\r\n";
                                        lines[3] = "007\r\n";
                                        lines[25] = "-1\r\n";
                                        lines[89] = "300\r\n";
                                        return lines.join();
                                    }},
                      ReplyTextCase{"AnEmptyValueTextKeepsItsLine",
                                    [](Faults &f) {
                                        // An empty text still leaves the line's CR LF, so the
                                        // count of lines stays the same.
                                        f.replyValueTexts = {{7, ""}};
                                    },
                                    [](QList<QByteArray> lines) {
                                        lines[7] = "\r\n";
                                        return lines.join();
                                    }},
                      ReplyTextCase{"ValueTextsPastTheReplyAddNothing",
                                    [](Faults &f) {
                                        // Index -1 and index 90 lie outside the 90 values, and 4
                                        // lies past the three the count keeps, so none adds a
                                        // line.
                                        f.replyValueTexts = {{-1, "7"}, {90, "7"}, {4, "x"}};
                                        f.replyValueCount = 3;
                                    },
                                    [](QList<QByteArray> lines) { return lines.mid(0, 3).join(); }},
                      ReplyTextCase{
                          "PrefixAndSuffixAroundTheReply",
                          [](Faults &f) {
                              f.replyPrefix = "\r\n";
                              // Built with a length of 4, so the NUL and the FF byte are kept; the
                              // char pointer constructor would stop at the NUL.
                              f.replySuffix = QByteArray("ab\0\xFF", 4);
                          },
                          [](QList<QByteArray> lines) { return "\r\n" + lines.join() + QByteArray("ab\0\xFF", 4); }},
                      ReplyTextCase{"GarblingLeavesPrefixAndSuffixAlone",
                                    [](Faults &f) {
                                        f.replyPrefix = "1";
                                        f.replySuffix = "2";
                                        f.replyValueCount = 1;
                                        f.garbleReplyDigits = true;
                                    },
                                    [](QList<QByteArray>) { return QByteArray("1kk\r\n2"); }},
                      ReplyTextCase{"ACutCountsThePrefix",
                                    [](Faults &f) {
                                        f.replyPrefix = "\r\n";
                                        f.cutReplyAfterBytes = 5;
                                    },
                                    [](QList<QByteArray>) { return QByteArray("\r\n11\r"); }},
                      ReplyTextCase{"ACutCanTakeTheSuffix",
                                    [](Faults &f) {
                                        f.replyValueCount = 2;
                                        f.replySuffix = "xyz";
                                        f.cutReplyAfterBytes = 8;
                                    },
                                    [](QList<QByteArray>) { return QByteArray("11\r\n0\r\nx"); }}),
    [](const ::testing::TestParamInfo<ReplyTextCase> &info) { return std::string(info.param.name); });

// Only the first status requests get an answer; every other message is still handled.
struct AnsweredCase {
    const char *name;
    int answered;
    QList<QByteArray> messages;
    int replies;
};
void PrintTo(const AnsweredCase &c, std::ostream *os)
{
    *os << c.name;
}

class StatusRequestsAnswered : public ::testing::TestWithParam<AnsweredCase> {};

// Status requests go first and the EEPROM read last, so its answer, one AB byte then kEepromSize
// FF bytes, must follow exactly the counted replies; the bypass write after it shows that messages
// still change the pedal's state.
TEST_P(StatusRequestsAnswered, AreTheFirstOnes)
{
    const AnsweredCase &c = GetParam();
    VirtualPedal pedal;
    // -1 is the value under which every request is answered, as EveryOneWithoutTheFault shows.
    pedal.faults().statusRequestsAnswered = c.answered;
    Listener listener(pedal);
    for (const QByteArray &m : c.messages)
        pedal.hostWrite(m, Framing{});
    pedal.hostWrite(hex("0C5000000000"), Framing{}); // an EEPROM read, answered whatever the count

    const QByteArray dump = QByteArray(1, char(0xAB)) + QByteArray(kEepromSize, char(0xFF));
    const QByteArray expected = pedal.statusReply().repeated(c.replies) + dump;
    EXPECT_EQ(listener.waitFor(expected.size()), expected.toStdString());
    pedal.hostWrite(hex("0D01"), Framing{});
    EXPECT_EQ(pedal.state().bypass, 1);
}

// OnlyStatusRequestsCount: neither 0201 nor 0D01 uses up the single answer, and 0201 adds no
// reply, so the first 0200 is answered and the second is not.
INSTANTIATE_TEST_SUITE_P(
    FirmwareFace, StatusRequestsAnswered,
    ::testing::Values(AnsweredCase{"NoneWhenZero", 0, {hex("0200"), hex("0200")}, 0},
                      AnsweredCase{"TheFirstTwoOfThree", 2, {hex("0200"), hex("0200"), hex("0200")}, 2},
                      AnsweredCase{
                          "OnlyStatusRequestsCount", 1, {hex("0201"), hex("0D01"), hex("0200"), hex("0200")}, 1},
                      AnsweredCase{"EveryOneWithoutTheFault", -1, {hex("0200"), hex("0200"), hex("0200")}, 3}),
    [](const ::testing::TestParamInfo<AnsweredCase> &info) { return std::string(info.param.name); });

// Chatter: bytes nobody asked for, every period, for as long as the pedal is plugged in.
struct ChatterCase {
    const char *name;
    std::function<void(VirtualPedal &)> setUp;
    bool chatters;
};
void PrintTo(const ChatterCase &c, std::ostream *os)
{
    *os << c.name;
}

class Chatter : public ::testing::TestWithParam<ChatterCase> {};

// Waits 640 ms after the setup: at 80 ms a burst that is eight periods, hence at most 8 bursts
// plus one for timing, and at least 5 when a busy machine loses some.
TEST_P(Chatter, ComesUnaskedEveryPeriod)
{
    VirtualPedal pedal;
    Listener listener(pedal);
    GetParam().setUp(pedal);
    QTest::qWait(640);
    if (!GetParam().chatters) {
        EXPECT_EQ(listener.bytes.toStdString(), "");
        return;
    }
    // 80 ms apart: about 8 bursts, each a whole one; a busy machine may lose one or two.
    ASSERT_GE(listener.arrivals.size(), 5);
    EXPECT_LE(listener.arrivals.size(), 9);
    EXPECT_GE(listener.arrivals[0].ms, 70) << "the first burst comes a period after the fault";
    for (int i = 0; i < listener.arrivals.size(); ++i) {
        EXPECT_EQ(listener.arrivals[i].bytes.toStdString(), "abc\n") << "burst " << i;
        if (i > 0) {
            // 60 of the 80 ms: bursts may come late, but never bunched up.
            EXPECT_GE(listener.arrivals[i].ms - listener.arrivals[i - 1].ms, 60) << "burst " << i;
        }
    }
}

// The unplug cases show chatter stops for a pedal pulled out whether the fault is set before or
// after the unplug; a 5 s answer delay keeps a reply pending past the whole wait while chatter
// still flows.
INSTANTIATE_TEST_SUITE_P(
    FirmwareFace, Chatter,
    ::testing::Values(ChatterCase{"FromAnIdlePedal",
                                  [](VirtualPedal &p) {
                                      p.faults().chatter = "abc\n";
                                      p.faults().chatterEveryMs = 80;
                                  },
                                  true},
                      ChatterCase{"EvenFromASilentOne",
                                  [](VirtualPedal &p) {
                                      p.faults().chatter = "abc\n";
                                      p.faults().chatterEveryMs = 80;
                                      p.faults().silent = true;
                                  },
                                  true},
                      ChatterCase{"WhileItAnswersLateRequests",
                                  [](VirtualPedal &p) {
                                      p.faults().chatter = "abc\n";
                                      p.faults().chatterEveryMs = 80;
                                      p.faults().answerDelayMs = 5000;
                                      p.hostWrite(hex("0200"), Framing{});
                                  },
                                  true},
                      ChatterCase{"NotWithoutBytes", [](VirtualPedal &p) { p.faults().chatterEveryMs = 80; }, false},
                      ChatterCase{"NotWithoutAPeriod", [](VirtualPedal &p) { p.faults().chatter = "abc\n"; }, false},
                      ChatterCase{"NotFromAPedalPulledOut",
                                  [](VirtualPedal &p) {
                                      p.faults().chatter = "abc\n";
                                      p.faults().chatterEveryMs = 80;
                                      p.unplug();
                                  },
                                  false},
                      ChatterCase{"NotWhenChosenForAPedalAlreadyPulledOut",
                                  [](VirtualPedal &p) {
                                      p.unplug();
                                      p.faults().chatter = "abc\n";
                                      p.faults().chatterEveryMs = 80;
                                  },
                                  false}),
    [](const ::testing::TestParamInfo<ChatterCase> &info) { return std::string(info.param.name); });

TEST(ChatterFaults, StopWhenClearedAndStartAgainWhenSet)
{
    VirtualPedal pedal;
    Listener listener(pedal);
    // Two bursts of xy, four bytes, show chatter running at the chosen period.
    const auto chatter = [&pedal](int everyMs) {
        pedal.faults().chatter = "xy";
        pedal.faults().chatterEveryMs = everyMs;
    };
    chatter(40);
    EXPECT_TRUE(QTest::qWaitFor([&] { return listener.bytes.size() >= 4; }, 2000));
    // Assigning a fresh Faults clears both chatter fields at once; the pedal must notice that
    // without any other call.
    pedal.faults() = Faults{};
    QTest::qWait(10); // a burst due in this moment may still come
    const qsizetype before = listener.bytes.size();
    QTest::qWait(200);
    EXPECT_EQ(listener.bytes.size(), before) << "chatter after the fault was cleared";
    chatter(40);
    EXPECT_TRUE(QTest::qWaitFor([&] { return listener.bytes.size() >= before + 4; }, 2000)) << "no chatter again";
}

// Dying mid-reply: the first bytes of the status reply, then the pedal is pulled out.
struct DyingCase {
    const char *name;
    std::function<void(Faults &)> fault;
    QByteArray expected;
};
void PrintTo(const DyingCase &c, std::ostream *os)
{
    *os << c.name;
}

class DyingMidReply : public ::testing::TestWithParam<DyingCase> {};

// The first write shows that a message other than a status request leaves the pedal plugged; after
// the status request it sends dieAfterReplyBytes bytes, prefix included, then unplugs, and a later
// request brings nothing.
TEST_P(DyingMidReply, SendsTheFirstBytesAndThenGoes)
{
    const DyingCase &c = GetParam();
    VirtualPedal pedal;
    c.fault(pedal.faults());
    Listener listener(pedal);
    pedal.hostWrite(hex("1101"), Framing{}); // a setting the reply does not report
    EXPECT_FALSE(pedal.isUnplugged()) << "only a status request kills it";
    pedal.hostWrite(hex("0200"), Framing{});
    EXPECT_TRUE(QTest::qWaitFor([&] { return pedal.isUnplugged(); }, 3000));
    QTest::qWait(50);
    EXPECT_EQ(listener.bytes.toStdString(), c.expected.toStdString());
    if (!listener.arrivals.isEmpty()) {
        // kDyingPauseMs of quiet between the last byte and the unplug; with no bytes sent, as in
        // BeforeItsFirstByte, there is nothing to time.
        EXPECT_GE(listener.unpluggedMs - listener.arrivals.last().ms, kDyingPauseMs - 2)
            << "a host reading as bytes come had no time for the last of them";
    }
    pedal.hostWrite(hex("0200"), Framing{});
    QTest::qWait(50);
    EXPECT_EQ(listener.bytes.toStdString(), c.expected.toStdString());
}

// Worked cases: four bytes with a CR LF prefix are the prefix and 11; a cut at 3 splits the first
// seven bytes into 11 CR and LF 0 CR LF, both sent before the pedal goes; 100000 lies past any
// reply, so the whole reply comes first.
INSTANTIATE_TEST_SUITE_P(
    FirmwareFace, DyingMidReply,
    ::testing::Values(DyingCase{"AfterSevenBytes", [](Faults &f) { f.dieAfterReplyBytes = 7; }, "11\r\n0\r\n"},
                      DyingCase{"BeforeItsFirstByte", [](Faults &f) { f.dieAfterReplyBytes = 0; }, ""},
                      DyingCase{"AfterAWholeReply", [](Faults &f) { f.dieAfterReplyBytes = 100000; },
                                buildStatusReply(PedalState{})},
                      DyingCase{"CountingThePrefix",
                                [](Faults &f) {
                                    f.replyPrefix = "\r\n";
                                    f.dieAfterReplyBytes = 4;
                                },
                                "\r\n11"},
                      DyingCase{"AfterThePiecesOfASplitReply",
                                [](Faults &f) {
                                    f.splitReplyAtBytes = {3};
                                    f.splitReplyGapMs = 120;
                                    f.dieAfterReplyBytes = 7;
                                },
                                "11\r\n0\r\n"},
                      DyingCase{"AfterALateAnswer",
                                [](Faults &f) {
                                    f.answerDelayMs = 150;
                                    f.dieAfterReplyBytes = 2;
                                },
                                "11"}),
    [](const ::testing::TestParamInfo<DyingCase> &info) { return std::string(info.param.name); });

// Stopping reading: after its messages the pedal takes nothing more, yet stays plugged in and
// sends what it has to.
struct StopReadingCase {
    const char *name;
    int stopAfter;
    bool lineRate;
    QList<QByteArray> writes;
    QList<QByteArray> read;  // the messages the pedal took
    int replies;             // status replies it sends
    QByteArray otherAnswers; // after them
};
void PrintTo(const StopReadingCase &c, std::ostream *os)
{
    *os << c.name;
}

class StopReading : public ::testing::TestWithParam<StopReadingCase> {};

// Chatter every 30 ms runs throughout; the z bytes are stripped before the answers are compared,
// and must still be there, since a pedal that stopped reading keeps sending.
TEST_P(StopReading, AfterTheChosenMessages)
{
    const StopReadingCase &c = GetParam();
    VirtualPedal pedal;
    pedal.setLineRate(c.lineRate);
    pedal.faults().stopReadingAfterMessages = c.stopAfter;
    pedal.faults().chatter = "z";
    pedal.faults().chatterEveryMs = 30;
    Listener listener(pedal);
    Framing eitherFace; // as on the pty, so that the bootloader takes bytes too
    eitherFace.parityKnown = false;
    for (const QByteArray &w : c.writes)
        pedal.hostWrite(w, eitherFace);
    QTest::qWait(200);

    QList<QByteArray> read;
    for (const auto &m : pedal.received())
        read << m.bytes;
    // received() holds only the messages taken before reading stopped, in order.
    EXPECT_EQ(read, c.read);
    EXPECT_FALSE(pedal.isReading());
    EXPECT_FALSE(pedal.isUnplugged());
    EXPECT_EQ(QByteArray(listener.bytes).replace("z", "").toStdString(),
              (pedal.statusReply().repeated(c.replies) + c.otherAnswers).toStdString());
    EXPECT_TRUE(listener.bytes.contains('z')) << "a pedal that stops reading is still alive";
}

// NotTheRestOfTheSameWrite: one write holding two status requests and 0D00 is read only up to its
// first message; NorInTheBootloader: its second write is taken as the two messages 7F and 01FE,
// and its answers are compared byte for byte, with no status reply.
INSTANTIATE_TEST_SUITE_P(
    FirmwareFace, StopReading,
    ::testing::Values(
        StopReadingCase{"NeverWhenZero", 0, false, {hex("0200")}, {}, 0, {}},
        StopReadingCase{"AfterTwoButAnsweringTheSecond",
                        2,
                        false,
                        {hex("0D01"), hex("0200"), hex("0200"), hex("0D00")},
                        {hex("0D01"), hex("0200")},
                        1,
                        {}},
        StopReadingCase{"NotTheRestOfTheSameWrite", 1, false, {hex("020002000D00")}, {hex("0200")}, 1, {}},
        StopReadingCase{"NotWhatWasStillOnTheLine", 1, true, {hex("0200"), hex("0200")}, {hex("0200")}, 1, {}},
        StopReadingCase{"NorInTheBootloader",
                        3,
                        false,
                        {hex("0500010203040506"), hex("7F01FE01FE")},
                        {hex("0500010203040506"), hex("7F"), hex("01FE")},
                        0,
                        hex("797922000079")}),
    [](const ::testing::TestParamInfo<StopReadingCase> &info) { return std::string(info.param.name); });

// At line rate the second and third writes are still on the line when reading stops after the
// first; setting -1 resumes reading at once, yet those bytes are not read later: only 0700 and
// 0701 are received, and bypass stays 0.
TEST(StopReadingFaults, WhatCameMeanwhileIsLostAndWhatComesOnceClearedIsRead)
{
    VirtualPedal pedal;
    pedal.setLineRate(true); // so that a write can still be on the line when reading stops
    pedal.faults().stopReadingAfterMessages = 1;
    pedal.hostWrite(hex("0700"), Framing{});
    pedal.hostWrite(hex("0D01"), Framing{});
    pedal.hostWrite(hex("0D01"), Framing{});
    QTest::qWait(50);
    EXPECT_FALSE(pedal.isReading());
    // -1 lifts the fault, and isReading turns true straight away, with no further message needed.
    pedal.faults().stopReadingAfterMessages = -1;
    EXPECT_TRUE(pedal.isReading());
    pedal.hostWrite(hex("0701"), Framing{});
    QTest::qWait(50);

    QList<QByteArray> read;
    for (const auto &m : pedal.received())
        read << m.bytes;
    EXPECT_EQ(read, (QList<QByteArray>{hex("0700"), hex("0701")}));
    EXPECT_EQ(pedal.state().bypass, 0);
}
