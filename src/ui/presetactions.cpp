/*
 * Runs the preset file commands. Saving first has readStatus_ read the pedal's status, and only
 * then asks for a file and writes the session's parameter values. Loading asks for a file and
 * hands it to loadFile. loadFile parses the file, sends the values through the session, and only
 * on success records the change in the history, refreshes an effect window that already exists and
 * emits happened. save and load report their outcome in the log and in a prompt message, while
 * loadFile leaves every report to its done callback.
 */
#include "ui/presetactions.h"

#include "base/consolelog.h"
#include "base/prompt.h"
#include "content/preset.h"
#include "session/pedalsession.h"
#include "support/settings.h"
#include "ui/effectwindow.h"
#include "ui/sidewindows.h"

#include <QDir>
#include <QFileInfo>

namespace vadrelon {

PresetActions::PresetActions(PedalSession &session, SettingsStore &settings, Prompt &prompt, SideWindows &windows,
                             ReadStatus readStatus, QObject *parent)
    : QObject(parent), session_(session), settings_(settings), prompt_(prompt), windows_(windows),
      readStatus_(std::move(readStatus))
{}

void PresetActions::save()
{
    // saveFile runs only when readStatus_ calls it back, so the dialog opens after the status read
    // and the file holds the values just read.
    readStatus_([this] { saveFile(); });
}

void PresetActions::saveFile()
{
    if (const std::optional<Error> error = settings_.ensurePresetFolder()) {
        showError(*error);
        return;
    }
    const QString chosen = prompt_.saveFileName(QStringLiteral("Save Preset File"),
                                                QStringLiteral("Preset files (*.txt)"), settings_.presetFolder());
    if (chosen.isEmpty())
        return;
    // The existence check and the replace question use the path after presetFileName, which is the
    // path that writeFile is given.
    const QString path = presetFileName(chosen);
    if (QFileInfo::exists(path) &&
        !prompt_.askYesNo(QStringLiteral("%1 already exists. Replace it?").arg(QDir::toNativeSeparators(path))))
        return;
    writeFile(path);
}

void PresetActions::saveAs(const QString &path)
{
    // No folder check, no dialog and no replace question here: the caller names the path, and the
    // status read still comes first.
    readStatus_([this, path] { writeFile(path); });
}

void PresetActions::writeFile(const QString &path)
{
    if (const std::optional<Error> error = savePresetFile(path, session_.parameters.values())) {
        showError(*error);
        return;
    }
    // markStored is reached only after savePresetFile returned no error, because a failed write
    // returns above.
    session_.markStored();
    emit happened(QStringLiteral("preset saved"));
    emit saved(path);
    prompt_.message(QStringLiteral("File saved successfully: ") + QDir::toNativeSeparators(path));
}

void PresetActions::load()
{
    // Refused before the folder check and the dialog when the pedal's settings have not been read
    // yet.
    if (!session_.device.settingsRead) {
        showError(session_.unreadError());
        return;
    }
    if (const std::optional<Error> error = settings_.ensurePresetFolder()) {
        showError(*error);
        return;
    }
    const QString path = prompt_.openFileName(QStringLiteral("Open Preset File"),
                                              QStringLiteral("Preset files (*.txt)"), settings_.presetFolder());
    if (path.isEmpty())
        return;
    loadFile(path, [this, path](const std::optional<Error> &error) {
        if (error)
            showError(*error);
        else
            prompt_.message(QStringLiteral("File loaded successfully: ") + QDir::toNativeSeparators(path));
    });
}

void PresetActions::loadFile(const QString &path, const Done &done)
{
    // Checked again because loadFile can be called directly, without load's check before it.
    if (!session_.device.settingsRead) {
        done(session_.unreadError());
        return;
    }
    const Result<Preset> loaded = loadPresetFile(path);
    if (const Error *error = std::get_if<Error>(&loaded)) {
        done(*error); // nothing changed, nothing sent
        return;
    }
    const Preset &preset = std::get<Preset>(loaded);
    session_.log().printLines(presetLoadTrace(preset));
    // Only once the pedal has every changed value is the preset said to be loaded.
    // The values edited before, even when the load ends a comparison first.
    const PresetValues before = session_.edited();
    // The callback gets either an Error or the changes. On success, before and session_.live give
    // the history entry the values from before and after the load.
    session_.loadPreset(preset.values, this, [this, path, before, done](const Result<QList<ParameterChange>> &changes) {
        if (const Error *error = std::get_if<Error>(&changes)) {
            done(*error);
            return;
        }
        windows_.history().recordValues(QStringLiteral("Load Preset ") + QFileInfo(path).completeBaseName(), before,
                                        session_.live);
        // builtEffect is asked rather than an accessor that builds, so a load refreshes an open
        // effect window but never creates one.
        if (EffectWindow *window = windows_.builtEffect())
            window->showLoadedValues();
        emit happened(QStringLiteral("preset loaded"));
        done(std::nullopt);
    });
}

void PresetActions::showError(const Error &error)
{
    const QString text = errorText(error);
    session_.log().print(text);
    prompt_.message(text);
}

} // namespace vadrelon
