/*
 * Carries the first run's decisions from a chosen folder to a written settings file, with the
 * session as the state the steps share. pickModFolder stores the mod folder in the session's
 * settings, tellFirstRunBackup turns a finished backup's counts into going on or stopping, and
 * writeFirstRunSettings writes the file before the session takes its values.
 */
#include "first_run.h"

#include "catalogue/paths.h"
#include "platform/files.h"
#include "settings/settings.h"

#include <QFileInfo>

namespace kt {

QString modFolderAt(const QString &folder)
{
    // Empty parts are skipped, so a separator at the end does no harm: the last part of
    // /games/vantor/ is still vantor.
    const QString name = folder.section(kSep, -1, -1, QString::SectionSkipEmpty);
    if (isModFolderName(name))
        return withTrailingSep(folder);
    // The game's folder: the mod folder is its subfolder "vantor", in whatever letter case
    // the game was installed with.
    const QString stored = fs::storedName(withTrailingSep(folder) + kModFolderName, fs::Filter::Directory);
    // The empty name has to be ruled out first: joined to `folder` it would give `folder` itself,
    // which is a directory and would be accepted.
    if (!stored.isEmpty() && QFileInfo(withTrailingSep(folder) + stored).isDir())
        return withTrailingSep(withTrailingSep(folder) + stored);
    return QString();
}

ModFolderPick pickModFolder(Session &session, Dialogs &dialogs, const QString &folder)
{
    const QString mod = modFolderAt(folder);
    if (mod.isEmpty())
        return dialogs.askRetry(QStringLiteral("Bzzt!"), QStringLiteral("That is not your Vantorium folder, please retry."),
                                MessageIcon::Critical)
                   ? ModFolderPick::Retry
                   : ModFolderPick::Cancelled;
    // Reached only with a folder that was found; Retry and Cancelled leave the session's earlier
    // mod folder in place.
    session.settings.modFolder = mod;
    return ModFolderPick::Taken;
}

void keepChosenModFolder(Session &session, Dialogs &dialogs)
{
    const SaveResult saved = saveOnClose(session.P(), session.settings);
    if (!saved.ok)
        dialogs.showMessage(QStringLiteral("Error"),
                            QStringLiteral("Error: unable to write ") + paths::settingsFile(session.P()) +
                                QStringLiteral("\n\n") + saved.error + QStringLiteral("\n\n") + fs::whatToDo(saved.code) +
                                QStringLiteral(" The new mod folder is used until Kitrack is closed."),
                            MessageIcon::Critical);
}

bool tellFirstRunBackup(const Session &session, Dialogs &dialogs, const BackupResult &result)
{
    // One failed file stops the first run even when 66 were installed, while 60 installed, 7
    // missing and none failed is usable but not complete, so it gets the warning below and goes
    // on.
    if (!result.usable()) {
        dialogs.showMessage(QStringLiteral("Error"), firstRunReport(result, session.P(), session.M()),
                            MessageIcon::Critical);
        return false;
    }
    if (!result.complete())
        dialogs.showMessage(QStringLiteral("Warning!"), firstRunReport(result, session.P(), session.M()),
                            MessageIcon::Warning);
    return true;
}

bool writeFirstRunSettings(Session &session, Dialogs &dialogs)
{
    const QString text = firstRunIniText(session.M());
    const SaveResult result = writeIniFile(session.P(), text);
    if (!result.ok) {
        dialogs.showMessage(QStringLiteral("Error"),
                            QStringLiteral("Error: unable to write ") + paths::settingsFile(session.P()) +
                                (result.error.isEmpty() ? QString() : QStringLiteral("\n\n") + result.error) +
                                QStringLiteral("\n\n") + fs::whatToDo(result.code),
                            MessageIcon::Critical);
        return false;
    }
    // Set only after the file is written, so that a failed write leaves the session's settings as
    // they were.
    session.settings.sprites = SpriteSwitch::On;
    session.settings.commandLine = kDefaultCommandLine;
    session.settings.text = text;
    return true;
}

}  // namespace kt
