// Pictures beside the entries of a selector's open list: each set's model drawn from
// its own file, a set's own preview picture, a sound's waveform, a neutral mark with
// the reason for a file that cannot be drawn; the cache folder reused by the next
// start (no model read), bounded, and a damaged cache file drawn again.
#include "support/window_test.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "library/plan.h"
#include "pictures/entry_pictures.h"
#include "render/offscreen.h"
#include "state/session.h"
#include "support/model_writer.h"
#include "support/tree.h"
#include "ui/look.h"
#include "ui/main_window.h"
#include "ui/options_window.h"
#include "ui/selector_pictures.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

using namespace kt;
using namespace kt::ui;
using namespace kt::test;

namespace {

using Rgb3 = std::array<quint8, 3>;

MdlShape boxIn(Rgb3 colour)
{
    MdlShape s = texturedBox();
    s.textures = {twoColourTexture(QStringLiteral("paint.bmp"), 16, 16, colour, colour)};
    return s;
}

// Pixels of `image` within `rect` near `colour` (each channel within 60).
int pixelsNear(const QImage &image, const QRect &rect, QColor colour)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += qAbs(c.red() - colour.red()) < 60 && qAbs(c.green() - colour.green()) < 60 &&
                 qAbs(c.blue() - colour.blue()) < 60;
        }
    return n;
}

struct Coloured {
    QString set;
    Rgb3 rgb;
};
const QList<Coloured> kSets{{"Crimson M4", {230, 20, 20}}, {"Emerald M4", {20, 210, 20}}, {"Azure M4", {20, 40, 230}}};

class SelectorPicturesTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (!render::openGLAvailable())
            GTEST_SKIP() << "no OpenGL on this display (scripts/setup installs Mesa and Xvfb)";
        m4 = classByTabKey("m4");
        ASSERT_NE(m4, nullptr);
        view = m4->slot(SlotCode::V);
        fire = m4->slot(SlotCode::S);
        ASSERT_TRUE(view && fire);
        for (const Coloured &c : kSets)
            writeMdlFiles(inst.P() + "m4/" + c.set, view->file, boxIn(c.rgb));
        writeMdlFiles(paths::defaultSetDir(inst.P(), m4->classFolder), view->file, boxIn({230, 200, 20}));
        // The first-run backup's copy, which "-- Original --" installs.
        writeMdlFiles(paths::backupsDir(inst.P()), view->file, boxIn({230, 120, 20}));
        tree::writeFile(inst.P(), "m4/Broken M4/" + view->file, QByteArray("IDST") + QByteArray(60, '\x7f'));
        // A set that ships its own picture (a wide magenta one), besides its model.
        writeMdlFiles(inst.P() + "m4/Pictured M4", view->file, boxIn({230, 20, 20}));
        QImage own(200, 50, QImage::Format_RGB32);
        own.fill(QColor(230, 0, 230));
        ASSERT_TRUE(own.save(inst.P() + "m4/Pictured M4/Preview.PNG"));
        // One in the WebP format, square, beside a preview.jpg that is no picture at all.
        writeMdlFiles(inst.P() + "m4/Webbed M4", view->file, boxIn({230, 20, 20}));
        QImage square(90, 90, QImage::Format_RGB32);
        square.fill(QColor(0, 220, 220));
        ASSERT_TRUE(square.save(inst.P() + "m4/Webbed M4/preview.WEBP", "WEBP"))
            << "no WebP support in Qt's image plugins (scripts/setup installs them)";
        tree::writeFile(inst.P(), "m4/Webbed M4/preview.jpg", "not a picture");
        tree::writeFile(inst.P(), "m4/Crimson M4/sound/" + fire->file, tree::makeWave(22050));

        for (const QString &entry : entries())
            board.addEntry(view->index, entry);
        board.addEntry(fire->index, kDefaultEntry);
        board.addEntry(fire->index, "Crimson M4");
        board.select(view->index, 0);
        session.programFolder = inst.P();
        session.board = &board;
        session.settings.modFolder = inst.M();
    }
    void TearDown() override
    {
        main.reset();
        WindowTest::TearDown();
    }
    static QStringList entries()
    {
        QStringList e{kDefaultEntry, kOriginalEntry, "Broken M4", "Pictured M4", "Webbed M4"};
        for (const Coloured &c : kSets)
            e << c.set;
        return e;
    }

    // A main window started over the program folder, the m4 tab showing.
    void start()
    {
        main.reset();
        main = std::make_unique<MainWindow>(session);
        main->show();
        main->tabClick("m4");
    }
    QComboBox *selector(const Slot *s) const { return main->findChild<QComboBox *>(s->selectorName()); }
    EntryPictureDelegate *delegate(const Slot *s) const
    {
        return main->selectorPictures()->delegateOf(selector(s));
    }
    pictures::EntryPictures *service() const { return main->selectorPictures()->pictures(); }

    // Opens the selector's list and waits for every entry's picture; the list as painted.
    QImage openAndSettle(const Slot *s)
    {
        QComboBox *combo = selector(s);
        combo->showPopup();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(combo->view()->window()));
        EntryPictureDelegate *d = delegate(s);
        EXPECT_NE(d, nullptr);
        const bool all = waitFor([&] {
            for (int row = 0; row < combo->count(); ++row)
                if (!d->pictureOf(combo->itemText(row)).ready)
                    return false;
            return true;
        }, 20000);
        EXPECT_TRUE(all);
        QApplication::processEvents();
        return combo->view()->viewport()->grab().toImage();
    }
    // Where an entry's picture is painted in the open list (in the grab's pixels); the
    // list is scrolled to the entry first and grabbed again when it moved.
    QRect pictureRect(const Slot *s, const QString &entry, QImage &grab) const
    {
        QComboBox *combo = selector(s);
        QAbstractItemView *list = combo->view();
        const QModelIndex index = combo->model()->index(combo->findText(entry), 0);
        if (!list->viewport()->rect().contains(list->visualRect(index))) {
            list->scrollTo(index, QAbstractItemView::PositionAtCenter);
            QApplication::processEvents();
            grab = list->viewport()->grab().toImage();
        }
        const QRect row = list->visualRect(index);
        const qreal ratio = grab.devicePixelRatio();
        const QRect logical(row.left() + 4, row.top() + (row.height() - 48) / 2, 64, 48);
        return QRect((logical.topLeft() * ratio), logical.size() * ratio);
    }

    tree::Installation inst;
    Board board;
    Session session;
    std::unique_ptr<MainWindow> main;
    const WeaponClass *m4 = nullptr;
    const Slot *view = nullptr;
    const Slot *fire = nullptr;
};

}  // namespace

