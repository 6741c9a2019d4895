/*
 * Keeps a folder of ".txt" preset files: some at its top level and some in bank subfolders one
 * level down, plus a notes JSON file in the folder that maps each preset's key to a note.
 * refresh() rebuilds the preset and bank lists from disk, loads every file for its values or a
 * problem text, and attaches the notes. The operations that change the folder act on disk, keep
 * the notes in step where they can, and then refresh, so an index taken from find or holding
 * before one of them may point elsewhere afterwards. When the notes file could not be read,
 * notesProblem_ blocks every later notes write, so that file is never overwritten.
 */
#include "content/presetlibrary.h"

#include "base/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace vadrelon {

namespace {

const QString kExtension = QStringLiteral(".txt");

// Accepts "Lead.TXT"; refuses ".txt" alone (nothing before the extension) and ".hidden.txt".
bool isPresetName(const QString &fileName)
{
    return fileName.endsWith(kExtension, Qt::CaseInsensitive) && fileName.size() > kExtension.size() &&
           !fileName.startsWith(QLatin1Char('.'));
}

// A name a player may give a preset or a bank: one plain file name, nothing hidden.
std::optional<Error> refuseName(const QString &name, const char *what)
{
    const QString t = name.trimmed();
    // trimmed must equal name, so " Lead" is refused rather than quietly trimmed; the length limit
    // is 200 characters.
    bool plain = !t.isEmpty() && t == name && !t.startsWith(QLatin1Char('.')) && t.size() <= 200;
    // Each character must be printable and be neither slash nor backslash, so "Lead/1" is refused.
    for (const QChar c : t)
        plain = plain && c != QLatin1Char('/') && c != QLatin1Char('\\') && c.isPrint();
    if (plain)
        return std::nullopt;
    return Error{ErrorCode::BadInput,
                 QStringLiteral("\"%1\" is no %2 name: use letters, digits and spaces, without \"/\" or a leading "
                                "\".\"")
                     .arg(name, QLatin1String(what))};
}

QString quoted(const QString &path)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

} // namespace

PresetLibrary::PresetLibrary(QString folder) : folder_(std::move(folder)) {}

void PresetLibrary::readNotes()
{
    notes_.clear();
    notesProblem_.reset();
    const QString path = QDir(folder_).filePath(QLatin1String(kLibraryNotesFile));
    // A missing notes file simply means no notes. A dangling link is not "missing" (exists()
    // follows links), so it goes on to the read and its error.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return;
    const Result<QByteArray> bytes = readRegularFile(path, kLibraryNotesCap);
    if (const Error *error = std::get_if<Error>(&bytes)) {
        // Kept, not returned: listing goes on without notes, and writeNotes refuses from now on.
        notesProblem_ = *error;
        return;
    }
    QJsonParseError parsing{};
    const QJsonDocument doc = QJsonDocument::fromJson(std::get<QByteArray>(bytes), &parsing);
    // This catches both JSON that does not parse and JSON that parses but has no "notes" object.
    if (!doc.isObject() || !doc.object().value(QLatin1String("notes")).isObject()) {
        notesProblem_ = Error{ErrorCode::FileNotRead,
                              quoted(path) + QStringLiteral(": no notes in it (%1)").arg(parsing.errorString())};
        return;
    }
    const QJsonObject notes = doc.object().value(QLatin1String("notes")).toObject();
    // Values that are not strings are skipped, and so are dropped at the next write.
    for (auto it = notes.begin(); it != notes.end(); ++it)
        if (it.value().isString())
            notes_.insert(it.key(), it.value().toString());
}

std::optional<Error> PresetLibrary::writeNotes()
{
    if (notesProblem_)
        return notesProblem_;
    QJsonObject notes;
    // Empty notes are left out of the file.
    for (auto it = notes_.cbegin(); it != notes_.cend(); ++it)
        if (!it.value().isEmpty())
            notes.insert(it.key(), it.value());
    QJsonObject top;
    top.insert(QLatin1String("notes"), notes);
    return writeWholeFile(QDir(folder_).filePath(QLatin1String(kLibraryNotesFile)),
                          QJsonDocument(top).toJson(QJsonDocument::Indented));
}

