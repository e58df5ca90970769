#include "model_scan.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "scan_common.h"

#include <array>
#include <optional>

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

// What offerModelSet found of a set's files, by position in the class's slots.
using KnownFiles = std::array<std::optional<fs::FileFacts>, 8>;

// labelMatchingModels for a class whose set folder {P}{C}/{S}/ is already formed. Each file is
// looked up once for presence, length and time together; the outcome is that of the
// steps one by one (present, installed present, same length, same time). `known`, when
// given, holds the set's files as already found.
void matchClass(Session &s, const WeaponClass &cls, const QString &setName, const QString &setDir,
                const KnownFiles *known)
{
    const QString modelsDir = paths::modModelsDir(s.M());
    for (int i = 0; i < cls.slotIndexes.size(); ++i) {
        const Slot &slot = allSlots()[cls.slotIndexes[i]];
        if (slot.isSound())
            continue;
        const auto own = known ? (*known)[i] : scan::presentFacts(setDir + slot.file, slot.file);
        if (!own)
            continue;
        const auto installed = scan::presentFacts(modelsDir + slot.file, slot.file);
        if (!installed || !scan::sameLengthAndTime(*own, *installed))
            continue;
        // A model with another set's companions (or none where the set has them) is a
        // mixture, which no set names.
        if (!scan::companionsInstalled(slot, setDir, modelsDir))
            continue;
        s.board->setLabel(slot.index, setName, LabelColour::Blue);
    }
}

}  // namespace

void addSubfoldersSorted(const QString &folder, QStringList &dirlist)
{
    dirlist += scan::subfolders(folder, false);
    scan::sortNames(dirlist);
}

void listModelSets(const Session &s, const QString &classFolder, QStringList &dirlist)
{
    dirlist = scan::subfolders(paths::classDir(s.P(), classFolder), true);
    scan::sortNames(dirlist);
}

void scanModelSets(Session &s, QStringList &dirlist)
{
    for (const QString &classFolder : classFolders()) {
        listModelSets(s, classFolder, dirlist);
        // Alphabetical order: where several sets match an installed file, the last wins.
        for (const QString &setName : std::as_const(dirlist))
            offerModelSet(s, classFolder, setName);
    }
}

void scanModelSets(Session &s)
{
    QStringList dirlist;
    scanModelSets(s, dirlist);
}

void offerModelSet(Session &s, const QString &classFolder, const QString &setName)
{
    const QString setDir = paths::setDir(s.P(), classFolder, setName);
    for (const WeaponClass *cls : scan::classesInFolder(classFolder)) {
        s.status(cls->scanText);
        KnownFiles found;
        Q_ASSERT(cls->slotIndexes.size() <= qsizetype(found.size()));
        bool offered = false;
        for (int i = 0; i < cls->slotIndexes.size(); ++i) {
            const Slot &slot = allSlots()[cls->slotIndexes[i]];
            if (slot.isSound())
                continue;
            found[i] = scan::presentFacts(setDir + slot.file, slot.file);
            if (found[i]) {
                if (found[i]->readable)
                    s.library.add(slot.file, found[i]->length, found[i]->modifiedSeconds, setDir + slot.file);
                s.board->addEntry(slot.index, setName);
                offered = true;
                // Its companions are library files too, which the safety net need not keep.
                for (const Companion &c : slot.companions)
                    if (const auto comp = scan::presentFacts(setDir + c.name, c.name); comp && comp->readable)
                        s.library.add(c.name, comp->length, comp->modifiedSeconds, setDir + comp->storedName);
            }
        }
        // Matching looks at every model slot of the class, so once per class after the
        // set has been offered gives the same labels as once after every file found.
        if (offered)
            matchClass(s, *cls, setName, setDir, &found);
    }
}

void labelMatchingModels(Session &s, const QString &setName, const QString &classKey)
{
    if (const WeaponClass *cls = classByModelKey(classKey))
        matchClass(s, *cls, setName, paths::setDir(s.P(), cls->classFolder, setName), nullptr);
}

bool modelTimeMatchesInstalled(const Session &s, const QString &classFolder, const QString &setName, const QString &file)
{
    return scan::sameTime(paths::setDir(s.P(), classFolder, setName) + file, paths::modModelsDir(s.M()) + file);
}

}  // namespace kt
