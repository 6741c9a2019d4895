/*
 * Shows a folder of preset files, read by library_, as a tree: bank subfolders are bold top-level
 * rows with their presets beneath, and presets outside any bank sit above them. Each row keeps its
 * preset's index into library_.presets() and its bank as item data, so every action goes back to a
 * preset through selected(). refresh rereads the folder, watches it and its banks again, rebuilds
 * the tree and restores the selection by key; the watcher reaches refresh through a short
 * single-shot timer. Loads go through PresetActions one at a time, and rebuilding_ keeps the
 * window's own selection changes from auditioning.
 */
#include "ui/librarywindow.h"

#include "base/consolelog.h"
#include "base/prompt.h"
#include "session/pedalsession.h"
#include "support/settings.h"
#include "ui/edithistory.h"
#include "ui/presetactions.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace vadrelon {

namespace {

constexpr int kPresetRole = Qt::UserRole;       // the preset's place in the library, or -1 for a bank
constexpr int kBankRole = Qt::UserRole + 1;     // the bank an entry stands in
const QString kHeldMark = QStringLiteral("● "); // the preset the pedal holds
constexpr int kRereadMs = 150;                  // a burst of changes in the folder is read once

QString quotedName(const QString &name)
{
    // Wraps a name in curly quotes for status lines, tooltips and questions.
    return QStringLiteral("\u201C%1\u201D").arg(name);
}

} // namespace

LibraryWindow::LibraryWindow(PedalSession &session, SettingsStore &settings, Prompt &prompt, PresetActions &presets,
                             EditHistory &history)
    : QWidget(nullptr, Qt::Window), session_(session), prompt_(prompt), settings_(settings), presets_(presets),
      history_(history), library_(settings.presetFolder())
{
    setObjectName(QStringLiteral("TformPresetLibrary"));
    setWindowTitle(QStringLiteral("Preset Library"));
    // Dropped files are imported, as dragEnterEvent and dropEvent show.
    setAcceptDrops(true);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(8, 6, 8, 6);
    page->setSpacing(6);

    auto *top = new QHBoxLayout;
    auto *filterLabel = new QLabel(QStringLiteral("&Filter:"), this);
    filter_ = new QLineEdit(this);
    filter_->setObjectName(QStringLiteral("edtLibraryFilter"));
    filter_->setPlaceholderText(QStringLiteral("Name or note"));
    filter_->setClearButtonEnabled(true);
    filter_->setToolTip(QStringLiteral("Shows only the presets whose name or note holds this text"));
    filterLabel->setBuddy(filter_);
    audition_ = new QCheckBox(QStringLiteral("&Audition"), this);
    audition_->setObjectName(QStringLiteral("chkAudition"));
    audition_->setToolTip(QStringLiteral("Loads each preset into the pedal as it is selected, so that the arrow keys "
                                         "step through the sounds"));
    top->addWidget(filterLabel);
    top->addWidget(filter_, 1);
    top->addWidget(audition_);
    page->addLayout(top);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("lstLibrary"));
    list_->setAccessibleName(QStringLiteral("Presets"));
    list_->setColumnCount(3);
    list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Date"), QStringLiteral("Note")});
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    // Extended selection lets Export take several presets at once; every other action uses only
    // the current row.
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->header()->setStretchLastSection(true);
    list_->setColumnWidth(0, 200);
    list_->setColumnWidth(1, 130);
    list_->setToolTip(QStringLiteral("Enter or a double-click loads the preset into the pedal"));
    page->addWidget(list_, 1);

    auto *noteRow = new QHBoxLayout;
    auto *noteLabel = new QLabel(QStringLiteral("&Note:"), this);
    note_ = new QLineEdit(this);
    note_->setObjectName(QStringLiteral("edtLibraryNote"));
    note_->setToolTip(QStringLiteral("A note of your own on the selected preset, kept beside the presets"));
    noteLabel->setBuddy(note_);
    noteRow->addWidget(noteLabel);
    noteRow->addWidget(note_, 1);
    page->addLayout(noteRow);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("lblLibraryStatus"));
    status_->setWordWrap(true);
    page->addWidget(status_);

    buildActions();
    resize(560, 460);

    watcher_ = new QFileSystemWatcher(this);
    reread_ = new QTimer(this);
    reread_->setSingleShot(true);
    reread_->setInterval(kRereadMs);
    // Each directoryChanged restarts the single-shot timer, so a burst of changes leads to one
    // refresh, 150 ms after the last change.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, reread_, qOverload<>(&QTimer::start));
    connect(reread_, &QTimer::timeout, this, &LibraryWindow::refresh);
    connect(filter_, &QLineEdit::textChanged, this, &LibraryWindow::applyFilter);
    connect(list_, &QTreeWidget::currentItemChanged, this, &LibraryWindow::onSelectionChanged);
    connect(list_, &QTreeWidget::itemActivated, this, &LibraryWindow::loadSelected);
    connect(note_, &QLineEdit::editingFinished, this, &LibraryWindow::saveNote);
    connect(&session_, &PedalSession::valuesChanged, this, &LibraryWindow::markHeld);
    // A save writes into the folder, so the list is reread at once rather than waiting for the
    // watcher.
    connect(&presets_, &PresetActions::saved, this, [this] { refresh(); });
    // When the link's exchange ends and a load was queued while it was busy, that load is started
    // here. A load of this window's own that is still running picks up the queued one in its own
    // callback instead.
    connect(&session_.link(), &PedalLink::busyChanged, this, [this](bool busy) {
        if (busy || loading_ || waitingPath_.isEmpty())
            return;
        // After the exchange has ended, not from inside its end.
        QTimer::singleShot(0, this, [this] {
            // The waiting path is cleared before loadPath. If loadPath is still blocked it stores
            // the path again, and a second queued call finds nothing and does nothing.
            const QString path = waitingPath_;
            waitingPath_.clear();
            if (!path.isEmpty())
                loadPath(path, waitingName_);
        });
    });
}

