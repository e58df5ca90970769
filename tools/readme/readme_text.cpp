/*
 * Fills the readme template from the weapon catalogue and lists the folders the shipped program
 * starts with. fill() replaces the version and the counts inside the text first, then swaps whole
 * placeholder lines for the tables built by slotTable() and soundFolderTable(), and finally checks
 * the finished lines. What it finds wrong goes into the result's problems beside the text, so a
 * caller must look there before using the text. programFolders() is separate from this and draws
 * on the same class folders.
 */
#include "readme_text.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "startup/version.h"

#include <QRegularExpression>

namespace kt::readme {

namespace {

// Number of characters before the value in a table row, indent included, so values line up
// whatever the indent.
constexpr int kValueColumn = 31;

// "    View Model ............... v_knife.mdl"
QString row(const QString &caption, const QString &value, int indent = 4)
{
    QString line = QString(indent, QLatin1Char(' ')) + caption;
    if (caption.isEmpty()) {
        line = line.leftJustified(kValueColumn, QLatin1Char(' '));
    } else {
        // For "View Model" with indent 4, the text and its space make 15 characters, 15 dots fill
        // it to 30, and the last space makes 31. leftJustified() does not cut, so a longer caption
        // pushes its value to the right.
        line += QLatin1Char(' ');
        line = line.leftJustified(kValueColumn - 1, QLatin1Char('.')) + QLatin1Char(' ');
    }
    return line + value;
}

QString caption(SlotCode code)
{
    QString c = slotCaption(code);
    if (c.endsWith(QLatin1Char(':')))
        c.chop(1);
    return c;
}

// These two slots are set in by 6, like the companion rows; row() puts in fewer dots, so their
// values stay in the common column.
int indentOf(SlotCode code) { return code == SlotCode::PS || code == SlotCode::PNV ? 6 : 4; }

}  // namespace

QStringList slotTable()
{
    QStringList out;
    for (const WeaponClass &c : classes()) {
        if (!out.isEmpty())
            out.append(QString());
        QString head = c.classFolder + QStringLiteral("/ -- ") + c.displayName + QStringLiteral(", tab \"") + c.tabName +
                       QLatin1Char('"');
        // The comparison is by address, so classesByFolder() has to point at the same objects
        // classes() yields. When two classes share a folder, only the second gets the note.
        if (classesByFolder(c.classFolder).size() > 1 && classesByFolder(c.classFolder).first() != &c)
            head += QStringLiteral(" (same folder, same sets)");
        out.append(head);
        for (const Slot *s : c.slotList()) {
            if (s->isSound()) {
                out.append(row(caption(s->code), QStringLiteral("sound/") + s->file));
                continue;
            }
            out.append(row(caption(s->code), s->file, indentOf(s->code)));
            // Companions are listed straight after the W slot's row, so a class without that slot
            // shows none.
            if (s->code == SlotCode::W) {
                for (const Companion &comp : c.companions) {
                    QString value = comp.name;
                    if (!comp.capitalTForm.isEmpty())
                        value += QStringLiteral(" (or ") + comp.capitalTForm + QLatin1Char(')');
                    out.append(row(QStringLiteral("+ goes with it"), value, 6));
                }
            }
        }
        // Sounds the first run saves and replaces although the class has no slot for them.
        for (const QString &f : c.backupSounds) {
            // Both names are relative to the sound folder, so they are compared before the
            // "sound/" prefix is added.
            bool hasSlot = false;
            for (const Slot *s : c.soundSlots())
                hasSlot = hasSlot || s->file == f;
            if (!hasSlot)
                out.append(row(QStringLiteral("VTM Default only"), QStringLiteral("sound/") + f + QStringLiteral(" (no slot)")));
        }
        out.append(row(QStringLiteral("HUD sprites"), QStringLiteral("sprites/") + c.spriteDescription));
        // An empty caption gives 31 spaces without dots, which puts the file name right under the
        // description above.
        out.append(row(QString(), QStringLiteral("sprites/") + c.spriteFile));
        QString game = QStringLiteral("    In the game: ") + kModFolderName + QStringLiteral("/models/");
        if (!c.soundFolder.isEmpty())
            game += QStringLiteral(", ") + kModFolderName + QStringLiteral("/sound/") + c.soundFolder + QLatin1Char('/');
        game += QStringLiteral(", ") + kModFolderName + QStringLiteral("/sprites/");
        out.append(game);
    }
    return out;
}

QStringList soundFolderTable()
{
    QStringList out;
    for (const QString &folder : classFolders()) {
        const QString sound = soundFolderForClassFolder(folder);
        // The folder and its slash are padded to 14 characters after an indent of 4, so the second
        // column starts after 18. A name that fills all 14 would touch it.
        if (sound.isEmpty())
            out.append(QStringLiteral("    ") + (folder + QLatin1Char('/')).leftJustified(14) + QStringLiteral("(no sounds)"));
        else
            out.append(QStringLiteral("    ") + (folder + QLatin1Char('/')).leftJustified(14) + kModFolderName +
                       QStringLiteral("/sound/") + sound + QLatin1Char('/'));
    }
    return out;
}

Filled fill(const QString &templateText)
{
    Filled r;
    QString text = templateText;
    text.replace(QStringLiteral("@VERSION@"), versionText());
    int modelSlots = 0, soundSlots = 0, defaultModels = 0, defaultSounds = 0;
    for (const Slot &s : allSlots())
        ++(s.isSound() ? soundSlots : modelSlots);
    // Whatever does not end in ".wav" counts as a model, and a file named in two groups counts
    // twice.
    for (const BackupGroup &g : backupGroups())
        for (const QString &f : g.files)
            ++(f.endsWith(QLatin1String(".wav")) ? defaultSounds : defaultModels);
    // The leading @ keeps this from matching inside @MODEL_SLOTS@ or @SOUND_SLOTS@, so the order
    // of these replacements does not matter.
    text.replace(QStringLiteral("@SLOTS@"), QString::number(modelSlots + soundSlots));
    text.replace(QStringLiteral("@MODEL_SLOTS@"), QString::number(modelSlots));
    text.replace(QStringLiteral("@SOUND_SLOTS@"), QString::number(soundSlots));
    text.replace(QStringLiteral("@DEFAULT_MODELS@"), QString::number(defaultModels));
    text.replace(QStringLiteral("@DEFAULT_SOUNDS@"), QString::number(defaultSounds));
    QStringList lines = text.split(QLatin1Char('\n'));
    QStringList out;
    for (const QString &line : lines) {
        // A table placeholder must stand alone on its line; spaces around it are dropped. Inside
        // other text it stays as it is and is reported below as unknown.
        const QString key = line.trimmed();
        if (key == QLatin1String("@SLOT_TABLE@"))
            out.append(slotTable());
        else if (key == QLatin1String("@SOUND_FOLDERS@"))
            out.append(soundFolderTable());
        else
            out.append(line);
    }
    static const QRegularExpression leftOver(QStringLiteral("@[A-Z_]+@"));
    // The checks run after the tables are in, so generated rows must keep to kMaxLine too, and the
    // line numbers count the filled text, not the template. Only the first leftover placeholder of
    // a line is reported.
    for (int i = 0; i < out.size(); ++i) {
        if (out[i].size() > kMaxLine)
            r.problems.append(QStringLiteral("line %1 is %2 characters long: %3").arg(i + 1).arg(out[i].size()).arg(out[i]));
        const auto m = leftOver.match(out[i]);
        if (m.hasMatch())
            r.problems.append(QStringLiteral("line %1 holds the unknown place-holder %2").arg(i + 1).arg(m.captured()));
    }
    r.text = out.join(QLatin1Char('\n'));
    return r;
}

QStringList programFolders()
{
    QStringList out;
    for (const QString &folder : classFolders()) {
        // Paths are relative, without a leading slash, since layout() appends them to its folder.
        // The sound subfolder is added only for classes that have a sound folder.
        const QString set = folder + QLatin1Char('/') + kDefaultSetName;
        out.append(set);
        if (!soundFolderForClassFolder(folder).isEmpty())
            out.append(set + QStringLiteral("/sound"));
    }
    return out;
}

}  // namespace kt::readme
