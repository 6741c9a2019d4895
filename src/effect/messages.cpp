/*
 * Builds the hex-text messages the effect sends to the pedal, each led by a two-digit command code
 * ("01" parameter, "03" stored settings, "04" assign, "08" footswitch, "0D" bypass), and the
 * console lines traced with some of them. Parameter messages come either from console input
 * checked by isHex, or from a ParameterSet row once its addresses are known. The assign message
 * gets each control's address from controlAddress, which accepts a parameter name only if
 * controlListEntries offers it for that control. Nothing here writes to the port; callers send the
 * returned text.
 */
#include "effect/messages.h"

#include "base/hexcodec.h"

#include <QRegularExpression>

namespace vadrelon {

namespace {

// Both tests are needed: the length fixes the field width, and the pattern rejects any non-hex
// character. For example, "12G4" has four characters but fails the match, and "" matches the
// pattern but fails the length.
bool isHex(const QString &text, int digits)
{
    // Anchored at the very end: "$" alone lets a final line break through.
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]*")));
    return text.size() == digits && hex.match(text).hasMatch();
}

} // namespace

Result<QString> buildRawParameterMessage(const QString &address, const QString &value)
{
    if (!isHex(address, 4) || !isHex(value, 8))
        return Error{ErrorCode::BadInput,
                     QStringLiteral("A parameter message needs a DSP address of four hex digits and a value of eight, "
                                    "not \"%1\" and \"%2\"; nothing was sent.")
                         .arg(address.left(16), value.left(16))};
    // Uppercased so that "00ab" and "00AB" give one message: "01", four address digits and eight
    // value digits, 14 characters or seven bytes.
    return QStringLiteral("01") + address.toUpper() + value.toUpper();
}

QString buildParameterMessage(quint16 address, quint32 value)
{
    return QStringLiteral("01") + hex4(address) + hex8(value);
}

std::optional<QString> parameterMessageFor(const ParameterSet &set, int i, quint32 value)
{
    if (!set.addressesKnown())
        return std::nullopt;
    // Row i is not range-checked here; a valid index is the caller's to keep.
    return buildParameterMessage(set.row(i).address, value);
}

QString parameterSendTrace(const QString &name, const QString &message)
{
    return QStringLiteral("Send ") + name + QStringLiteral(" string (standard par): ") + message;
}

QString harmonicPitchSendTrace(const QString &message)
{
    return QStringLiteral("Send Harmonic Pitch string: ") + message;
}

QString buildBypassMessage(bool on)
{
    return on ? QStringLiteral("0D01") : QStringLiteral("0D00");
}

// Any number other than the five ControlIds gets only "Not Assigned", so controlAddress finds no
// candidate for it and gives FFFF.
QStringList controlListEntries(int control)
{
    const QString none = QStringLiteral("Not Assigned");
    switch (control) {
    case CtrlI:
    case CtrlII:
        return {none, QStringLiteral("Input Level"), QStringLiteral("1st Harmonic Pitch"), QStringLiteral("Wave Clip"),
                QStringLiteral("Dry HPF")};
    case CtrlIII:
    case CtrlIV:
        return {none, QStringLiteral("Dominant Notes Cut"), QStringLiteral("High Notes Cut")};
    case CtrlRemote:
        return {none, QStringLiteral("Bypass"), QStringLiteral("Preset")};
    }
    return {none};
}

namespace {

// The address a control list stands for, as four digits.
QString controlAddress(int control, const ListSelection &list, const ParameterSet &set)
{
    // Entry 0 is "Not Assigned" in every list, so index 0 gives FFFF whatever the text says.
    if (list.index == 0)
        return QStringLiteral("FFFF");
    if (control == CtrlRemote) {
        if (list.text == QLatin1String("Bypass"))
            return QStringLiteral("FFFE");
        if (list.text == QLatin1String("Preset"))
            return QStringLiteral("FFFD");
        return QStringLiteral("FFFF");
    }
    // Only the parameters that this list offers may be put on this control.
    const QStringList candidates = controlListEntries(control).mid(1);
    if (candidates.contains(list.text))
        if (const auto i = set.indexOf(list.text))
            return hex4(set.row(*i).address);
    // A text that names none of them keeps the message whole, as an unassigned slot.
    return QStringLiteral("FFFF");
}

} // namespace

TracedMessage buildAssignMessage(const std::array<ListSelection, kControlCount> &lists, const EffectState &state,
                                 const ParameterSet &set)
{
    // With five flags, as the header describes, the text is 2 + 5×2 + 5×4 = 32 characters. The
    // first trace line reports it as 16 bytes.
    QString text = QStringLiteral("04");
    for (bool assigned : state.controlAssigned)
        text += assigned ? QStringLiteral("01") : QStringLiteral("00");
    for (int c = 0; c < kControlCount; ++c)
        text += controlAddress(c, lists[c], set);
    return {text,
            {QStringLiteral("lenght of assign message in bytes: %1").arg(text.size() / 2),
             QStringLiteral("assign message: ") + text}};
}

bool FootswitchButtons::operator==(const FootswitchButtons &o) const
{
    return bypassShort == o.bypassShort && changePresetShort == o.changePresetShort && bypassLong == o.bypassLong &&
           changePresetLong == o.changePresetLong;
}

std::optional<TracedMessage> buildFootswitchMessage(const FootswitchButtons &b)
{
    // Equal values within a group mean both or neither button is checked. For example, bypassShort
    // and changePresetShort both false gives nothing.
    if (b.bypassShort == b.changePresetShort || b.bypassLong == b.changePresetLong)
        return std::nullopt;
    // The two codes run opposite ways: 00 is Bypass for a short press, Change Preset for a
    // long one.
    const QString text = QStringLiteral("08") + (b.changePresetShort ? "01" : "00") + (b.bypassLong ? "01" : "00");
    return TracedMessage{text, {QStringLiteral("footswitch behaviour message: ") + text}};
}

TracedMessage buildStoredSettingsMessage(const ParameterSet &set)
{
    QString text = QStringLiteral("03");
    // Each assignable value takes eight digits, so six values give 2 + 48 = 50 characters. The
    // second trace line is that count halved, 25.
    for (const AssignableParameter *p : set.assignables())
        text += hex8(p->value);
    return {text, {QStringLiteral("Store settings message (HEX): ") + text, QString::number(text.size() / 2)}};
}

} // namespace vadrelon