void LibraryWindow::buildActions()
{
    // Each action is owned by the window, named for lookup, given its shortcut and tied to one
    // slot.
    const auto make = [this](const char *name, const QString &caption, const QKeySequence &keys,
                             void (LibraryWindow::*slot)()) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    load_ = make("actLibraryLoad", QStringLiteral("&Load into the Pedal"), {}, &LibraryWindow::loadSelected);
    save_ = make("actLibrarySave", QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S),
                 &LibraryWindow::saveSelected);
    saveAs_ = make("actLibrarySaveAs", QStringLiteral("Save &As…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                   &LibraryWindow::saveAsNew);
    rename_ =
        make("actLibraryRename", QStringLiteral("&Rename…"), QKeySequence(Qt::Key_F2), &LibraryWindow::renameSelected);
    duplicate_ = make("actLibraryDuplicate", QStringLiteral("D&uplicate"), QKeySequence(Qt::CTRL | Qt::Key_D),
                      &LibraryWindow::duplicateSelected);
    move_ = make("actLibraryMove", QStringLiteral("&Move to Bank…"), {}, &LibraryWindow::moveSelected);
    delete_ = make("actLibraryDelete", QStringLiteral("&Delete…"), QKeySequence(QKeySequence::Delete),
                   &LibraryWindow::deleteSelected);
    newBank_ = make("actLibraryNewBank", QStringLiteral("New &Bank…"), {}, &LibraryWindow::newBank);
    import_ = make("actLibraryImport", QStringLiteral("&Import…"), {}, &LibraryWindow::importChosen);
    export_ = make("actLibraryExport", QStringLiteral("&Export…"), {}, &LibraryWindow::exportSelected);
    show_ = make("actLibraryShow", QStringLiteral("Show in File &Manager"), {}, &LibraryWindow::showInFileManager);

    auto *bar = new QMenuBar(this);
    QMenu *preset = bar->addMenu(QStringLiteral("&Preset"));
    preset->addActions({load_, save_, saveAs_, rename_, duplicate_, move_, delete_});
    preset->addSeparator();
    preset->addActions({newBank_, import_, export_, show_});
    QMenu *edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->addActions({history_.undoAction(), history_.redoAction()});
    // Setting the bar on the layout places it above all the rows.
    layout()->setMenuBar(bar);
    // Delete and F2 in a text field edit the text: the fields take those keys before a shortcut.
    addActions({load_, save_, saveAs_, rename_, delete_, duplicate_, newBank_, import_, export_, show_,
                history_.undoAction(), history_.redoAction()});

    // The context menu reuses the Preset menu, opened at the click point mapped from viewport to
    // global coordinates.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this, preset](const QPoint &at) { preset->exec(list_->viewport()->mapToGlobal(at)); });
    // This sets the first enabled state while nothing is selected yet.
    updateActions();
}

void LibraryWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The folder is ensured on every show, and the list is still read even when that fails.
    if (const std::optional<Error> error = settings_.ensurePresetFolder())
        showError(*error);
    refresh();
    list_->setFocus();
}

