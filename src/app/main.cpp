#include "base/interrupts.h"
#include "device/serialdrivers.h"
#include "support/settings.h"
#include "ui/dialogprompt.h"
#include "ui/editor.h"
#include "ui/fontsetup.h"
#include "ui/mainwindow.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

bool g_mainLoopRuns = false;
bool g_endBeforeMainLoop = false;

// Ctrl+C and the system's request end the editor the way closing its window does.
void quitOnInterrupts(QApplication &app)
{
    vadrelon::catchInterrupts(&app, [](vadrelon::Interrupt) {
        if (g_mainLoopRuns) {
            QApplication::quit();
            return;
        }
        // Still starting up, in the loop of a message box (a settings file that could not be
        // read): quit() does nothing before the main loop runs. exit() ends the box's loop and
        // any that start after it, and main() ends instead of starting its own.
        g_endBeforeMainLoop = true;
        QApplication::exit(0);
    });
}

// Without a display Qt aborts with several lines about its platform plugins; one line that
// says what is missing and how to run the editor anyway serves better. A platform chosen by
// QT_QPA_PLATFORM or -platform (offscreen, vnc …) needs no display, and on macOS and Windows
// there is always one.
bool noDisplay(int argc, char **argv)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return false;
    return true;
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return false;
#endif
}

} // namespace

int main(int argc, char **argv)
{
    if (noDisplay(argc, argv)) {
        std::fprintf(stderr, "vadrelon-editor: no display to show the editor on (DISPLAY and WAYLAND_DISPLAY are not "
                             "set); run it on a desktop, or under xvfb-run -a vadrelon-editor\n");
        return 2;
    }
    vadrelon::FontSetUp fonts;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vadrelon Editor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vadrelon Editor"));
    QApplication::setApplicationVersion(QStringLiteral(VADRELON_EDITOR_VERSION));
    // Wayland shells match a window to its menu entry, and so to its icon, by this name.
    QApplication::setDesktopFileName(QStringLiteral("com.nerov.VadrelonEditor"));
    quitOnInterrupts(app);

    const std::unique_ptr<vadrelon::SerialDriver> driver = vadrelon::makeSerialDriver();
    fonts.wait();
    vadrelon::DialogPrompt prompt;
    vadrelon::Editor editor(*driver, prompt, vadrelon::SettingsStore::defaultDocumentsFolder(), {},
                            vadrelon::UpdateSettings::fromEnvironment());
    prompt.setParent(editor.mainWindow.get());
    if (g_endBeforeMainLoop)
        return 0;
    editor.mainWindow->show();
    g_mainLoopRuns = true;
    return app.exec();
}
