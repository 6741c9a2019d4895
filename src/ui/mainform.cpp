/*
 * Builds the main window's menu bar and controls, and later sets the menu check marks from a pedal
 * status. setupUi walks a table of menu entries in order, creating each submenu before the entries
 * under it. It collects menus and actions by object name so the named fields can be picked out
 * afterwards. It then adds the MIDI channel and look entries in code, places the labels, buttons
 * and effect list at fixed positions, and sizes the window. showOptions uses only actions that
 * setupUi assigned, so setupUi must run first.
 */
#include "ui/mainform.h"

#include "effect/pedalstatus.h"
#include "support/looks.h"
#include "ui/effectlist.h"
#include "ui/wrapbutton.h"

#include <QActionGroup>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QShortcut>

namespace vadrelon {

namespace {

// The client area's size in layout coordinates, which include the menu bar. The window's final
// height swaps kMenuBarHeight for the bar's real height.
constexpr int kClientWidth = 356;
constexpr int kClientHeight = 228;
constexpr int kMenuBarHeight = 24; // the layout's positions count from the top of the menu bar

// The menu bar as a table: parent (empty for the bar), object name, caption, and whether the
// entry is a submenu, starts enabled, carries a check mark. The "&" marks the letter that
// opens an entry from the keyboard (Alt+F for File); the caption shows it underlined only. Commands that are not built
// yet stay disabled rather than do nothing.
struct MenuEntry {
    // Object name of the menu this entry goes under, empty for the bar itself. The parent must
    // come earlier in kMenus, because setupUi finds it among the menus already built.
    const char *parent;
    const char *name;
    const char *caption;
    // Menu makes a submenu and is the only kind that can be a parent. Item, Disabled and Check
    // make actions: Disabled starts greyed, and Check is checkable.
    enum Kind { Menu, Item, Disabled, Check } kind;
};
// Table order is screen order, and every entry follows the menu it belongs to.
constexpr MenuEntry kMenus[] = {
    {"", "menuFile", "&File", MenuEntry::Menu},
    {"menuFile", "menuLoadPreset", "&Load Preset", MenuEntry::Item},
    {"menuFile", "menuSavePreset", "&Save Preset", MenuEntry::Item},
    {"menuFile", "menuPresetLibrary", "Preset L&ibrary…", MenuEntry::Item},
    {"menuFile", "menuLoadAlgorithmFromFile", "Load &Effect From File", MenuEntry::Item},
    {"", "menuConnection", "&Connection", MenuEntry::Menu},
    {"menuConnection", "menuScan", "&Scan", MenuEntry::Item},
    {"menuConnection", "menuConnect", "&Link", MenuEntry::Item},
    {"menuConnection", "menuDisconnect", "&Unlink", MenuEntry::Disabled},
    {"", "menuSettings", "&Settings", MenuEntry::Menu},
    {"menuSettings", "menuLook", "L&ook", MenuEntry::Menu},
    {"menuSettings", "menuMIDI", "&MIDI", MenuEntry::Menu},
    {"menuMIDI", "menuMIDIchannel", "&Channel", MenuEntry::Menu},
    {"menuSettings", "menuUploadTuningsData", "Upload &Tuning Data", MenuEntry::Item},
    {"menuSettings", "menuReportUSBErrors", "&Report USB Errors", MenuEntry::Check},
    {"menuSettings", "menuInstrument", "&Instrument", MenuEntry::Menu},
    {"menuInstrument", "menuGuitar", "&Guitar", MenuEntry::Check},
    {"menuInstrument", "menuBass", "&Bass", MenuEntry::Check},
    {"menuSettings", "menuBypassStatus", "&Bypass Status", MenuEntry::Menu},
    {"menuBypassStatus", "menuStoreBypassStatus", "&Store Bypass Status", MenuEntry::Check},
    {"menuBypassStatus", "menuDoNotStoreBypassStatus", "&Do Not Store Bypass Status", MenuEntry::Check},
    {"menuSettings", "menuTrackingLimit", "Tracking Limit", MenuEntry::Menu},
    {"menuTrackingLimit", "menuTrackingLimitOFF", "Tracking Limit OFF", MenuEntry::Check},
    {"menuTrackingLimit", "menuTrackingLimitON", "Tracking Limit ON", MenuEntry::Check},
    {"", "menuFirmwareUpgrade", "Firmware &Upgrade", MenuEntry::Menu},
    {"menuFirmwareUpgrade", "menuFirmwareUpgradeMode", "Upgrade &Mode", MenuEntry::Check},
    {"menuFirmwareUpgrade", "menuStartFirmwareUpgrade", "&Start Firmware Upgrade", MenuEntry::Item},
    {"menuFirmwareUpgrade", "menuEraseSettings", "&Erase Settings", MenuEntry::Item},
    {"", "menuInfo", "&Info", MenuEntry::Menu},
    {"menuInfo", "menuSupport", "&Support", MenuEntry::Item},
    {"menuInfo", "menuAppVersion", "Editor Version: ", MenuEntry::Disabled},
    {"menuInfo", "menuNewAppVersion", "New version available:", MenuEntry::Disabled},
    {"menuInfo", "menuUpdateNow", "Update Now", MenuEntry::Disabled},
    {"menuInfo", "menuCheckForUpdates", "&Check for Updates", MenuEntry::Item},
    {"menuInfo", "menuShowUpdateMsg", "Show &Update Message", MenuEntry::Check},
    {"menuInfo", "menuSerialNumber", "Device Serial: ", MenuEntry::Disabled},
};

} // namespace

void MainForm::setupUi(QMainWindow *window)
{
    window->setObjectName(QStringLiteral("TformMain"));
    window->setWindowTitle(QStringLiteral("Vadrelon Editor"));
    QMenuBar *bar = window->menuBar();
    bar->setObjectName(QStringLiteral("MenuBar1"));
    QHash<QString, QMenu *> menus;
    QHash<QString, QAction *> actions;
    for (const MenuEntry &e : kMenus) {
        const QString name = QString::fromLatin1(e.name);
        const QString caption = QString::fromLatin1(e.caption);
        // An empty parent name matches no menu and yields null, which is what sends a Menu entry
        // to the bar.
        QMenu *parent = menus.value(QString::fromLatin1(e.parent));
        if (e.kind == MenuEntry::Menu) {
            QMenu *m = parent ? parent->addMenu(caption) : bar->addMenu(caption);
            m->setObjectName(name);
            menus.insert(name, m);
            continue;
        }
        QAction *a = parent->addAction(caption);
        a->setObjectName(name);
        a->setEnabled(e.kind != MenuEntry::Disabled);
        a->setCheckable(e.kind == MenuEntry::Check);
        actions.insert(name, a);
    }
    // Looks an action up by its table name, yielding null for a name the table lacks.
    const auto act = [&actions](const char *name) { return actions.value(QString::fromLatin1(name)); };
    scan = act("menuScan");
    connect = act("menuConnect");
    disconnect = act("menuDisconnect");
    reportUsbErrors = act("menuReportUSBErrors");
    showUpdateMessage = act("menuShowUpdateMsg");
    appVersion = act("menuAppVersion");
    serialNumbers = act("menuSerialNumber");
    storeBypass = act("menuStoreBypassStatus");
    doNotStoreBypass = act("menuDoNotStoreBypassStatus");
    // The two bypass entries start with the not-store choice checked, until showOptions sets both
    // from a status that reports the setting.
    doNotStoreBypass->setChecked(true);
    guitar = act("menuGuitar");
    bass = act("menuBass");
    trackingLimitOn = act("menuTrackingLimitON");
    trackingLimitOff = act("menuTrackingLimitOFF");
    loadPreset = act("menuLoadPreset");
    savePreset = act("menuSavePreset");
    presetLibrary = act("menuPresetLibrary");
    presetLibrary->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    loadAlgorithmFromFile = act("menuLoadAlgorithmFromFile");
    uploadTuningData = act("menuUploadTuningsData");
    upgradeMode = act("menuFirmwareUpgradeMode");
    startFirmwareUpgrade = act("menuStartFirmwareUpgrade");
    eraseSettings = act("menuEraseSettings");
    // Built as the pedal knows it, but nothing shows it: the pedal does not report the
    // setting, so the editor could never show what it holds.
    menus.value(QStringLiteral("menuTrackingLimit"))->menuAction()->setVisible(false);
    look = menus.value(QStringLiteral("menuLook"));
    midi = menus.value(QStringLiteral("menuMIDI"));
    instrument = menus.value(QStringLiteral("menuInstrument"));
    bypassStorage = menus.value(QStringLiteral("menuBypassStatus"));
    info = menus.value(QStringLiteral("menuInfo"));
    // These start disabled like the buttons below. updateCommands enables them only once a linked,
    // idle pedal allows device commands.
    for (QMenu *m : {midi, instrument, bypassStorage})
        m->setEnabled(false);
    // Seventeen entries: index 0 is OMNI and 1 to 16 are the channels, so midiChannels[c] is
    // channel c. showOptions indexes the list on that basis.
    for (int c = 0; c <= 16; ++c) {
        QAction *a = menus.value(QStringLiteral("menuMIDIchannel"))
                         ->addAction(c == 0 ? QStringLiteral("OMNI") : QString::number(c));
        a->setCheckable(true);
        midiChannels << a;
    }

    // The group makes the look entries exclusive, so checking one unchecks the rest. There are
    // seven entries, 0 to 6, captioned by number until the menu opens.
    auto *lookGroup = new QActionGroup(look);
    for (int i = 0; i <= 6; ++i) {
        QAction *a = lookGroup->addAction(QString::number(i));
        a->setCheckable(true);
        look->addAction(a);
        looks << a;
    }
    // Named when first shown: reading every sheet for its name is no work for start-up.
    QObject::connect(look, &QMenu::aboutToShow, look, [this] {
        // Runs on every opening of the menu and sets each caption from lookTitle by its index.
        for (int i = 0; i < looks.size(); ++i)
            looks[i]->setText(lookTitle(i));
    });
    // F10 opens the menu bar, as on most desktops.
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), window);
    QObject::connect(menuKey, &QShortcut::activated, bar, [bar] {
        // Focusing the bar alone opens nothing. Making its first action active highlights File so
        // the arrow keys move along the bar, and value(0) gives null on an empty bar instead of
        // failing.
        bar->setFocus(Qt::MenuBarFocusReason);
        bar->setActiveAction(bar->actions().value(0));
    });

    auto *client = new QWidget(window);
    window->setCentralWidget(client);
    // Turns layout coordinates, which count from the top of the menu bar, into the central
    // widget's coordinates, which start below it. For example, y 32 becomes 8.
    const auto place = [](QWidget *w, int x, int y, int width, int height) {
        w->setGeometry(x, y - kMenuBarHeight, width, height);
    };
    const auto label = [&](const char *name, const char *text, int x, int y, int w, int h) {
        auto *l = new QLabel(QString::fromLatin1(text), client);
        l->setObjectName(QString::fromLatin1(name));
        place(l, x, y, w, h);
        return l;
    };
    // Buttons start disabled and updateCommands enables them. wrap chooses WrapButton, which is
    // used for the longer captions in the left column.
    const auto button = [&](const char *name, const char *text, bool wrap, int x, int y, int w, int h) {
        QPushButton *b = wrap ? new WrapButton(QString::fromLatin1(text), client)
                              : new QPushButton(QString::fromLatin1(text), client);
        b->setObjectName(QString::fromLatin1(name));
        b->setEnabled(false);
        place(b, x, y, w, h);
        return b;
    };
    deviceName = label("lblDeviceName", "No device found", 9, 32, 174, 17);
    firmwareVersion = label("lblFirmwareVersion", "Device Firmware:", 9, 48, 174, 20);
    firmwareVersion->setToolTip(QStringLiteral("Shows which firmware is currently installed on the pedal"));
    algorithmVersion = label("lblAlgorithmVersion", "Device Algorithm:", 9, 66, 174, 17);
    status = label("lblStatus", "Status: ", 9, 84, 174, 17);
    upload = button("btnUpload", "Upload Selected", true, 9, 103, 80, 33);
    request = button("btnRequest", "Request", false, 97, 103, 86, 33);
    saveParameters = button("btnSaveParameters", "Save Parameters", true, 8, 144, 81, 33);
    assign = button("btnAssign", "Assign", false, 97, 144, 86, 33);
    footswitchMode = button("btnSetFootswitchMode", "Set Footswitch Mode", true, 9, 185, 80, 31);
    setTuning = button("btnSetTuning", "Set Tuning", false, 97, 185, 86, 31);
    // A copy of the window font at 11 pixels, given to the bottom row's two buttons only.
    QFont smaller = window->font();
    smaller.setPixelSize(11);
    footswitchMode->setFont(smaller);
    setTuning->setFont(smaller);
    effects = new EffectList(client);
    effects->setObjectName(QStringLiteral("lstEffects"));
    effects->setAccessibleName(QStringLiteral("Effects"));
    place(effects, 191, 32, 154, 168);

    // The width is fixed at 356. The height is 228, less the layout's 24 for the bar, plus the
    // bar's actual height, so a 30-pixel bar gives 234.
    window->setFixedSize(kClientWidth, kClientHeight - kMenuBarHeight + bar->sizeHint().height());
    window->move(37, 31);
}

// Each optional field applies only when the status carries it, and otherwise the earlier marks
// stay. Paired entries are set opposite each other, so one of each pair shows checked.
void MainForm::showOptions(const StatusView &view)
{
    if (view.storeBypass) {
        storeBypass->setChecked(*view.storeBypass);
        doNotStoreBypass->setChecked(!*view.storeBypass);
    }
    if (view.guitar) {
        guitar->setChecked(*view.guitar);
        bass->setChecked(!*view.guitar);
    }
    // The MIDI entries have no action group, so every mark is cleared first; with no channel in
    // the view, none stays checked. midiChannelItem must lie within 0 to 16.
    for (QAction *a : midiChannels)
        a->setChecked(false);
    if (view.midiChannelItem)
        midiChannels[*view.midiChannelItem]->setChecked(true);
}

} // namespace vadrelon