// ---- The list ----

void LibraryWindow::refresh()
{
    // The selection is remembered by key, not by pointer, because library_.refresh may replace the
    // presets that `was` points into.
    const LibraryPreset *was = selected();
    const QString key = was ? was->key() : QString();
    library_.refresh();
    // The watched paths are set afresh each time, so banks made or removed since the last read are
    // followed.
    if (!watcher_->directories().isEmpty())
        watcher_->removePaths(watcher_->directories());
    QStringList folders{library_.folder()};
    for (const QString &bank : library_.banks())
        folders << QDir(library_.folder()).filePath(bank);
    watcher_->addPaths(folders);
    {
        // rebuilding_ stays true over the rebuild and the reselection, so neither auditions;
        // showSelection runs after the scope ends.
        const QScopedValueRollback<bool> quiet(rebuilding_, true);
        rebuildList();
        // When the old key is gone or there was none, the first top-level row is selected, which
        // may be a bank.
        if (key.isEmpty() || !select(key))
            if (QTreeWidgetItem *first = list_->topLevelItem(0))
                list_->setCurrentItem(first);
    }
    showSelection();
    if (const std::optional<Error> &notes = library_.notesProblem())
        tell(QStringLiteral("The notes cannot be read, and are not written: ") + errorText(*notes));
}

// The window's own changes of the selection never audition: only the player's do.
void LibraryWindow::rebuildList()
{
    // Rollbacks nest: called from refresh, rebuilding_ returns here to true and stays so until
    // refresh's own scope ends.
    const QScopedValueRollback<bool> quiet(rebuilding_, true);
    list_->clear();
    QHash<QString, QTreeWidgetItem *> banks;
    for (const QString &bank : library_.banks()) {
        auto *item = new QTreeWidgetItem(list_, {bank});
        item->setData(0, kPresetRole, -1);
        item->setData(0, kBankRole, bank);
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
        item->setToolTip(0, QStringLiteral("Bank %1").arg(quotedName(bank)));
        banks.insert(bank, item);
    }
    const QList<LibraryPreset> &presets = library_.presets();
    for (int i = 0; i < presets.size(); ++i) {
        const LibraryPreset &p = presets[i];
        // A preset whose bank has no row goes before the bank rows. With banks A and B and one
        // loose preset x already in place, the count 3 minus 2 banks gives index 1, after x and
        // before A.
        QTreeWidgetItem *parent = banks.value(p.bank);
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem();
        if (!parent)
            list_->insertTopLevelItem(list_->topLevelItemCount() - static_cast<int>(banks.size()), item);
        item->setText(0, p.name);
        item->setText(1, QLocale().toString(p.modified, QLocale::ShortFormat));
        // The Note column shows only the first line. An unreadable preset shows "unreadable", and
        // its problem becomes the tooltip.
        item->setText(2, p.values ? p.note.section(QLatin1Char('\n'), 0, 0) : QStringLiteral("unreadable"));
        // The index ties the row to library_.presets() until the next rebuild.
        item->setData(0, kPresetRole, i);
        item->setData(0, kBankRole, p.bank);
        for (int c = 0; c < 3; ++c)
            item->setToolTip(c, p.values ? p.note : p.problem);
    }
    list_->expandAll();
    // clear() dropped the held mark and the filter's hiding, so both are applied again.
    markHeld();
    applyFilter();
}

