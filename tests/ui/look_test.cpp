// One look on light and dark desktops: with the desktop's palette set on the
// application before the windows are made, as a desktop theme does, the menu bar, the
// menus, the lists, the text fields and the readme window are the program's light ones
// and their text reads; the captions of the weapon tabs stand apart in one size.

#include "support/window_test.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "state/session.h"
#include "support/tree.h"
#include "ui/loadout_dialog.h"
#include "ui/look.h"
#include "ui/main_window.h"
#include "ui/options_window.h"
#include "ui/picture_store.h"
#include "ui/program_look.h"
#include "ui/readme_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>
#include <map>

using namespace kt;
using namespace kt::ui;
using kt::test::waitFor;

namespace {

// The relative luminance of a colour and the contrast ratio of two, as the common
// accessibility rules define them (4.5 is the least for running text, 7 the stricter
// level the program keeps).
double luminance(QColor c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a picture of a control shows: its ground (the mean colour, as text and frames
// cover little of it and a ground may be a gradient) and the strongest contrast of any
// pixel against that ground (its text).
struct Ink {
    QColor ground;
    double contrast = 0;
};
Ink inkOf(const QImage &picture)
{
    const QImage img = picture.convertToFormat(QImage::Format_RGB32);
    double r = 0, g = 0, b = 0;
    const double n = double(img.width()) * img.height();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            r += qRed(p) / n;
            g += qGreen(p) / n;
            b += qBlue(p) / n;
        }
    Ink ink{QColor(int(r), int(g), int(b)), 1.0};
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ink.contrast = std::max(ink.contrast, contrast(ink.ground, QColor(img.pixel(x, y))));
    return ink;
}

// A desktop's palette as a theme gives it: to the application and to the classes a
// theme colours on their own.
void setDesktopPalette(const QPalette &p)
{
    QApplication::setPalette(p);
    for (const char *name : {"QMenu", "QMenuBar", "QAbstractItemView", "QLineEdit", "QTextEdit", "QPlainTextEdit"})
        QApplication::setPalette(p, name);
}

// A desktop palette of a ground, a text colour, a field ground and a selection.
QPalette desktopPalette(QColor ground, QColor text, QColor field, QColor selection)
{
    QPalette p;
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button})
        p.setColor(role, ground);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        p.setColor(role, text);
    p.setColor(QPalette::Base, field);
    p.setColor(QPalette::AlternateBase, field.lighter(110));
    p.setColor(QPalette::Highlight, selection);
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}
QPalette darkDesktop() { return desktopPalette(QColor(49, 54, 59), QColor(239, 240, 241), QColor(35, 38, 41), QColor(61, 174, 233)); }
QPalette lightDesktop() { return desktopPalette(QColor(239, 240, 241), QColor(35, 38, 41), Qt::white, QColor(61, 174, 233)); }

struct Desktop {
    const char *name;
    QPalette (*palette)();
};

class LookTest : public kt::test::WindowTest, public ::testing::WithParamInterface<Desktop> {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The desktop's style and palette first, then the program's look, as at start-up.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
        setDesktopPalette(GetParam().palette());
        useProgramLook();
        session.programFolder = inst.P();
        session.board = &board;
        session.settings.modFolder = inst.M();
    }

    // The program's look on `w`: a light ground and text that reads on it.
    static void expectLightAndReadable(QWidget *w, const char *what)
    {
        ASSERT_FALSE(w->size().isEmpty()) << what;
        const Ink ink = inkOf(w->grab().toImage());
        EXPECT_GT(luminance(ink.ground), 0.45) << what << ": the ground is " << ink.ground.name().toStdString();
        EXPECT_GE(ink.contrast, 7.0) << what << ": the ground is " << ink.ground.name().toStdString();
    }

    tree::Installation inst;
    Board board;
    Session session;
};