void PresetLibrary::refresh()
{
    readNotes();
    presets_.clear();
    banks_.clear();
    // Lists one folder into presets_. Only the top-level call asks for subfolders, so banks are
    // exactly one level deep and a folder inside a bank is ignored.
    const auto listIn = [this](const QString &folder, const QString &bank, bool withBanks) {
        // Links are never followed into folders: a link that loops must not make the list endless.
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                                                                 QDir::Name | QDir::IgnoreCase);
        QStringList subfolders;
        const qsizetype first = presets_.size();
        for (const QFileInfo &info : entries) {
            if (info.isDir() && !info.isSymLink()) {
                // Folders whose names start with a dot are never banks.
                if (withBanks && !info.fileName().startsWith(QLatin1Char('.')))
                    subfolders << info.fileName();
                continue;
            }
            if (!isPresetName(info.fileName()))
                continue;
            LibraryPreset p;
            p.bank = bank;
            p.name = info.fileName().chopped(kExtension.size());
            p.path = info.absoluteFilePath();
            p.modified = info.lastModified();
            // Looked up by p.key(), the same key that setNote and relocate store notes under.
            p.note = notes_.value(p.key());
            const Result<Preset> read = loadPresetFile(p.path);
            // A file that fails to load is still listed, with its problem text and without values.
            if (const Error *error = std::get_if<Error>(&read))
                p.problem = errorText(*error);
            else
                p.values = std::get<Preset>(read).values;
            presets_ << p;
        }
        // By the name a player reads, not the file's: "Sub" before "Sub copy".
        std::sort(presets_.begin() + first, presets_.end(), [](const LibraryPreset &a, const LibraryPreset &b) {
            return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        });
        return subfolders;
    };
    banks_ = listIn(folder_, QString(), true);
    // Banks are walked in banks_ order, which is the case-insensitive name order of the listing.
    for (const QString &bank : std::as_const(banks_))
        listIn(QDir(folder_).filePath(bank), bank, false);
}

bool PresetLibrary::matches(const LibraryPreset &preset, const QString &text)
{
    const QString t = text.trimmed();
    // Blank text matches every preset; otherwise it may match anywhere in the name, the note or
    // the bank, ignoring case.
    return t.isEmpty() || preset.name.contains(t, Qt::CaseInsensitive) ||
           preset.note.contains(t, Qt::CaseInsensitive) || preset.bank.contains(t, Qt::CaseInsensitive);
}

std::optional<int> PresetLibrary::holding(const PresetValues &values) const
{
    for (int i = 0; i < presets_.size(); ++i)
        if (presets_[i].values == values)
            return i;
    return std::nullopt;
}

std::optional<int> PresetLibrary::find(const QString &keyOrPath) const
{
    // "Bank/Lead.txt" and "Bank/Lead" both give the key "Bank/Lead".
    const QString key =
        keyOrPath.endsWith(kExtension, Qt::CaseInsensitive) ? keyOrPath.chopped(kExtension.size()) : keyOrPath;
    // A relative path is made absolute against the current working directory before it is
    // compared.
    const QString path = QFileInfo(keyOrPath).absoluteFilePath();
    for (int i = 0; i < presets_.size(); ++i)
        if (presets_[i].key() == key || presets_[i].path == path)
            return i;
    return std::nullopt;
}

Result<QString> PresetLibrary::pathFor(const QString &bank, const QString &name, bool replace) const
{
    if (std::optional<Error> refused = refuseName(name, "preset"))
        return *refused;
    // An empty bank means the top folder and is not checked as a name.
    if (!bank.isEmpty())
        if (std::optional<Error> refused = refuseName(bank, "bank"))
            return *refused;
    const QDir dir(bank.isEmpty() ? folder_ : QDir(folder_).filePath(bank));
    const QString path = dir.filePath(name + kExtension);
    const QFileInfo info(path);
    // A dangling link counts as in the way, even though exists() is false for it. With replace the
    // check is skipped.
    if ((info.exists() || info.isSymLink()) && !replace)
        return Error{ErrorCode::FileInTheWay, quoted(path) + QStringLiteral(" already exists")};
    return path;
}

std::optional<Error> PresetLibrary::setNote(const QString &key, const QString &note)
{
    // Kept so that a failed write can put the old note back.
    const QString before = notes_.value(key);
    if (note.isEmpty())
        notes_.remove(key);
    else
        notes_[key] = note;
    if (std::optional<Error> error = writeNotes()) {
        notes_[key] = before;
        return error;
    }
    // The listed presets change only after the write succeeded, so on failure they still show the
    // note that is on disk.
    for (LibraryPreset &p : presets_)
        if (p.key() == key)
            p.note = note;
    return std::nullopt;
}

Result<QString> PresetLibrary::rename(const LibraryPreset &preset, const QString &newName)
{
    return relocate(preset, preset.bank, newName);
}

Result<QString> PresetLibrary::moveToBank(const LibraryPreset &preset, const QString &bank)
{
    // The target must be an existing bank; an empty bank moves the preset to the top folder.
    if (!bank.isEmpty() && !banks_.contains(bank))
        return Error{ErrorCode::BadInput, QStringLiteral("there is no bank \"%1\"").arg(bank)};
    return relocate(preset, bank, preset.name);
}

