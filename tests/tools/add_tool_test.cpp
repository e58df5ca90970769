// kitrack-add: the command line over the library core.
#include "run_tool.h"

#include "catalogue/catalogue.h"
#include "reliability/rig.h"
#include "support/archives.h"
#include "support/tree.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

using namespace kt;
using kt::test::file;
using kt::test::runTool;

namespace {

const QString kTool = QStringLiteral(KITRACK_ADD_EXE);

// Gives each case its own program folder and a downloads folder holding one archive, which has a
// model to add and a text file to skip. The paths contain blanks and a dot folder, so the tool is
// run with such arguments throughout.
class AddTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        P = temp.path() + "/.games/kit rack/";
        for (const QString &c : classFolders())
            tree::makeDirs(P, c + "/VTM Default");
        downloads = temp.path() + "/Down loads/";
        tree::makeDirs(downloads, "");
        kt::test::writeArchive(downloads + "Desert M4.zip", "zip",
                               {file("Desert M4/v_m4.mdl", "view"), file("Desert M4/readme.txt", "hi")});
    }
    // The files in the program folder outside the default sets, sorted, so that cases can compare
    // the exact list. SetUp makes only empty folders there, so this starts out empty.
    QStringList library() const
    {
        QStringList f = tree::allFiles(P);
        f.removeIf([](const QString &x) { return x.contains("VTM Default"); });
        return f;
    }
    QTemporaryDir temp;
    QString P, downloads;
};

}  // namespace

TEST_F(AddTool, AddsDryRunsAndNeverOverwritesATakenName)
{
    // The dry run comes first on purpose: had it left a set behind, the real run after it would no
    // longer find the name "Desert M4" free.
    const auto dry = runTool(kTool, {"--dry-run", "--program-folder", P, downloads + "Desert M4.zip"});
    EXPECT_EQ(dry.code, 0) << dry.err.toStdString();
    EXPECT_TRUE(dry.out.contains("would add m4/Desert M4/v_m4.mdl")) << dry.out.toStdString();
    EXPECT_TRUE(dry.out.contains("skipped  Desert M4/readme.txt")) << dry.out.toStdString();
    EXPECT_TRUE(library().isEmpty());

    const auto first = runTool(kTool, {"--program-folder", P, downloads + "Desert M4.zip"});
    EXPECT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains("added    m4/Desert M4  (1 file)")) << first.out.toStdString();

    // The same name again, in another letter case: added beside it as "(2)", and said so.
    const auto second = runTool(kTool, {"--name", "desert m4", "--program-folder", P, downloads + "Desert M4.zip"});
    EXPECT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.contains("adding as \"desert m4 (2)\"")) << second.out.toStdString();
    // Both sets are there, the first under its old name. Capitals sort first, so "Desert M4"
    // stands before "desert m4 (2)".
    EXPECT_EQ(library(), (QStringList{"m4/Desert M4/v_m4.mdl", "m4/desert m4 (2)/v_m4.mdl"}));
}

