// kitrack-demo-tree: lays out a demo installation for trying the program without the
// game: a program folder with a copy of the program, its readme and a small library,
// beside a stand-in game folder whose hl.exe only notes how it was started. Every model
// file in it is a real studio model of a weapon, in its set's colours (weapon_models.h).
//
//   kitrack-demo-tree [--first-run] [--reset] --program <kitrack> --readme <readme.txt>
//                     [--desktop <folder>] <demo folder>
//
// --desktop copies the desktop files (icon, desktop file, AppStream data) into the
// program folder's desktop/, as an installation has them, so the menu entry the program
// writes shows its icon. An existing demo is kept (only the program, the readme and the
// desktop files are refreshed) unless
// --reset is given; --first-run always lays out afresh, without kitrack.ini and with
// the player's own files installed, ready for the first-run backup.
#include "support/tree.h"
#include "weapon_models.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <exception>

using namespace kt;

namespace {

// Marks a folder as a demo tree, so --reset never wipes anything else.
const QString kMarker = QStringLiteral(".kitrack-demo");

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

const char *const kUsage =
    "usage: kitrack-demo-tree [--first-run] [--reset] --program <kitrack> --readme <readme.txt> [--desktop <folder>] "
    "<demo folder>\n";

// The stand-in game: appends one line per start to hl.log beside it.
const char *const kGameScript =
    "#!/bin/sh\n"
    "# Stand-in for the game's hl.exe: notes when, in which folder and with which\n"
    "# arguments it was started, one line per start, in hl.log beside it.\n"
    "log=\"$(cd \"$(dirname \"$0\")\" && pwd)/hl.log\"\n"
    "{\n"
    "  printf '%s  folder: %s  arguments:' \"$(date '+%Y-%m-%d %H:%M:%S')\" \"$(pwd)\"\n"
    "  for a in \"$@\"; do printf ' [%s]' \"$a\"; done\n"
    "  printf '\\n'\n"
    "} >> \"$log\"\n";

void makeExecutable(const QString &path)
{
    QFile f(path);
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

// A copy, not a link: the program takes its folder from its own real path.
void copyProgram(const QString &program, const QString &P)
{
    const QByteArray bytes = tree::readFile(program);
    if (bytes.isEmpty())
        throw std::runtime_error("cannot read the program " + program.toStdString());
    const QString target = P + QStringLiteral("kitrack");
    QFile::remove(target);
    tree::writeFile(P, QStringLiteral("kitrack"), bytes, tree::mtimeOf(program));
    makeExecutable(target);
}

// The desktop files (the icon the menu entry names among them) into {P}desktop/, as an
// installation has them.
void copyDesktopFiles(const QString &from, const QString &P)
{
    const QFileInfoList files = QDir(from).entryInfoList(QDir::Files);
    if (files.isEmpty())
        throw std::runtime_error("no desktop files in " + from.toStdString());
    for (const QFileInfo &f : files)
        tree::writeFile(P, QStringLiteral("desktop/") + f.fileName(), tree::readFile(f.absoluteFilePath()),
                        tree::mtimeOf(f.absoluteFilePath()));
}

void copyReadme(const QString &readme, const QString &P)
{
    const QByteArray bytes = tree::readFile(readme);
    if (bytes.isEmpty())
        throw std::runtime_error("cannot read the readme " + readme.toStdString());
    tree::writeFile(P, kReadmeFileName, bytes, tree::mtimeOf(readme));
}

// The colours of the sample sets, of the file of unknown origin and of the player's own
// models before the first run.
const demo::Scheme kDesertTan{QStringLiteral("Desert Tan"), {62, 56, 40},  {205, 188, 142}, {34, 44, 24},
                              {112, 126, 80},              {80, 66, 42},  {200, 172, 120}, {52, 60, 36},
                              {140, 150, 104}};
const demo::Scheme kBowie{QStringLiteral("Bowie"), {88, 88, 94},  {238, 238, 244}, {58, 28, 10}, {176, 112, 60},
                          {92, 62, 12},             {236, 196, 96}, {60, 40, 30},  {150, 110, 80}};
const demo::Scheme kChrome{QStringLiteral("Chrome"), {84, 94, 116}, {246, 250, 255}, {52, 10, 10}, {156, 62, 42},
                           {70, 80, 100},             {220, 230, 245}, {22, 30, 60}, {90, 110, 170}};
const demo::Scheme kSawnOff{QStringLiteral("Sawed-off"), {20, 24, 46},  {104, 114, 156}, {50, 24, 10},
                            {164, 96, 50},               {56, 28, 12}, {172, 104, 56}, {70, 30, 24},
                            {170, 80, 60},               true};
const demo::Scheme kGoldPlated{QStringLiteral("Gold Plated"), {92, 62, 10},  {252, 214, 104}, {10, 10, 10},
                               {80, 72, 60},                  {120, 84, 20}, {240, 200, 110}, {40, 20, 50},
                               {120, 80, 150}};
const demo::Scheme kUnknownOrigin{QStringLiteral("unknown"), {62, 10, 62},  {224, 84, 224}, {20, 60, 20},
                                  {90, 220, 90},               {70, 20, 90}, {200, 120, 250}, {60, 10, 40},
                                  {180, 60, 140}};
const demo::Scheme kPlayersOwn{QStringLiteral("own"), {10, 50, 52},  {84, 204, 192}, {40, 30, 10},
                               {150, 120, 60},          {20, 70, 80}, {110, 190, 220}, {30, 40, 60},
                               {110, 130, 170}};

// Whether `file` is the textures companion of another file of `files` ("w_knifet.mdl"
// beside "w_knife.mdl").
bool isCompanionIn(const QString &file, const QStringList &files)
{
    return file.endsWith(QLatin1String("t.mdl"), Qt::CaseInsensitive) &&
           files.contains(file.chopped(5) + QStringLiteral(".mdl"), Qt::CaseInsensitive);
}

// The companion of `file` among `files` ("w_knifet.mdl" for "w_knife.mdl"), in the letter
// case `files` has it; empty when there is none.
QString companionIn(const QString &file, const QStringList &files)
{
    const QString wanted = file.chopped(4) + QStringLiteral("t.mdl");
    for (const QString &f : files)
        if (f.compare(wanted, Qt::CaseInsensitive) == 0)
            return f;
    return {};
}

// A set's models (and their companions) of the given files, in its colours.
void setModels(demo::ModelFileWriter &models, const QString &P, const QString &setDir, const QStringList &files,
               const demo::Scheme &scheme, qint64 mtime)
{
    for (const QString &f : files) {
        if (isCompanionIn(f, files))
            continue;
        const QString companion = companionIn(f, files);
        models.write(P, setDir + f, companion.isEmpty() ? QString() : setDir + companion, scheme, mtime);
    }
}

void setSound(const QString &P, const QString &rel, int samples, int tone, qint64 mtime)
{
    tree::writeFile(P, rel, tree::makeWave(samples, tone), mtime);
}

void setSprites(const QString &P, const QString &setDir, const WeaponClass &c, const QString &setName, qint64 mtime)
{
    tree::writeFile(P, setDir + QStringLiteral("sprites/") + c.spriteDescription,
                    QStringLiteral("// HUD sprites of %1 (%2), a demo stand-in\n").arg(c.displayName, setName).toLatin1(),
                    mtime);
    tree::writeSized(P, setDir + QStringLiteral("sprites/") + c.spriteFile, 700 + setName.size() * 7, mtime, 'h');
}

void addSampleSets(demo::ModelFileWriter &models, const QString &P)
{
    const qint64 t = tree::kBaseTime + 86400;
    const WeaponClass &m4 = *classByCode(QStringLiteral("m4"));
    const WeaponClass &shotgun = *classByCode(QStringLiteral("shotgun"));
    const WeaponClass &hc = *classByCode(QStringLiteral("hc"));

    // The m4 view model a player drops in: the classic first set.
    setModels(models, P, QStringLiteral("m4/Desert Tan/"), {QStringLiteral("v_m4.mdl")}, kDesertTan, t);
    setSprites(P, QStringLiteral("m4/Desert Tan/"), m4, QStringLiteral("Desert Tan"), t);
    setSound(P, QStringLiteral("m4/Desert Tan/sound/fire.wav"), 5200, 660, t);

    // A whole knife, its companion with the capital T many models come with.
    setModels(models, P, QStringLiteral("knife/Bowie/"),
              {QStringLiteral("v_knife.mdl"), QStringLiteral("w_knife.mdl"), QStringLiteral("w_knifeT.mdl"),
               QStringLiteral("p_knife.mdl")},
              kBowie, t + 60);

    // One beretta folder set serving the beretta and the akimbo tabs at once.
    setModels(models, P, QStringLiteral("beretta/Chrome/"),
              {QStringLiteral("v_beretta.mdl"), QStringLiteral("w_beretta.mdl"), QStringLiteral("w_berettaT.mdl"),
               QStringLiteral("v_akimbob.mdl"), QStringLiteral("p_akimbob.mdl")},
              kChrome, t + 120);
    setSound(P, QStringLiteral("beretta/Chrome/sound/fire.wav"), 4100, 880, t + 120);
    setSound(P, QStringLiteral("beretta/Chrome/sound/sl_fire.wav"), 3300, 330, t + 120);

    setModels(models, P, QStringLiteral("shotgun/Sawed-off/"), {QStringLiteral("v_ithaca.mdl")}, kSawnOff, t + 180);
    setSprites(P, QStringLiteral("shotgun/Sawed-off/"), shotgun, QStringLiteral("Sawed-off"), t + 180);
    setSound(P, QStringLiteral("shotgun/Sawed-off/sound/fire.wav"), 7700, 150, t + 180);

    setModels(models, P, QStringLiteral("handcannon/Gold Plated/"),
              {QStringLiteral("v_cannon.mdl"), QStringLiteral("w_cannon.mdl")}, kGoldPlated, t + 240);
    setSprites(P, QStringLiteral("handcannon/Gold Plated/"), hc, QStringLiteral("Gold Plated"), t + 240);

    // Sounds only.
    setSound(P, QStringLiteral("msg90/Whisper/sound/sl_fire.wav"), 2900, 1200, t + 300);
    setSound(P, QStringLiteral("mp5/Loud/sound/fire.wav"), 3900, 520, t + 300);
}

// The game's own HUD sprites: in the mod folder, and the same pair in every default set
// so that a default view model brings them back.
void addStandardSprites(const QString &P, const QString &M)
{
    for (const WeaponClass &c : classes()) {
        const QString set = c.classFolder + QLatin1Char('/') + kDefaultSetName + QStringLiteral("/sprites/");
        tree::writeFile(P, set + c.spriteDescription,
                        QStringLiteral("// HUD sprites of %1, a demo stand-in\n").arg(c.displayName).toLatin1(), tree::kBaseTime);
        tree::writeSized(P, set + c.spriteFile, 600 + c.index * 11, tree::kBaseTime, 'g');
        for (const QString &f : {c.spriteDescription, c.spriteFile}) {
            const QString src = P + set + f;
            tree::writeFile(M, QStringLiteral("sprites/") + f, tree::readFile(src), tree::mtimeOf(src));
        }
    }
}

// Complete "VTM Default" sets in grey and black: every model file and companion of the
// first run's list, and its sounds.
void addDefaultSets(demo::ModelFileWriter &models, const QString &P)
{
    for (const BackupGroup &g : backupGroups()) {
        for (const QString &f : g.files) {
            const QString setDir = g.classFolder + QLatin1Char('/') + kDefaultSetName + QLatin1Char('/');
            if (f.endsWith(QLatin1String(".wav"))) {
                tree::writeFile(P, setDir + QStringLiteral("sound/") + f,
                                tree::makeWave(int(tree::defaultSize(g.classFolder, f))), tree::kBaseTime);
            } else if (!isCompanionIn(f, g.files)) {
                const QString companion = companionIn(f, g.files);
                models.write(P, setDir + f, companion.isEmpty() ? QString() : setDir + companion,
                             demo::defaultScheme(), tree::kBaseTime);
            }
        }
    }
}

// What a player had installed before the first run: their own files, not the
// standard ones; a companion stored with a capital T; a model and a sound missing.
void installOriginals(demo::ModelFileWriter &models, const QString &M)
{
    const qint64 t = tree::kBaseTime - 86400 * 30;
    for (const BackupGroup &g : backupGroups()) {
        for (const QString &f : g.files) {
            const bool sound = f.endsWith(QLatin1String(".wav"));
            if (f == QLatin1String("p_knife_nv.mdl") || (g.classFolder == QLatin1String("m4") && f == QLatin1String("sl_fire.wav")))
                continue;
            if (sound) {
                const qint64 size = tree::defaultSize(g.classFolder, f) + 17;
                const QString rel = QStringLiteral("sound/") + soundFolderForClassFolder(g.classFolder) + QLatin1Char('/') + f;
                tree::writeFile(M, rel, tree::makeWave(int(size), 300), t);
            } else if (!isCompanionIn(f, g.files)) {
                QString companion = companionIn(f, g.files);
                if (companion == QLatin1String("w_knifet.mdl"))
                    companion = QStringLiteral("w_knifeT.mdl");
                models.write(M, QStringLiteral("models/") + f,
                             companion.isEmpty() ? QString() : QStringLiteral("models/") + companion, kPlayersOwn, t);
            }
        }
    }
}

void writeGame(const QString &root)
{
    tree::writeFile(root, QStringLiteral("game/") + kGameExecutable, kGameScript, tree::kBaseTime);
    makeExecutable(root + QStringLiteral("game/") + kGameExecutable);
}

void layOut(const QString &root, bool firstRun)
{
    tree::Installation inst(root);
    tree::writeFile(root, kMarker, "VTM Kitrack demo installation\n");
    // No two model files of the demo have the same length.
    demo::ModelFileWriter models;
    addDefaultSets(models, inst.P());
    addSampleSets(models, inst.P());
    addStandardSprites(inst.P(), inst.M());
    writeGame(root);
    if (firstRun) {
        installOriginals(models, inst.M());
        return;
    }
    inst.installDefaults();
    // Installed from a set: the knife's view model of "Bowie" (blue on the first tab).
    inst.installFromSet(QStringLiteral("knife"), QStringLiteral("Bowie"), QStringLiteral("v_knife.mdl"),
                        QStringLiteral("models/v_knife.mdl"));
    // Of unknown origin: a world model nobody knows (red "Unknown" on the first tab).
    models.write(inst.M(), QStringLiteral("models/w_knife.mdl"), QString(), kUnknownOrigin, tree::kBaseTime + 5000);
    inst.writeSettings(inst.M());
}

bool isEmptyDir(const QString &path)
{
    return QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool firstRun = false, reset = false;
    QString program, readme, root, desktop;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--first-run"))
            firstRun = true;
        else if (a == QLatin1String("--reset"))
            reset = true;
        else if (a == QLatin1String("--program") && i + 1 < args.size())
            program = args[++i];
        else if (a == QLatin1String("--readme") && i + 1 < args.size())
            readme = args[++i];
        else if (a == QLatin1String("--desktop") && i + 1 < args.size())
            desktop = args[++i];
        else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out() << kUsage;
            return 0;
        } else if (!a.startsWith(QLatin1Char('-')) && root.isEmpty())
            root = a;
        else {
            err() << kUsage;
            return 2;
        }
    }
    if (program.isEmpty() || readme.isEmpty() || root.isEmpty()) {
        err() << kUsage;
        return 2;
    }
    root = withTrailingSep(QDir(root).absolutePath());
    program = QFileInfo(program).absoluteFilePath();
    readme = QFileInfo(readme).absoluteFilePath();

