// The running firmware's face of the virtual pedal: how it reads messages, what it keeps and
// what it answers.
#include "virtualpedal.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <utility>

using namespace vadrelon::sim;

namespace {

// Lets each test spell its messages as hex digits in wire order, for example "0D01" gives the two
// bytes 0x0D 0x01.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The decimal values of a status reply, CR LF ended.
QList<int> decodeReply(const QByteArray &reply)
{
    // Splitting at LF leaves an empty piece after the final LF, which is skipped, and trimmed()
    // drops the CR, so "11\r\n0\r\n" gives {11, 0}; a line that is not a number becomes 0.
    QList<int> values;
    for (const QByteArray &line : reply.split('\n')) {
        if (!line.isEmpty())
            values << line.trimmed().toInt();
    }
    return values;
}

// A synthetic algorithm image of the documented layout: length, address header, BCD version,
// then a load stream that only ends.
QByteArray syntheticImage(int length, quint16 bcdVersion, quint16 dryAddress)
{
    // The length goes into the first three bytes, big-endian: 256 gives 00 01 00. Bytes not set
    // below stay zero, and length must exceed 128 so that every index written here lies inside the
    // buffer.
    QByteArray image(length, 0);
    image[0] = char(length >> 16);
    image[1] = char(length >> 8);
    image[2] = char(length);
    const QByteArray header =
        QByteArray::fromHex("002500ED00A5007B000200CF00E300A600EE00520066005C000A007800EC001B000C0006");
    // The header is copied from offset 3, and its first word is then overwritten with dryAddress.
    // This is how the upload test moves Dry to 0x0100.
    image.replace(3, header.size(), header);
    image[3] = char(dryAddress >> 8);
    image[4] = char(dryAddress);
    image[123] = char(bcdVersion >> 8);
    image[124] = char(bcdVersion);
    image[125] = 0x00;
    image[126] = 0x06;
    image[127] = 0x12;
    image[128] = 0x06;
    return image;
}

// Each test gets one pedal, and everything it sends to the host is appended to fromPedal. With the
// pedal as the connection's context, the lambda lives no longer than the pedal does.
class FirmwareFace : public ::testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(&pedal, &VirtualPedal::toHost, &pedal, [this](const QByteArray &b) { fromPedal += b; });
    }
    // A default Framing is what the firmware accepts; the even-parity test shows that other
    // framing is dropped.
    void write(const QByteArray &bytes) { pedal.hostWrite(bytes, Framing{}); }
    // What the pedal has sent once at least `count` bytes came, or after `ms`.
    QByteArray answer(int count, int ms = 2000)
    {
        (void)QTest::qWaitFor([&] { return fromPedal.size() >= count; }, ms);
        // On timeout this returns whatever arrived, possibly fewer than count bytes, so the
        // caller's comparison reports the shortfall.
        return fromPedal;
    }
    QList<int> status()
    {
        // Clearing first keeps earlier answers from being read as the start of this status reply.
        fromPedal.clear();
        write(hex("0200"));
        // The wait length comes from statusReply() on the unchanged state, so it matches the reply
        // the 0200 message triggers.
        return decodeReply(answer(pedal.statusReply().size()));
    }
    // The timestamps are dropped so that the messages can be compared as plain bytes.
    QList<QByteArray> receivedBytes() const
    {
        QList<QByteArray> out;
        for (const auto &m : pedal.received())
            out << m.bytes;
        return out;
    }

    VirtualPedal pedal;
    QByteArray fromPedal;
};

} // namespace

// The writes are passed to hostWrite one by one; expected lists the whole messages the pedal
// should record from them.
struct FramingCase {
    const char *name;
    QList<QByteArray> writes;
    QList<QByteArray> expected;
};