void LibraryWindow::applyFilter()
{
    const QScopedValueRollback<bool> quiet(rebuilding_, true);
    const QString text = filter_->text();
    for (int t = 0; t < list_->topLevelItemCount(); ++t) {
        QTreeWidgetItem *top = list_->topLevelItem(t);
        // A top-level row with an index of 0 or more is a loose preset; -1 marks a bank row.
        const int index = top->data(0, kPresetRole).toInt();
        if (index >= 0) {
            top->setHidden(!PresetLibrary::matches(library_.presets()[index], text));
            continue;
        }
        bool any = false;
        for (int c = 0; c < top->childCount(); ++c) {
            QTreeWidgetItem *child = top->child(c);
            const bool shown = PresetLibrary::matches(library_.presets()[child->data(0, kPresetRole).toInt()], text);
            child->setHidden(!shown);
            any = any || shown;
        }
        // A bank row hides only when a filter is typed and none of its presets match, so empty
        // banks stay visible with no filter.
        top->setHidden(!any && !text.trimmed().isEmpty());
    }
    // The selection follows the filter: the first preset still shown.
    QTreeWidgetItem *current = list_->currentItem();
    // When the current row is hidden itself or sits under a hidden bank, the first visible preset
    // row becomes current, with bank rows skipped. If none is visible, the current row is left as
    // it was.
    if (!current || current->isHidden() || (current->parent() && current->parent()->isHidden())) {
        for (QTreeWidgetItemIterator it(list_, QTreeWidgetItemIterator::NotHidden); *it; ++it)
            if ((*it)->data(0, kPresetRole).toInt() >= 0) {
                list_->setCurrentItem(*it);
                break;
            }
    }
    showSelection();
    sayWhyEmpty(text.trimmed());
}

// An empty list says why, so that a first visit or a filter that finds nothing is not a blank.
void LibraryWindow::sayWhyEmpty(const QString &filter)
{
    QString why;
    if (library_.presets().isEmpty())
        why = QStringLiteral("No presets yet: Preset → Save As keeps what the pedal plays, and Preset → Import "
                             "brings in preset files.");
    else if (!filter.isEmpty() && !*QTreeWidgetItemIterator(list_, QTreeWidgetItemIterator::NotHidden))
        why = QStringLiteral("No preset matches %1.").arg(quotedName(filter));
    if (!why.isEmpty())
        tell(why);
    else if (status_->text() == emptyHint_)
        tell(QString());
    emptyHint_ = why;
}

// The preset whose values the pedal holds live, once they have been read from it.
void LibraryWindow::markHeld()
{
    // No preset is marked until the pedal's settings have been read; library_.holding then looks
    // for the preset matching the live values.
    const std::optional<int> held =
        session_.device.settingsRead ? library_.holding(session_.live) : std::optional<int>();
    for (QTreeWidgetItemIterator it(list_); *it; ++it) {
        const int index = (*it)->data(0, kPresetRole).toInt();
        if (index < 0)
            continue;
        // An empty optional equals no index, so with nothing held every row is unmarked.
        const bool on = held == index;
        const QString name = library_.presets()[index].name;
        (*it)->setText(0, on ? kHeldMark + name : name);
        (*it)->setData(0, Qt::AccessibleDescriptionRole,
                       on ? QStringLiteral("the pedal holds this preset") : QString());
        QFont f = (*it)->font(0);
        f.setBold(on);
        (*it)->setFont(0, f);
    }
}

