#include "model_scan.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "scan_common.h"

namespace kt {

QString modelClassKey(const WeaponClass &cls)
{
    const QList<const WeaponClass *> owners = classesByFolder(cls.classFolder);
    return !owners.isEmpty() && owners.first() == &cls ? cls.classFolder : cls.classCode;
}

namespace {

const WeaponClass *classByModelKey(const QString &key)
{
    for (const WeaponClass &cls : classes())
        if (modelClassKey(cls).compare(key, Qt::CaseInsensitive) == 0)
            return &cls;
    return nullptr;
}

// MatchModels for a class whose set folder is known; `present` marks the slots (by
// position in the class) whose file the set is already known to hold, so it is not
// looked up twice.
void matchClass(Session &s, const WeaponClass &cls, const QString &setName, const QString &setDir, quint32 present)
{
    const QString modelsDir = paths::modModelsDir(s.M());
    for (int i = 0; i < cls.slotIndexes.size(); ++i) {
        const Slot &slot = allSlots()[cls.slotIndexes[i]];
        if (slot.isSound())
            continue;
        const QString &file = slot.file;
        const QString setFile = setDir + file;
        if (!(present & (1u << i)) && !scan::present(setFile, file))
            continue;
        const QString installed = modelsDir + file;
        if (!scan::present(installed, file))
            continue;
        if (!scan::sameLength(setFile, installed) || !ModelTimesEqual(s, cls.classFolder, setName, file))
            continue;
        s.board->setLabel(slot.index, setName, LabelColour::Blue);
    }
}

}  // namespace

void ListSubfolders(const QString &folder, QStringList &dirlist)
{
    dirlist += scan::subfolders(folder, false);
    scan::sortNames(dirlist);
}

void ListModelSets(const Session &s, const QString &classFolder, QStringList &dirlist)
{
    dirlist = scan::subfolders(paths::classDir(s.P(), classFolder), true);
    scan::sortNames(dirlist);
}

void ScanModels(Session &s, QStringList &dirlist)
{
    for (const QString &classFolder : classFolders()) {
        ListModelSets(s, classFolder, dirlist);
        // Alphabetical order: where several sets match an installed file, the last wins.
        for (const QString &setName : std::as_const(dirlist))
            ScanModelSet(s, classFolder, setName);
    }
}

void ScanModels(Session &s)
{
    QStringList dirlist;
    ScanModels(s, dirlist);
}

void ScanModelSet(Session &s, const QString &classFolder, const QString &setName)
{
    const QString setDir = paths::setDir(s.P(), classFolder, setName);
    for (const WeaponClass *cls : scan::classesInFolder(classFolder)) {
        s.status(cls->scanText);
        quint32 present = 0;
        for (int i = 0; i < cls->slotIndexes.size(); ++i) {
            const Slot &slot = allSlots()[cls->slotIndexes[i]];
            if (!slot.isSound() && scan::present(setDir + slot.file, slot.file)) {
                s.board->addEntry(slot.index, setName);
                present |= 1u << i;
            }
        }
        // Matching looks at every model slot of the class, so once per class after the
        // set has been offered gives the same labels as once after every file found.
        if (present)
            matchClass(s, *cls, setName, setDir, present);
    }
}

void MatchModels(Session &s, const QString &setName, const QString &classKey)
{
    if (const WeaponClass *cls = classByModelKey(classKey))
        matchClass(s, *cls, setName, paths::setDir(s.P(), cls->classFolder, setName), 0);
}

bool ModelTimesEqual(const Session &s, const QString &classFolder, const QString &setName, const QString &file)
{
    return scan::sameTime(paths::setDir(s.P(), classFolder, setName) + file, paths::modModelsDir(s.M()) + file);
}

}  // namespace kt
