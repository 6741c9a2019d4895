/*
 * Turns an Error into the sentence a person reads, choosing the way out by audience: the controls
 * of the window or the commands of the shell. errorText switches on the code. Codes whose detail
 * is already a full sentence pass it through unchanged; most others place the detail into a
 * template with QString::arg; PortGone, Busy, NotLinked and UpgradeMode ignore it. spacedPath lets
 * a missing port path drop out of a sentence without leaving a double space.
 */
#include "base/error.h"

namespace vadrelon {

namespace {

// " /dev/ttyUSB0", or nothing when the driver could not tell the path.
QString spacedPath(const QString &path)
{
    // Example: "/dev/ttyUSB0" gives " /dev/ttyUSB0", so "port%1 is" reads "port /dev/ttyUSB0 is";
    // an empty path gives an empty string and the sentence reads "port is", with one space.
    return path.isEmpty() ? QString() : QLatin1Char(' ') + path;
}

} // namespace

QString errorText(const Error &error, Audience audience)
{
    // Audience has two values, so anything but Window gets the Command wording.
    const bool window = audience == Audience::Window;
    // Only PortInUse uses this; it follows "and" inside a sentence, so it starts in lower case and
    // has no full stop.
    const QString again =
        window ? QStringLiteral("choose Connection → Link again") : QStringLiteral("run the command again");
    // Only StartNotConfirmed uses this, after "held and"; the shell wording assumes the command is
    // named vadrelon.
    const QString upgradeAgain =
        window ? QStringLiteral("link to it again (Connection → Link finds it there), then choose Firmware Upgrade → "
                                "Start Firmware Upgrade")
               : QStringLiteral("run vadrelon --yes upgrade FILE again (it finds the pedal there)");
    // Every ErrorCode has a case and there is no default, so a code added to the enum without a
    // case here draws the compiler's switch warning where that warning is on.
    switch (error.code) {
    case ErrorCode::Transport:
    case ErrorCode::OpenFailed:
    case ErrorCode::UntrustedReply:
    case ErrorCode::VersionsOutdated:
    case ErrorCode::AddressesUnreadable:
    case ErrorCode::FirmwareTooOld:
    case ErrorCode::BootloaderNotEntered:
    case ErrorCode::FileInTheWay:
    case ErrorCode::NoSuchPedal:
    case ErrorCode::DumpGarbled:
    case ErrorCode::DumpShort:
    case ErrorCode::BadInput:
    case ErrorCode::UpdateFailed:
        // For these codes the core puts everything into detail, so it is shown as it stands and is
        // the same for both audiences.
        return error.detail;
    case ErrorCode::AddressUnknown:
        // The detail is the parameter's name: with "Drive" the text reads "…the pedal's address
        // for Drive is not known. Nothing was sent."
        return QStringLiteral("The parameters of this effect cannot be edited: the pedal's address for %1 is not "
                              "known. Nothing was sent.")
            .arg(error.detail);
    case ErrorCode::UploadNotConfirmed:
        // %1 is the pedal's own answer, shown in quotes; the second argument is a whole sentence
        // with its full stop.
        return QStringLiteral("The pedal answered \"%1\", not \"Upload complete\": it may not have taken the "
                              "algorithm. %2")
            .arg(error.detail, window ? QStringLiteral("Upload it again.") : QStringLiteral("Run the command again."));
    case ErrorCode::PortGone:
        return window
                   ? QStringLiteral("The pedal is no longer connected. Plug it in again and choose Connection → Link.")
                   : QStringLiteral("The pedal is no longer connected. Plug it in again and run the command again.");
    case ErrorCode::PortInUse:
        // With detail "/dev/ttyUSB0" and the window, the sentence ends "…in use by another
        // program. Close that program (another editor, a terminal program) and choose Connection →
        // Link again."
        return QStringLiteral("The pedal's port%1 is in use by another program. Close that program (another "
                              "editor, a terminal program) and %2.")
            .arg(spacedPath(error.detail), again);
    case ErrorCode::PermissionDenied:
        // Both ways are named: which one this system uses to grant serial ports is not known
        // here, and a udev rule may not be installed yet.
        return QStringLiteral("You may not open the pedal's port%1 (permission denied). Add yourself to the group "
                              "that may use serial ports (on Debian and Ubuntu: sudo adduser $USER dialout, then "
                              "log out and in again), or install a udev rule that gives the user at the computer "
                              "access to the pedal; the README's section \"The pedal without root\" tells how.")
            .arg(spacedPath(error.detail));
    case ErrorCode::NotASerialPort:
        // The shell wording points to the list command rather than to a scan.
        return QStringLiteral("The pedal's path%1 is no serial port. %2")
            .arg(spacedPath(error.detail), window
                                               ? QStringLiteral("Choose Connection → Scan to look for the pedal again.")
                                               : QStringLiteral("Run vadrelon list to see the pedals found."));
    case ErrorCode::NoAnswer:
        // Both branches place detail the same way; only the advice after it differs, linked in the
        // window and cable plugged in at the shell.
        return window ? QStringLiteral("The pedal did not answer the %1. Check that it is powered and linked, then try "
                                       "again.")
                            .arg(error.detail)
                      : QStringLiteral("The pedal did not answer the %1. Check that it is powered and its cable "
                                       "plugged in, then run the command again.")
                            .arg(error.detail);
    case ErrorCode::NoAnswerAfterCut:
        return QStringLiteral("The pedal did not answer the status request. It may still be taking the image of an "
                              "upload that did not end (%1). Unplug the pedal, plug it in again, and %2.")
            .arg(error.detail,
                 window ? QStringLiteral("choose Connection → Link") : QStringLiteral("run the command again"));
    case ErrorCode::ShortReply:
        // The detail "<got> of <wanted>" fills the brackets: "3 of 8" gives "(3 of 8 values)".
        return QStringLiteral("The pedal's answer was incomplete (%1 values). Check the cable and %2.")
            .arg(error.detail,
                 window ? QStringLiteral("press Request to try again") : QStringLiteral("run the command again"));
    case ErrorCode::GarbledReply:
        // The reader's reason stands in the brackets, and the second argument is a whole sentence.
        return QStringLiteral("The pedal's answer was garbled (%1). %2")
            .arg(error.detail,
                 window ? QStringLiteral("Press Request to try again.") : QStringLiteral("Run the command again."));
    case ErrorCode::InBootloader:
    case ErrorCode::UpgradeMode:
        // Which of the two put it there, the pedal does not say.
        return QStringLiteral("The pedal is in its bootloader, which takes nothing but a firmware upgrade: it was "
                              "switched on with its SHIFT button held, or an upgrade did not finish.%1 Switch it off "
                              "and on again to start its firmware, or %2")
            .arg(error.code == ErrorCode::UpgradeMode ? QStringLiteral(" Nothing was sent.") : QString(),
                 window ? QStringLiteral("choose Firmware Upgrade → Start Firmware Upgrade to install firmware.")
                        : QStringLiteral("install firmware with vadrelon --yes upgrade FILE."));
    case ErrorCode::Busy:
        // Busy, like PortGone and NotLinked, ignores detail.
        return QStringLiteral("The pedal is busy with another exchange. Try again when it has finished.");
    case ErrorCode::NotRead:
        return QStringLiteral("The pedal's settings have not been read since it was linked, so the editor does not "
                              "know what it would store. %1")
            .arg(window ? QStringLiteral("Press Request, then try again.") : QStringLiteral("Run the command again."));
    case ErrorCode::NotLinked:
        // The shell wording speaks of a link that was closed, not one that was never made.
        return window ? QStringLiteral("No pedal is linked. Choose Connection → Link first.")
                      : QStringLiteral("The link to the pedal was closed. Run the command again.");
    case ErrorCode::WriteStalled:
        return QStringLiteral("The pedal stopped taking data (%1). Check the cable and %2.")
            .arg(error.detail, window ? QStringLiteral("link again") : QStringLiteral("run the command again"));
    case ErrorCode::FolderNotCreated:
        // The prefix-and-detail cases add no full stop; the detail supplies the rest.
        return QStringLiteral("Error creating folder: ") + error.detail;
    case ErrorCode::SubfolderNotCreated:
        return QStringLiteral("Error creating subfolder: ") + error.detail;
    case ErrorCode::FileNotRead:
        // With the detail that safefile builds, this reads: Error reading file "C:\path\x.json":
        // reason.
        return QStringLiteral("Error reading file ") + error.detail;
    case ErrorCode::FileNotWritten:
        return QStringLiteral("Error writing file ") + error.detail;
    case ErrorCode::ResourceMissing:
    case ErrorCode::ResourceUnreadable:
        // Missing and unreadable resources share one prefix; the detail tells them apart.
        return QStringLiteral("Error loading resource: ") + error.detail;
    case ErrorCode::BadCatalogue:
        return QStringLiteral("The effect catalogue is damaged: ") + error.detail;
    case ErrorCode::BadImage:
        return QStringLiteral("The algorithm image is damaged: ") + error.detail;
    case ErrorCode::BadFirmwareImage:
        // Every BadFirmwareImage text states that nothing was erased.
        return QStringLiteral("This firmware image cannot be installed: %1. Nothing was erased.").arg(error.detail);
    case ErrorCode::UpgradeFailed:
        // The window's link is still the bootloader's, so Link itself is not offered until Unlink.
        return QStringLiteral("The firmware upgrade stopped at %1. The pedal waits in its bootloader without working "
                              "firmware. %2")
            .arg(error.detail,
                 window ? QStringLiteral("Run the upgrade again (Upgrade Firmware or From File…). A new link finds the "
                                         "pedal there too: Connection → Unlink, then Connection → Link.")
                        : QStringLiteral("Run vadrelon --yes upgrade FILE again: it finds the pedal there."));
    case ErrorCode::UpgradeRefused:
        // Unlike UpgradeFailed, the pedal's firmware is whole, so turning it off and on again
        // starts it.
        return QStringLiteral("The firmware upgrade stopped before anything was erased, at %1. The pedal's "
                              "firmware is whole: switch the pedal off and on again to start it, or %2")
            .arg(error.detail, window ? QStringLiteral("run the upgrade again.")
                                      : QStringLiteral("run vadrelon --yes upgrade FILE again."));
    case ErrorCode::UpgradeCut:
        // Only here is the pedal asked to be plugged in with SHIFT held, because it has gone away
        // and has no working firmware.
        return QStringLiteral("The firmware upgrade stopped at %1: the pedal is no longer connected, and it has no "
                              "working firmware. Plug it in again with its SHIFT button held, then %2.")
            .arg(error.detail, window ? QStringLiteral("choose Connection → Link and Firmware Upgrade → Start Firmware "
                                                       "Upgrade")
                                      : QStringLiteral("run vadrelon --yes upgrade FILE again"));
    case ErrorCode::StartNotConfirmed:
        return QStringLiteral("The new firmware was written, verified and recorded, but the pedal did not confirm "
                              "that it started it (%1). Unplug the pedal and plug it in again to start it. If it "
                              "then does not answer, plug it in with its SHIFT button held and %2.")
            .arg(error.detail, upgradeAgain);
    case ErrorCode::PresetNotLoaded:
        // Presets keep their own prefixes, "Error loading file" and "Error saving file".
        return QStringLiteral("Error loading file: ") + error.detail;
    case ErrorCode::PresetNotSaved:
        return QStringLiteral("Error saving file: ") + error.detail;
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer;
    // the detail is then shown as it stands.
    return error.detail;
}

} // namespace vadrelon
