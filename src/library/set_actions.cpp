/*
 * Resolves a selector's entry to the folder behind it and carries out the menu's work on that
 * folder. entrySet() builds the EntrySet that the menu, listing, rename and trash functions take.
 * The two ...Asked() functions talk to the user and hand renameSet() or trashSet() to runOff. Both
 * of those change the disk first and touch the session's library and board only once that has
 * worked, so a refused or failed move leaves them as they were. A set is found on the board by its
 * class folder's slots and its exact name, so an EntrySet made before a rename no longer matches
 * afterwards.
 */
#include "set_actions.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "library/plan.h"
#include "platform/files.h"
#include "startup/detection.h"
#include "state/loadout.h"

#include <QSet>

namespace kt::library {

namespace {

QString withoutSep(QString folder)
{
    // EntrySet::folder ends with a separator, but the rename and trash calls are given the path
    // without it: "a/b/" becomes "a/b". The size check keeps a lone separator, so the root never
    // turns into an empty path.
    while (folder.size() > 1 && folder.endsWith(kSep))
        folder.chop(1);
    return folder;
}

// Every slot of the classes the set's class folder serves, in walk order.
QList<int> folderSlots(const EntrySet &set)
{
    QList<int> out;
    for (const WeaponClass *c : classesByFolder(set.classFolder))
        out += c->slotIndexes;
    // The indexes arrive class by class; sorting merges them. With one class at 3 and 7 and
    // another at 5, the list goes from 3, 7, 5 to 3, 5, 7.
    std::sort(out.begin(), out.end());
    return out;
}

// What a flow says when the window's worker refused its work.
const QString kOtherWorkRuns = QStringLiteral("Other work is running; try again when it is done.");

QString quoted(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// Files below `folder` at any depth, hidden ones left out, relative to it.
void collectFiles(const QString &folder, const QString &prefix, QSet<QString> &out, int depth = 0)
{
    // The set's folder itself is depth 0, so folders down to depth 16 are read and the recursion
    // ends there.
    if (depth > 16)
        return;
    for (const fs::Item &item : fs::listItems(folder, fs::Filter::Directory)) {
        if (item.folder)
            collectFiles(folder + item.name + kSep, prefix + item.name + kSep, out, depth + 1);
        else
            out.insert((prefix + item.name).toLower());
    }
}

}  // namespace

std::optional<EntrySet> entrySet(const Session &session, int slot, const QString &entry)
{
    // The range check must come before allSlots() is indexed. A bad slot gives no set, just as an
    // empty entry does; whether the set's folder exists is not checked here.
    if (entry.isEmpty() || slot < 0 || slot >= allSlots().size())
        return std::nullopt;
    const Slot &s = allSlots()[slot];
    EntrySet set;
    set.slot = slot;
    set.cls = s.cls;
    set.classFolder = s.cls->classFolder;
    if (entry == kDefaultEntry) {
        set.kind = EntrySet::Kind::DefaultSet;
        set.name = kDefaultSetName;
        set.folder = paths::defaultSetDir(session.P(), set.classFolder);
    } else if (entry == kOriginalEntry) {
        set.kind = EntrySet::Kind::Original;
        set.name = entry;
        const QString backup = firstRunBackup(session.P(), modPathOf(s));
        // Cutting after the last separator keeps it, as EntrySet::folder requires:
        // "x/backups/v.mdl" gives "x/backups/". Without a first-run backup for this slot, the
        // backups folder itself is shown.
        set.folder = backup.isEmpty() ? paths::backupsDir(session.P()) : backup.left(backup.lastIndexOf(kSep) + 1);
    } else {
        set.kind = EntrySet::Kind::Set;
        set.name = entry;
        set.folder = paths::setDir(session.P(), set.classFolder, entry);
    }
    return set;
}

SetMenuItems setMenuItems(const EntrySet &set)
{
    SetMenuItems items;
    items.openFolder = true;
    items.files = set.kind != EntrySet::Kind::Original;
    // The name is compared as well as the kind because the default set's folder can also be
    // reached as a plain Set entry. Letter case is ignored, so "vtm default" is protected too.
    items.rename = items.trash = set.isSet() && set.name.compare(kDefaultSetName, Qt::CaseInsensitive) != 0;
    return items;
}

QList<int> slotsOffering(const Board &board, const EntrySet &set)
{
    QList<int> out;
    for (int slot : folderSlots(set))
        if (board.indexOf(slot, set.name, Qt::CaseSensitive) >= 0)
            out.append(slot);
    return out;
}

QList<int> slotsInstalled(const Board &board, const EntrySet &set)
{
    QList<int> out;
    if (!set.isSet())
        return out;
    // The label must equal the name exactly, letter case included; a label in another case does
    // not count as installed.
    for (int slot : folderSlots(set))
        if (board.caption(slot) == set.name)
            out.append(slot);
    return out;
}

QStringList slotNames(const QList<int> &indexes)
{
    QStringList out;
    for (int i : indexes) {
        const Slot &s = allSlots()[i];
        QString caption = slotCaption(s.code);
        // Captions may end in a colon for use beside a field: "View Model:" is listed as "View
        // Model".
        if (caption.endsWith(QLatin1Char(':')))
            caption.chop(1);
        out.append(s.cls->displayName + QStringLiteral(", ") + caption);
    }
    return out;
}

SetFiles listSetFiles(const EntrySet &set)
{
    SetFiles out;
    if (!fs::isDir(set.folder)) {
        out.error = QStringLiteral("The folder %1 is not there.").arg(set.folder);
        return out;
    }
    QSet<QString> listed;
    // Adds one expected file if it is on the disk; a missing one is skipped without an error,
    // since a set need not fill every slot. A file that several slots share appears once, with the
    // use of the first slot that asked for it.
    const auto add = [&](const QString &rel, const QString &use) {
        if (listed.contains(rel.toLower()))
            return;
        const auto facts = fs::fileFacts(set.folder + rel);
        if (!facts)
            return;
        // With no separator lastIndexOf() gives -1, so cut is 0 and nothing is kept in front. For
        // "sound/fire.wav" cut is 6, which keeps "sound/" before the name as the disk spells it.
        const int cut = rel.lastIndexOf(kSep) + 1;
        const QString stored = rel.left(cut) + facts->storedName;
        listed.insert(stored.toLower());
        out.files.append({stored, facts->readable ? facts->length : -1, use});
    };
    for (const Slot *slot : set.cls->slotList()) {
        QString caption = slotCaption(slot->code);
        if (caption.endsWith(QLatin1Char(':')))
            caption.chop(1);
        if (slot->isSound()) {
            add(QStringLiteral("sound/") + slot->file, caption);
            continue;
        }
        add(slot->file, caption);
        for (const Companion &c : slot->companions) {
            add(c.name, caption + QStringLiteral(" companion"));
            if (!c.capitalTForm.isEmpty())
                add(c.capitalTForm, caption + QStringLiteral(" companion"));
        }
    }
    if (set.cls->hasSlot(SlotCode::V))
        for (const QString &name : {set.cls->spriteDescription, set.cls->spriteFile})
            add(QStringLiteral("sprites/") + name, QStringLiteral("HUD sprites"));
    QSet<QString> all;
    collectFiles(set.folder, QString(), all);
    // Whatever was not listed above counts as other: five files on the disk with three listed give
    // 2.
    for (const QString &rel : std::as_const(all))
        if (!listed.contains(rel))
            ++out.otherFiles;
    return out;
}

QString renameProblem(const QString &P, const EntrySet &set, const QString &newName)
{
    if (const QString problem = checkSetName(newName); !problem.isEmpty())
        return problem;
    // A change of letter case alone, "Gold" to "gold", skips the clash check, because the name
    // found there would be the set's own.
    if (newName.compare(set.name, Qt::CaseInsensitive) != 0 && nameTaken(P, set.classFolder, newName))
        return QStringLiteral("The class folder %1 already holds a set %2; sets are never merged or overwritten. "
                              "Choose another name.")
            .arg(set.classFolder, quoted(newName));
    return QString();
}

SetActionResult renameSet(Session &session, const EntrySet &set, const QString &newName)
{
    SetActionResult result;
    const QString P = session.P();
    // The name is a folder name: one that breaks the rules never reaches a path.
    if (const QString problem = renameProblem(P, set, newName); !problem.isEmpty() || !set.isSet()) {
        result.error = problem.isEmpty() ? QStringLiteral("%1 is no set of the library.").arg(quoted(set.name)) : problem;
        return result;
    }
    int err = 0;
    if (!fs::renameNoReplace(withoutSep(set.folder), newName, &err)) {
        // The name was free when renameProblem() looked, but a folder can appear between that
        // check and the rename, so the clash is reported here as well.
        result.error = err == EEXIST
                           ? QStringLiteral("The class folder %1 already holds a set %2; sets are never merged or "
                                            "overwritten. Choose another name.")
                                 .arg(set.classFolder, quoted(newName))
                           : QStringLiteral("The set %1 could not be renamed to %2 (%3). %4")
                                 .arg(quoted(set.name), quoted(newName), fs::errorMessage(err), fs::whatToDo(err));
        return result;
    }
    result.ok = true;
    session.library.moveFolder(paths::setDir(P, set.classFolder, set.name), paths::setDir(P, set.classFolder, newName));

    Board &board = *session.board;
    // The slots are gathered once, before the first label changes, so relabelling does not disturb
    // the loop.
    for (int slot : slotsInstalled(board, set))
        board.setLabel(slot, newName, board.colour(slot));
    for (int slot : slotsOffering(board, set))
        board.renameEntry(slot, board.indexOf(slot, set.name, Qt::CaseSensitive), newName);

    // Saved loadouts that chose the set for one of its selectors follow it.
    const QList<int> indexes = folderSlots(set);
    for (const QString &name : loadoutNames(P)) {
        LoadoutRead read = readLoadout(P, name);
        if (!read.loadout)
            continue;  // a damaged loadout stays as it is; loading it says so
        bool changed = false;
        // Only selectors of this class folder are rewritten. The same name under another class's
        // selector means a different set and must stay.
        for (int slot : indexes) {
            auto it = read.loadout->texts.find(allSlots()[slot].selectorName());
            if (it != read.loadout->texts.end() && *it == set.name) {
                *it = newName;
                changed = true;
            }
        }
        QString error;
        // The folder already has its new name by now, so a loadout that cannot be saved only adds
        // a warning and the result stays ok.
        if (changed && !saveLoadout(P, name, *read.loadout, &error))
            result.warnings.append(QStringLiteral("The loadout %1 still names %2: %3")
                                       .arg(quoted(name), quoted(set.name), error));
    }
    return result;
}

SetActionResult trashSet(Session &session, const EntrySet &set)
{
    SetActionResult result;
    // The menu's own rule is asked again, so a direct call cannot remove the default set or the
    // originals.
    if (!setMenuItems(set).trash) {
        result.error = QStringLiteral("%1 is never moved to the trash.").arg(quoted(set.name));
        return result;
    }
    Board &board = *session.board;
    // These three lists must be taken before anything changes: removing entries and redetecting
    // labels below alters the very captions and selections they are read from.
    const QList<int> installed = slotsInstalled(board, set);
    const QList<int> offering = slotsOffering(board, set);
    QList<int> selected;
    for (int slot : offering)
        if (board.selectedText(slot) == set.name)
            selected.append(slot);

    QString error;
    if (!fs::moveToTrash(withoutSep(set.folder), &error)) {
        result.error = QStringLiteral("The set %1 could not be moved to the trash (%2). It stays where it is: %3")
                           .arg(quoted(set.name), error, set.folder);
        return result;
    }
    result.ok = true;
    session.library.moveFolder(paths::setDir(session.P(), set.classFolder, set.name), QString());
    for (int slot : offering)
        board.removeEntry(slot, board.indexOf(slot, set.name, Qt::CaseSensitive));
    // This has to follow the move, so that detection no longer finds the set, and precede the
    // selector loop, which reads the new captions.
    for (int slot : installed)
        redetectLabel(session, slot);
    // A selector that was on the set goes to what its label names, as at start-up.
    for (int slot : selected) {
        const QString caption = board.caption(slot);
        // The label and the selector use different texts for the originals, so this one is
        // translated. Any other caption is tried as an entry, and one the selector does not offer,
        // such as "Unknown", falls back to the default set.
        if (caption == kOriginalCaption)
            board.selectText(slot, kOriginalEntry, Qt::CaseSensitive);
        else if (!board.selectText(slot, caption, Qt::CaseSensitive))
            board.selectText(slot, kDefaultEntry, Qt::CaseSensitive);
    }
    return result;
}

bool renameSetAsked(Session &session, Dialogs &dialogs, const EntrySet &set, const QString &newName,
                    const RunOff &runOff)
{
    const QString title = QStringLiteral("Rename set");
    // The comparison is exact, so a change of letter case still goes through as a rename.
    if (newName == set.name)
        return true;  // nothing to do
    if (const QString problem = renameProblem(session.P(), set, newName); !problem.isEmpty()) {
        dialogs.showMessage(title, problem, MessageIcon::Warning);
        return false;
    }
    SetActionResult result;
    // Set beforehand for the case that runOff returns without running the work: ok is then still
    // false and this text is shown. Otherwise renameSet() replaces the whole result. The lambda
    // holds references to locals, so runOff must not return while the work is still running.
    result.error = kOtherWorkRuns;
    runOff([&] { result = renameSet(session, set, newName); });
    if (!result.ok) {
        dialogs.showMessage(QStringLiteral("Error"), result.error, MessageIcon::Critical);
        return false;
    }
    if (!result.warnings.isEmpty())
        dialogs.showMessage(title,
                            QStringLiteral("The set is now called %1, but:\n").arg(quoted(newName)) +
                                result.warnings.join(QLatin1Char('\n')),
                            MessageIcon::Warning);
    return true;
}

bool trashSetAsked(Session &session, Dialogs &dialogs, const EntrySet &set, const RunOff &runOff)
{
    const QList<int> installed = slotsInstalled(*session.board, set);
    // A set that is not installed goes to the trash without a question. Answering No returns false
    // before anything is touched.
    if (!installed.isEmpty() &&
        !dialogs.askYesNoDefaultNo(QStringLiteral("Move to trash"),
                                   QStringLiteral("The set %1 is installed:\n%2\n\nIts files stay in the mod folder; "
                                                  "the labels then say what is installed there. Move the set to the "
                                                  "trash?")
                                       .arg(quoted(set.name), slotNames(installed).join(QLatin1Char('\n'))),
                                   MessageIcon::Question))
        return false;
    SetActionResult result;
    result.error = kOtherWorkRuns;
    // As with a rename, the preset error survives only if the work never ran.
    runOff([&] { result = trashSet(session, set); });
    if (!result.ok) {
        dialogs.showMessage(QStringLiteral("Error"), result.error, MessageIcon::Critical);
        return false;
    }
    return true;
}

}  // namespace kt::library