bool LibraryWindow::select(const QString &key)
{
    // This returns false when the key is unknown or when no row carries its index.
    const std::optional<int> index = library_.find(key);
    if (!index)
        return false;
    for (QTreeWidgetItemIterator it(list_); *it; ++it)
        if ((*it)->data(0, kPresetRole).toInt() == *index) {
            list_->setCurrentItem(*it);
            return true;
        }
    return false;
}

const LibraryPreset *LibraryWindow::selected() const
{
    const QTreeWidgetItem *item = list_->currentItem();
    const int index = item ? item->data(0, kPresetRole).toInt() : -1;
    // The bounds check returns null for an index left over from an older list.
    return index >= 0 && index < library_.presets().size() ? &library_.presets()[index] : nullptr;
}

QString LibraryWindow::selectedBank() const
{
    const QTreeWidgetItem *item = list_->currentItem();
    // A bank row gives its own name, and a preset row the bank its preset was filed under.
    return item ? item->data(0, kBankRole).toString() : QString();
}

void LibraryWindow::onSelectionChanged()
{
    // Selection changes made while the list is rebuilt or filtered neither update nor audition.
    if (rebuilding_)
        return;
    showSelection();
    const LibraryPreset *p = selected();
    // Auditioning loads only readable presets, and only when the box is checked.
    if (p && audition_->isChecked() && p->values)
        loadSelected();
}

void LibraryWindow::showSelection()
{
    const LibraryPreset *p = selected();
    note_->setText(p ? p->note : QString());
    note_->setEnabled(p != nullptr);
    updateActions();
}

void LibraryWindow::updateActions()
{
    const bool one = selected() != nullptr;
    // Save, Save As, New Bank, Import and Show stay enabled, because Save falls back to Save As
    // and the others need no preset.
    for (QAction *a : {load_, rename_, duplicate_, move_, delete_, export_})
        a->setEnabled(one);
}

// ---- Listening ----

void LibraryWindow::loadSelected()
{
    const LibraryPreset *p = selected();
    if (!p)
        return;
    // An unreadable preset is never sent; its problem is shown instead.
    if (!p->values) {
        tell(p->problem);
        return;
    }
    // The key stands as the name in the "Loaded" status line.
    loadPath(p->path, p->key());
}

// One load at a time, and none during another exchange: a selection that moves on meanwhile
// is loaded after it, the newest only.
void LibraryWindow::loadPath(const QString &path, const QString &name)
{
    // If the player arrows through A, B and C while A loads, waiting ends up holding only C, which
    // is loaded once A finishes.
    if (loading_ || session_.link().busy()) {
        waitingPath_ = path;
        waitingName_ = name;
        return;
    }
    loading_ = true;
    presets_.loadFile(path, [this, path, name](const std::optional<Error> &error) {
        loading_ = false;
        if (error)
            tell(errorText(*error));
        else
            tell(QStringLiteral("Loaded %1 into the pedal.").arg(quotedName(name)));
        const QString next = waitingPath_;
        const QString nextName = waitingName_;
        waitingPath_.clear();
        // A waiting path equal to the one just loaded is not loaded again.
        if (!next.isEmpty() && next != path)
            loadPath(next, nextName);
    });
}

// ---- Organising ----

void LibraryWindow::saveSelected()
{
    const LibraryPreset *p = selected();
    if (!p) {
        saveAsNew();
        return;
    }
    if (!prompt_.askYesNo(QStringLiteral("Replace %1 with the values the pedal holds now?").arg(quotedName(p->key()))))
        return;
    presets_.saveAs(p->path);
}

void LibraryWindow::saveAsNew()
{
    const std::optional<QString> name =
        prompt_.askText(QStringLiteral("Save the values the pedal holds now as a preset named:"), QString());
    if (!name)
        return;
    // The new preset goes into the current row's bank, or into the bank row itself when that is
    // selected.
    const QString bank = selectedBank();
    const std::optional<Result<QString>> path =
        replacingIfAsked([&](bool replace) { return library_.pathFor(bank, *name, replace); },
                         QStringLiteral("%1 already exists. Replace it?").arg(quotedName(*name)));
    if (!path)
        return;
    if (const Error *error = std::get_if<Error>(&*path)) {
        showError(*error);
        return;
    }
    presets_.saveAs(std::get<QString>(*path));
}