TEST_F(FirmwareFace, ReadsMessagesByTheirLengthWhateverTheWritesLookLike)
{
    const QByteArray image = syntheticImage(256, 0x0012, 0x0025);
    // FF, 06 and 0A are each discarded until 0D starts a two-byte message. A 03 message needs 25
    // bytes, so four bytes record nothing. The image declares 256 bytes, so 100 plus 156 complete
    // it, and the 0200 that follows is read as a separate message.
    const FramingCase cases[] = {
        {"one message", {hex("0200")}, {hex("0200")}},
        {"split over three writes", {hex("01"), hex("0025"), hex("003FC000")}, {hex("010025003FC000")}},
        {"two in one write", {hex("0D010700")}, {hex("0D01"), hex("0700")}},
        {"unknown bytes dropped one at a time", {hex("FF060A0D01")}, {hex("0D01")}},
        {"partial message waits", {hex("03000000")}, {}},
        {"image by its own length, then a message",
         {image.left(100), image.mid(100) + hex("0200")},
         {image, hex("0200")}},
    };
    for (const auto &c : cases) {
        // A new pedal for each case keeps a partial message left by one case from joining the next
        // one.
        VirtualPedal fresh;
        for (const auto &w : c.writes)
            fresh.hostWrite(w, Framing{});
        QList<QByteArray> got;
        for (const auto &m : fresh.received())
            got << m.bytes;
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(FirmwareFace, EveryCommandHasItsFixedLength)
{
    const std::pair<quint8, int> lengths[] = {{0x01, 7}, {0x02, 2},   {0x03, 25}, {0x04, 16}, {0x05, 8},
                                              {0x07, 2}, {0x08, 3},   {0x09, 3},  {0x0B, 5},  {0x0C, 6},
                                              {0x0D, 2}, {0x0E, 641}, {0x0F, 8},  {0x10, 2},  {0x11, 2}};
    // The same pedal is reused throughout, so the received list is cleared on every pass.
    for (const auto &[command, length] : lengths) {
        pedal.clearReceived();
        // Filler 0x0D would start a message of its own if the length were wrong by one.
        QByteArray message(length, char(0x0D));
        message[0] = char(command);
        if (command == 0x0B || command == 0x0C)
            message[1] = char(0x52); // an EEPROM that is not there: no dump
        // The trailing 1101 only parses as its own message if the pedal cut the first message at
        // exactly the listed length.
        write(message + hex("1101"));
        EXPECT_EQ(receivedBytes(), (QList<QByteArray>{message, hex("1101")})) << int(command);
    }
}

TEST_F(FirmwareFace, StatusReplyCarriesTheStateInReplyOrder)
{
    // The state is edited directly; statusReply() formats whatever it holds when called.
    PedalState &s = pedal.state();
    s.firmwareVersion = 11;
    s.algorithmVersion = 0x0012;
    s.effectNumber = 3;
    s.footswitchMode = 2;
    s.assignFlags = {1, 0, 1, 0, 1};
    s.assignAddresses = {0x000A, 0xFFFF, 0x001B, 0xFFFF, 0xFFFE};
    s.tuning = 7;
    s.semitones = -5;
    s.bypass = 1;
    s.bypassStorage = 1;
    s.instrument = 186;
    s.midiChannel = 16;
    for (int p = 0; p < 16; ++p)
        s.parameters[p] = 0x01020300u + quint32(p);

    const QByteArray reply = pedal.statusReply();
    // Only the first 90 pieces are checked, because the 91st is the empty remainder after the last
    // LF.
    for (const QByteArray &line : reply.split('\n').mid(0, 90))
        EXPECT_TRUE(QRegularExpression("^[0-9]{1,3}\r$").match(QString::fromLatin1(line)).hasMatch())
            << line.constData();

    const QList<int> v = decodeReply(reply);
    ASSERT_EQ(v.size(), 90);
    // The 16-bit algorithm version appears as two lines, high byte then low: 0x0012 gives 0 and
    // 18.
    EXPECT_EQ(v.mid(0, 5), (QList<int>{11, 0, 18, 3, 2}));
    EXPECT_EQ(v.mid(5, 5), (QList<int>{1, 0, 1, 0, 1}));
    // Each address becomes two byte lines, so 0xFFFF gives 255, 255 and 0xFFFE gives 255, 254.
    EXPECT_EQ(v.mid(10, 10), (QList<int>{0, 0x0A, 255, 255, 0, 0x1B, 255, 255, 255, 0xFE}));
    // The semitone count is reported as a byte: -5 appears as 0xFB, which is 251.
    EXPECT_EQ(v.mid(20, 6), (QList<int>{7, 0xFB, 1, 1, 186, 16}));
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(v.mid(26 + 4 * p, 4), (QList<int>{1, 2, 3, p})) << p;
}

TEST_F(FirmwareFace, AnswersComeFromTheEventLoopNotFromInsideTheWrite)
{
    write(hex("0200"));
    // hostWrite has returned, yet nothing has been sent, because the answer is queued for the
    // event loop.
    EXPECT_TRUE(fromPedal.isEmpty());
    EXPECT_EQ(answer(1).left(4), QByteArray("11\r\n"));
}

struct StateCase {
    const char *name;
    QByteArray messages;
    int firstIndex;
    QList<int> expected;
};

TEST_F(FirmwareFace, MessagesChangeWhatTheStatusReports)
{
    const StateCase cases[] = {
        {"Dry at its address", hex("010025003FC000"), 26, {0, 0x3F, 0xC0, 0}},
        {"Low Pass full level reported as step 24", hex("0100CF007FE000"), 46, {0, 0, 0, 24}},
        {"Low Pass level 512 reported as step 12", hex("0100CF00400000"), 46, {0, 0, 0, 12}},
        {"High Pass full level reported as step 16", hex("0100E3007FE000"), 50, {0, 0, 0, 16}},
        {"address 0000 reaches nothing, not even Range", hex("010000007FE000"), 62, {0, 0, 0, 0}},
        {"unknown address changes no parameter", hex("01123400000001"), 26, {0, 0, 0, 0}},
        {"stored settings fill the six assignable values",
         hex("03"
             "003FC000"
             "00400000"
             "00000000"
             "00000001"
             "00000000"
             "00000000"),
         66,
         {0, 0x3F, 0xC0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"assignments",
         hex("040100000001000AFFFFFFFFFFFFFFFE"),
         5,
         {1, 0, 0, 0, 1, 0, 0x0A, 255, 255, 255, 255, 255, 255, 255, 0xFE}},
        {"footswitch: change preset short, bypass long", hex("080101"), 4, {3}},
        {"footswitch: bypass both", hex("080001"), 4, {1}},
        {"footswitch code out of range ignored", hex("080201"), 4, {0}},
        {"tuning with semitone down", hex("0901FF"), 20, {1, 255}},
        {"bypass on", hex("0D01"), 22, {1}},
        {"bypass storage on", hex("1001"), 23, {1}},
        {"bypass storage on then off", hex("100110FF"), 23, {0}},
        {"bass with a good checksum", hex("0FBA0203040506B3"), 24, {186}},
        {"bass with a bad checksum is refused", hex("0FBA020304050600"), 24, {255}},
        {"MIDI channel 10", hex("070A"), 25, {10}},
    };
    for (const auto &c : cases) {
        VirtualPedal fresh;
        // All the messages arrive in one write, and the reply is built directly, so no event loop
        // is needed here.
        fresh.hostWrite(c.messages, Framing{});
        const QList<int> v = decodeReply(fresh.statusReply());
        EXPECT_EQ(v.mid(c.firstIndex, c.expected.size()), c.expected) << c.name;
    }
}

TEST_F(FirmwareFace, KeepsUnreportedSettings)
{
    // Neither the tracking limit nor the tuning coefficients appear in the status reply, so they
    // are read from the state itself.
    write(hex("1101"));
    EXPECT_EQ(pedal.state().trackingLimit, 1);
    // This is command 0x0E at its fixed length of 641 bytes, the command byte followed by 640
    // coefficient bytes.
    QByteArray tuning(641, char(0x11));
    tuning[0] = 0x0E;
    write(tuning);
    EXPECT_EQ(pedal.state().tuningCoefficients, tuning.mid(1));
}

TEST_F(FirmwareFace, AnUploadedImageReplacesTheAlgorithm)
{
    // This image's header puts Dry at 0x0100 and carries version 0x0013.
    const QByteArray image = syntheticImage(4512, 0x0013, 0x0100);
    write(image);
    // The 17 bytes are exactly "Upload complete\r\n".
    EXPECT_EQ(answer(17), QByteArray("Upload complete\r\n"));
    EXPECT_EQ(pedal.installedImage(), image);
    EXPECT_EQ(pedal.parameterAddresses()[0], 0x0100);
    EXPECT_EQ(pedal.parameterAddresses()[9], 0); // Range has no header word

    // Dry has moved, so a write to 0025 changes nothing, while one to 0100 now sets Dry.
    write(hex("010025003FC000")); // the old Dry address means nothing now
    write(hex("010100007FE000"));
    const QList<int> v = status();
    EXPECT_EQ(v.mid(1, 2), (QList<int>{0, 0x13}));
    EXPECT_EQ(v.mid(26, 4), (QList<int>{0, 0x7F, 0xE0, 0}));
}

TEST_F(FirmwareFace, DefaultAddressesAreThoseOfVersion0012)
{
    // These are the same words the header in syntheticImage holds, which is why images built with
    // Dry at 0x0025 behave like the default.
    const std::array<quint16, 16> expected{0x0025, 0x00ED, 0x00A5, 0x007B, 0x0002, 0x00CF, 0x00E3, 0x00A6,
                                           0x00EE, 0x0000, 0x000A, 0x0078, 0x00EC, 0x001B, 0x000C, 0x0006};
    EXPECT_EQ(pedal.parameterAddresses(), expected);
}

TEST_F(FirmwareFace, EepromReadDumpsAndEraseClears)
{
    QByteArray content(kEepromSize, 0);
    // Multiplying the index by 7 makes neighbouring bytes differ, so a dump that is shifted or
    // zeroed shows up.
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7);
    pedal.setEeprom(0x51, content);

    write(hex("0C5100000000"));
    // The dump is one 0xAB byte followed by the whole EEPROM.
    const QByteArray dump = answer(1 + kEepromSize);
    ASSERT_EQ(dump.size(), 1 + kEepromSize);
    EXPECT_EQ(quint8(dump[0]), 0xAB);
    EXPECT_EQ(dump.mid(1), content);

    write(hex("0B51000000"));
    // After the erase, the test expects both 0x51 and 0x50 to read all FF.
    EXPECT_EQ(pedal.eeprom(0x51), QByteArray(kEepromSize, char(0xFF)));
    EXPECT_EQ(pedal.eeprom(0x50), QByteArray(kEepromSize, char(0xFF)));
}

TEST_F(FirmwareFace, OnlyTheExactEntryMessageStartsTheBootloader)
{
    // The two messages differ only in their last byte.
    write(hex("0500010203040507"));
    EXPECT_EQ(pedal.face(), VirtualPedal::Face::Firmware);
    write(hex("0500010203040506"));
    EXPECT_EQ(pedal.face(), VirtualPedal::Face::Bootloader);
}

TEST_F(FirmwareFace, FirmwareIgnoresBytesSentWithEvenParity)
{
    Framing even;
    even.parity = 2;
    pedal.hostWrite(hex("0D01"), even);
    // The whole write is discarded: nothing is recorded, and bypass keeps its default of 0.
    EXPECT_TRUE(pedal.received().isEmpty());
    EXPECT_EQ(pedal.state().bypass, 0);
}

TEST_F(FirmwareFace, StatusReplyFaults)
{
    const QByteArray full = pedal.statusReply();

    pedal.faults().cutReplyAfterBytes = 40;
    write(hex("0200"));
    // The reply never reaches its full size, so a fixed wait replaces answer().
    QTest::qWait(50);
    EXPECT_EQ(fromPedal, full.left(40));

    // The faults are reset between sub-cases so that only one applies at a time.
    pedal.faults() = Faults{};
    pedal.faults().garbleReply = true;
    fromPedal.clear();
    write(hex("0200"));
    const QByteArray garbled = answer(full.size());
    EXPECT_EQ(garbled.size(), full.size());
    EXPECT_FALSE(garbled.contains('\r'));
    // The garbled reply has the same length but contains no CR and no digit.
    EXPECT_FALSE(QRegularExpression("[0-9]").match(QString::fromLatin1(garbled)).hasMatch());

    pedal.faults() = Faults{};
    pedal.faults().splitReplyAtByte = 10;
    fromPedal.clear();
    QElapsedTimer clock;
    clock.start();
    write(hex("0200"));
    EXPECT_EQ(answer(10), full.left(10));
    EXPECT_EQ(answer(full.size()), full);
    // The two parts of the reply are separated by a pause; 45 ms leaves slack for timer rounding.
    EXPECT_GE(clock.elapsed(), 45);
}

TEST_F(FirmwareFace, SilenceAndSlowAnswers)
{
    pedal.faults().silent = true;
    write(hex("0200"));
    QTest::qWait(100);
    EXPECT_TRUE(fromPedal.isEmpty());
    // A silent pedal still records the message; it only withholds the answer.
    EXPECT_EQ(pedal.received().size(), 1); // it still listens

    pedal.faults() = Faults{};
    pedal.faults().answerDelayMs = 150;
    QElapsedTimer clock;
    clock.start();
    write(hex("0200"));
    QTest::qWait(100);
    EXPECT_TRUE(fromPedal.isEmpty());
    EXPECT_FALSE(answer(1).isEmpty());
    // The answer arrives after the 150 ms delay; a bound of 145 allows for timer granularity.
    EXPECT_GE(clock.elapsed(), 145);
}

TEST_F(FirmwareFace, UnplugsAfterTheChosenNumberOfMessages)
{
    QSignalSpy spy(&pedal, &VirtualPedal::unplugged);
    // The second message triggers the unplug. Its answer is never sent, and later messages are no
    // longer recorded.
    pedal.faults().unplugAfterMessages = 2;
    write(hex("0D01"));
    EXPECT_FALSE(pedal.isUnplugged());
    write(hex("0200"));
    EXPECT_TRUE(pedal.isUnplugged());
    EXPECT_EQ(spy.count(), 1);
    QTest::qWait(30);
    EXPECT_TRUE(fromPedal.isEmpty()); // the answer never left
    write(hex("0D00"));
    EXPECT_EQ(pedal.received().size(), 2);
}

TEST_F(FirmwareFace, RecordsEachMessageWithItsTime)
{
    QSignalSpy spy(&pedal, &VirtualPedal::messageReceived);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // Both messages in one write are signalled during hostWrite itself, each carrying a
    // ReceivedMessage in a QVariant.
    write(hex("0D010700"));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).value<ReceivedMessage>().bytes, hex("0700"));
    EXPECT_GE(pedal.received().at(0).msecsSinceEpoch, before);
    EXPECT_LE(pedal.received().at(0).msecsSinceEpoch, QDateTime::currentMSecsSinceEpoch());
}

