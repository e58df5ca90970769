/*
 * Turns the entry list of an archive or folder into a plan: for each recognised game file its
 * class folder and its place inside a set, for the rest a reason for skipping. File names decide
 * the role, while the folders around a file decide its home, which is what later separates
 * variants. makePlan sorts a source by these rules; makeSharedPlan then replaces the result with a
 * strict reading for a shared loadout. groupSets makes sets out of the placements, the naming
 * functions name them and checkSetNames tests the names against each other and the disk. Sets
 * refer to placements by index, so the placement list must keep its order once groupSets has run.
 */
#include "plan.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/files.h"
#include "state/loadout_share.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace kt::library {

namespace {

const QLatin1String kSoundSub("sound/");
const QLatin1String kSpritesSub("sprites/");

// Every game file name of the catalogue, lower case, with what it is to the library.
const QHash<QString, GameFile> &gameFiles()
{
    // Built on the first call and kept for the rest of the run. It holds pointers to the
    // catalogue's classes, so those objects must stay where they are.
    static const QHash<QString, GameFile> table = [] {
        QHash<QString, GameFile> t;
        auto add = [&t](const QString &name, FileRole role, const WeaponClass *cls, const QString &caption) {
            const QString key = name.toLower();
            // The first entry for a name wins. When two classes use one file name, it belongs to
            // the class that classes() lists first; within a class, models come before companions
            // and companions before sprites.
            if (!t.contains(key))
                t.insert(key, GameFile{key, role, cls, caption});
        };
        for (const WeaponClass &c : classes()) {
            for (const Slot *s : c.modelSlots())
                add(s->file, FileRole::Model, &c, slotCaption(s->code));
            // "World model companion", "View model companion", "Silencer companion", ...
            for (const Slot *s : c.modelSlots()) {
                QString caption = slotCaption(s->code) + QStringLiteral(" companion");
                // The blank after "Model" exists only once " companion" is appended, so this turns
                // "World Model companion" into "World model companion" and leaves a caption
                // without that word alone.
                caption.replace(QLatin1String(" Model "), QLatin1String(" model "));
                for (const Companion &comp : s->companions)
                    add(comp.name, FileRole::Companion, &c, caption);
            }
            add(c.spriteDescription, FileRole::Sprite, &c, QStringLiteral("HUD sprite"));
            add(c.spriteFile, FileRole::Sprite, &c, QStringLiteral("HUD sprite"));
        }
        for (const Slot &s : allSlots())
            if (s.isSound()) {
                QString caption = slotCaption(s.code);  // "Regular Sound:" on the main window
                if (caption.endsWith(QLatin1Char(':')))
                    caption.chop(1);
                // A sound gets no class here: its name alone does not settle one, so makePlan
                // works the class out from the folders. Code that reads `cls` must rule out the
                // Sound role first.
                add(s.file, FileRole::Sound, nullptr, caption);
            }
        return t;
    }();
    return table;
}

bool isSubfolderName(const QString &name)
{
    return name.compare(QLatin1String("sound"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("sounds"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("sprites"), Qt::CaseInsensitive) == 0;
}

bool isModelsFolder(const QString &name) { return name.compare(QLatin1String("models"), Qt::CaseInsensitive) == 0; }

bool isSoundFolder(const QString &name)
{
    return name.compare(QLatin1String("sound"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("sounds"), Qt::CaseInsensitive) == 0;
}

// Declared ahead of its definition because homeOf needs it.
QString classFolderNamedBy(const QString &folderName);

// The folder a file belongs to: the one above where the game's own layout begins
// (models/, sound/, sound/<class or sound folder>/, sprites/, also nested as in
// models/sound/), else its own folder.
QStringList homeOf(const Entry &e)
{
    // Each round drops at least one folder, so the loop ends. Pack/models/sound loses "sound",
    // then "models", and gives Pack; Pack/sound/m4 loses both last folders at once and gives Pack
    // as well. A class folder that is not directly below a sound folder, as in Pack/m4, stays part
    // of the home.
    QStringList f = e.folders;
    for (;;) {
        const qsizetype n = f.size();
        if (n >= 1 && (isSubfolderName(f[n - 1]) || isModelsFolder(f[n - 1])))
            f.removeLast();
        else if (n >= 2 && isSoundFolder(f[n - 2]) && !classFolderNamedBy(f[n - 1]).isEmpty())
            f = f.mid(0, n - 2);
        else
            return f;
    }
}

// `home` is the folder `folder` or lies below it (paths joined by '/').
bool within(const QString &home, const QString &folder)
{
    // The check for '/' right after the prefix keeps Pack/AB from counting as lying below Pack/A.
    // An empty `folder` is the top of the source and holds everything. Letter case matters here.
    return folder.isEmpty() || home == folder ||
           (home.size() > folder.size() && home.startsWith(folder) && home[folder.size()] == QLatin1Char('/'));
}

// The class folder that a folder name names: a class folder (m4) or a sound folder
// (ithaca, sniper). Empty when it names none.
QString classFolderNamedBy(const QString &folderName)
{
    // The answer is the catalogue's own spelling of the class folder, not the archive's, so
    // callers can compare it exactly. A class folder name takes precedence over a sound folder
    // name.
    const QList<const WeaponClass *> direct = classesByFolder(folderName);
    if (!direct.isEmpty())
        return direct.first()->classFolder;
    const QString viaSound = classFolderForSoundFolder(folderName);
    const QList<const WeaponClass *> bySound = classesByFolder(viaSound);
    return bySound.isEmpty() ? QString() : bySound.first()->classFolder;
}

// The class of a class folder that has the sound slot (beretta, not akimbo).
const Slot *soundSlotOf(const QString &classFolder, bool silenced)
{
    // Several classes can share one class folder, and not each of them has to have the slot, so
    // all are tried in turn.
    for (const WeaponClass *c : classesByFolder(classFolder))
        if (const Slot *s = c->slot(silenced ? SlotCode::SL : SlotCode::S))
            return s;
    return nullptr;
}

// The file name of the first SL slot stands for the silenced sound. It is compared exactly with
// GameFile names, which are lower case, so the match depends on the catalogue writing this name in
// lower case too. An empty result means no slot is silenced.
const QString &silencedSoundName()
{
    static const QString name = [] {
        for (const Slot &s : allSlots())
            if (s.code == SlotCode::SL)
                return s.file;
        return QString();
    }();
    return name;
}

// Used only to shorten a name in proposeName. It holds bare endings such as ".gz", which
// archiveExtension does not accept alone, because compound endings are taken off one part at a
// time.
const QStringList kArchiveExtensions = {
    QStringLiteral(".zip"), QStringLiteral(".7z"),  QStringLiteral(".rar"), QStringLiteral(".tar"),
    QStringLiteral(".gz"),  QStringLiteral(".tgz"), QStringLiteral(".bz2"), QStringLiteral(".tbz2"),
    QStringLiteral(".tbz"), QStringLiteral(".xz"),  QStringLiteral(".txz"), QStringLiteral(".zst"),
    QStringLiteral(".lzma"), QStringLiteral(".tzst"), QStringLiteral(".tlz"),
};

// Folder names made into a part of a set name: separators, characters Windows drives
// refuse and control characters become blanks, runs of blanks one, leading dots and
// blanks and trailing dots go.
QString cleanText(QString s)
{
    // Blanks go in first, so that simplified() can merge them with their neighbours: "..a: b."
    // becomes "..a b.", then "a b.", then "a b".
    for (QChar &c : s)
        if (QStringLiteral("\\/:*?\"<>|").contains(c) || c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    s = s.simplified();
    while (s.startsWith(QLatin1Char('.')))
        s = s.mid(1).trimmed();
    while (s.endsWith(QLatin1Char('.')))
        s = s.chopped(1).trimmed();
    // checkSetName refuses ".." anywhere in a name, so inner runs shrink to one dot. One pass may
    // not be enough: "a....b" becomes "a..b" and then "a.b".
    while (s.contains(QLatin1String("..")))
        s.replace(QLatin1String(".."), QLatin1String("."));
    return s;
}

// A text made into a set name; "" when nothing usable is left.
QString cleanName(const QString &text)
{
    const QString s = cleanText(text);
    // Cleaning cannot cure every problem: a reserved name such as the standard set's own still
    // fails checkSetName, and gives "" so that the caller falls back to something else.
    return checkSetName(s).isEmpty() ? s : QString();
}

// A variant's name: at most 64 characters, so that base and variant fit a folder name.
QString variantText(const QString &text)
{
    QString s = cleanText(text);
    // 64 UTF-16 units take at most 192 bytes in UTF-8. With " - " that leaves a base name at least
    // 60 of the 255 bytes checkSetName allows, before any " (2)" is added.
    if (s.size() > 64) {
        s.truncate(64);
        // The cut can fall inside a surrogate pair; the orphaned first half would not be valid
        // text, so it goes too.
        if (s.back().isHighSurrogate())
            s.chop(1);
        s = s.trimmed();
    }
    return s;
}

}  // namespace

QString archiveExtension(const QString &fileName)
{
    // A compound ending is caught whole: "pack.tar.gz" gives "tar.gz", since "gz" alone is no
    // alternative. A plain "notes.gz" and a bare ".zip" with nothing before the dot give an empty
    // text.
    static const QRegularExpression archive(
        QStringLiteral("^.+\\.(zip|7z|rar|tar|tgz|tbz2?|txz|tzst|tlz|tar\\.(gz|bz2|xz|zst|lz4|lzma))$"),
        QRegularExpression::CaseInsensitiveOption);
    return archive.match(fileName).captured(1).toLower();
}

const GameFile *gameFileByName(const QString &fileName)
{
    // The pointer leads into the static table, so it stays valid for the whole run; null means the
    // name is no game file.
    const auto &t = gameFiles();
    auto it = t.constFind(fileName.toLower());
    return it == t.constEnd() ? nullptr : &*it;
}

bool isCandidate(const Entry &e)
{
    // Only a size of exactly 0 counts as empty. A negative size, which sizeText shows as "?",
    // passes both this test and the picture limit.
    return e.kind == EntryKind::File && e.size != 0 && !e.encrypted &&
           (gameFileByName(e.name) || (isSetPictureName(e.name) && e.size <= kMaxSetPictureBytes));
}

namespace {

// A set picture of entry `i` (`e`) in the set of `classFolder` whose folder is `home`,
// under its own name in lower case.
Placement setPicturePlacement(int i, const Entry &e, const QString &classFolder, const QString &className,
                              const QString &home)
{
    // The picture lands at the top of its set, not in a subfolder. `home` is the picture's own
    // home and not that of the file it accompanies, so a picture above all variant folders is
    // later given to each variant by groupSets.
    Placement p;
    p.entry = i;
    p.classFolder = classFolder;
    p.className = className;
    p.slotCaption = kSetPictureCaption;
    p.home = home;
    p.relTarget = e.name.toLower();
    return p;
}

// A set picture goes with the sets whose files lie in its folder or below it, one copy
// for each class; one beside no set's files is left out.
void placeSetPictures(Plan &plan, const QList<int> &pictures)
{
    // Needs the placements of the game files, so it must run after them; a picture listed first in
    // the archive would otherwise find nothing beside it.
    for (int i : pictures) {
        const Entry &e = plan.entries[i];
        if (e.size > kMaxSetPictureBytes) {
            plan.skipped.append({e.path, QStringLiteral("a set picture larger than %1").arg(sizeText(kMaxSetPictureBytes))});
            continue;
        }
        const QString home = homeOf(e).join(QLatin1Char('/'));
        QList<const Placement *> classes;  // the first file of each class folder
        for (const Placement &p : std::as_const(plan.placements))
            if (!p.classFolder.isEmpty() && within(p.home, home) &&
                std::none_of(classes.cbegin(), classes.cend(),
                             [&](const Placement *c) { return c->classFolder == p.classFolder; }))
                classes.append(&p);
        if (classes.isEmpty()) {
            plan.skipped.append({e.path, QStringLiteral("a set picture with no set's files beside it")});
            continue;
        }
        // `classes` points into plan.placements, and appending to that list may move its elements.
        // The placements are therefore copied before the first append.
        const QList<Placement> beside = [&] {
            QList<Placement> out;
            for (const Placement *c : std::as_const(classes))
                out.append(*c);
            return out;
        }();
        for (const Placement &c : beside)
            plan.placements.append(setPicturePlacement(i, e, c.classFolder, c.className, home));
    }
}

}  // namespace

Plan makePlan(const QString &source, const QString &sourceName, bool folder, const QList<Entry> &entries)
{
    Plan plan;
    plan.source = source;
    plan.sourceName = sourceName;
    plan.entries = entries;

    // Which class folders' models each archive folder holds, for sounds beside them.
    QHash<QString, QSet<QString>> modelsIn;
    // A pass of its own, because a sound may be listed before the models that tell its class. Only
    // models and companions count: sprites are left out and sounds have no class.
    for (const Entry &e : entries) {
        if (e.kind != EntryKind::File)
            continue;
        const GameFile *g = gameFileByName(e.name);
        if (g && g->cls && g->role != FileRole::Sprite)
            modelsIn[homeOf(e).join(QLatin1Char('/'))].insert(g->cls->classFolder);
    }

    QSet<QString> seen;  // entry paths met so far
    QList<int> pictures;  // set pictures (preview.png, ...)
    for (int i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        if (e.kind != EntryKind::Folder) {
            // The key is made of the folders and the name, compared with letter case. It is
            // recorded before the kind is looked at, so a link also claims its path, and a later
            // file of the same path is skipped as a second entry.
            const QString key = (e.folders + QStringList{e.name}).join(QLatin1Char('/'));
            if (seen.contains(key)) {
                plan.skipped.append({e.path, kSecondEntry});
                continue;
            }
            seen.insert(key);
        }
        switch (e.kind) {
        case EntryKind::Folder:
            continue;
        case EntryKind::Link:
            plan.skipped.append({e.path, QStringLiteral("a link")});
            continue;
        case EntryKind::Special:
            plan.skipped.append({e.path, QStringLiteral("not a plain file")});
            continue;
        case EntryKind::File:
            break;
        }
        const GameFile *g = gameFileByName(e.name);
        if (!g && isSetPictureName(e.name)) {
            if (e.size == 0)
                plan.skipped.append({e.path, kEmptyFile});
            else
                pictures.append(i);  // placed once the sets' files are known
            continue;
        }
        if (!g) {
            plan.skipped.append({e.path, QStringLiteral("not a game file name")});
            continue;
        }
        if (e.size == 0) {
            plan.skipped.append({e.path, kEmptyFile});
            continue;
        }
        Placement p;
        p.entry = i;
        p.slotCaption = g->slotCaption;
        p.home = homeOf(e).join(QLatin1Char('/'));
        if (g->role != FileRole::Sound) {
            p.classFolder = g->cls->classFolder;
            p.className = g->cls->displayName;
            p.relTarget = (g->role == FileRole::Sprite ? QString(kSpritesSub) : QString()) + g->name;
            plan.placements.append(p);
            continue;
        }
        // The class comes from the nearest folder that names one, else from the models beside the
        // sound, else it stays open.
        p.sound = true;
        p.silenced = g->name == silencedSoundName();
        p.relTarget = QString(kSoundSub) + g->name;
        // A folder on the path that names a class, nearest first.
        QString cls;
        for (int f = e.folders.size() - 1; f >= 0 && cls.isEmpty(); --f)
            cls = classFolderNamedBy(e.folders[f]);
        if (cls.isEmpty()) {
            // The neighbours decide only when they all belong to one class folder. With models of
            // two classes in the same home the sound stays without a class; placeSound can still
            // assign one from soundChoices, and until then groupSets passes it over.
            const QSet<QString> beside = modelsIn.value(p.home);
            if (beside.size() == 1)
                cls = *beside.cbegin();
        }
        // A class folder can be named and still lack the slot for this kind of sound. Placing the
        // file there would put it where no selector looks, so it is skipped with the class in the
        // message.
        if (!cls.isEmpty() && !soundSlotOf(cls, p.silenced)) {
            plan.skipped.append({e.path, QStringLiteral("the ") + cls + QStringLiteral(" class has no ") +
                                             (p.silenced ? QStringLiteral("silenced sound") : QStringLiteral("fire sound"))});
            continue;
        }
        placeSound(p, cls);
        plan.placements.append(p);
    }
    // Pictures come last on purpose: they attach to placements, including the sounds that got a
    // class above.
    placeSetPictures(plan, pictures);
    plan.proposedName = proposeName(sourceName, folder, entries);
    return plan;
}

// Expects a plan that already has its entries, and rebuilds only placements and skips from them;
// source, entries and proposed name stay. Unlike makePlan it infers nothing from neighbours: each
// file has to lie at class folder/set folder/its place in the set.
void makeSharedPlan(Plan &plan, const QString &loadoutName, const QByteArray &loadoutText)
{
    plan.sharedLoadout = loadoutName;
    plan.sharedLoadoutText = loadoutText;
    plan.placements.clear();
    plan.skipped.clear();
    const QStringList folders = classFolders();
    QSet<QString> seen;  // entry paths met so far
    for (int i = 0; i < plan.entries.size(); ++i) {
        const Entry &e = plan.entries[i];
        const QStringList &f = e.folders;
        // Folders and the files directly in the loadout's own folder are no set files, so they are
        // passed over without a skip message.
        if (e.kind == EntryKind::Folder || (f.size() == 1 && f[0] == kSharedLoadoutFolder))
            continue;
        const QString key = (f + QStringList{e.name}).join(QLatin1Char('/'));
        const GameFile *g = gameFileByName(e.name);
        QString why;
        // A set's own picture, beside its files in the set folder.
        if (!g && isSetPictureName(e.name) && !seen.contains(key) && e.kind == EntryKind::File && f.size() == 2 &&
            folders.contains(f[0]) && e.size != 0 && e.size <= kMaxSetPictureBytes) {
            seen.insert(key);
            const QList<const WeaponClass *> owners = classesByFolder(f[0]);
            plan.placements.append(setPicturePlacement(i, e, f[0], owners.isEmpty() ? f[0] : owners.first()->displayName,
                                                       f[0] + QLatin1Char('/') + f[1]));
            continue;
        }
        if (seen.contains(key))
            why = kSecondEntry;
        else if (e.kind != EntryKind::File)
            why = QStringLiteral("not a plain file");
        else if (f.size() < 2 || !folders.contains(f[0]))
            why = QStringLiteral("outside the class and set folders of the shared loadout");
        else if (!g)
            why = QStringLiteral("not a game file name");
        else if (e.size == 0)
            why = kEmptyFile;
        // The chain above does more than pick a message. When `why` is empty there are at least
        // two folders and `g` is not null, and the code below uses f[0], f[1] and `g` without
        // testing them again.
        seen.insert(key);
        if (!why.isEmpty()) {
            plan.skipped.append({e.path, why});
            continue;
        }
        Placement p;
        p.entry = i;
        p.slotCaption = g->slotCaption;
        p.home = f[0] + QLatin1Char('/') + f[1];
        if (g->role == FileRole::Sound) {
            p.sound = true;
            p.silenced = g->name == silencedSoundName();
            p.relTarget = QString(kSoundSub) + g->name;
            // When the class folder lacks the slot, the class is left empty. The comparison with
            // f[0] below then fails and the file is skipped.
            placeSound(p, soundSlotOf(f[0], p.silenced) ? f[0] : QString());
        } else {
            p.classFolder = g->cls->classFolder;
            p.className = g->cls->displayName;
            p.relTarget = (g->role == FileRole::Sprite ? QString(kSpritesSub) : QString()) + g->name;
        }
        // Only a file where the program looks for it in the set: the set comes back as it was.
        const QString below = (f.mid(2) + QStringList{e.name}).join(QLatin1Char('/'));
        // For m4/Desert/sound/x.wav, `below` is "sound/x.wav" and has to equal relTarget apart
        // from letter case. A model that belongs to another class folder fails on the first half
        // of the test, one in a deeper subfolder on the second.
        if (p.classFolder != f[0] || below.compare(p.relTarget, Qt::CaseInsensitive) != 0) {
            plan.skipped.append({e.path, QStringLiteral("not where a set of the program keeps this file")});
            continue;
        }
        plan.placements.append(p);
    }
}

// The class folders that can take this sound, in catalogue order; a silenced sound is offered only
// to those with a silenced slot.
QStringList soundChoices(const Placement &p)
{
    QStringList out;
    for (const QString &folder : classFolders())
        if (soundSlotOf(folder, p.silenced))
            out.append(folder);
    return out;
}

// Reads `p.silenced`, so that must be set first. An empty class folder marks the sound as
// unassigned, and calling this again moves it to another class. The name shown is that of the
// class owning the slot, not merely the first in the folder.
void placeSound(Placement &p, const QString &classFolder)
{
    p.classFolder = classFolder;
    const Slot *s = classFolder.isEmpty() ? nullptr : soundSlotOf(classFolder, p.silenced);
    p.className = s ? s->cls->displayName : QString();
}

// The sets come back without names; each has its class folder, a variant text and indexes into
// plan.placements. Placements without a class are in none of them.
QList<NewSet> groupSets(const Plan &plan)
{
    if (plan.shared()) {
        // A shared loadout's sets as they were: one per class and set folder.
        QList<NewSet> sets;
        QHash<QString, int> setOf;  // home -> index into sets
        QHash<QString, QSet<QString>> targets;
        for (int i = 0; i < plan.placements.size(); ++i) {
            const Placement &p = plan.placements[i];
            if (p.classFolder.isEmpty() || targets[p.home].contains(p.relTarget.toLower()))
                continue;
            targets[p.home].insert(p.relTarget.toLower());
            if (!setOf.contains(p.home)) {
                setOf.insert(p.home, int(sets.size()));
                // In a shared plan `home` is "class/set", so cutting the class folder and the
                // slash leaves the set's old name: "m4/Desert" gives "Desert". nameSharedSets
                // starts from this variant text.
                sets.append(NewSet{p.classFolder, p.home.mid(p.classFolder.size() + 1), {}, {}});
            }
            sets[setOf.value(p.home)].placements.append(i);
        }
        return sets;
    }
    // Per class folder: which homes hold each target.
    QMap<QString, QMap<QString, QStringList>> homesOf;  // class -> target -> homes
    // One target in two homes is what makes variants: if Pack/A and Pack/B both hold the same
    // model file, both homes become variants. A class whose targets each have a single home stays
    // one set, even when its files are spread over several folders.
    for (const Placement &p : plan.placements) {
        if (p.classFolder.isEmpty())
            continue;
        QStringList &homes = homesOf[p.classFolder][p.relTarget];
        if (!homes.contains(p.home))
            homes.append(p.home);
    }
    QList<NewSet> sets;
    for (const QString &classFolder : classFolders()) {
        if (!homesOf.contains(classFolder))
            continue;
        QStringList variantHomes;
        for (const QStringList &homes : std::as_const(homesOf[classFolder]))
            if (homes.size() > 1)
                for (const QString &h : homes)
                    if (!variantHomes.contains(h))
                        variantHomes.append(h);
        // Sorted without regard to letter case, so that the order of the sets, and which of two
        // equal names gets the number, does not follow the order of the entries.
        std::sort(variantHomes.begin(), variantHomes.end(),
                  [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });

        // Variant names: each home's path below the folder all variants share.
        QStringList common;
        if (!variantHomes.isEmpty()) {
            // Starts with the first home's whole path and shortens it against each home.
            // Pack/Black/HD and Pack/White share only Pack, so the variants are called "Black -
            // HD" and "White".
            common = variantHomes.first().split(QLatin1Char('/'), Qt::SkipEmptyParts);
            for (const QString &h : std::as_const(variantHomes)) {
                const QStringList parts = h.split(QLatin1Char('/'), Qt::SkipEmptyParts);
                int n = 0;
                while (n < common.size() && n < parts.size() && common[n] == parts[n])
                    ++n;
                common = common.mid(0, n);
            }
        }
        QStringList variantNames;  // cleaned, no two alike in letter case
        // A variant that is itself the shared folder gets an empty name, and nameSets then gives
        // it the base name alone. Cleaning can make two folders alike: "a:b" and "a?b" both become
        // "a b", so the second is called "a b (2)".
        for (const QString &home : std::as_const(variantHomes)) {
            const QString text =
                variantText(home.split(QLatin1Char('/'), Qt::SkipEmptyParts).mid(common.size()).join(QStringLiteral(" - ")));
            QString name = text;
            for (int n = 2; variantNames.contains(name, Qt::CaseInsensitive); ++n)
                name = text + QStringLiteral(" (%1)").arg(n);
            variantNames.append(name);
        }

        // The variant a file belongs to: the nearest variant folder holding it; -1 for a
        // file above every variant folder (it goes to each), -2 for one beside them.
        auto ownerOf = [&variantHomes](const QString &home) {
            int owner = -1;
            // Variant homes can be nested, so the longest match wins: with Pack and Pack/Black as
            // variants, a file in Pack/Black belongs to the latter only.
            for (int v = 0; v < variantHomes.size(); ++v)
                if (within(home, variantHomes[v]) && (owner < 0 || variantHomes[v].size() > variantHomes[owner].size()))
                    owner = v;
            if (owner >= 0)
                return owner;
            // With variants Pack/A and Pack/B, a file in Pack gives -1 because both lie below it.
            // One in Pack/Docs gives -2, enters neither set and is reported by leftOut.
            for (const QString &v : variantHomes)
                if (!within(v, home))
                    return -2;
            return -1;
        };

        // Without variants a single set takes all files of the class; the owner is then fixed at
        // 0, so the first pass collects everything and the second nothing.
        const qsizetype count = variantHomes.isEmpty() ? 1 : variantHomes.size();
        for (int v = 0; v < count; ++v) {
            NewSet set;
            set.classFolder = classFolder;
            set.variant = variantHomes.isEmpty() ? QString() : variantNames[v];
            QSet<QString> targets;
            // The variant's own files first, then the files above every variant.
            for (int pass = 0; pass < 2; ++pass)
                for (int i = 0; i < plan.placements.size(); ++i) {
                    const Placement &p = plan.placements[i];
                    if (p.classFolder != classFolder)
                        continue;
                    const int owner = variantHomes.isEmpty() ? 0 : ownerOf(p.home);
                    if ((pass == 0 && owner != v) || (pass == 1 && owner != -1))
                        continue;
                    // Two homes with the same target are both variant homes, so a clash here comes
                    // from one home, as with Pack/x.mdl and Pack/models/x.mdl, which both have the
                    // home Pack.
                    if (targets.contains(p.relTarget))
                        continue;  // the same name twice in one folder: the first counts
                    targets.insert(p.relTarget);
                    set.placements.append(i);
                }
            sets.append(set);
        }
    }
    return sets;
}

// Unlike nameSets this settles clashes by itself, set by set, so a shared loadout's sets can get
// different numbers.
void nameSharedSets(const QString &P, QList<NewSet> &sets)
{
    for (int i = 0; i < sets.size(); ++i) {
        NewSet &s = sets[i];
        // A name is taken when an earlier set in this list has it in the same class folder or the
        // disk does. Only sets before `i` are compared, since later ones have no final name yet;
        // this is why the sets are named in order. If "Desert" exists, the next tries are "Desert
        // (2)" and "Desert (3)".
        auto taken = [&](const QString &name) {
            for (int j = 0; j < i; ++j)
                if (sets[j].classFolder == s.classFolder && sets[j].name.compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            return nameTaken(P, s.classFolder, name);
        };
        s.name = s.variant;
        for (int n = 2; taken(s.name); ++n)
            s.name = s.variant + QStringLiteral(" (%1)").arg(n);
    }
}

// Base "Pack" and variant "Black" give "Pack - Black". Nothing is checked here, so checkSetNames
// has to pass the result before it is used.
void nameSets(QList<NewSet> &sets, const QString &base)
{
    for (NewSet &s : sets)
        s.name = s.variant.isEmpty() ? base : base + QStringLiteral(" - ") + s.variant;
}

// Returns the first problem as a sentence, or an empty text for a usable name. cleanName relies on
// this too, so a rule added here also narrows the names proposed for a source.
QString checkSetName(const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("The name is blank.");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("The name may not hold / or \\.");
    if (name.contains(QLatin1String("..")))
        return QStringLiteral("The name may not hold \"..\".");
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("The name may not start with a dot.");
    // Compared without outer blanks and letter case, so a reserved name cannot slip through by
    // being padded or capitalised differently.
    if (name.trimmed().compare(kDefaultSetName, Qt::CaseInsensitive) == 0)
        return QStringLiteral("\"") + kDefaultSetName + QStringLiteral("\" is the standard set's name.");
    for (const QString &entry : {kDefaultEntry, QStringLiteral("-- Original --")})
        if (name.trimmed().compare(entry, Qt::CaseInsensitive) == 0)
            return QStringLiteral("\"") + entry + QStringLiteral("\" is an entry every selector has already.");
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("The name may not hold control characters.");
    if (name != name.trimmed())
        return QStringLiteral("The name may not start or end with a blank.");
    if (const QString problem = windowsNameProblem(name, QStringLiteral("The name")); !problem.isEmpty())
        return problem;
    // The limit is counted in UTF-8 bytes, as Linux file systems commonly do, and not in
    // characters: a name of 128 two-byte letters comes to 256 bytes and is refused.
    if (name.toUtf8().size() > 255)
        return QStringLiteral("The name is too long.");
    return QString();
}

// Reports the first problem only, so the caller has to check again after each change. It reads the
// disk as it is at the moment of the call.
QString checkSetNames(const QString &P, const QList<NewSet> &sets)
{
    for (int i = 0; i < sets.size(); ++i) {
        const NewSet &s = sets[i];
        const QString problem = checkSetName(s.name);
        if (!problem.isEmpty())
            return QStringLiteral("\"") + s.name + QStringLiteral("\": ") + problem;
        // Only sets of the same class folder can collide; "Desert" may be used once in each class
        // folder. Letter case is ignored.
        for (int j = 0; j < i; ++j)
            if (sets[j].classFolder == s.classFolder && sets[j].name.compare(s.name, Qt::CaseInsensitive) == 0)
                return QStringLiteral("Two new sets of the class folder ") + s.classFolder + QStringLiteral(" are named \"") +
                       sets[j].name + QStringLiteral("\" and \"") + s.name + QStringLiteral("\"; give one of them another name.");
        if (nameTaken(P, s.classFolder, s.name))
            return QStringLiteral("The class folder ") + s.classFolder + QStringLiteral(" already holds a set \"") + s.name +
                   QStringLiteral("\"; sets are never merged or overwritten. Choose another name.");
    }
    return QString();
}

// Explains placements that have a class but ended up in no set. Sounds without a class are not
// reported here.
QList<Skipped> leftOut(const Plan &plan, const QList<NewSet> &sets)
{
    QSet<int> used;
    for (const NewSet &s : sets)
        for (int i : s.placements)
            used.insert(i);
    QList<Skipped> out;
    for (int i = 0; i < plan.placements.size(); ++i) {
        const Placement &p = plan.placements[i];
        if (p.classFolder.isEmpty() || used.contains(i))
            continue;
        bool second = false;
        // A used file with the same class, target and home means this one lost to it in groupSets.
        // Otherwise it had no variant to go to.
        for (int j : std::as_const(used)) {
            const Placement &q = plan.placements[j];
            second = second || (q.classFolder == p.classFolder && q.relTarget == p.relTarget && q.home == p.home);
        }
        out.append({plan.entries[p.entry].path, second ? QStringLiteral("a second file of that name in its set (the first counts)")
                                                       : QStringLiteral("beside the variant folders, in none of them")});
    }
    return out;
}

QString proposeName(const QString &sourceName, bool folder, const QList<Entry> &entries)
{
    QString base = sourceName;
    // Repeats until a full pass strips nothing: "skins.tar.gz" loses ".gz", then ".tar", and
    // leaves "skins". The size test keeps at least one character, so a file called just ".zip" is
    // not emptied. A folder's name is never shortened.
    for (bool stripped = !folder; stripped;) {
        stripped = false;
        for (const QString &ext : kArchiveExtensions)
            if (base.size() > ext.size() && base.endsWith(ext, Qt::CaseInsensitive)) {
                base.chop(ext.size());
                stripped = true;
            }
    }
    // "name.part1" of a rar in volumes
    if (!folder)
        base.remove(QRegularExpression(QStringLiteral("\\.part\\d+$"), QRegularExpression::CaseInsensitiveOption));
    const QString cleaned = cleanName(base);
    if (!cleaned.isEmpty())
        return cleaned;
    // An archive whose name gives nothing usable: the one top folder it keeps
    // everything in, when there is one.
    QString top;
    bool one = !folder && !entries.isEmpty();
    for (const Entry &e : entries) {
        // A file at the top level has no first folder, which rules out a single top folder just as
        // a second, different one does. A folder entry at the top level counts by its own name.
        const QString first = e.folders.isEmpty() ? (e.kind == EntryKind::Folder ? e.name : QString()) : e.folders.first();
        if (first.isEmpty() || (!top.isEmpty() && first != top)) {
            one = false;
            break;
        }
        top = first;
    }
    const QString fromTop = one ? cleanName(top) : QString();
    return fromTop.isEmpty() ? QStringLiteral("New set") : fromTop;
}

bool nameTaken(const QString &P, const QString &classFolder, const QString &name)
{
    // The folder is listed and compared without letter case, because on a case-sensitive disk
    // asking for "desert" would miss an existing "Desert". The name is appended directly to `dir`,
    // which therefore has to end with a separator.
    const QString dir = paths::classDir(P, classFolder);
    for (const fs::Item &item : fs::listItems(dir, fs::Filter::Directory))
        if (item.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    // A plain file of that name is in the way as well.
    return !fs::storedName(dir + name, fs::Filter::Directory).isEmpty();
}

// The number goes on the base, so all variants move together. If only "Pack - White" is taken, the
// answer is "Pack (2)", giving "Pack (2) - Black" and "Pack (2) - White". The sets passed in are
// not changed.
QString firstFreeBase(const QString &P, const QList<NewSet> &sets, const QString &base)
{
    auto free = [&](const QString &candidate) {
        QList<NewSet> named = sets;
        nameSets(named, candidate);
        for (const NewSet &s : named)
            if (nameTaken(P, s.classFolder, s.name))
                return false;
        return true;
    };
    if (free(base))
        return base;
    for (int n = 2;; ++n) {
        const QString candidate = base + QStringLiteral(" (%1)").arg(n);
        if (free(candidate))
            return candidate;
    }
}

// Steps of 1024 with one decimal: 1536 gives "1.5 KB" and 1048576 gives "1.0 MB". Rounding comes
// after the unit is chosen, so one byte less than that reads "1024.0 KB". A negative size means it
// is not known.
QString sizeText(qint64 bytes)
{
    if (bytes < 0)
        return QStringLiteral("?");
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < (1 << 20))
        return QString::number(bytes / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(bytes / double(1 << 20), 'f', 1) + QStringLiteral(" MB");
}

}  // namespace kt::library
