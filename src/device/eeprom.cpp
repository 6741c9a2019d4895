/*
 * Builds the erase and dump requests for the pedal's two settings memories and reads a dump back.
 * Both builders pass the typed address through checkedAddress first and return its error unchanged
 * on refusal. EepromReadJob clears stale input, sends the request and arms a 4 s bound. It then
 * gathers arrivals until the 0xAB marker and 16384 bytes are in, failing early on a wrong first
 * byte. Its timeout tells silence apart from a short dump.
 */
#include "device/eeprom.h"

#include "base/consolelog.h"
#include "base/hexcodec.h"

namespace vadrelon {

namespace {

constexpr int kDumpBoundMs = 4000;

// The pedal has two settings memories; any other address reaches another device on its bus,
// or all of them (00 is the bus's general call).
Result<QString> checkedAddress(const QString &i2cAddress)
{
    // Only the exact texts "50" and "51" pass, so "0x50" or " 50" are refused. The echoed input is
    // cut to 16 characters.
    if (i2cAddress != QLatin1String("50") && i2cAddress != QLatin1String("51"))
        return Error{ErrorCode::BadInput,
                     QStringLiteral("The memory's address is 50 or 51, not \"%1\".").arg(i2cAddress.left(16))};
    return i2cAddress;
}

} // namespace

Result<QString> buildEepromEraseMessage(const QString &i2cAddress)
{
    Result<QString> a = checkedAddress(i2cAddress);
    if (auto *address = std::get_if<QString>(&a))
        return QStringLiteral("0B") + *address + QStringLiteral("000000");
    return a;
}

Result<QString> buildEepromReadMessage(const QString &i2cAddress)
{
    Result<QString> a = checkedAddress(i2cAddress);
    if (auto *address = std::get_if<QString>(&a))
        return QStringLiteral("0C") + *address + QStringLiteral("00000000");
    return a;
}

QStringList eepromDumpTrace(const QByteArray &bytes)
{
    QStringList lines;
    // Capped at kEepromBytes, so a longer buffer never lists more bytes than the memory holds.
    const int count = std::min<int>(static_cast<int>(bytes.size()), kEepromBytes);
    lines.reserve(count);
    for (int pos = 0; pos < count; ++pos)
        lines << QStringLiteral("%1: %2").arg(pos).arg(hex2(static_cast<quint8>(bytes[pos])));
    return lines;
}

EepromReadJob::EepromReadJob(QByteArray message) : message_(std::move(message)) {}

void EepromReadJob::start()
{
    // Bytes that came before the request are not its dump.
    if (!check("FT_Purge RX", link().transport().purgeRx()))
        return;
    log().print(bytesToHex(message_));
    if (!send(message_))
        return;
    arm(kDumpBoundMs);
}

void EepromReadJob::bytesArrived(const QByteArray &bytes)
{
    received_ += bytes;
    // The first byte received decides; each later arrival checks that same byte again.
    if (static_cast<quint8>(received_.front()) != kEepromDumpMarker) {
        fail(Error{ErrorCode::DumpGarbled, QStringLiteral("The pedal's answer began with %1, not with a memory dump. "
                                                          "Read the memory again.")
                                               .arg(hex2(quint8(received_.front())))});
        return;
    }
    // The dump is whole at 16385 bytes, marker included; any bytes beyond that are left out by
    // mid.
    if (received_.size() < 1 + kEepromBytes)
        return;
    dump_ = received_.mid(1, kEepromBytes);
    log().printLines(eepromDumpTrace(dump_));
    finish();
}

void EepromReadJob::timeout()
{
    // The marker is not counted: 1001 bytes received reports 1000 of 16384.
    const int got = std::max(0, static_cast<int>(received_.size()) - 1);
    if (received_.isEmpty()) {
        fail(Error{ErrorCode::NoAnswer, QStringLiteral("memory dump request")});
        return;
    }
    log().print(QStringLiteral("memory dump incomplete: %1 of %2 bytes received").arg(got).arg(kEepromBytes));
    fail(Error{ErrorCode::DumpShort, QStringLiteral("The memory dump stopped after %1 of its %2 bytes; nothing of it "
                                                    "was kept. Check the cable and read the memory again.")
                                         .arg(got)
                                         .arg(kEepromBytes)});
}

} // namespace vadrelon
