// kitrack-demo-tree: lays out a demo installation for trying the program without the
// game: a program folder with a copy of the program, its readme and a small library,
// beside a stand-in game folder whose hl.exe only notes how it was started.
//
//   kitrack-demo-tree [--first-run] [--reset] --program <kitrack> --readme <readme.txt> <demo folder>
//
// An existing demo is kept (only the program and the readme are refreshed) unless
// --reset is given; --first-run always lays out afresh, without kitrack.ini and with
// the player's own files installed, ready for the first-run backup.
#include "support/tree.h"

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
    "usage: kitrack-demo-tree [--first-run] [--reset] --program <kitrack> --readme <readme.txt> <demo folder>\n";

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

void copyReadme(const QString &readme, const QString &P)
{
    const QByteArray bytes = tree::readFile(readme);
    if (bytes.isEmpty())
        throw std::runtime_error("cannot read the readme " + readme.toStdString());
    tree::writeFile(P, kReadmeFileName, bytes, tree::mtimeOf(readme));
}

// A sample set file of its own size and content.
void setFile(const QString &P, const QString &rel, qint64 size, qint64 mtime)
{
    tree::writeSized(P, rel, size, mtime, 's');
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

void addSampleSets(const QString &P)
{
    const qint64 t = tree::kBaseTime + 86400;
    const WeaponClass &m4 = *classByCode(QStringLiteral("m4"));
    const WeaponClass &shotgun = *classByCode(QStringLiteral("shotgun"));
    const WeaponClass &hc = *classByCode(QStringLiteral("hc"));

    // The m4 view model a player drops in: the classic first set.
    setFile(P, QStringLiteral("m4/mac-10/v_m4.mdl"), 48211, t);
    setSprites(P, QStringLiteral("m4/mac-10/"), m4, QStringLiteral("mac-10"), t);
    setSound(P, QStringLiteral("m4/mac-10/sound/fire.wav"), 5200, 660, t);

    // A whole knife, its companion with the capital T many models come with.
    setFile(P, QStringLiteral("knife/Bowie/v_knife.mdl"), 30117, t + 60);
    setFile(P, QStringLiteral("knife/Bowie/w_knife.mdl"), 9011, t + 60);
    setFile(P, QStringLiteral("knife/Bowie/w_knifeT.mdl"), 4409, t + 60);
    setFile(P, QStringLiteral("knife/Bowie/p_knife.mdl"), 12345, t + 60);

    // One beretta folder set serving the beretta and the akimbo tabs at once.
    setFile(P, QStringLiteral("beretta/Chrome/v_beretta.mdl"), 41003, t + 120);
    setFile(P, QStringLiteral("beretta/Chrome/w_beretta.mdl"), 10007, t + 120);
    setFile(P, QStringLiteral("beretta/Chrome/w_berettaT.mdl"), 5003, t + 120);
    setFile(P, QStringLiteral("beretta/Chrome/v_akimbob.mdl"), 52009, t + 120);
    setFile(P, QStringLiteral("beretta/Chrome/p_akimbob.mdl"), 13001, t + 120);
    setSound(P, QStringLiteral("beretta/Chrome/sound/fire.wav"), 4100, 880, t + 120);
    setSound(P, QStringLiteral("beretta/Chrome/sound/sl_fire.wav"), 3300, 330, t + 120);

    setFile(P, QStringLiteral("shotgun/Sawed-off/v_ithaca.mdl"), 38777, t + 180);
    setSprites(P, QStringLiteral("shotgun/Sawed-off/"), shotgun, QStringLiteral("Sawed-off"), t + 180);
    setSound(P, QStringLiteral("shotgun/Sawed-off/sound/fire.wav"), 7700, 150, t + 180);

    setFile(P, QStringLiteral("handcannon/Desert Eagle/v_cannon.mdl"), 35555, t + 240);
    setFile(P, QStringLiteral("handcannon/Desert Eagle/w_cannon.mdl"), 8888, t + 240);
    setSprites(P, QStringLiteral("handcannon/Desert Eagle/"), hc, QStringLiteral("Desert Eagle"), t + 240);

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

// What a player had installed before the first run: their own files, not the
// standard ones; a companion stored with a capital T; a model and a sound missing.
void installOriginals(const QString &M)
{
    const qint64 t = tree::kBaseTime - 86400 * 30;
    for (const BackupGroup &g : backupGroups()) {
        for (const QString &f : g.files) {
            const bool sound = f.endsWith(QLatin1String(".wav"));
            if (f == QLatin1String("p_knife_nv.mdl") || (g.classFolder == QLatin1String("m4") && f == QLatin1String("sl_fire.wav")))
                continue;
            const qint64 size = tree::defaultSize(g.classFolder, f) + 17;
            if (sound) {
                const QString rel = QStringLiteral("sound/") + soundFolderForClassFolder(g.classFolder) + QLatin1Char('/') + f;
                tree::writeFile(M, rel, tree::makeWave(int(size), 300), t);
            } else {
                const QString name = f == QLatin1String("w_knifet.mdl") ? QStringLiteral("w_knifeT.mdl") : f;
                tree::writeSized(M, QStringLiteral("models/") + name, size, t, 'o');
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
    inst.addDefaultSets();
    addSampleSets(inst.P());
    addStandardSprites(inst.P(), inst.M());
    writeGame(root);
    if (firstRun) {
        installOriginals(inst.M());
        return;
    }
    inst.installDefaults();
    // Installed from a set: the knife's view model of "Bowie" (blue on the first tab).
    inst.installFromSet(QStringLiteral("knife"), QStringLiteral("Bowie"), QStringLiteral("v_knife.mdl"),
                        QStringLiteral("models/v_knife.mdl"));
    // Of unknown origin: a world model nobody knows (red "Unknown" on the first tab).
    tree::writeSized(inst.M(), QStringLiteral("models/w_knife.mdl"),
                     tree::defaultSize(QStringLiteral("knife"), QStringLiteral("w_knife.mdl")) + 321,
                     tree::kBaseTime + 5000, 'u');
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
    QString program, readme, root;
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
