// The player's readme: made from the catalogue, fit for any editor, and naming what
// the program shows.
#include "readme_text.h"

#include "catalogue/catalogue.h"
#include "settings/settings.h"
#include "support/tree.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kt;

namespace {

QString builtReadme() { return QString::fromLocal8Bit(tree::readFile(QStringLiteral(KITRACK_BUILT_README))); }

// The block of the slot table that starts with a class's heading, up to the empty line.
QStringList classBlock(const QStringList &table, const WeaponClass &c)
{
    const QString head = c.classFolder + QStringLiteral("/ -- ") + c.displayName;
    const qsizetype start = table.indexOf(QRegularExpression(QRegularExpression::escape(head) + QStringLiteral("\\b.*")));
    if (start < 0)
        return {};
    QStringList block;
    for (qsizetype i = start; i < table.size() && !table[i].isEmpty(); ++i)
        block.append(table[i]);
    return block;
}

// The value column of the row whose caption starts the line (after the indent).
QStringList valuesOf(const QStringList &block, const QString &caption)
{
    QStringList out;
    for (const QString &line : block)
        if (line.trimmed().startsWith(caption + QLatin1Char(' ')))
            out.append(line.mid(31));
    return out;
}

QString squeezed(const QString &text) { return text.simplified(); }

}  // namespace

TEST(Readme, BuiltFileIsTheFilledTemplate)
{
    const QString templ = QString::fromLocal8Bit(tree::readFile(QStringLiteral(KITRACK_README_TEMPLATE)));
    ASSERT_FALSE(templ.isEmpty());
    const readme::Filled filled = readme::fill(templ.endsWith('\n') ? templ.chopped(1) : templ);
    EXPECT_TRUE(filled.problems.isEmpty()) << filled.problems.join('\n').toStdString();
    EXPECT_EQ(builtReadme(), filled.text + '\n');
}

TEST(Readme, TableGivesEverySlotItsFileName)
{
    const QStringList table = readme::slotTable();
    for (const WeaponClass &c : classes()) {
        SCOPED_TRACE(c.displayName.toStdString());
        const QStringList block = classBlock(table, c);
        ASSERT_FALSE(block.isEmpty());
        for (const Slot *s : c.slotList()) {
            QString caption = slotCaption(s->code);
            caption.remove(':');
            const QString expected = s->isSound() ? "sound/" + s->file : s->file;
            EXPECT_EQ(valuesOf(block, caption), QStringList{expected}) << caption.toStdString();
        }
        // No row for a slot the class lacks.
        for (SlotCode code : {SlotCode::W, SlotCode::PS, SlotCode::S, SlotCode::SL}) {
            QString caption = slotCaption(code);
            caption.remove(':');
            if (!c.hasSlot(code)) {
                EXPECT_TRUE(valuesOf(block, caption).isEmpty()) << caption.toStdString();
            }
        }
        QStringList companions;
        for (const Companion &comp : c.companions)
            companions.append(comp.capitalTForm.isEmpty() ? comp.name : comp.name + " (or " + comp.capitalTForm + ")");
        EXPECT_EQ(valuesOf(block, "+ goes with it"), companions);
        EXPECT_TRUE(block.contains(QString(31, ' ') + "sprites/" + c.spriteFile));
        EXPECT_EQ(valuesOf(block, "HUD sprites"), QStringList{"sprites/" + c.spriteDescription});
        if (!c.soundFolder.isEmpty()) {
            EXPECT_TRUE(block.last().contains("vantor/sound/" + c.soundFolder + "/"));
        } else {
            EXPECT_FALSE(block.last().contains("sound"));
        }
    }
    // The m4's silenced sound belongs to its default set but has no slot.
    const QStringList m4 = classBlock(table, *classByCode("m4"));
    EXPECT_EQ(valuesOf(m4, "VTM Default only"), QStringList{"sound/sl_fire.wav (no slot)"});
}