TEST_P(LookTest, MenuBarMenusListsTextFieldsAndTheReadmeAreLightAndRead)
{
    const int slot = board.slotOfSelector("list_vknife");
    board.addEntry(slot, kDefaultEntry);
    for (int i = 1; i <= 12; ++i)
        board.addEntry(slot, QStringLiteral("Night raid %1").arg(i));
    board.select(slot, 1);
    MainWindow main(session);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // Some themes set their palette and font once the program runs: the program's come back.
    setDesktopPalette(GetParam().palette());
    QApplication::setFont(QFont(QStringLiteral("DejaVu Serif"), 14));
    ASSERT_TRUE(waitFor([] { return QApplication::font() == programFont(); }));
    EXPECT_EQ(main.menuBar()->font(), programFont());
    EXPECT_EQ(QApplication::font("QMenu"), programFont());
    expectLightAndReadable(main.menuBar(), "the menu bar");
    expectLightAndReadable(main.findChild<QWidget *>(QStringLiteral("f_knife")), "the knife's frame");

    QMenu *menu = main.menuBar()->actions().first()->menu();
    ASSERT_NE(menu, nullptr);
    menu->popup(main.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    expectLightAndReadable(menu, "the open menu");
    menu->hide();

    auto *selector = main.findChild<QComboBox *>(QStringLiteral("list_vknife"));
    ASSERT_NE(selector, nullptr);
    expectLightAndReadable(selector, "a selector");
    selector->showPopup();
    ASSERT_TRUE(waitFor([&] { return selector->view()->isVisible(); }));
    expectLightAndReadable(selector->view()->viewport(), "a selector's open list");
    selector->hidePopup();

    LoadoutDialog save(LoadoutDialog::Mode::Save, {}, [](const QString &) { return true; }, &main);
    auto *field = save.findChild<QLineEdit *>(QStringLiteral("txt_loadout"));
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("Night raid"));
    save.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&save));
    expectLightAndReadable(field, "a text field");
    save.hide();

    LoadoutDialog load(LoadoutDialog::Mode::Load, {QStringLiteral("Night raid"), QStringLiteral("Desert")},
                       [](const QString &) { return true; }, &main);
    load.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&load));
    auto *list = load.findChild<QListWidget *>(QStringLiteral("list_loadouts"));
    ASSERT_NE(list, nullptr);
    list->clearSelection();
    list->setCurrentRow(-1);
    expectLightAndReadable(list->viewport(), "a list");
    load.hide();

    OptionsWindow *options = main.optionsWindow();
    options->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(options));
    for (QLineEdit *e : options->findChildren<QLineEdit *>())
        expectLightAndReadable(e, "the options' text field");
    options->hide();

    ReadmeWindow readme(QStringLiteral("readme.txt"), QStringLiteral("VTM Kitrack\n\nChoose a set for each slot.\n"));
    readme.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&readme));
    expectLightAndReadable(readme.findChild<QPlainTextEdit *>()->viewport(), "the readme window's text");
    expectLightAndReadable(&readme, "the readme window");
    readme.hide();
    main.hide();
}

INSTANTIATE_TEST_SUITE_P(Desktops, LookTest,
                         ::testing::Values(Desktop{"light", lightDesktop}, Desktop{"dark", darkDesktop}),
                         [](const auto &info) { return std::string(info.param.name); });

// The captions along the bottom of the tab pictures, placed as the main window shows
// them: between the captions of neighbours in a row stays a gap, and every caption is
// as wide as the tabs' one font makes it (none drawn smaller to fit).
class TabCaptionTest : public kt::test::WindowTest {};

TEST_F(TabCaptionTest, NeighboursStandApartAndAllShareOneSize)
{
    tree::Installation inst;
    Board board;
    Session session;
    session.programFolder = inst.P();
    session.board = &board;
    MainWindow main(session);
    const QRectF box = tabCaptionBox();
    const QFont font = tabCaptionFont();
    for (const char *kind : {"n_", "a_"}) {
        std::map<int, std::map<int, std::pair<int, int>>> rows;  // top -> left -> caption's ink columns in the window
        for (const WeaponClass &c : classes()) {
            const QWidget *tab = main.findChild<QWidget *>(QLatin1String("h_") + c.tabKey);
            ASSERT_NE(tab, nullptr);
            const QPixmap pm = PictureStore::picture(QLatin1String(kind) + c.tabKey);
            const QImage img = pm.toImage();
            const qreal ratio = pm.devicePixelRatio();
            // Below the dish and its glow: only the caption's letters.
            const int from = int(std::ceil((box.top() + 3) * ratio)), to = int(box.bottom() * ratio);
            int first = img.width(), last = -1;
            for (int y = from; y < std::min(to, img.height()); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qAlpha(img.pixel(x, y)) > 0) {
                        first = std::min(first, x);
                        last = std::max(last, x);
                    }
            ASSERT_GE(last, first) << c.tabName.toStdString() << ": no caption";
            QPainterPath path;
            path.addText(QPointF(0, 0), font, c.tabName);
            const double drawn = (last - first + 1) / ratio, expected = path.boundingRect().width() + 2.6;
            EXPECT_NEAR(drawn, expected, 2.5) << kind << c.tabName.toStdString() << ": not in the tabs' one font";
            rows[tab->y()][tab->x()] = {tab->x() + int(first / ratio), tab->x() + int(std::ceil(last / ratio))};
        }
        for (const auto &[top, row] : rows) {
            const std::pair<int, int> *before = nullptr;
            for (const auto &[left, ink] : row) {
                if (before)
                    EXPECT_GE(ink.first - before->second, 3)
                        << kind << " captions at " << before->second << " and " << ink.first << " touch";
                before = &ink;
            }
        }
    }
}

}  // namespace
