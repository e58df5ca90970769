// The Preview window beside the main window: it follows the slot under the pointer and
// shows the installed file beside the selector's entry, models drawn, sounds as
// waveforms, and says in words what it cannot show.
#include "support/access_key_check.h"
#include "support/window_test.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "model/model_file.h"
#include "model/pose.h"
#include "state/session.h"
#include "support/model_writer.h"
#include "support/tree.h"
#include "ui/main_window.h"
#include "ui/model_view.h"
#include "ui/preview_window.h"
#include "ui/wave_view.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

using namespace kt;
using namespace kt::ui;
using namespace kt::render;
using namespace kt::test;

namespace {

// Pixels of a picture that are mostly blue (the second body part's texture).
int bluePixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.blue() > 2 * c.red() + 10 && c.blue() > 2 * c.green() + 10;
        }
    return n;
}

class PreviewWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (!openGLAvailable())
            GTEST_SKIP() << "no OpenGL on this display (scripts/setup installs Mesa and Xvfb)";
        model::sharedModelCache().clear();
        m4 = classByTabKey("m4");
        ASSERT_NE(m4, nullptr);
        view = m4->slot(SlotCode::V);
        fire = m4->slot(SlotCode::S);
        ASSERT_TRUE(view && fire);

        // The game has the box; the library's set "Desert M4" has the box with a handle.
        writeMdlFiles(inst.M() + "models", view->file, texturedBox());
        writeMdlFiles(inst.P() + "m4/Desert M4", view->file, twoBodyParts());
        tree::writeFile(inst.M(), "sound/" + m4->soundFolder + "/" + fire->file, tree::makeWave(22050));
        tree::writeFile(inst.P(), "m4/Desert M4/sound/" + fire->file, tree::makeWave(11025));
        for (const Slot *s : {view, fire}) {
            board.addEntry(s->index, kDefaultEntry);
            board.addEntry(s->index, "Desert M4");
            board.selectText(s->index, "Desert M4", Qt::CaseSensitive);
            board.setLabel(s->index, kDefaultCaption, LabelColour::Green);
        }

        session.programFolder = inst.P();
        session.board = &board;
        session.settings.modFolder = inst.M();
        main = std::make_unique<MainWindow>(session);
        main->show();
        main->tabClick("m4");
        QAction *open = main->findChild<QAction *>("m_preview");
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(QString(open->text()).remove(QLatin1Char('&')), "Preview...");
        EXPECT_EQ(open->shortcut(), QKeySequence(Qt::Key_F3));
        open->trigger();
        preview = main->previewWindow();
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    }
    void TearDown() override
    {
        main.reset();
        WindowTest::TearDown();
    }

    void hover(const QString &name)
    {
        QWidget *w = main->findChild<QWidget *>(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(w, &enter);
    }
    bool settled() const
    {
        return preview->installed()->settled() && preview->chosen()->settled();
    }
    int triangles(PreviewHalf *half) const
    {
        const auto &m = half->modelView()->model();
        return m ? m->triangles : -1;
    }

    tree::Installation inst;
    Board board;
    Session session;
    std::unique_ptr<MainWindow> main;
    PreviewWindow *preview = nullptr;
    const WeaponClass *m4 = nullptr;
    const Slot *view = nullptr;
    const Slot *fire = nullptr;
};

}  // namespace

TEST_F(PreviewWindowTest, HoveringTheViewSlotShowsBothModels)
{
    EXPECT_EQ(preview->windowTitle(), "Preview");
    EXPECT_FALSE(preview->isModal());
    // Beside the main window, not over it, where the screen has room for both.
    const QRect avail = main->screen()->availableGeometry();
    if (avail.width() >= main->frameGeometry().width() + preview->frameGeometry().width() + 16) {
        EXPECT_FALSE(preview->frameGeometry().intersects(main->frameGeometry()));
    }
    if (avail.width() >= main->frameGeometry().width() + 680)
        EXPECT_EQ(preview->y(), main->y());

    hover(view->selectorName());
    ASSERT_TRUE(waitFor([&] { return settled(); }));
    EXPECT_EQ(preview->slot(), view->index);
    EXPECT_EQ(preview->installed()->caption(), "VTM Default");
    EXPECT_EQ(preview->chosen()->caption(), "Desert M4");
    EXPECT_EQ(triangles(preview->installed()), 12);
    EXPECT_EQ(triangles(preview->chosen()), 24);
    const QImage left = preview->installed()->modelView()->picture();
    const QImage right = preview->chosen()->modelView()->picture();
    EXPECT_EQ(bluePixels(left), 0);
    EXPECT_GT(bluePixels(right), 20);

    // Turning one turns the other.
    preview->installed()->modelView()->setView({100, 20, 1});
    emit preview->installed()->modelView()->viewChanged({100, 20, 1});
    EXPECT_EQ(preview->chosen()->modelView()->view(), (ViewAngles{100, 20, 1}));
}

