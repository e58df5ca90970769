/*
 * Holds the file checks that the scans and the label detection share: which names count as
 * present, when two files count as the same, and which folders are offered as sets. Files are
 * compared by length and modification time, not by content. companionsInstalled builds on the
 * other checks, taking its facts from presentFacts and judging them with sameLengthAndTime.
 */
#include "scan_common.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/files.h"

#include <algorithm>

namespace kt::scan {

const QList<const WeaponClass *> &classesInFolder(const QString &classFolder)
{
    // Static because callers get references into it, which must outlive the call; it is filled on
    // the first call and only searched afterwards.
    static const QList<std::pair<QString, QList<const WeaponClass *>>> table = [] {
        QList<std::pair<QString, QList<const WeaponClass *>>> t;
        for (const QString &folder : classFolders())
            t.append({folder, classesByFolder(folder)});
        return t;
    }();
    static const QList<const WeaponClass *> none;
    for (const auto &[folder, list] : table)
        if (folder.compare(classFolder, Qt::CaseInsensitive) == 0)
            return list;
    return none;
}

bool present(const QString &path, const QString &file)
{
    const QString stored = fs::storedName(path, fs::Filter::Normal);
    return !stored.isEmpty() && stored.compare(file, Qt::CaseInsensitive) == 0;
}

std::optional<fs::FileFacts> presentFacts(const QString &path, const QString &file)
{
    auto facts = fs::fileFacts(path);
    if (!facts || facts->storedName.compare(file, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return facts;
}

bool sameLengthAndTime(const fs::FileFacts &a, const fs::FileFacts &b)
{
    // Facts of an unreadable file match nothing, not even equal facts.
    return a.readable && b.readable && a.length == b.length && a.modifiedSeconds == b.modifiedSeconds;
}

bool companionsInstalled(const Slot &slot, const QString &setDir, const QString &modelsDir)
{
    for (const Companion &c : slot.companions) {
        const auto own = presentFacts(setDir + c.name, c.name);
        // A companion that the set lacks, or holds under a name isStoredAs does not accept, asks
        // nothing of the installed files; a slot without companions therefore gives true.
        if (!own || !c.isStoredAs(own->storedName))
            continue;
        const auto installed = presentFacts(modelsDir + c.name, c.name);
        if (!installed || !sameLengthAndTime(*own, *installed))
            return false;
    }
    return true;
}

QStringList subfolders(const QString &folder, bool skipDefaultSet)
{
    const QString base = withTrailingSep(folder);
    QStringList out;
    for (const fs::Item &item : fs::listItems(base, fs::Filter::Directory)) {
        const QString &name = item.name;
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        if (!item.folder)
            continue;  // the listing gives plain files too
        if (skipDefaultSet && name.compare(kDefaultSetName, Qt::CaseInsensitive) == 0)
            continue;
        out.append(name);
    }
    return out;
}

void sortNames(QStringList &names)
{
    // A stable sort keeps names that differ only in letter case in the order they came: Beta,
    // alpha, beta becomes alpha, Beta, beta.
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
}

bool sameTime(const QString &a, const QString &b)
{
    const auto ta = fs::modifiedSeconds(a);
    const auto tb = fs::modifiedSeconds(b);
    return ta && tb && *ta == *tb;
}

}  // namespace kt::scan