TEST_F(AddTool, ExitCodesForNothingAddedAndUsageErrors)
{
    // An archive that can be read but holds nothing for the game ends with 1; the wrong command
    // lines below end with 2.
    kt::test::writeArchive(downloads + "docs.tar.gz", "tar.gz", {file("readme.txt", "hi")});
    const auto nothing = runTool(kTool, {"--program-folder", P, downloads + "docs.tar.gz"});
    EXPECT_EQ(nothing.code, 1);
    EXPECT_TRUE(nothing.err.contains("Nothing in \"docs.tar.gz\"")) << nothing.err.toStdString();

    // `says` is a part of the expected error text, and also labels the row when its exit code is
    // wrong.
    struct Usage {
        QStringList args;
        const char *says;
    };
    // One row for each way to get the command line wrong: no archive, an unknown option, a name
    // that would lead out of the class folder, a folder that is no program folder, and an option
    // without its value.
    const Usage usages[] = {
        {{"--program-folder", P}, "give at least one archive"},
        {{"--bogus", downloads + "Desert M4.zip"}, "unknown option --bogus"},
        {{"--name", "../up", "--program-folder", P, downloads + "Desert M4.zip"}, "cannot be used"},
        {{"--program-folder", downloads, downloads + "Desert M4.zip"}, "no Kitrack program folder"},
        {{"--name"}, "needs a value"},
    };
    for (const Usage &u : usages) {
        const auto r = runTool(kTool, u.args);
        EXPECT_EQ(r.code, 2) << u.says;
        EXPECT_TRUE(r.err.contains(u.says)) << r.err.toStdString();
    }
    // Checked once after all the rows, several of which name a good archive and a good program
    // folder: a refused command line must not have added anything.
    EXPECT_TRUE(library().isEmpty());
    // Help that was asked for is no error: it goes to standard output and ends with 0.
    const auto help = runTool(kTool, {"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith("usage: kitrack-add [--name NAME] [--dry-run] [--program-folder DIR]"));
    // Every kind of archive the reader reads.
    for (const char *kind : {".zip", ".7z", ".rar", ".tar,", ".tar.gz", ".tgz", ".tar.bz2", ".tbz2", ".tar.xz", ".txz",
                             ".tar.zst", ".tar.lz4"})
        EXPECT_TRUE(help.out.contains(kind)) << kind;
}

TEST_F(AddTool, DefaultProgramFolderIsTheToolsOwn)
{
    // A copy of the tool inside the program folder adds there without being told.
    ASSERT_TRUE(QFile::copy(kTool, P + "kitrack-add"));
    // The copy has to be executable, since the next step runs it.
    QFile::setPermissions(P + "kitrack-add", QFile::permissions(kTool));
    const auto r = runTool(P + "kitrack-add", {downloads + "Desert M4.zip"}, downloads);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The copied program is listed too, because library() leaves out only the default sets.
    EXPECT_EQ(library(), (QStringList{"kitrack-add", "m4/Desert M4/v_m4.mdl"}));
}

TEST_F(AddTool, NameIsTheBaseOfVariantsAndDamagedArchivesAddNothing)
{
    // Two variants with the same file names but different contents, so a mix-up between them would
    // show.
    kt::test::writeArchive(downloads + "camo.tar.gz", "tar.gz",
                           {file("Camo/Desert/models/v_m4.mdl", "d"), file("Camo/Desert/sound/m4/fire.wav", "ds"),
                            file("Camo/Woodland/models/v_m4.mdl", "w"), file("Camo/Woodland/sound/m4/fire.wav", "ws")});
    const auto r = runTool(kTool, {"--name", "Camo M4", "--program-folder", P, downloads + "camo.tar.gz"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // Each variant becomes a set of its own, named after the given name and the variant's folder.
    // The "models" and "m4" levels of the archive do not appear in the sets.
    EXPECT_EQ(library(), (QStringList{"m4/Camo M4 - Desert/sound/fire.wav", "m4/Camo M4 - Desert/v_m4.mdl",
                                      "m4/Camo M4 - Woodland/sound/fire.wav", "m4/Camo M4 - Woodland/v_m4.mdl"}));
    EXPECT_EQ(tree::readFile(P + "m4/Camo M4 - Woodland/sound/fire.wav"), "ws");

    // A selector's own entry is no set name; a damaged archive adds nothing and says which entry.
    const auto refused = runTool(kTool, {"--name", "-- Original --", "--program-folder", P, downloads + "Desert M4.zip"});
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(refused.err.contains("every selector has already")) << refused.err.toStdString();
    // Stored without compression, so the content stands in the archive byte for byte and can be
    // found by searching for a run of 'v'.
    kt::test::writeArchive(downloads + "stored.zip", "zip-stored", {file("Desert M4/v_m4.mdl", QByteArray(3000, 'v'))});
    QByteArray zip = tree::readFile(downloads + "stored.zip");
    const qsizetype data = zip.indexOf(QByteArray(100, 'v'));
    // A failed search gives -1, and the change below would then hit byte 49 instead of the
    // content, so the case stops here.
    ASSERT_GT(data, 0);
    // One changed byte within the content leaves the archive's structure and sizes intact; only
    // the entry's checksum no longer fits.
    zip[data + 50] = 'x';
    tree::writeFile(downloads, "stored.zip", zip);
    const auto damaged = runTool(kTool, {"--program-folder", P, downloads + "stored.zip"});
    EXPECT_EQ(damaged.code, 1);
    EXPECT_TRUE(damaged.err.contains("\"stored.zip\" is damaged or incomplete (Desert M4/v_m4.mdl"))
        << damaged.err.toStdString();
    // The four files of the two variants from the start of this case; neither the refused name nor
    // the damaged archive added to them.
    EXPECT_EQ(library().size(), 4);
}

TEST_F(AddTool, ADryRunWritesNothingAtAllEvenForAnArchiveReadOnce)
{
    // A compressed tar is read from its start; its add keeps the files while listing,
    // a dry run must not: the program folder is bound read-only for it.
    kt::test::writeArchive(downloads + "camo.tar.xz", "tar.xz",
                           {file("Camo/v_m4.mdl", "d"), file("Camo/sound/m4/fire.wav", "ds")});
    // Looking at the library afterwards would miss a file that was written and removed again. On a
    // read-only folder the attempt itself fails.
    rig::ReadOnlyBind readOnly;
    QString why;
    // Where the folder cannot be bound, the case prints the reason and ends without running the
    // tool.
    if (!readOnly.mount(P, &why)) {
        std::cout << "[  SKIPPED ] " << why.toStdString() << "\n";
        return;
    }
    const auto dry = runTool(kTool, {"--dry-run", "--program-folder", P, downloads + "camo.tar.xz"});
    EXPECT_EQ(dry.code, 0) << dry.err.toStdString();
    // The set is expected as "camo", as the archive file is spelled, and not as "Camo", the folder
    // inside it.
    EXPECT_TRUE(dry.out.contains("would add m4/camo/sound/fire.wav")) << dry.out.toStdString();
    EXPECT_TRUE(library().isEmpty());
}