// Tries without replacing; a file in the way is replaced only when the player says Yes to the
// question (by default the error's own words). Nothing when the player says No.
std::optional<Result<QString>>
LibraryWindow::replacingIfAsked(const std::function<Result<QString>(bool replace)> &attempt, const QString &question)
{
    Result<QString> first = attempt(false);
    const Error *error = std::get_if<Error>(&first);
    // Only FileInTheWay leads to the question; success and other errors come back as they are.
    if (!error || error->code != ErrorCode::FileInTheWay)
        return first;
    if (!prompt_.askYesNo(question.isEmpty() ? errorText(*error) + QStringLiteral(". Replace it?") : question))
        return std::nullopt;
    // The second attempt's result is returned even if it fails too.
    return attempt(true);
}

void LibraryWindow::renameSelected()
{
    const LibraryPreset *p = selected();
    if (!p)
        return;
    // A copy, so the preset used below does not depend on library_.presets() staying unchanged
    // while the question is open.
    const LibraryPreset preset = *p;
    const std::optional<QString> name =
        prompt_.askText(QStringLiteral("Rename %1 to:").arg(quotedName(preset.name)), preset.name);
    if (!name || *name == preset.name)
        return;
    // The status line is set only when the rename succeeded and the list was redrawn.
    if (showMoved(library_.rename(preset, *name)))
        tell(QStringLiteral("Renamed %1 to %2.").arg(quotedName(preset.name), quotedName(*name)));
}

void LibraryWindow::duplicateSelected()
{
    const LibraryPreset *p = selected();
    if (!p)
        return;
    showMoved(library_.duplicate(*p));
}

// A preset's new file shown selected, or why there is none.
bool LibraryWindow::showMoved(const Result<QString> &path)
{
    if (const Error *error = std::get_if<Error>(&path)) {
        showError(*error);
        return false;
    }
    {
        // The rebuild and selection run quietly, so showing the new file never auditions it.
        const QScopedValueRollback<bool> quiet(rebuilding_, true);
        rebuildList();
        // If nothing matches, the selection stays where the rebuild left it.
        select(std::get<QString>(path));
    }
    showSelection();
    return true;
}

void LibraryWindow::moveSelected()
{
    const LibraryPreset *p = selected();
    if (!p)
        return;
    const LibraryPreset preset = *p;
    // The question lists the existing banks, so a bank must exist before a preset can move into
    // it.
    const QString banks = library_.banks().isEmpty() ? QStringLiteral("none yet: make one with New Bank")
                                                     : library_.banks().join(QStringLiteral(", "));
    const std::optional<QString> bank = prompt_.askText(
        QStringLiteral("Move %1 to which bank? (%2; leave empty for none)").arg(quotedName(preset.key()), banks),
        preset.bank);
    if (!bank || *bank == preset.bank)
        return;
    // The answer is trimmed, and an empty one takes the preset out of any bank.
    showMoved(library_.moveToBank(preset, bank->trimmed()));
}

void LibraryWindow::deleteSelected()
{
    const LibraryPreset *p = selected();
    if (!p)
        return;
    const LibraryPreset preset = *p;
    // The file goes to the trash rather than being deleted outright.
    if (!prompt_.askYesNo(QStringLiteral("Move %1 to the trash?").arg(quotedName(preset.key()))))
        return;
    if (const std::optional<Error> error = library_.moveToTrash(preset)) {
        showError(*error);
        return;
    }
    rebuildList();
    tell(QStringLiteral("Moved %1 to the trash.").arg(quotedName(preset.key())));
}

