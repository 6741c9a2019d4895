// Time from process start to the first exposed main window: the editor as main() builds it,
// or for comparison Qt's least for a window of text (with --plain: a main window with a menu
// bar, a status bar, a list and a line of text) or an empty Qt Widgets window (--empty). The program ends at the first
// expose; the script around it times whole runs. VADRELON_BENCH_NO_FONT_SETUP=1 starts the
// editor without reading the font configuration early, to weigh what that saves.
#include "device/serialdrivers.h"
#include "ui/dialogprompt.h"
#include "ui/editor.h"
#include "ui/fontsetup.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWindow>

#include <optional>

namespace {

class QuitOnExpose : public QObject {
protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Expose)
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    std::optional<vadrelon::FontSetUp> fonts;
    if (mode.isEmpty() && !qEnvironmentVariableIsSet("VADRELON_BENCH_NO_FONT_SETUP"))
        fonts.emplace();
    QApplication app(argc, argv);
    QuitOnExpose quitter;
    if (mode == "--empty") {
        QWidget empty;
        empty.show();
        empty.windowHandle()->installEventFilter(&quitter);
        return app.exec();
    }
    if (mode == "--plain") {
        QMainWindow plain;
        plain.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Quit"));
        plain.statusBar()->showMessage(QStringLiteral("Ready"));
        auto *central = new QWidget;
        auto *layout = new QVBoxLayout(central);
        auto *list = new QListWidget;
        list->addItem(QStringLiteral("Octave"));
        layout->addWidget(list);
        layout->addWidget(new QLineEdit(QStringLiteral("A line of text")));
        plain.setCentralWidget(central);
        plain.show();
        plain.windowHandle()->installEventFilter(&quitter);
        return app.exec();
    }
    QApplication::setApplicationVersion(QStringLiteral(VADRELON_EDITOR_VERSION));
    const std::unique_ptr<vadrelon::SerialDriver> driver = vadrelon::makeSerialDriver();
    if (fonts)
        fonts->wait();
    vadrelon::DialogPrompt prompt;
    vadrelon::Editor editor(*driver, prompt, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    editor.mainWindow->show();
    editor.mainWindow->windowHandle()->installEventFilter(&quitter);
    return app.exec();
}