    try {
        const bool isDemo = tree::exists(root + kMarker);
        if (QFileInfo(root).exists() && !isDemo && !isEmptyDir(root)) {
            err() << "kitrack-demo-tree: " << root << " holds something that is not a demo installation; "
                  << "choose another folder.\n";
            return 2;
        }
        bool kept = false;
        if (isDemo && (reset || firstRun)) {
            if (!QDir(root).removeRecursively())
                throw std::runtime_error("cannot remove the old demo " + root.toStdString());
        } else if (isDemo) {
            kept = true;
        }
        if (!kept)
            layOut(root, firstRun);
        const QString P = root + QStringLiteral("kitrack/");
        const QString M = root + QStringLiteral("game/vantor/");
        copyProgram(program, P);
        copyReadme(readme, P);
        if (!desktop.isEmpty())
            copyDesktopFiles(desktop, P);

        out() << (kept ? "Kept the demo installation (--reset lays it out afresh):\n"
                       : firstRun ? "Laid out a first-run demo installation (no kitrack.ini yet):\n"
                                  : "Laid out a demo installation:\n");
        out() << "  program folder  " << P << "\n"
              << "  program         " << P << "kitrack\n"
              << "  mod folder      " << M << "\n"
              << "  game stand-in   " << root << "game/" << kGameExecutable << "  (writes " << root << "game/hl.log)\n";
        out().flush();
    } catch (const std::exception &e) {
        err() << "kitrack-demo-tree: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