// Every set's model in its own colour beside its name, the default entry from the
// default set's file; a set's own picture in its place, whole (never stretched); a
// broken file a neutral mark with the reason as its tool tip.
TEST_F(SelectorPicturesTest, EachEntryShowsItsOwnModelOrPicture)
{
    start();
    QImage list = openAndSettle(view);
    for (const Coloured &c : kSets) {
        const QRect r = pictureRect(view, c.set, list);
        EXPECT_GT(pixelsNear(list, r, QColor(c.rgb[0], c.rgb[1], c.rgb[2])), r.width() * r.height() / 20)
            << c.set.toStdString();
        for (const Coloured &other : kSets) {
            if (other.set != c.set) {
                EXPECT_EQ(pixelsNear(list, r, QColor(other.rgb[0], other.rgb[1], other.rgb[2])), 0)
                    << c.set.toStdString() << " shows " << other.set.toStdString();
            }
        }
    }
    const QRect standard = pictureRect(view, kDefaultEntry, list);
    EXPECT_GT(pixelsNear(list, standard, QColor(230, 200, 20)), standard.width() * standard.height() / 20);
    const QRect original = pictureRect(view, kOriginalEntry, list);
    EXPECT_GT(pixelsNear(list, original, QColor(230, 120, 20)), original.width() * original.height() / 20);

    // The set's own picture, 4:1, fills the width and a quarter of the height.
    const QRect own = pictureRect(view, "Pictured M4", list);
    const int magenta = pixelsNear(list, own, QColor(230, 0, 230));
    EXPECT_NEAR(magenta, own.width() * own.width() / 4, own.width() * 2);
    EXPECT_EQ(pixelsNear(list, own, QColor(230, 20, 20)), 0) << "the model was drawn instead";
    const QRect webbed = pictureRect(view, "Webbed M4", list);
    EXPECT_NEAR(pixelsNear(list, webbed, QColor(0, 220, 220)), webbed.height() * webbed.height(), webbed.height() * 2);

    const QRect broken = pictureRect(view, "Broken M4", list);
    for (const Coloured &c : kSets)
        EXPECT_EQ(pixelsNear(list, broken, QColor(c.rgb[0], c.rgb[1], c.rgb[2])), 0);
    const pictures::EntryPicture mark = delegate(view)->pictureOf("Broken M4");
    EXPECT_TRUE(mark.image.isNull());
    EXPECT_TRUE(mark.problem.startsWith("This model cannot be shown: ")) << mark.problem.toStdString();
    QComboBox *combo = selector(view);
    const QRect row = combo->view()->visualRect(combo->model()->index(combo->findText("Broken M4"), 0));
    const QPoint at = row.topLeft() + QPoint(30, row.height() / 2);
    QHelpEvent tip(QEvent::ToolTip, at, combo->view()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(combo->view()->viewport(), &tip);
    EXPECT_EQ(QToolTip::text(), mark.problem);
    QToolTip::hideText();
    combo->hidePopup();

    // The open list is as wide as its longest name and its picture, up to the screen's
    // width: a name wider than that is cut short beside its picture and shows whole in
    // its tool tip.
    const int screenWidth = combo->screen()->availableGeometry().width();
    QString longName = "Desert Storm ";
    while (combo->view()->fontMetrics().horizontalAdvance(longName) < screenWidth && longName.size() < 240)
        longName += "W";
    ASSERT_GE(combo->view()->fontMetrics().horizontalAdvance(longName), screenWidth - 64);
    writeMdlFiles(inst.P() + "m4/" + longName, view->file, boxIn({20, 40, 230}));
    board.addEntry(view->index, longName);
    combo->showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(combo->view()->window()));
    const QModelIndex longIndex = combo->model()->index(combo->findText(longName), 0);
    combo->view()->scrollTo(longIndex);
    QApplication::processEvents();
    const QRect longRow = combo->view()->visualRect(longIndex);
    const QPoint onName = longRow.center() + QPoint(longRow.width() / 4, 0);
    QHelpEvent nameTip(QEvent::ToolTip, onName, combo->view()->viewport()->mapToGlobal(onName));
    QApplication::sendEvent(combo->view()->viewport(), &nameTip);
    EXPECT_EQ(QToolTip::text(), plainToolTip(longName));
    QToolTip::hideText();
    combo->hidePopup();

    // A sound entry shows its waveform; the default entry, whose file is not there, says so.
    QImage sounds = openAndSettle(fire);
    const QRect wave = pictureRect(fire, "Crimson M4", sounds);
    EXPECT_GT(pixelsNear(sounds, wave, QColor(140, 210, 150)), wave.width() * wave.height() / 10);
    EXPECT_TRUE(delegate(fire)->pictureOf(kDefaultEntry).problem.contains("is not there"));
}

