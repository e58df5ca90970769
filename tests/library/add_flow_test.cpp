// The road of adding sets without a window: the steps the window shows are plain
// calls here, every message goes through the scripted player.

#include "library/add_flow.h"
#include "library/plan.h"
#include "startup/scan_fixture.h"
#include "support/archives.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::library;
using kt::test::file;
using kt::test::writeArchive;

namespace {

class AddFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        downloads = f.inst.root() + "Down loads/";
        QDir().mkpath(downloads);
        steps.read = [this](const QString &path) { return inspectAll(f.inst.P(), path); };
        steps.choose = [this](Inspection &in) -> std::optional<QList<NewSet>> {
            if (cancel.contains(in.plan.sourceName))
                return std::nullopt;
            QList<NewSet> sets = groupSets(in.plan);
            nameSets(sets, firstFreeBase(f.inst.P(), sets, in.plan.proposedName));
            return sets;
        };
        steps.write = [this](const Inspection &in, const QList<NewSet> &sets) { return addSets(f.inst.P(), in, sets); };
    }

    test::ScanFixture f;
    QString downloads;
    QStringList cancel;  // sources whose add dialog the player cancels
    AddSteps steps;
};

TEST_F(AddFlow, EachSourceInTurnThenOneSummary)
{
    writeArchive(downloads + "Desert M4.zip", "zip",
                 {file("v_m4.mdl", QByteArray(50, 'v')), file("fire.wav", QByteArray(50, 'f')), file("empty.mdl", "")});
    writeArchive(downloads + "knife.zip", "zip", {file("v_knife.mdl", "k")});
    tree::writeFile(downloads, "broken.7z", "7z\xbc\xaf\x27\x1c garbage");
    cancel = {"knife.zip"};

    const AddOutcome out =
        addSetsFlow(f.session, f.dialogs, {downloads + "Desert M4.zip", downloads + "knife.zip", downloads + "broken.7z"}, steps);

    EXPECT_EQ(out.added, QStringList{"m4/Desert M4 (2 files)"});
    EXPECT_EQ(out.failed, QStringList{"broken.7z"});
    // The damaged archive is told at once, the summary ends the road; the cancelled
    // one is passed over quietly and writes nothing.
    ASSERT_EQ(f.dialogs.shown.size(), 2);
    EXPECT_EQ(f.dialogs.shown[0].title, "Error");
    EXPECT_TRUE(f.dialogs.shown[0].text.contains("\"broken.7z\"")) << f.dialogs.shown[0].text.toStdString();
    EXPECT_EQ(f.dialogs.shown[1].title, "Sets added");
    EXPECT_EQ(f.dialogs.shown[1].kind, "message") << "a summary with a source not added is read in a box";
    EXPECT_EQ(f.dialogs.shown[1].text, addSummary(out));
    EXPECT_TRUE(f.dialogs.shown[1].text.contains("m4/Desert M4 (2 files)"));
    EXPECT_TRUE(f.dialogs.shown[1].text.endsWith("Not added: broken.7z")) << f.dialogs.shown[1].text.toStdString();
    EXPECT_FALSE(tree::exists(f.inst.P() + "knife/knife"));
    // The new set is in its selectors at once.
    EXPECT_TRUE(f.entries("cur_vm4").contains("Desert M4"));
    EXPECT_TRUE(f.entries("cur_sm4").contains("Desert M4"));
}

// Sets added and nothing left out: an outcome that needs no answer (the status line);
// a file left out keeps the box.
TEST_F(AddFlow, ACleanAddIsAnOutcomeAndOneWithFilesLeftOutAMessage)
{
    writeArchive(downloads + "Desert M4.zip", "zip", {file("v_m4.mdl", QByteArray(50, 'v'))});
    writeArchive(downloads + "knife.zip", "zip", {file("v_knife.mdl", "k"), file("w_knife.mdl", "")});
    const struct {
        const char *archive, *kind;
    } cases[] = {{"Desert M4.zip", "outcome"}, {"knife.zip", "message"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.archive);
        f.dialogs.shown.clear();
        const AddOutcome out = addSetsFlow(f.session, f.dialogs, {downloads + c.archive}, steps);
        ASSERT_EQ(f.dialogs.shown.size(), 1);
        EXPECT_EQ(f.dialogs.shown[0].kind, c.kind);
        EXPECT_EQ(f.dialogs.shown[0].title, "Sets added");
        EXPECT_EQ(f.dialogs.shown[0].text, addSummary(out));
    }
}

TEST_F(AddFlow, NothingAddedShowsNoSummary)
{
    writeArchive(downloads + "knife.zip", "zip", {file("v_knife.mdl", "k")});
    cancel = {"knife.zip"};
    const AddOutcome out = addSetsFlow(f.session, f.dialogs, {downloads + "knife.zip"}, steps);
    EXPECT_TRUE(out.added.isEmpty());
    EXPECT_TRUE(f.dialogs.shown.isEmpty());
    EXPECT_TRUE(addSummary(out).isEmpty());
}

}  // namespace