TEST(Readme, ReadsInAnyEditor)
{
    const QString text = builtReadme();
    ASSERT_FALSE(text.isEmpty());
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), readme::kMaxLine) << "line " << i + 1;
        EXPECT_FALSE(lines[i].contains('\t')) << "line " << i + 1;
        EXPECT_FALSE(lines[i].contains('\r')) << "line " << i + 1;
        for (QChar ch : lines[i])
            EXPECT_TRUE(ch.unicode() >= 32 && ch.unicode() < 127) << "line " << i + 1;
    }
    EXPECT_FALSE(text.contains(QRegularExpression("@[A-Z_]+@")));
}

TEST(Readme, QuotesTheProgramsMessagesAndNames)
{
    const QString text = squeezed(builtReadme());
    const QStringList quoted = {
        "\"Error copying file. Make sure you haven't removed/renamed anything while this program was running.\"",
        "\"Invalid directory name! Please try again.\"",
        "\"" + kCorruptIniMessage + "\"",
        "\"That is not your Vantorium folder, please retry.\"",
        "\"Error: unable to load \" followed by the path of readme.txt",
        "\"VTM Kitrack hasn't found any subfolders in <Kitrack folder> . Please make sure all your replacement "
        "models are in subfolders of your VTM Kitrack folder. For instance: <Kitrack folder>mac-10/\"",
        // The colours of the current labels.
        "blue a set name", "green \"VTM Default\"", "red \"Unknown\"",
        // Backups, and where a second first run puts its files.
        "<Kitrack folder>/backups/", "<Kitrack folder>/backups/sound/<sound folder>/", "v_knife.2.mdl",
        // Commands and options.
        "\"I AGREE\"", "\"Proceed\"", "Reset all to VTM Default...", "Options...", "Help...",
        "\"Enable HUD sprite copying\"", "\"" + kDefaultCommandLine + "\"", "\"Save Model \"", "\"Overwrite Model\"",
        "\"Run VTM\"", "\"Return to Kitrack\"", "\"Close Kitrack\"", "./kitrack-defaults --help",
    };
    for (const QString &q : quoted)
        EXPECT_TRUE(text.contains(squeezed(q))) << q.toStdString();
    // Every sound folder, and where each class's backups of sounds go.
    for (const QString &folder : classFolders()) {
        const QString sound = soundFolderForClassFolder(folder);
        if (!sound.isEmpty()) {
            EXPECT_TRUE(text.contains(squeezed(folder + "/ vantor/sound/" + sound + "/"))) << folder.toStdString();
        }
    }
}

TEST(Readme, FillReportsWhatCannotShip)
{
    const struct {
        QString templ;
        QString problem;  // empty: fit to ship
    } cases[] = {
        {"VTM Kitrack @VERSION@", ""},
        {QString(80, 'x'), ""},
        {QString(81, 'x'), "line 1 is 81 characters long"},
        // The limit holds for the filled line: 75 + "1.08" is fine, 78 + "1.08" is not.
        {"ok\n" + QString(75, 'x') + "@VERSION@", ""},
        {"ok\n" + QString(78, 'x') + "@VERSION@", "line 2 is 82 characters long"},
        {"@SLOT_TABEL@", "line 1 holds the unknown place-holder @SLOT_TABEL@"},
    };
    for (const auto &c : cases) {
        const readme::Filled f = readme::fill(c.templ);
        if (c.problem.isEmpty()) {
            EXPECT_TRUE(f.problems.isEmpty()) << c.templ.toStdString() << f.problems.join('\n').toStdString();
        } else {
            EXPECT_TRUE(f.problems.join('\n').contains(c.problem)) << c.templ.toStdString();
        }
    }
    EXPECT_EQ(readme::fill("VTM Kitrack @VERSION@").text, "VTM Kitrack 1.08");
    EXPECT_EQ(readme::fill("@SLOTS@ @MODEL_SLOTS@ @SOUND_SLOTS@ @DEFAULT_MODELS@ @DEFAULT_SOUNDS@").text, "55 43 12 54 13");
}
