// The main window on screens of several sizes and scales. A scale applies to a whole
// process, so each screen is a run of this program of its own (the rows below start
// it with the screen in KITRACK_TEST_SCREEN); the cases of suite OnScreen run there.
// On every screen the window keeps within the free area: where the form is larger than
// the screen it is zoomed down (to no less than a least zoom, below which it scrolls),
// its pictures painted afresh for that size; the keyboard brings every tab, selector
// and APPLY! into sight.

#include "support/window_test.h"

#include "catalogue/catalogue.h"
#include "state/session.h"
#include "support/tree.h"
#include "ui/add_dialog.h"
#include "ui/exit_window.h"
#include "ui/flow_pictures.h"
#include "ui/look.h"
#include "ui/main_window.h"
#include "ui/options_window.h"
#include "ui/picture_store.h"
#include "ui/readme_window.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kt;
using namespace kt::ui;

namespace {

constexpr const char *kScreenVariable = "KITRACK_TEST_SCREEN";

// "1024x768@1.5": a screen of that many pixels at that scale.
struct Screen {
    int width = 0, height = 0;
    double scale = 1;
};
bool parseScreen(const QString &text, Screen *out)
{
    const auto m = QRegularExpression(QStringLiteral(R"(^(\d+)x(\d+)@([\d.]+)$)")).match(text);
    if (!m.hasMatch())
        return false;
    *out = {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toDouble()};
    return true;
}
Screen thisScreen()
{
    Screen s;
    parseScreen(qEnvironmentVariable(kScreenVariable), &s);
    return s;
}

// ---------------------------------------------------------------- in the screen's own run

class OnScreen : public kt::test::WindowTest {
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(kScreenVariable))
            GTEST_SKIP() << "runs on the screen of a row below";
        WindowTest::SetUp();
        session.programFolder = inst.P();
        session.board = &board;
        main = std::make_unique<MainWindow>(session);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }
    void TearDown() override
    {
        if (!main)
            return;
        main->close();
        main.reset();
        WindowTest::TearDown();
    }
    // Is `w` wholly in sight: inside the scrolling view's visible part and on the screen?
    bool inSight(const QWidget *w) const
    {
        const auto *view = main->findChild<QScrollArea *>();
        const QWidget *port = view->viewport();
        const QRect r(w->mapTo(port, QPoint(0, 0)), w->size());
        const QRect global(w->mapToGlobal(QPoint(0, 0)), w->size());
        return port->rect().contains(r) && main->screen()->availableGeometry().contains(global);
    }
    static QWidget *focus() { return QApplication::focusWidget(); }

    tree::Installation inst;
    Board board;
    Session session;
    std::unique_ptr<MainWindow> main;
};