// Where the Preview opens on screens of several sizes, beside a main window of the size
// it has at 100% (1,134 x 804 with its frame), whose selectors and loudspeakers lie in
// its lower half and APPLY! at the bottom.
TEST(PreviewPlace, BesideWhereThereIsRoomElseOverNothingThePlayerWorksWith)
{
    const QSize wanted(760, 420), minimum(664, 300), frame(0, 0);
    const QList<QRect> keep{QRect(40, 460, 1000, 230), QRect(440, 730, 260, 60)};  // relative to the main window
    struct Row {
        const char *name;
        QRect avail, main;
        const char *expect;  // "right", "left", "below", "free" (over the main window, covering nothing)
        QSize size;          // the outer size expected (empty: any of at least `minimum`)
        QList<QRect> ownKeep = {};  // in place of `keep`
    } rows[] = {
        {"a wide screen", {0, 0, 2560, 1400}, {0, 0, 1134, 804}, "right", wanted},
        {"the main window at the right edge", {0, 0, 2560, 1400}, {1400, 100, 1134, 804}, "left", wanted},
        {"room for a narrower window only", {0, 0, 1840, 1000}, {0, 0, 1134, 804}, "right", {698, 420}},
        {"room below only", {0, 0, 1200, 1300}, {0, 0, 1134, 804}, "below", wanted},
        {"a full-HD screen with the main window in the middle", {0, 0, 1920, 1040}, {393, 118, 1134, 804}, "free", {}},
        {"the main window filling the screen", {0, 0, 1134, 804}, {0, 0, 1134, 804}, "free", {}},
        {"controls above and below a free band", {0, 0, 1134, 804}, {0, 0, 1134, 804}, "free", {},
         {QRect(0, 0, 1134, 300), QRect(0, 700, 1134, 104)}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QList<QRect> keepHere;
        for (const QRect &k : row.ownKeep.isEmpty() ? keep : row.ownKeep)
            keepHere.append(k.translated(row.main.topLeft()));
        const QRect r = previewPlace(row.avail, row.main, keepHere, wanted, minimum, frame);
        EXPECT_TRUE(row.avail.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        EXPECT_GE(r.width(), minimum.width());
        EXPECT_GE(r.height(), minimum.height());
        if (!row.size.isEmpty())
            EXPECT_EQ(r.size(), row.size);
        for (const QRect &k : keepHere)
            EXPECT_FALSE(r.intersects(k)) << "covers " << k.x() << "," << k.y();
        const QString where = QString::fromLatin1(row.expect);
        if (where == "right")
            EXPECT_GT(r.left(), row.main.right());
        if (where == "left")
            EXPECT_LT(r.right(), row.main.left());
        if (where == "below")
            EXPECT_GT(r.top(), row.main.bottom());
        if (where == "free")
            EXPECT_TRUE(r.intersects(row.main));
    }
}

// Opened with F3 while a selector has the focus, the Preview shows that slot and the
// main window keeps the focus; its keys work when the player clicks into it.
TEST_F(PreviewWindowTest, OpensWithoutTakingTheFocusAndShowsTheFocusedSlot)
{
    preview->close();
    PreviewWindow fresh(session, main.get());
    fresh.follow(main.get());
    main->activateWindow();
    QComboBox *selector = main->findChild<QComboBox *>(view->selectorName());
    ASSERT_NE(selector, nullptr);
    selector->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == selector; }));
    fresh.toggle();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == main.get(); }));
    EXPECT_EQ(QApplication::focusWidget(), selector);
    EXPECT_EQ(fresh.slot(), view->index);
    // Tab reaches the models; the keys turn them, and both halves together.
    ModelView *left = fresh.installed()->modelView();
    fresh.activateWindow();
    left->setFocus();
    const ViewAngles before = left->view();
    QTest::keyClick(left, Qt::Key_Right);
    EXPECT_NE(left->view().yaw, before.yaw);
    EXPECT_EQ(fresh.chosen()->modelView()->view(), left->view());
    QTest::keyClick(left, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_GT(left->view().panX, 0);
    QTest::keyClick(left, Qt::Key_Plus);
    EXPECT_GT(left->view().zoom, 1);
    QTest::keyClick(left, Qt::Key_Home);
    EXPECT_EQ(left->view(), ViewAngles{});
}