TEST_F(FirmwareFace, LineRateTakesTheTimeOfTheBytes)
{
    pedal.setLineRate(true);
    QElapsedTimer clock;
    clock.start();
    write(syntheticImage(2048, 0x0012, 0x0025)); // 2048 bytes in, 17 out: about 180 ms
    EXPECT_TRUE(pedal.received().isEmpty());     // still on the wire
    EXPECT_EQ(answer(17, 3000), QByteArray("Upload complete\r\n"));
    // At 10 bits per byte and 115200 baud: (2048 + 17) × 10000 / 115200 = 179 ms in integer
    // division.
    const qint64 expectedMs = (2048 + 17) * 10 * 1000 / 115200;
    EXPECT_GE(clock.elapsed(), expectedMs - 2);
    EXPECT_LT(clock.elapsed(), expectedMs + 1000);
}

TEST(StepConversion, RoundsLevelsToTheNearestStep)
{
    const struct {
        quint32 value;
        int maxStep;
        quint32 step;
    } cases[] = {{0, 24, 0},         {0x7FE000, 24, 24}, {0x800000, 24, 24}, {21 * 8192, 24, 0},
                 {22 * 8192, 24, 1}, {0x7FE000, 16, 16}, {0x400000, 22, 11}};
    for (const auto &c : cases)
        EXPECT_EQ(levelValueToStep(c.value, c.maxStep), c.step) << c.value << " " << c.maxStep;
}

