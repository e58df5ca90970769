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
    for (const WeaponClass *cls : classesByFolder(classFolder)) {
        s.status(cls->scanText);
        bool offered = false;
        for (const Slot *slot : cls->modelSlots()) {
            if (scan::present(setDir + slot->file, slot->file)) {
                s.board->addEntry(slot->index, setName);
                offered = true;
            }
        }
        // Matching looks at every model slot of the class, so once per class after the
        // set has been offered gives the same labels as once after every file found.
        if (offered)
            MatchModels(s, setName, modelClassKey(*cls));
    }
}

void MatchModels(Session &s, const QString &setName, const QString &classKey)
{
    const WeaponClass *cls = classByModelKey(classKey);
    if (!cls)
        return;
    const QString setDir = paths::setDir(s.P(), cls->classFolder, setName);
    const QString modelsDir = paths::modModelsDir(s.M());
    for (const Slot *slot : cls->modelSlots()) {
        const QString &file = slot->file;
        const QString setFile = setDir + file;
        const QString installed = modelsDir + file;
        if (!scan::present(setFile, file) || !scan::present(installed, file))
            continue;
        if (!scan::sameLength(setFile, installed) || !ModelTimesEqual(s, cls->classFolder, setName, file))
            continue;
        s.board->setLabel(slot->index, setName, LabelColour::Blue);
    }
}

bool ModelTimesEqual(const Session &s, const QString &classFolder, const QString &setName, const QString &file)
{
    return scan::sameTime(paths::setDir(s.P(), classFolder, setName) + file, paths::modModelsDir(s.M()) + file);
}

}  // namespace kt