// Each half fires its model with its own fire sound: the chosen set's through "Fire",
// the installed one's through Space with the installed model focused. The list under a
// model names its sequences and plays the one chosen.
TEST_F(PreviewWindowTest, FireButtonAndSpacePlayTheFireSequenceWithItsSound)
{
    writeMdlFiles(inst.M() + "models", view->file, animatedBox());
    writeMdlFiles(inst.P() + "m4/Desert M4", view->file, animatedBox());
    model::sharedModelCache().clear();
    hover(view->selectorName());
    ASSERT_TRUE(waitFor([&] { return settled(); }));
    PreviewHalf *chosen = preview->chosen();
    ASSERT_TRUE(chosen->fireButton()->isVisible());
    // Both halves' buttons have a key of their own.
    ASSERT_TRUE(preview->installed()->fireButton()->isVisible());
    const QStringList keyProblems = kt::test::accessKeyProblems(preview);
    EXPECT_TRUE(keyProblems.isEmpty()) << keyProblems.join('\n').toStdString();
    QComboBox *list = chosen->sequenceList();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), "draw (3 frames)");
    EXPECT_EQ(list->currentText(), "Idle1 (4 frames)");

    sound.files.clear();
    QTest::mouseClick(chosen->fireButton(), Qt::LeftButton);
    const auto &m = *chosen->modelView()->model();
    EXPECT_EQ(chosen->modelView()->sequence(), model::fireSequence(m));
    ASSERT_EQ(sound.files.size(), 1);
    EXPECT_EQ(sound.files[0], previewPath(inst.P(), *fire, "Desert M4"));

    preview->activateWindow();
    preview->installed()->modelView()->setFocus();
    QTest::keyClick(preview->installed()->modelView(), Qt::Key_Space);
    ASSERT_EQ(sound.files.size(), 2);
    EXPECT_EQ(sound.files[1], inst.M() + "sound/" + m4->soundFolder + "/" + fire->file);
    EXPECT_EQ(preview->installed()->modelView()->sequence(), model::fireSequence(m));

    // Any sequence from the list.
    list->activated(0);
    EXPECT_EQ(chosen->modelView()->sequence(), 0);
    // A sound slot shows no model controls.
    hover(fire->selectorName());
    ASSERT_TRUE(waitFor([&] { return settled(); }));
    EXPECT_FALSE(chosen->fireButton()->isVisible());
}

TEST_F(PreviewWindowTest, OpenListFollowsTheHighlightedEntryAndSaysWhatItCannotShow)
{
    hover(view->labelName());
    ASSERT_TRUE(waitFor([&] { return settled(); }));
    // The default set's file is no model at all.
    tree::writeFile(inst.P(), "m4/VTM Default/" + view->file, QByteArray(5000, 'x'));
    auto *combo = main->findChild<QComboBox *>(view->selectorName());
    ASSERT_NE(combo, nullptr);
    combo->showPopup();
    ASSERT_TRUE(waitFor([&] { return combo->view()->isVisible(); }));
    combo->view()->setCurrentIndex(combo->model()->index(combo->findText(kDefaultEntry), 0));
    ASSERT_TRUE(waitFor([&] { return settled() && preview->chosen()->caption() == kDefaultEntry; }));
    EXPECT_TRUE(preview->chosen()->message().startsWith("This model cannot be shown: " + view->file +
                                                       ": the file is not a studio model"))
        << preview->chosen()->message().toStdString();
    // The list closes without a choice: back to the selected entry.
    combo->hidePopup();
    ASSERT_TRUE(waitFor([&] { return settled() && preview->chosen()->caption() == "Desert M4"; }));
    EXPECT_EQ(triangles(preview->chosen()), 24);

    // An installed file of unknown origin is shown and said to be so; a missing one is said.
    board.setLabel(view->index, kUnknownCaption, LabelColour::Blue);
    ASSERT_TRUE(waitFor([&] { return settled() && preview->installed()->caption() == kUnknownCaption; }));
    EXPECT_EQ(triangles(preview->installed()), 12);
    EXPECT_TRUE(preview->findChild<QLabel *>("preview_installed_remark")->text().startsWith("Unknown origin"));
    QFile::remove(inst.M() + "models/" + view->file);
    board.setLabel(view->index, kDefaultCaption, LabelColour::Red);
    ASSERT_TRUE(waitFor([&] { return settled() && !preview->installed()->message().isEmpty(); }));
    EXPECT_TRUE(preview->installed()->message().endsWith(view->file + " is missing."))
        << preview->installed()->message().toStdString();
}