TEST_F(FirmwareFace, GarbledDigitsLeaveEveryLineWhereItWas)
{
    // Values that put every digit into the reply, so that none can slip through unchanged.
    for (int p = 0; p < 16; ++p)
        pedal.state().parameters[p] = 0x01234567u * quint32(p + 1);
    const QByteArray full = pedal.statusReply();
    for (char digit = '0'; digit <= '9'; ++digit)
        ASSERT_TRUE(full.contains(digit)) << digit;

    pedal.faults().garbleReplyDigits = true;
    write(hex("0200"));
    const QByteArray garbled = answer(full.size());
    ASSERT_EQ(garbled.size(), full.size());
    // CR and LF must stay at their positions; every other byte must become something that is
    // neither a digit nor a line end.
    for (int i = 0; i < full.size(); ++i) {
        if (full[i] == '\r' || full[i] == '\n')
            EXPECT_EQ(garbled[i], full[i]) << "at " << i;
        else
            EXPECT_TRUE(garbled[i] != '\r' && garbled[i] != '\n' && !std::isdigit(quint8(garbled[i]))) << "at " << i;
    }
    // A reader splitting at CR LF finds all 90 fields, and not one of them a number.
    const QList<QByteArray> lines = garbled.split('\n');
    // Ninety CR LF lines split into 91 pieces, the last one empty.
    ASSERT_EQ(lines.size(), 91);
    for (const QByteArray &line : lines.mid(0, 90)) {
        bool number = false;
        // toInt sets the flag to false whenever the line is not a number.
        line.trimmed().toInt(&number);
        EXPECT_FALSE(number) << line.constData();
    }
}