// The next start finds every picture in the cache folder and reads no model; a damaged
// cache file is drawn again and written whole; a changed model is drawn again.
TEST_F(SelectorPicturesTest, CacheServesTheNextStartAndDamageIsRedrawn)
{
    start();
    openAndSettle(view);
    const int drawn = service()->filesRead();
    EXPECT_EQ(drawn, entries().size() - 2);  // every model but those with their own pictures
    const QString folder = inst.P() + pictures::kCacheFolderName + "/";
    QStringList cached = QDir(folder).entryList({"*.png"}, QDir::Files);
    EXPECT_EQ(cached.size(), entries().size());
    // A hidden folder: the program's own listings never show it.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(fs::list(inst.P(), fs::Filter::Directory).contains(pictures::kCacheFolderName));

    start();
    QImage again = openAndSettle(view);
    EXPECT_EQ(service()->filesRead(), 0);
    const QRect r = pictureRect(view, "Azure M4", again);
    EXPECT_GT(pixelsNear(again, r, QColor(20, 40, 230)), r.width() * r.height() / 20);

    // Two cache files damaged: one cut short, one overwritten with noise (the files of
    // two sets, found by the key each file carries).
    const auto fileOfSet = [&](const QString &set) {
        for (const QString &name : cached) {
            QImage image;
            if (image.load(folder + name) && image.text("kitrack-key").contains("/" + set + "/"))
                return name;
        }
        return QString();
    };
    cached = QStringList{fileOfSet("Crimson M4"), fileOfSet("Emerald M4")};
    ASSERT_FALSE(cached.contains(QString()));
    {
        QFile cut(folder + cached[0]);
        ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
        ASSERT_TRUE(cut.resize(cut.size() / 2));
        QFile noise(folder + cached[1]);
        ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
        noise.write(QByteArray(300, '\x5a'));
    }
    // And one model changed: green now.
    writeMdlFiles(inst.P() + "m4/Azure M4", view->file, boxIn({20, 210, 20}));
    tree::setTime(inst.P() + "m4/Azure M4/" + view->file, tree::kBaseTime + 5000);
    start();
    QImage mended = openAndSettle(view);
    EXPECT_EQ(service()->filesRead(), 3);
    const QRect changed = pictureRect(view, "Azure M4", mended);
    EXPECT_GT(pixelsNear(mended, changed, QColor(20, 210, 20)), changed.width() * changed.height() / 20);
    EXPECT_EQ(pixelsNear(mended, changed, QColor(20, 40, 230)), 0);
    for (const QString &name : cached) {
        QImage whole;
        EXPECT_TRUE(whole.load(folder + name, "PNG")) << name.toStdString();
    }
    start();
    openAndSettle(view);
    EXPECT_EQ(service()->filesRead(), 0);
}

// The cache folder stays within its bound, the oldest files going first; emptying it
// leaves nothing, and the pictures are drawn again.
TEST_F(SelectorPicturesTest, CacheIsBoundedAndCanBeEmptied)
{
    start();
    openAndSettle(view);
    const QString folder = inst.P() + pictures::kCacheFolderName + "/";
    const QFileInfoList files = QDir(folder).entryInfoList({"*.png"}, QDir::Files, QDir::Time | QDir::Reversed);
    ASSERT_GE(files.size(), 4);
    qint64 total = 0;
    for (const QFileInfo &f : files)
        total += f.size();
    EXPECT_TRUE(waitFor([&] { return service()->cacheBytes() == total; }));

    // The next start with a bound of about half: the oldest go when the next picture is kept.
    start();
    service()->setCacheLimit(total / 2);
    openAndSettle(fire);
    const QFileInfoList left = QDir(folder).entryInfoList({"*.png"}, QDir::Files);
    qint64 leftBytes = 0;
    for (const QFileInfo &f : left)
        leftBytes += f.size();
    EXPECT_LE(leftBytes, total / 2);
    EXPECT_FALSE(QFile::exists(files.first().filePath())) << "the oldest file stayed";
    EXPECT_TRUE(waitFor([&] { return service()->cacheBytes() == leftBytes; }));

    // Emptied from the options, which show the size on disk.
    selector(fire)->hidePopup();
    QDialog *options = main->optionsWindow();
    options->show();
    auto *size = options->findChild<QLabel *>("l_picturecache");
    auto *empty = options->findChild<QPushButton *>("cmd_emptypictures");
    ASSERT_TRUE(size && empty);
    EXPECT_TRUE(waitFor([&] { return size->text() == "Pictures kept on disk: " + library::sizeText(leftBytes); }))
        << size->text().toStdString();
    empty->click();
    EXPECT_TRUE(waitFor([&] { return service()->cacheBytes() == 0; }));
    EXPECT_EQ(size->text(), "Pictures kept on disk: 0 B");
    options->hide();
    EXPECT_TRUE(QDir(folder).entryList({"*.png"}, QDir::Files).isEmpty());
    openAndSettle(view);
    EXPECT_GT(service()->filesRead(), 0);
}