void LibraryWindow::newBank()
{
    const std::optional<QString> name = prompt_.askText(QStringLiteral("Name of the new bank:"), QString());
    if (!name)
        return;
    if (const std::optional<Error> error = library_.makeBank(*name)) {
        showError(*error);
        return;
    }
    // A refresh, not just a rebuild, so the new bank folder is watched too.
    refresh();
}

void LibraryWindow::importChosen()
{
    importFiles(prompt_.openFileNames(QStringLiteral("Import Presets"), QStringLiteral("Preset files (*.txt)"),
                                      QDir::homePath()));
}

// Each file on its own: a bad one is refused with the line that is wrong, and the rest go on.
void LibraryWindow::importFiles(const QStringList &files)
{
    if (files.isEmpty())
        return;
    const QString bank = selectedBank();
    QStringList refused;
    int taken = 0;
    for (const QString &file : files) {
        const std::optional<Result<QString>> in =
            replacingIfAsked([&](bool replace) { return library_.import(file, bank, replace); });
        if (!in)
            continue;
        if (const Error *error = std::get_if<Error>(&*in))
            refused << errorText(*error);
        else
            ++taken;
    }
    refresh();
    tell(QStringLiteral("Imported %1 of %2 presets.").arg(taken).arg(files.size()));
    if (!refused.isEmpty()) {
        // All refusal reasons are logged and then shown together in one message.
        session_.log().printLines(refused);
        prompt_.message(refused.join(QLatin1Char('\n')));
    }
}

void LibraryWindow::exportSelected()
{
    QList<LibraryPreset> chosen;
    // Bank rows in the selection are skipped; only preset rows are exported.
    for (const QTreeWidgetItem *item : list_->selectedItems()) {
        const int index = item->data(0, kPresetRole).toInt();
        if (index >= 0)
            chosen << library_.presets()[index];
    }
    if (chosen.isEmpty())
        return;
    const QString folder = prompt_.folderName(QStringLiteral("Export Presets To"), QDir::homePath());
    if (folder.isEmpty())
        return;
    int written = 0;
    for (const LibraryPreset &p : chosen) {
        const std::optional<Result<QString>> out =
            replacingIfAsked([&](bool replace) { return library_.exportTo(p, folder, replace); });
        if (!out)
            continue;
        if (const Error *error = std::get_if<Error>(&*out))
            showError(*error);
        else
            ++written;
    }
    tell(QStringLiteral("Exported %1 of %2 presets.").arg(written).arg(chosen.size()));
}

void LibraryWindow::showInFileManager()
{
    const LibraryPreset *p = selected();
    // This opens the folder of the selected preset, or the library folder when none is selected.
    QDesktopServices::openUrl(QUrl::fromLocalFile(p ? QFileInfo(p->path).absolutePath() : library_.folder()));
}

void LibraryWindow::saveNote()
{
    const LibraryPreset *p = selected();
    // An unchanged note is not written; editingFinished also fires when focus just leaves the
    // field.
    if (!p || note_->text() == p->note)
        return;
    const QString key = p->key();
    if (const std::optional<Error> error = library_.setNote(key, note_->text())) {
        showError(*error);
        return;
    }
    if (QTreeWidgetItem *item = list_->currentItem()) {
        // The row is updated in place rather than rebuilt, which keeps the selection and filter as
        // they are.
        item->setText(2, note_->text());
        for (int c = 0; c < 3; ++c)
            item->setToolTip(c, note_->text());
    }
}

// ---- Drops ----

void LibraryWindow::dragEnterEvent(QDragEnterEvent *event)
{
    // Any URL is accepted on entry, and non-local ones are dropped in dropEvent.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void LibraryWindow::dropEvent(QDropEvent *event)
{
    QStringList files;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    event->acceptProposedAction();
    importFiles(files);
}

void LibraryWindow::tell(const QString &text)
{
    status_->setText(text);
}

void LibraryWindow::showError(const Error &error)
{
    // An error is logged, put in the status line and shown as a message.
    const QString text = errorText(error);
    session_.log().print(text);
    tell(text);
    prompt_.message(text);
}

} // namespace vadrelon