Result<QString> PresetLibrary::relocate(const LibraryPreset &preset, const QString &bank, const QString &newName)
{
    // Called without replace, so renaming or moving never overwrites another file.
    const Result<QString> target = pathFor(bank, newName, false);
    if (std::holds_alternative<Error>(target))
        return target;
    const QString to = std::get<QString>(target);
    QFile file(preset.path);
    if (!file.rename(to))
        return Error{ErrorCode::PresetNotSaved, quoted(preset.path) + QStringLiteral(": ") + file.errorString()};
    const QString newKey = bank.isEmpty() ? newName : bank + QLatin1Char('/') + newName;
    // The note follows the file to its new key. While the notes file is unreadable, the notes are
    // left alone and the move still counts as done.
    if (notes_.contains(preset.key()) && !notesProblem_) {
        notes_.insert(newKey, notes_.take(preset.key()));
        if (std::optional<Error> error = writeNotes())
            return *error;
    }
    refresh();
    return to;
}

Result<QString> PresetLibrary::duplicate(const LibraryPreset &preset)
{
    const Result<QByteArray> bytes = readRegularFile(preset.path, kPresetFileCap);
    if (const Error *error = std::get_if<Error>(&bytes))
        return *error;
    QString name = preset.name + QStringLiteral(" copy");
    // "Lead copy" first; if that file exists, "Lead copy 2", then "Lead copy 3", and so on, until
    // the path does not exist.
    for (int n = 2; QFileInfo::exists(std::get<QString>(pathFor(preset.bank, name, true))); ++n)
        name = preset.name + QStringLiteral(" copy %1").arg(n);
    // Checked again without replace: a dangling link at the chosen name ends the loop above
    // (exists() is false for it) but is refused here.
    const Result<QString> target = pathFor(preset.bank, name, false);
    if (std::holds_alternative<Error>(target))
        return target;
    const QString to = std::get<QString>(target);
    if (std::optional<Error> error = writeWholeFile(to, std::get<QByteArray>(bytes)))
        return *error;
    if (!preset.note.isEmpty() && !notesProblem_) {
        // The copy gets the original's note under its own new key.
        notes_.insert(preset.bank.isEmpty() ? name : preset.bank + QLatin1Char('/') + name, preset.note);
        if (std::optional<Error> error = writeNotes())
            return *error;
    }
    refresh();
    return to;
}

std::optional<Error> PresetLibrary::moveToTrash(const LibraryPreset &preset)
{
    QFile file(preset.path);
    if (!file.moveToTrash())
        return Error{ErrorCode::PresetNotSaved,
                     quoted(preset.path) + QStringLiteral(": not moved to the trash (%1)").arg(file.errorString())};
    // The note is removed from memory whether or not it can be written.
    if (notes_.remove(preset.key()) > 0 && !notesProblem_)
        if (std::optional<Error> error = writeNotes())
            return error;
    refresh();
    return std::nullopt;
}

std::optional<Error> PresetLibrary::makeBank(const QString &name)
{
    if (std::optional<Error> refused = refuseName(name, "bank"))
        return refused;
    const QString path = QDir(folder_).filePath(name);
    // Anything already at that path, file or folder, is refused.
    if (QFileInfo::exists(path))
        return Error{ErrorCode::FileInTheWay, quoted(path) + QStringLiteral(" already exists")};
    if (!QDir(folder_).mkdir(name))
        return Error{ErrorCode::FolderNotCreated, quoted(path)};
    refresh();
    return std::nullopt;
}

Result<QString> PresetLibrary::import(const QString &file, const QString &bank, bool replace)
{
    // Parsed first only to reject a bad preset; the raw bytes are what get copied, so the imported
    // file is byte for byte the original.
    const Result<Preset> preset = loadPresetFile(file);
    if (const Error *error = std::get_if<Error>(&preset))
        return *error; // names the line that is wrong
    const Result<QByteArray> bytes = readRegularFile(file, kPresetFileCap);
    if (const Error *error = std::get_if<Error>(&bytes))
        return *error;
    // The name comes from the file, with the extension dropped in any case: "Lead.TXT" gives
    // "Lead". pathFor then checks it, so ".hidden.txt" is refused.
    QString name = QFileInfo(file).fileName();
    if (name.endsWith(kExtension, Qt::CaseInsensitive))
        name.chop(kExtension.size());
    const Result<QString> target = pathFor(bank, name, replace);
    if (std::holds_alternative<Error>(target))
        return target;
    if (std::optional<Error> error = writeWholeFile(std::get<QString>(target), std::get<QByteArray>(bytes)))
        return *error;
    refresh();
    return target;
}

Result<QString> PresetLibrary::exportTo(const LibraryPreset &preset, const QString &folder, bool replace) const
{
    // Only the name is used, not the bank, so presets with the same name in two banks go to the
    // same file, and without replace the second is refused.
    const QString to = QDir(folder).filePath(preset.name + kExtension);
    if (QFileInfo::exists(to) && !replace)
        return Error{ErrorCode::FileInTheWay, quoted(to) + QStringLiteral(" already exists")};
    const Result<QByteArray> bytes = readRegularFile(preset.path, kPresetFileCap);
    if (const Error *error = std::get_if<Error>(&bytes))
        return *error;
    if (std::optional<Error> error = writeWholeFile(to, std::get<QByteArray>(bytes)))
        return *error;
    return to;
}

} // namespace vadrelon