TEST_F(PreviewWindowTest, SoundSlotsShowBothWaveformsAndAClickPlaysOne)
{
    hover(fire->previewButtonName());
    ASSERT_TRUE(waitFor([&] { return settled(); }));
    EXPECT_EQ(preview->slot(), fire->index);
    WaveView *left = preview->installed()->waveView();
    WaveView *right = preview->chosen()->waveView();
    ASSERT_TRUE(left->isVisible() && right->isVisible());
    EXPECT_TRUE(left->peaks().error.isEmpty()) << left->peaks().error.toStdString();
    EXPECT_NEAR(left->peaks().seconds, 2 * right->peaks().seconds, 0.01);
    float loudest = 0;
    for (float v : right->peaks().high)
        loudest = std::max(loudest, v);
    EXPECT_GT(loudest, 0.1f);
    QTest::mouseClick(right, Qt::LeftButton);
    ASSERT_EQ(sound.files.size(), 1);
    EXPECT_EQ(sound.files[0], previewPath(inst.P(), *fire, "Desert M4"));
}

TEST_F(PreviewWindowTest, EscapeAndF3Close)
{
    QTest::keyClick(preview, Qt::Key_Escape);
    EXPECT_FALSE(preview->isVisible());
    // The main window near the right edge: the right side has more room, and too little.
    main->setGeometry(QRect(QPoint(-200, main->y()), main->size()));
    main->findChild<QAction *>("m_preview")->trigger();
    EXPECT_TRUE(preview->isVisible());
    // The program's own grey and bold font, like every window of its own.
    EXPECT_EQ(preview->palette().color(QPalette::Window), main->palette().color(QPalette::Window));
    EXPECT_TRUE(preview->font().bold());
    // Beside the main window, yet never beyond the screen, even where neither side has room.
    const QRect avail = main->screen()->availableGeometry();
    EXPECT_TRUE(avail.contains(preview->frameGeometry()))
        << preview->frameGeometry().x() << "," << preview->frameGeometry().y() << " "
        << preview->frameGeometry().width() << "x" << preview->frameGeometry().height() << " on "
        << avail.width() << "x" << avail.height();
    QTest::keyClick(preview, Qt::Key_F3);
    EXPECT_FALSE(preview->isVisible());
    // Closed, it follows nothing.
    const int before = preview->slot();
    hover(before == view->index ? fire->selectorName() : view->selectorName());
    EXPECT_EQ(preview->slot(), before);
}