TEST_F(OnScreen, TheWindowKeepsWithinTheScreenAndTheKeyboardBringsEveryControlIntoSight)
{
    const Screen s = thisScreen();
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->geometry().size(), (QSizeF(s.width, s.height) / s.scale).toSize());
    ASSERT_DOUBLE_EQ(qGuiApp->devicePixelRatio(), s.scale);
    const QRect free = screen->availableGeometry();
    EXPECT_TRUE(free.contains(main->frameGeometry()))
        << main->frameGeometry().width() << "x" << main->frameGeometry().height() << " on " << free.width() << "x"
        << free.height();
    EXPECT_TRUE(free.contains(main->mapToGlobal(main->menuBar()->geometry().topLeft())));

    // Where the form fits, the window is the form's size. On a smaller screen of at
    // least 800 x 600 the form is zoomed down to fit; nothing scrolls on either.
    const QSize form(tw(12800), tw(9210));
    const auto *view = main->findChild<QScrollArea *>();
    ASSERT_NE(view, nullptr);
    const bool fits = free.width() >= form.width() && free.height() >= form.height();
    if (fits) {
        EXPECT_EQ(main->frameGeometry().size(), form);
        EXPECT_EQ(main->zoom(), 1.0);
    } else {
        EXPECT_LT(main->zoom(), 1.0);
    }
    if (screen->geometry().width() >= 800 && screen->geometry().height() >= 600) {
        EXPECT_GE(main->zoom(), 0.75) << "no smaller than the screen needs";
        EXPECT_FALSE(view->verticalScrollBar()->isVisible());
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    }

    // The pictures shown are painted for their zoomed size: as large as their control,
    // a pixel of the picture to each pixel of the screen.
    const qreal zoom = main->zoom();
    for (const WeaponClass &c : classes()) {
        auto *tab = main->findChild<QLabel *>(QLatin1String("h_") + c.tabKey);
        ASSERT_NE(tab, nullptr);
        const QPixmap pm = tab->pixmap();
        EXPECT_DOUBLE_EQ(pm.devicePixelRatio(), s.scale) << c.tabName.toStdString();
        EXPECT_NEAR(pm.width(), tw(1920) * zoom * s.scale, 1.0) << c.tabName.toStdString();
        EXPECT_NEAR(pm.deviceIndependentSize().width(), tab->width(), 1.0) << c.tabName.toStdString();
        EXPECT_NEAR(pm.deviceIndependentSize().height(), tab->height(), 1.0) << c.tabName.toStdString();
    }
    auto *applyButton = main->findChild<QPushButton *>(QStringLiteral("cmd_apply"));
    ASSERT_FALSE(applyButton->icon().availableSizes().isEmpty());
    EXPECT_NEAR(applyButton->icon().availableSizes().first().width(), (tw(2055) - 6) * zoom * s.scale, 1.5);
    EXPECT_NEAR(applyButton->iconSize().width(), (tw(2055) - 6) * zoom, 1.0);

    // The tab strip: from APPLY! the Tab key reaches it, the arrow keys go round all ten
    // tabs and Space shows each; every tab, then every selector and preview button of its
    // class, then APPLY! come into sight as they take the focus.
    auto *apply = main->findChild<QPushButton *>(QStringLiteral("cmd_apply"));
    apply->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(inSight(apply)) << "APPLY!";
    QTest::keyClick(focus(), Qt::Key_Tab);
    ASSERT_TRUE(focus()->objectName().startsWith(QLatin1String("h_"))) << focus()->objectName().toStdString();
    for (int step = 0; step < int(classes().size()); ++step) {
        QWidget *tab = focus();
        const QString key = tab->objectName().mid(2);
        EXPECT_TRUE(inSight(tab)) << key.toStdString();
        QTest::keyClick(tab, Qt::Key_Space);
        ASSERT_EQ(main->selectedTab(), key);
        for (const Slot &slot : allSlots()) {
            if (slot.cls->tabKey != key)
                continue;
            for (const QString &name : {slot.selectorName(), slot.isSound() ? slot.previewButtonName() : QString()}) {
                if (name.isEmpty())
                    continue;
                auto *w = main->findChild<QWidget *>(name);
                ASSERT_NE(w, nullptr) << name.toStdString();
                w->setFocus(Qt::TabFocusReason);
                EXPECT_TRUE(inSight(w)) << name.toStdString();
            }
        }
        tab->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tab, Qt::Key_Right);
    }
    apply->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(inSight(apply)) << "APPLY! at the end";

    // A control put on the form later, placed as at full size, joins the zoom; so do
    // its own controls.
    QWidget *modelFrame = main->findChild<QWidget *>(QStringLiteral("f_knife"));
    auto *late = new QFrame(modelFrame);
    late->setGeometry(twRect(360, 1800, 3000, 600));
    auto *inner = new QLabel(QStringLiteral("later"), late);
    inner->setGeometry(twRect(120, 120, 1500, 255));
    late->show();
    const auto near = [](QRect a, QRect b) {
        return qAbs(a.left() - b.left()) <= 1 && qAbs(a.top() - b.top()) <= 1 && qAbs(a.width() - b.width()) <= 1 &&
               qAbs(a.height() - b.height()) <= 1;
    };
    const auto zoomedRect = [zoom](QRect r) { return QRectF(QPointF(r.topLeft()) * zoom, QSizeF(r.size()) * zoom).toRect(); };
    EXPECT_TRUE(near(late->geometry(), zoomedRect(twRect(360, 1800, 3000, 600))));
    EXPECT_TRUE(near(inner->geometry(), zoomedRect(twRect(120, 120, 1500, 255))));
    delete late;

    // The other windows that may be large keep within the free area: the readme window
    // (as large as its text wants on a large screen), the add window, Options.
    ReadmeWindow readme(QStringLiteral("readme.txt"), QStringLiteral("A line of the readme\n").repeated(200), main.get());
    library::Inspection in;
    in.plan.source = inst.root() + "x.zip";
    in.plan.sourceName = QString(300, 'N') + ".zip";
    in.plan.proposedName = QString(300, 'N');
    AddDialog add(inst.P(), in, main.get());
    for (QWidget *w : {static_cast<QWidget *>(&readme), static_cast<QWidget *>(&add),
                       static_cast<QWidget *>(main->optionsWindow())}) {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        EXPECT_TRUE(free.contains(w->frameGeometry()))
            << w->objectName().toStdString() << ": " << w->frameGeometry().width() << "x" << w->frameGeometry().height()
            << " at " << w->frameGeometry().x() << "," << w->frameGeometry().y() << " in " << free.width() << "x" << free.height();
        w->hide();
    }

    // Every picture has the layout size in layout pixels and the scale's pixels in real ones.
    for (const QString &name : PictureStore::names()) {
        if (name == "icon")
            continue;
        const QPixmap pm = PictureStore::picture(name);
        EXPECT_DOUBLE_EQ(pm.devicePixelRatio(), s.scale) << name.toStdString();
        EXPECT_EQ(pm.size(), (pm.deviceIndependentSize() * s.scale).toSize()) << name.toStdString();
    }
}