// The pictures follow the entries' names, whatever model the list shows: here a filter
// before the board's entries, which puts other entries in the first rows.
TEST_F(SelectorPicturesTest, PicturesFollowTheNamesThroughAFilter)
{
    start();
    QComboBox *combo = selector(view);
    QSortFilterProxyModel filter;
    filter.setSourceModel(combo->model());
    filter.setFilterRegularExpression(QRegularExpression("^(Azure|Emerald) M4$"));
    combo->setModel(&filter);
    ASSERT_EQ(combo->count(), 2);
    QImage list = openAndSettle(view);
    const QRect azure = pictureRect(view, "Azure M4", list), emerald = pictureRect(view, "Emerald M4", list);
    EXPECT_GT(pixelsNear(list, azure, QColor(20, 40, 230)), azure.width() * azure.height() / 20);
    EXPECT_GT(pixelsNear(list, emerald, QColor(20, 210, 20)), emerald.width() * emerald.height() / 20);
    EXPECT_EQ(pixelsNear(list, azure, QColor(230, 200, 20)), 0) << "the first row of the board's list";
    combo->hidePopup();
}

// Start-up makes the window before it knows the program folder: the pictures and the
// switch are found in the folder once the window shows.
TEST_F(SelectorPicturesTest, TheProgramFolderMayBeKnownOnlyWhenTheWindowShows)
{
    tree::writeFile(inst.P(), pictures::kCacheFolderName + "/pictures.ini", "pictures=1\n");
    session.programFolder.clear();
    main = std::make_unique<MainWindow>(session);
    session.programFolder = inst.P();
    main->show();
    main->tabClick("m4");
    QImage list = openAndSettle(view);
    const QRect r = pictureRect(view, "Emerald M4", list);
    EXPECT_GT(pixelsNear(list, r, QColor(20, 210, 20)), r.width() * r.height() / 20);
    EXPECT_FALSE(QDir(inst.P() + pictures::kCacheFolderName).entryList({"*.png"}, QDir::Files).isEmpty());
    selector(view)->hidePopup();

    tree::writeFile(inst.P(), pictures::kCacheFolderName + "/pictures.ini", "pictures=0\n");
    session.programFolder.clear();
    main = std::make_unique<MainWindow>(session);
    session.programFolder = inst.P();
    main->show();
    EXPECT_FALSE(main->selectorPictures()->shown());
    EXPECT_LT(selector(view)->view()->sizeHintForRow(0), 48);
}

// Off in the options, the lists are plain lists of names, and stay so at the next start.
TEST_F(SelectorPicturesTest, PicturesCanBeSwitchedOff)
{
    start();
    QComboBox *combo = selector(view);
    const int tall = combo->view()->sizeHintForRow(0);
    EXPECT_GE(tall, 48);
    // Switched off in the options.
    QDialog *options = main->optionsWindow();
    options->show();
    auto *box = options->findChild<QCheckBox *>("m_pictures");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isChecked());
    // The frame sits inside the window, above its buttons.
    auto *frame = options->findChild<QWidget *>("FramePictures");
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(options->rect().contains(frame->geometry()));
    for (auto *button : options->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly))
        EXPECT_GT(button->y(), frame->geometry().bottom()) << button->objectName().toStdString();
    box->click();
    options->hide();
    EXPECT_LT(combo->view()->sizeHintForRow(0), 48);
    combo->showPopup();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(combo->view()->window()));
    QApplication::processEvents();
    EXPECT_EQ(service()->pending(), 0);
    EXPECT_EQ(service()->filesRead(), 0);
    combo->hidePopup();
    start();
    EXPECT_FALSE(main->selectorPictures()->shown());
    EXPECT_LT(selector(view)->view()->sizeHintForRow(0), 48);
}
