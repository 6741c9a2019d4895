/*
 * Turns a version verdict, a wanted preset, a firmware version or an upload answer into either
 * nothing or an Error. The preset check converts values with the same functions that build the
 * live messages, so a preset passes only if each changed value survives the trip to a message and
 * back.
 */
#include "session/pedalrules.h"

#include "effect/dialmapping.h"
#include "effect/messages.h"
#include "effect/valuetext.h"

namespace vadrelon {

std::optional<Error> refuseOutdated(VersionVerdict verdict, quint32 latestFirmware, quint32 latestAlgorithm)
{
    QString message;
    // Current needs no message. Firmware uses only the first of its upgrade messages, and the
    // algorithm message has its line breaks turned into spaces, so the result fits on one line.
    switch (verdict) {
    case VersionVerdict::Current:
        return std::nullopt;
    case VersionVerdict::FirmwareOutdated:
        message = firmwareUpgradeMessages(latestFirmware).constFirst();
        break;
    case VersionVerdict::AlgorithmOutdated:
        message = algorithmUploadMessage(latestAlgorithm).replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        break;
    }
    return Error{ErrorCode::VersionsOutdated, message + QStringLiteral(". Nothing was sent.")};
}

quint32 liveValueFor(int index, quint32 reported)
{
    // A default ParameterSet is built only to read the row's decodeScale, so the result depends on
    // the index and the reported value alone, not on any pedal's state.
    return messageValueFor(reported, ParameterSet().row(index).decodeScale);
}

Result<QList<ParameterChange>> presetChanges(const ParameterSet &pedal, const PresetValues &wanted)
{
    QList<ParameterChange> changes;
    for (int i = 0; i < kParameterCount; ++i) {
        const quint32 from = pedal.row(i).value;
        const quint32 to = wanted[static_cast<size_t>(i)];
        if (from == to)
            continue;
        // A value its parameter does not take is not sent as the nearest one it does: what the
        // player is told would not be what the pedal holds.
        const quint32 live = liveValueFor(i, to);
        // The value must go from reported to live and back to the same reported value. A preset
        // value that lands on a different step is refused. In the text, the value is padded to
        // eight upper-case hex digits, so 0x1A shows as 0000001A.
        if (!isSendableValue(i, live) || reportedValueFor(i, live) != to)
            return Error{ErrorCode::PresetNotLoaded,
                         QStringLiteral("line %1 (%2) holds %3, which is not a value %2 takes; nothing was sent")
                             .arg(i + 1)
                             .arg(pedal.row(i).name, QString::number(to, 16).toUpper().rightJustified(8, u'0'))};
        // No message means the pedal's address for this parameter is unknown. The whole preset is
        // then refused with the parameter's name, even though earlier rows already passed.
        const std::optional<QString> message = parameterMessageFor(pedal, i, live);
        if (!message)
            return Error{ErrorCode::AddressUnknown, pedal.row(i).name};
        changes.append({i, from, to, *message});
    }
    return changes;
}

bool noteCutNeedsTuning(int parameter, quint8 currentTuning)
{
    // Tuning 0 counts as none selected. Only the two note-cut parameters depend on it.
    return (parameter == ParDominantNotesCut || parameter == ParHighNotesCut) && currentTuning == 0;
}

bool entersBootloaderWhenAsked(int firmwareVersion)
{
    return firmwareVersion >= kFirstFirmwareEnteringBootloader;
}

std::optional<Error> refuseUploadAnswer(const QString &answer)
{
    // Trimming first means surrounding whitespace or line endings do not matter. Only the start is
    // matched, so any text after "Upload complete" is accepted.
    const QString said = answer.trimmed();
    if (said.startsWith(QLatin1String("Upload complete")))
        return std::nullopt;
    return Error{ErrorCode::UploadNotConfirmed, said};
}

} // namespace vadrelon