TEST_F(OnScreen, PicturesAndDialogsOnATinyScreenAtScaleTwo)
{
    const Screen s = thisScreen();
    if (s.width != 1024 || s.scale != 2)
        GTEST_SKIP() << "1024x768 at 200% only";
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->geometry().size(), QSize(512, 384));
    const QRect free = screen->availableGeometry();
    EXPECT_TRUE(free.contains(main->frameGeometry().topLeft()));
    EXPECT_EQ(PictureStore::picture("apply").deviceIndependentSize().toSize(), QSize(tw(2055) - 6, tw(735) - 6));
    const QPixmap background = flow::exitBackground(QSize(tw(9015), tw(7155)));
    EXPECT_EQ(background.devicePixelRatio(), 2.0);

    // Dialogs placed by the program stay on the screen too.
    Session exitSession;
    ExitWindow exitWindow(exitSession, {});
    EXPECT_TRUE(free.contains(exitWindow.frameGeometry().topLeft()));
}

// ---------------------------------------------------------------- the rows

struct Row {
    const char *name;
    const char *screen;
};

class ScreenRows : public ::testing::TestWithParam<Row> {};

TEST_P(ScreenRows, MainWindowOnThisScreen)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kScreenVariable), QString::fromLatin1(GetParam().screen));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=OnScreen.*")});
    ASSERT_TRUE(run.waitForStarted(10000));
    ASSERT_TRUE(run.waitForFinished(120000)) << "still running";
    const QString output = QString::fromLocal8Bit(run.readAll());
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QLatin1String("[  SKIPPED ] OnScreen.TheWindow"))) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenRows,
                         ::testing::Values(Row{"FullHdAt100", "1920x1080@1"}, Row{"FullHdAt200", "1920x1080@2"},
                                           Row{"XgaAt150", "1024x768@1.5"}, Row{"SvgaAt100", "800x600@1"},
                                           Row{"XgaAt200", "1024x768@2"}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char **argv)
{
    // In a screen's own run: one screen of that many pixels at that scale.
    QTemporaryDir dir;
    Screen s;
    if (parseScreen(qEnvironmentVariable(kScreenVariable), &s)) {
        const QString config = dir.filePath("screens.json");
        QFile f(config);
        const QByteArray json = QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1,
                  "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                                    .arg(s.width)
                                    .arg(s.height)
                                    .toUtf8();
        if (!f.open(QIODevice::WriteOnly) || f.write(json) < 0)
            return 1;
        f.close();
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
        qputenv("QT_SCALE_FACTOR", QByteArray::number(s.scale));
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