// "-- Original --" shows and fires what Apply would put back: the first-run backup's
// model (a blue box, unlike the default set's red and green one) and, beside it, the
// backup's fire sound.
TEST_F(PreviewWindowTest, TheOriginalEntryShowsAndFiresTheFirstRunBackupsCopies)
{
    writeMdlFiles(inst.P() + "m4/VTM Default", view->file, texturedBox());
    tree::writeFile(inst.P(), "m4/VTM Default/sound/" + fire->file, tree::makeWave(11025));
    MdlShape original = animatedBox();
    for (MdlTexture &t : original.textures)
        t = twoColourTexture(t.name, t.width, t.height, {20, 20, 220}, {40, 40, 230});
    const QString backupModel = writeMdlFiles(inst.P() + "backups", view->file, original);
    const QString backupSound = "backups/sound/" + m4->soundFolder + "/" + fire->file;
    tree::writeFile(inst.P(), backupSound, tree::makeWave(33075));
    for (const Slot *s : {view, fire}) {
        board.addEntry(s->index, kOriginalEntry);
        ASSERT_TRUE(board.selectText(s->index, kOriginalEntry, Qt::CaseSensitive));
    }
    model::sharedModelCache().clear();
    const auto same = [](const QString &a, const QString &b) {
        return !a.isEmpty() && QFileInfo(a).canonicalFilePath() == QFileInfo(b).canonicalFilePath();
    };

    hover(view->selectorName());
    ASSERT_TRUE(waitFor([&] { return settled() && preview->chosen()->caption() == kOriginalEntry; }));
    PreviewHalf *chosen = preview->chosen();
    EXPECT_TRUE(chosen->message().isEmpty()) << chosen->message().toStdString();
    EXPECT_TRUE(same(chosen->file(), backupModel)) << chosen->file().toStdString();
    EXPECT_EQ(triangles(chosen), 12);
    EXPECT_EQ(bluePixels(preview->installed()->modelView()->picture()), 0);
    EXPECT_GT(bluePixels(chosen->modelView()->picture()), 20);

    // Fire plays the fire slot's original with it.
    ASSERT_TRUE(chosen->fireButton()->isVisible());
    sound.files.clear();
    QTest::mouseClick(chosen->fireButton(), Qt::LeftButton);
    ASSERT_EQ(sound.files.size(), 1);
    EXPECT_TRUE(same(sound.files[0], inst.P() + backupSound)) << sound.files[0].toStdString();

    // The fire slot itself: the backup's waveform, three times the default's length.
    hover(fire->selectorName());
    ASSERT_TRUE(waitFor([&] { return settled() && preview->slot() == fire->index; }));
    EXPECT_EQ(chosen->caption(), kOriginalEntry);
    EXPECT_TRUE(same(chosen->file(), inst.P() + backupSound)) << chosen->file().toStdString();
    EXPECT_NEAR(chosen->waveView()->peaks().seconds, 1.5 * preview->installed()->waveView()->peaks().seconds, 0.01);

    // A backup that is gone is said in words.
    ASSERT_TRUE(QFile::remove(backupModel));
    hover(view->selectorName());
    ASSERT_TRUE(waitFor([&] { return settled() && preview->slot() == view->index; }));
    EXPECT_EQ(chosen->message(), "The backups hold no original of " + view->file + ".");
}

// Typing in the open list: the Preview shows the row the list highlights, which Enter
// would choose; once the list closes without a choice, the board's choice again.
TEST_F(PreviewWindowTest, TypingInTheOpenListShowsTheHighlightedRowThenTheChoice)
{
    for (const QString &set : {QStringLiteral("Urban M4"), QStringLiteral("Urban Night")}) {
        writeMdlFiles(inst.P() + "m4/" + set, view->file, texturedBox());
        board.addEntry(view->index, set);
    }
    auto *combo = main->findChild<QComboBox *>(view->selectorName());
    ASSERT_NE(combo, nullptr);
    hover(view->selectorName());
    ASSERT_TRUE(waitFor([&] { return settled() && preview->chosen()->caption() == "Desert M4"; }));

    const auto highlighted = [&] { return combo->view()->currentIndex().data().toString(); };
    combo->setFocus();
    QTest::keyClicks(combo, "urb");
    ASSERT_TRUE(combo->view()->isVisible());
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(highlighted(), "Urban M4");
    EXPECT_TRUE(waitFor([&] { return settled() && preview->chosen()->caption() == highlighted(); }))
        << preview->chosen()->caption().toStdString();
    QTest::keyClick(combo->view(), Qt::Key_Down);
    EXPECT_EQ(highlighted(), "Urban Night");
    EXPECT_TRUE(waitFor([&] { return settled() && preview->chosen()->caption() == highlighted(); }))
        << preview->chosen()->caption().toStdString();
    QTest::keyClick(combo->view(), Qt::Key_Backspace);
    EXPECT_TRUE(waitFor([&] { return settled() && preview->chosen()->caption() == highlighted(); }))
        << preview->chosen()->caption().toStdString();
    // Nothing matches, nothing is highlighted: the choice.
    QTest::keyClicks(combo->view(), "zz");
    ASSERT_EQ(combo->count(), 0);
    EXPECT_TRUE(waitFor([&] { return settled() && preview->chosen()->caption() == "Desert M4"; }))
        << preview->chosen()->caption().toStdString();

    // Escape: nothing chosen, and the Preview says so at once.
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    ASSERT_FALSE(combo->view()->isVisible());
    EXPECT_EQ(board.selectedText(view->index), "Desert M4");
    EXPECT_EQ(preview->chosen()->caption(), "Desert M4");
    ASSERT_TRUE(waitFor([&] { return settled(); }));
    EXPECT_EQ(preview->chosen()->caption(), "Desert M4");
    EXPECT_EQ(triangles(preview->chosen()), 24);
}
