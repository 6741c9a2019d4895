/*
 * Installs firmware on the pedal, either one of the images this build carries or a .bin file the
 * player opens, by handing the image and its version to the session's upgradeFirmware. A choice in
 * the list stores its name and its table version, and the Upgrade button later fetches the image
 * by that name. From File reads the file and takes its version from the file name, or asks the
 * player for it. While an upgrade runs, setRunning disables the controls and closeEvent refuses to
 * close. The finish callback shows the failure, or on success hides the window and emits upgraded.
 */
#include "ui/firmwarewindow.h"

#include "base/consolelog.h"
#include "base/prompt.h"
#include "base/safefile.h"
#include "content/firmwaretable.h"
#include "content/resources.h"
#include "session/pedalsession.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vadrelon {

FirmwareWindow::FirmwareWindow(PedalSession &session, Prompt &prompt, QWidget *parent)
    : QWidget(parent, Qt::Window), session_(session), prompt_(prompt), log_(session.log())
{
    setObjectName(QStringLiteral("TformFirmwareUpgrade"));
    setWindowTitle(QStringLiteral("Firmware Upgrade"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(8, 8, 8, 8);
    page->setSpacing(8);
    choice_ = new QComboBox(this);
    choice_->setObjectName(QStringLiteral("cmbFirmwareChoose"));
    // Screen readers on Linux name a list by its entry; Windows' name it only by this.
    choice_->setAccessibleName(QStringLiteral("Firmware to install"));
    // Only what this build carries; the maker's other images come through From File.
    for (const QString &name : firmwareListNames())
        if (carriesResource(name))
            choice_->addItem(name);
    // With nothing carried, the list holds one disabled placeholder. onFirmwareSelected ignores
    // it, so selectedName_ stays empty and setRunning keeps the list and Upgrade disabled after
    // any run.
    if (choice_->count() == 0) {
        choice_->addItem(QStringLiteral("No firmware built in: use From File…"));
        choice_->setEnabled(false);
    }
    choice_->setMinimumHeight(28);
    upgrade_ = new QPushButton(QStringLiteral("Upgrade Firmware"), this);
    upgrade_->setObjectName(QStringLiteral("btnUpgradeFirmware"));
    // Upgrade is usable only when a built-in image exists, while From File stays usable either
    // way.
    upgrade_->setEnabled(choice_->isEnabled());
    upgrade_->setMinimumHeight(33);
    fromFile_ = new QPushButton(QStringLiteral("From File…"), this);
    fromFile_->setObjectName(QStringLiteral("btnUpgradeFromFile"));
    fromFile_->setMinimumHeight(28);
    fromFile_->setToolTip(QStringLiteral("Install a firmware image (.bin) that the maker gave you"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setMinimumHeight(24);
    phase_ = new QLabel(this);
    phase_->setObjectName(QStringLiteral("lblUpgradePhase"));
    phase_->setWordWrap(true);
    page->addWidget(choice_);
    page->addWidget(upgrade_);
    page->addWidget(fromFile_);
    page->addWidget(progress_);
    page->addWidget(phase_);
    connect(choice_, &QComboBox::currentIndexChanged, this, &FirmwareWindow::onFirmwareSelected);
    connect(upgrade_, &QPushButton::clicked, this, &FirmwareWindow::onUpgradeClicked);
    connect(fromFile_, &QPushButton::clicked, this, &FirmwareWindow::onFromFileClicked);
}

// The newest firmware is offered each time the window opens.
void FirmwareWindow::setVisible(bool visible)
{
    // The size is fixed once, on the first show, once sizeHint reflects the laid-out children. The
    // extra font height leaves room for a phase text that wraps onto a second line at the
    // 260-pixel width.
    if (visible && !sized_) {
        sized_ = true;
        setFixedSize(QSize(260, sizeHint().height() + phase_->fontMetrics().height()));
    }
    QWidget::setVisible(visible);
}

void FirmwareWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Reopening after a finished or failed upgrade starts with an empty bar and no phase text.
    // During a run the live progress is left alone.
    if (!running_)
        showProgress(0, QString());
    // Moving by the difference of the two centres puts the window's centre on the centre of the
    // primary screen's available area.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The last entry is chosen on each show. If it is already current, setCurrentIndex would emit
    // no currentIndexChanged, so the slot is called directly so that the choice is still logged.
    const int last = choice_->count() - 1;
    if (choice_->currentIndex() != last)
        choice_->setCurrentIndex(last);
    else
        onFirmwareSelected(last);
}

void FirmwareWindow::closeEvent(QCloseEvent *event)
{
    // The window cannot be closed while the pedal is being written; the finish callback clears
    // running_ again.
    if (running_) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void FirmwareWindow::onFirmwareSelected(int index)
{
    // An index of -1 comes from an emptied list, and a disabled list holds only the placeholder,
    // so neither changes the selection.
    if (index < 0 || !choice_->isEnabled())
        return;
    selectedName_ = choice_->itemText(index);
    // A name without a table entry leaves selectedVersion_ at its previous value.
    if (const std::optional<FirmwareEntry> entry = firmwareByName(selectedName_))
        selectedVersion_ = entry->version;
    log_.print(QStringLiteral("Firmware Version(DEC): %1").arg(selectedVersion_));
    log_.print(selectedName_);
}

void FirmwareWindow::onUpgradeClicked()
{
    // The image is looked up again by name at click time rather than kept from the selection; a
    // lookup error is shown and nothing is sent.
    const Result<QByteArray> image = findResource(selectedName_);
    if (const Error *error = std::get_if<Error>(&image)) {
        showError(*error);
        return;
    }
    upgrade(std::get<QByteArray>(image), selectedVersion_);
}

void FirmwareWindow::onFromFileClicked()
{
    const QString path =
        prompt_.openFileName(QStringLiteral("Firmware Image"), QStringLiteral("Firmware images (*.bin)"), QString());
    if (path.isEmpty())
        return;
    // The read is limited by kFirmwareImageCap, and any Error it returns is shown before anything
    // reaches the pedal.
    const Result<QByteArray> image = readRegularFile(path, kFirmwareImageCap);
    if (const Error *error = std::get_if<Error>(&image)) {
        showError(*error);
        return;
    }
    // A cancelled version question ends here with no upgrade; a typed version must lie between 1
    // and 255.
    std::optional<int> version = firmwareVersionFromFileName(QFileInfo(path).fileName());
    if (!version)
        version =
            prompt_.askNumber(QStringLiteral("Which firmware version is %1?").arg(QFileInfo(path).fileName()), 1, 255);
    if (!version)
        return;
    upgrade(std::get<QByteArray>(image), *version);
}

// "Complete" only when every step was acknowledged and the image read back whole; any other
// end leaves the pedal in its bootloader, and the message says how to go on from there.
void FirmwareWindow::upgrade(const QByteArray &image, int version)
{
    const auto progress = [this](const FirmwareUpgradeJob::Progress &p) { showProgress(p.percent, p.text); };
    // The controls are disabled before the call, so a second click cannot start another upgrade
    // while this one runs.
    setRunning(true);
    // The callback runs when the upgrade ends. It first re-enables the controls, then reports
    // either the error or the restart.
    session_.upgradeFirmware(image, version, progress, this, [this](const std::optional<Error> &error) {
        setRunning(false);
        if (error) {
            showProgress(0, QStringLiteral("Stopped: nothing was started"));
            showError(*error);
            return;
        }
        prompt_.message(QStringLiteral("Firmware Upgrade Complete, device will now restart"));
        // The bar is reset before hiding so that the next show starts clean.
        showProgress(0, QString());
        hide();
        emit upgraded();
    });
}

void FirmwareWindow::showError(const Error &error)
{
    // Every error goes both to the session log and to a message for the player.
    const QString text = errorText(error);
    log_.print(text);
    prompt_.message(text);
}

void FirmwareWindow::setRunning(bool running)
{
    running_ = running;
    // `carried` is true only when a built-in image was chosen. After a From File upgrade in a
    // build with none, the list and Upgrade stay disabled.
    const bool carried = !selectedName_.isEmpty();
    choice_->setEnabled(!running && carried);
    upgrade_->setEnabled(!running && carried);
    fromFile_->setEnabled(!running);
    emit runningChanged();
}

void FirmwareWindow::showProgress(int percent, const QString &text)
{
    progress_->setValue(percent);
    phase_->setText(text);
}

} // namespace vadrelon
