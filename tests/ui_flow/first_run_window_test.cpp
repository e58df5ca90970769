#include "support/window_test.h"

#include "settings/settings.h"
#include "support/tree.h"
#include "ui/first_run_window.h"
#include "ui/readme_window.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <QLineEdit>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace kt;
using kt::test::click;

namespace {

const QString kFirstText = "This is the first time you run this program. Please open the folder named \"vantor\" "
                           "inside the game's folder (or the game's folder itself) and press Proceed.";
const QString kReadmeText =
    "Opening the readme.txt.... Please read it before using Kitrack! Kitrack's main window opens next.";
const QString kLeaveTitle = "Leave the first run?";

class FirstRunTest : public kt::test::WindowTest {
public:
    QTemporaryDir tmp;
    QString root, P, game, mod;
    QString oldCurrent;
    QByteArray oldHome;
    // Left default-constructed, it makes the window carry on to "Making backups... done" and to
    // the settings file.
    BackupResult backupGives;  // what the recorded backup reports
    bool realBackup = false;   // the first-run backup itself instead
    Session session;
    QStringList events;       // backup and close-step calls, in order
    QString labelAtBackup;    // Label1 while the backup ran
    std::unique_ptr<ui::FirstRunWindow> window;

    void SetUp() override
    {
        WindowTest::SetUp();
        root = tmp.path() + "/";
        P = root + "kitrack/";
        game = root + "Games/Game/";
        // Has no trailing separator, unlike P and game. currentFolder() and the path label give
        // folders in this form, while session.M() is expected as mod + "/".
        mod = game + "VanTor";  // the modification's folder in mixed case
        tree::makeDirs(root, "kitrack");
        tree::makeDirs(root, "Games/Game/VanTor/models");
        tree::makeDirs(root, "Games/Game/base");
        tree::writeFile(P, "readme.txt", "read me");
        session.programFolder = P;
        session.firstRun = true;
        // The current folder and HOME belong to the whole process, so both are remembered here and
        // put back in TearDown for the tests that follow.
        oldCurrent = QDir::currentPath();
        // The search for mod folders looks below this home folder only (a folder of its
        // own, so that no other fixture's game is found in it).
        oldHome = qgetenv("HOME");
        tree::makeDirs(root, "player");
        qputenv("HOME", (root + "player").toLocal8Bit());
    }
    void TearDown() override
    {
        // The window goes while the folders and the base fixture it was used with are still in
        // place.
        window.reset();
        // Leaves the temporary folder before `tmp` deletes it, so the process does not stand in a
        // removed folder.
        QDir::setCurrent(oldCurrent);
        qputenv("HOME", oldHome);
        WindowTest::TearDown();
    }

    // The window as start-up shows it, with the process's current folder at `start`.
    ui::FirstRunWindow &open(const QString &start)
    {
        QDir::setCurrent(start);
        ui::FirstRunWindow::Hooks hooks;
        hooks.backup = [this](const QString &p, const QString &m) {
            events.append("backup|" + p + "|" + m);
            labelAtBackup = label("Label1")->text();
            return realBackup ? backUpAndInstallStandardFiles(p, m) : backupGives;
        };
        hooks.closeMain = [this] {
            events.append("close");
            endProgram();  // as the main window's close step does
        };
        hooks.finished = [this] {
            events.append("finished");
            EXPECT_FALSE(window->isVisible());
        };
        window = std::make_unique<ui::FirstRunWindow>(session, hooks);
        window->show();
        return *window;
    }

    QLabel *label(const char *name) const { return window->findChild<QLabel *>(name); }
    QListWidget *dir() const { return window->findChild<QListWidget *>("Dir1"); }
    bool shown(const char *name) const
    {
        QWidget *w = window->findChild<QWidget *>(name);
        EXPECT_NE(w, nullptr) << name;
        return w && w->isVisibleTo(window.get());
    }
    QStringList visibleControls() const
    {
        QStringList out;
        for (const char *n : {"disclaimer", "agree", "notagree", "Label1", "Drive1", "Dir1", "lblpath", "cmd_proceed1",
                              "cmd_proceed2", "new_ini"})
            if (shown(n))
                out << n;
        return out;
    }
    QListWidgetItem *entry(const QString &text) const
    {
        for (int i = 0; i < dir()->count(); ++i)
            if (dir()->item(i)->text().trimmed() == text)
                return dir()->item(i);
        ADD_FAILURE() << "no entry " << text.toStdString();
        return nullptr;
    }
    void doubleClick(const QString &text)
    {
        QListWidgetItem *item = entry(text);
        ASSERT_NE(item, nullptr);
        // As the desktop delivers it: a click, then the double-click.
        const QPoint at = dir()->visualItemRect(item).center();
        QTest::mouseClick(dir()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(dir()->viewport(), Qt::LeftButton, {}, at);
    }
    // Agrees and opens the mod folder's confirm step (the process starts inside it).
    void toConfirm()
    {
        open(mod);
        click(window.get(), "agree");
        click(window.get(), "cmd_proceed1");
        ASSERT_TRUE(shown("cmd_proceed2"));
    }
    bool iniWritten() const { return tree::exists(P + "kitrack.ini"); }
    // The close box, and Yes to the question whether to leave.
    void leave()
    {
        ui::MessageBox::setNextAnswer(QMessageBox::Yes);
        window->close();
        ASSERT_FALSE(ui::MessageBox::answered().isEmpty());
        EXPECT_EQ(ui::MessageBox::answered().last().title, kLeaveTitle);
    }
    // The game was launched with the readme.
    bool readmeOpened() const
    {
        for (const QString &c : launcher.calls)
            if (c.contains("readme.txt"))
                return true;
        return false;
    }
};

TEST_F(FirstRunTest, LoadShowsTheDisclaimerAndAgreeOpensTheFolderStep)
{
    ui::FirstRunWindow &w = open(game);
    EXPECT_EQ(w.objectName(), "status");
    EXPECT_EQ(w.windowTitle(), "VTM Kitrack 1.08");
    EXPECT_EQ(visibleControls(), QStringList({"disclaimer", "agree", "notagree"}));
    // Alt+A and Alt+N; the two buttons stand apart.
    auto *agree = w.findChild<QPushButton *>("agree");
    auto *notagree = w.findChild<QPushButton *>("notagree");
    EXPECT_EQ(agree->text(), "I &AGREE");
    EXPECT_EQ(notagree->text(), "I DO &NOT AGREE");
    EXPECT_GE(notagree->geometry().left() - agree->geometry().right(), 10);
    // The focused one shows it plainly: a frame in the highlight colour all round.
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto framePixels = [](QPushButton *b) {
        const QImage image = b->grab().toImage();
        const QRgb highlight = b->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += (image.pixel(x, y) & 0xffffff) == (highlight & 0xffffff);
        return n;
    };
    notagree->setFocus();
    const int unfocused = framePixels(agree);
    agree->setFocus();
    ASSERT_TRUE(agree->hasFocus());
    EXPECT_GE(framePixels(agree) - unfocused, 2 * (agree->width() + agree->height()));

    // Four paragraphs, each followed by an empty line.
    const QString text = w.findChild<QPlainTextEdit *>("disclaimer")->toPlainText();
    EXPECT_TRUE(w.findChild<QPlainTextEdit *>("disclaimer")->isReadOnly());
    const QStringList parts = text.split("\n\n");
    ASSERT_EQ(parts.size(), 5) << text.toStdString();
    EXPECT_TRUE(parts.last().isEmpty());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(parts[i].trimmed().isEmpty() || parts[i].contains('\n')) << i;

    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_A, Qt::AltModifier);  // the button clicks a moment later
    EXPECT_TRUE(kt::test::waitFor([&] { return shown("Dir1"); }));
    EXPECT_EQ(visibleControls(), QStringList({"Label1", "Drive1", "Dir1", "lblpath", "cmd_proceed1"}));
    EXPECT_EQ(label("Label1")->text(), kFirstText);
    EXPECT_EQ(label("lblpath")->text(), QDir::cleanPath(game));  // the process's current folder
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(programEnding());
}

TEST_F(FirstRunTest, EveryWayOutBeforeWorkingEndsWithoutSettingsOrBackup)
{
    // The close box asks first; Yes leaves.
    // Action, in the state it is taken in.
    const QList<std::pair<QString, std::function<void(FirstRunTest &)>>> ways = {
        {"I DO NOT AGREE", [](FirstRunTest &t) { click(t.window.get(), "notagree"); }},
        {"close box at the disclaimer", [](FirstRunTest &t) { t.leave(); }},
        {"close box at the folder step",
         [](FirstRunTest &t) {
             click(t.window.get(), "agree");
             t.leave();
         }},
        {"close box at the confirm step",
         [](FirstRunTest &t) {
             click(t.window.get(), "agree");
             click(t.window.get(), "cmd_proceed1");
             ASSERT_TRUE(t.shown("cmd_proceed2"));
             t.leave();
         }},
    };
    for (const auto &[name, act] : ways) {
        SCOPED_TRACE(name.toStdString());
        kt::test::freshStart();
        events.clear();
        open(mod);
        act(*this);
        EXPECT_EQ(events, QStringList({"close"}));
        EXPECT_TRUE(programEnding());
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(iniWritten());
        EXPECT_TRUE(launcher.calls.isEmpty());
        ui::MessageBox::clearAnswered();
    }
}

TEST_F(FirstRunTest, TheCloseBoxAsksAndNoKeepsTheWindowAsItWas)
{
    open(mod);
    click(window.get(), "agree");
    const QStringList before = visibleControls();
    ui::MessageBox::setNextAnswer(QMessageBox::No);
    window->close();
    ASSERT_EQ(ui::MessageBox::answered().size(), 1);
    const ui::ShownBox box = ui::MessageBox::answered().first();
    EXPECT_EQ(box.title, kLeaveTitle);
    EXPECT_EQ(box.text, "Do you want to quit Kitrack now?\n\nKitrack is not set up yet: its next start begins the "
                        "first run again.");
    EXPECT_EQ(box.icon, MessageIcon::Question);
    EXPECT_EQ(box.defaultButton, QMessageBox::No);  // Enter stays
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(visibleControls(), before);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(programEnding());
}

TEST_F(FirstRunTest, WrongFolderAsksToRetryAndCancelReturnsToTheFolderStep)
{
    // "vantor" higher up the path does not count: only the last component.
    open(mod + "/models");
    click(window.get(), "agree");
    const QStringList before = visibleControls();

    ui::MessageBox::setNextAnswer(QMessageBox::Retry);
    click(window.get(), "cmd_proceed1");
    ASSERT_EQ(ui::MessageBox::answered().size(), 1);
    const ui::ShownBox box = ui::MessageBox::answered().first();
    EXPECT_EQ(box.title, "Bzzt!");
    EXPECT_EQ(box.text, "That is not your Vantorium folder, please retry.");
    EXPECT_EQ(box.icon, MessageIcon::Critical);
    // Retry: everything stays as it was.
    EXPECT_EQ(visibleControls(), before);
    EXPECT_EQ(label("lblpath")->text(), mod + "/models");
    EXPECT_EQ(window->currentFolder(), mod + "/models");
    EXPECT_TRUE(session.M().isEmpty());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(programEnding());

    // Cancel: back at the folder step as well, and nothing ends.
    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    click(window.get(), "cmd_proceed1");
    EXPECT_EQ(ui::MessageBox::answered().size(), 2);
    EXPECT_EQ(visibleControls(), before);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->focusWidget(), dir());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(programEnding());
    EXPECT_TRUE(session.M().isEmpty());

    // The player goes up to the mod folder and on.
    doubleClick("..");
    click(window.get(), "cmd_proceed1");
    EXPECT_EQ(ui::MessageBox::answered().size(), 2);
    EXPECT_EQ(session.M(), mod + "/");
    EXPECT_TRUE(shown("cmd_proceed2"));
    EXPECT_FALSE(iniWritten());
}

TEST_F(FirstRunTest, FolderListFollowsDoubleClicksAndAcceptsVantorInAnyCase)
{
    open(game);
    click(window.get(), "agree");
    QStringList entries;
    for (int i = 0; i < dir()->count(); ++i)
        entries << dir()->item(i)->text().trimmed();
    EXPECT_EQ(entries, QStringList({QDir::cleanPath(game), "..", "base", "VanTor"}));

    // A highlighted folder is not the current one.
    QTest::mouseClick(dir()->viewport(), Qt::LeftButton, {}, dir()->visualItemRect(entry("VanTor")).center());
    EXPECT_EQ(label("lblpath")->text(), QDir::cleanPath(game));

    doubleClick("VanTor");
    EXPECT_EQ(label("lblpath")->text(), mod);
    doubleClick("..");
    EXPECT_EQ(label("lblpath")->text(), QDir::cleanPath(game));
    doubleClick("VanTor");
    EXPECT_EQ(window->currentFolder(), mod);

    // The drive list holds the file system's root.
    auto *drives = window->findChild<QComboBox *>("Drive1");
    EXPECT_GE(drives->findData("/"), 0);

    click(window.get(), "cmd_proceed1");
    EXPECT_TRUE(ui::MessageBox::answered().isEmpty());
    EXPECT_EQ(session.M(), mod + "/");  // one trailing separator
    EXPECT_EQ(visibleControls(), QStringList({"Label1", "cmd_proceed2"}));  // one Proceed, one Alt+P
    EXPECT_EQ(label("Label1")->text(),
              "Kitrack will now make backups of all models and sounds currently installed in your VTM folder, and "
              "replace them with the standard VTM models. This is required for Kitrack to function properly. All "
              "backups can be found in " +
                  P + "backups/\n\nPress 'Proceed' to start making backups.");
    EXPECT_TRUE(events.isEmpty());

    // Choosing the root drive points the list and the label at it.
    window.reset();
    open(game);
    click(window.get(), "agree");
    drives = window->findChild<QComboBox *>("Drive1");
    if (drives->currentIndex() == drives->findData("/"))
        drives->setCurrentIndex(-1);
    drives->setCurrentIndex(drives->findData("/"));
    EXPECT_EQ(label("lblpath")->text(), "/");
    // The list shows the root and its folders, no way up, dot folders left out.
    QStringList rootEntries;
    for (int i = 0; i < dir()->count(); ++i)
        rootEntries << dir()->item(i)->text().trimmed();
    QStringList folders = QDir("/").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(folders.begin(), folders.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(rootEntries, QStringList{"/"} + folders);
    EXPECT_TRUE(rootEntries.contains("tmp") && rootEntries.contains("usr"));
}

TEST_F(FirstRunTest, ProceedBacksUpWritesSettingsOpensTheReadmeAndGoesOn)
{
    enum Readme { Opens, ShownByTheProgram, Missing };
    for (const Readme how : {Opens, ShownByTheProgram, Missing}) {
        const bool readmeOpens = how == Opens;
        SCOPED_TRACE(how == Opens ? "readme opens" : how == Missing ? "readme missing" : "no opener");
        kt::test::freshStart();
        events.clear();
        launcher.calls.clear();
        ui::MessageBox::clearAnswered();
        tree::writeFile(P, "kitrack.ini", "");
        QFile::remove(P + "kitrack.ini");
        launcher.openResult = readmeOpens ? 42 : 2;
        launcher.startWorks = readmeOpens;
        if (how == Missing)
            QFile::remove(P + "readme.txt");
        // An error box answers at once: expected only for the missing readme.
        ui::MessageBox::clearAnswers();
        ui::MessageBox::setNextAnswer(QMessageBox::Ok);
        toConfirm();
        // Without an opener the program's own window shows the readme, and the run ends
        // once the player closes it.
        QString shownText;
        bool shownModal = false;
        QTimer readmeWatch;
        readmeWatch.setInterval(10);
        QObject::connect(&readmeWatch, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *r = qobject_cast<ui::ReadmeWindow *>(w); r && r->isVisible()) {
                    shownText = r->findChild<QPlainTextEdit *>("readme_text")->toPlainText();
                    shownModal = r->isModal();
                    EXPECT_FALSE(programEnding());
                    r->findChild<QPushButton *>("readme_close")->click();
                }
        });
        readmeWatch.start();

        // Every text Label1 shows, in order.
        QStringList texts;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const QString t = label("Label1")->text();
            if (texts.isEmpty() || texts.last() != t)
                texts << t;
        });
        watch.start();
        click(window.get(), "cmd_proceed2");
        watch.stop();

        EXPECT_FALSE(window->findChild<QPushButton *>("cmd_proceed2")->isEnabled());
        EXPECT_EQ(events, QStringList({"backup|" + P + "|" + mod + "/", "finished"}));
        EXPECT_EQ(labelAtBackup, "Making backups... please wait");
        EXPECT_EQ(texts, QStringList({"Making backups... please wait", "Making backups... done",
                                      "Writing " + P + "kitrack.ini... done", kReadmeText}));
        EXPECT_EQ(tree::readFile(P + "kitrack.ini"), firstRunIniText(mod + "/").toLocal8Bit());
        EXPECT_EQ(window->findChild<QPlainTextEdit *>("new_ini")->toPlainText(),
                  firstRunIniText(mod + "/").replace("\r\n", "\n"));
        ASSERT_FALSE(launcher.calls.isEmpty());
        EXPECT_EQ(launcher.calls.first(), "open|" + P + "readme.txt||" + root + "kitrack|3");
        readmeWatch.stop();
        EXPECT_EQ(shownText, how == ShownByTheProgram ? "read me" : "");
        EXPECT_EQ(shownModal, how == ShownByTheProgram);
        if (how != Missing) {
            EXPECT_TRUE(ui::MessageBox::answered().isEmpty());
            ui::MessageBox::clearAnswers();
        } else {
            ASSERT_EQ(ui::MessageBox::answered().size(), 1);
            EXPECT_TRUE(ui::MessageBox::answered().first().text.startsWith(
                "Error: unable to load " + P + "readme.txt\n\nNo such file or directory"))
                << ui::MessageBox::answered().first().text.toStdString();
            EXPECT_EQ(ui::MessageBox::answered().first().title, "Error");
        }
        EXPECT_FALSE(programEnding());
        EXPECT_FALSE(window->isVisible());
        window.reset();
    }
}

TEST_F(FirstRunTest, CloseBoxDuringThePausesRunsNoLaterStep)
{
    setDelayScale(0.05);
    struct Case {
        QString closeAt;
        bool backedUp, written;
    };
    const QList<Case> cases = {
        {"Making backups... please wait", false, false},
        {"Making backups... done", true, false},
        {"Writing " + P + "kitrack.ini... done", true, true},
        {kReadmeText, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.closeAt.toStdString());
        kt::test::freshStart();
        events.clear();
        launcher.calls.clear();
        QFile::remove(P + "kitrack.ini");
        toConfirm();
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (label("Label1")->text() == c.closeAt && window->isVisible()) {
                ui::MessageBox::setNextAnswer(QMessageBox::Yes);
                window->close();
            }
        });
        watch.start();
        click(window.get(), "cmd_proceed2");
        watch.stop();
        EXPECT_EQ(label("Label1")->text(), c.closeAt) << "no later text";
        EXPECT_EQ(events.contains("backup|" + P + "|" + mod + "/"), c.backedUp);
        EXPECT_EQ(events.count("close"), 1);
        EXPECT_EQ(iniWritten(), c.written);
        EXPECT_FALSE(readmeOpened());
        EXPECT_TRUE(programEnding());
        window.reset();
    }
}

TEST_F(FirstRunTest, SettingsFileThatCannotBeWrittenIsReported)
{
    toConfirm();
    fs::injectFault(fs::FaultOp::Write, ENOSPC);
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    click(window.get(), "cmd_proceed2");
    ASSERT_EQ(ui::MessageBox::answered().size(), 1);
    EXPECT_EQ(ui::MessageBox::answered().first().title, "Error");
    EXPECT_TRUE(ui::MessageBox::answered().first().text.startsWith("Error: unable to write " + P + "kitrack.ini"));
    EXPECT_FALSE(iniWritten());
    EXPECT_TRUE(readmeOpened());  // the run still goes on the usual way
    EXPECT_EQ(events.last(), "finished");
}

}  // namespace

namespace {

TEST_F(FirstRunTest, ClosingTheWindowThatNeverShowedDoesNothing)
{
    // A normal start's close step closes every window, this one too.
    open(game);
    // open() shows the window, so it is hidden again to stand for one that is not on the screen
    // when the close step comes round.
    window->hide();
    window->close();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(programEnding());
}

}  // namespace

namespace {

// Games installed below the temporary home folder, where players' desktops put them.
class FirstRunPlaces : public FirstRunTest {
public:
    QString home;
    void SetUp() override
    {
        // Creates the temporary root and its "player" folder and points HOME there, which `home`
        // below then names with a trailing separator.
        FirstRunTest::SetUp();
        home = root + "player/";
    }
    // A mod folder with its models folder below the home folder; its path, links resolved.
    QString addMod(const QString &rel)
    {
        // The folder must exist before its path is resolved, since canonicalFilePath() gives an
        // empty string for a missing one.
        tree::makeDirs(home, rel + "/models");
        return QFileInfo(home + rel).canonicalFilePath();
    }
    // Empties the home folder but leaves it in place, so HOME stays valid between the rounds of a
    // test.
    void clearHome()
    {
        QDir(home).removeRecursively();
        tree::makeDirs(home, "");
    }
    QComboBox *drives() const { return window->findChild<QComboBox *>("Drive1"); }
    // Drive1's entries below the temporary folder, as shown.
    QStringList placesShown() const
    {
        QStringList out;
        const QString base = QFileInfo(root).canonicalFilePath();
        for (int i = 0; i < drives()->count(); ++i)
            if (drives()->itemData(i).toString().startsWith(base))
                out << drives()->itemText(i);
        return out;
    }
    void choose(const QString &shown)
    {
        // Selects by the text the player sees; the window reacts to the change of the current
        // entry, as it does to a real choice.
        const int i = drives()->findText(shown);
        ASSERT_GE(i, 0) << shown.toStdString();
        drives()->setCurrentIndex(i);
    }
    QStringList dirEntries() const
    {
        QStringList out;
        // Starts at 1 because row 0 is the open folder itself.
        for (int i = 1; i < dir()->count(); ++i)
            out << dir()->item(i)->text().trimmed();
        return out;
    }
};

TEST_F(FirstRunPlaces, DriveListOffersEveryFoundModFolderAndPrefixAfterTheVolumes)
{
    const QString wineMod = addMod(".wine/drive_c/Program Files/Game/vantor");
    const QString otherMod = addMod(".local/share/bottles/bottles/Second/drive_c/Games/Game/VANTOR");
    open(P);
    click(window.get(), "agree");

    // The found mod folders come first and the prefixes' C drives after them; within each group
    // ".local" sorts ahead of ".wine".
    EXPECT_EQ(placesShown(), QStringList({"~/.local/share/bottles/bottles/Second/drive_c/Games/Game/VANTOR",
                                          "~/.wine/drive_c/Program Files/Game/vantor",
                                          "~/.local/share/bottles/bottles/Second/drive_c", "~/.wine/drive_c"}));
    // The places follow the volumes, the root among them.
    const int rootAt = drives()->findData("/");
    // Needed before the comparison below, which a missing root entry at -1 would pass.
    ASSERT_GE(rootAt, 0);
    EXPECT_LT(rootAt, drives()->findText("~/.wine/drive_c"));
    // The entry shows the short form with "~", so its tooltip has to give the full path.
    EXPECT_EQ(drives()->itemData(drives()->findText("~/.wine/drive_c"), Qt::ToolTipRole).toString(),
              QFileInfo(home + ".wine/drive_c").canonicalFilePath());
    // Two mod folders: the player picks; the list starts where the program was started.
    EXPECT_EQ(window->currentFolder(), QDir::cleanPath(P));

    // A prefix's drive C opens in the folder list; the player walks on from there.
    choose("~/.wine/drive_c");
    EXPECT_EQ(window->currentFolder(), QFileInfo(home + ".wine/drive_c").canonicalFilePath());
    EXPECT_EQ(label("lblpath")->text(), window->currentFolder());
    EXPECT_EQ(dirEntries(), QStringList({"..", "Program Files"}));
    doubleClick("Program Files");
    doubleClick("Game");
    doubleClick("vantor");
    EXPECT_EQ(window->currentFolder(), wineMod);

    // A mod folder opens directly, and Proceed takes it.
    choose("~/.local/share/bottles/bottles/Second/drive_c/Games/Game/VANTOR");
    EXPECT_EQ(window->currentFolder(), otherMod);
    // The last component is "VANTOR" in capitals, which has to be accepted like the other
    // spellings.
    click(window.get(), "cmd_proceed1");
    EXPECT_TRUE(ui::MessageBox::answered().isEmpty());
    EXPECT_EQ(session.M(), otherMod + "/");
}

TEST_F(FirstRunPlaces, OpensOnTheOneModFolderFoundUnlessStartedInsideOne)
{
    // `mods` are paths below the home folder, `start` is the process's current folder, and
    // opensOnMod says whether the window should leave that folder for the found one.
    struct Case {
        const char *name;
        QStringList mods;
        QString start;
        bool opensOnMod;
    };
    // In the second case the start lies in the fixture's own VanTor folder. That folder is outside
    // the home folder and so is not among the found ones, yet starting inside it keeps the window
    // there.
    const QList<Case> cases = {
        {"one mod folder, started from the program folder", {".wine/drive_c/Program Files/Game/vantor"}, P, true},
        {"one mod folder, started inside another", {".wine/drive_c/Program Files/Game/vantor"}, mod + "/models", false},
        {"two mod folders", {".wine/drive_c/Game/vantor", "Games/Other/vantor"}, P, false},
        {"none", {}, P, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Mod folders of the round before would still be found and spoil the count.
        clearHome();
        QStringList found;
        for (const QString &m : c.mods)
            found << addMod(m);
        open(c.start);
        EXPECT_EQ(window->found().modFolders.size(), c.mods.size());
        // found.first() is read only when a mod folder was added, as the rows with opensOnMod set
        // have exactly one.
        const QString expected = c.opensOnMod ? found.first() : QDir::cleanPath(c.start);
        EXPECT_EQ(window->currentFolder(), expected);
        EXPECT_EQ(label("lblpath")->text(), expected);
        if (c.opensOnMod) {
            EXPECT_EQ(drives()->currentText(), "~/.wine/drive_c/Program Files/Game/vantor");
        }
        window.reset();
    }
}

TEST_F(FirstRunPlaces, FolderListShowsTheDotFoldersThatLeadToGames)
{
    for (const char *d : {".wine", ".steam", ".local/share", ".var/app", ".PlayOnLinux", ".cache", ".config", "Documents"})
        tree::makeDirs(home, d);
    open(home);
    click(window.get(), "agree");
    // .cache and .config are left out although they exist. The order ignores letter case, which
    // puts .PlayOnLinux between .local and .steam.
    EXPECT_EQ(dirEntries(), QStringList({"..", ".local", ".PlayOnLinux", ".steam", ".var", ".wine", "Documents"}));
    doubleClick(".local");
    EXPECT_EQ(dirEntries(), QStringList({"..", "share"}));
}

TEST_F(FirstRunPlaces, ALongFolderShowsItsEndWithinTheWindow)
{
    const QString deep =
        addMod(".wine/drive_c/Program Files (x86)/A Publisher With A Long Name/A Game With A Long Name/vantor");
    open(P);
    click(window.get(), "agree");
    // As the only mod folder found, it is open from the start, so the label, the list and the
    // drive entry all have to deal with the long path.
    ASSERT_EQ(window->currentFolder(), deep);

    auto *path = window->findChild<ui::flow::PathLabel *>("lblpath");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->text(), deep);
    // Converted from plain text so that no character of the path is taken for markup, and set not
    // to wrap, which keeps the path on one line.
    EXPECT_EQ(path->toolTip(), Qt::convertFromPlainText(deep, Qt::WhiteSpaceNoWrap));
    EXPECT_LE(path->geometry().right(), window->width());
    // text() keeps the full path while shownText() is what fits: an ellipsis followed by the end
    // of the path, the part that tells folders apart.
    const QString shown = path->shownText();
    EXPECT_TRUE(shown.startsWith(QChar(0x2026))) << shown.toStdString();
    // mid(1) takes off the ellipsis; what remains must be the path's literal end, with nothing
    // dropped from its middle.
    EXPECT_TRUE(deep.endsWith(shown.mid(1))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("Long Name/vantor")) << shown.toStdString();

    auto *list = window->findChild<ui::flow::FolderList *>("Dir1");
    const QString first = list->shownText(0);
    EXPECT_TRUE(first.startsWith(QChar(0x2026))) << first.toStdString();
    EXPECT_TRUE(first.endsWith("/vantor")) << first.toStdString();
    // Measured in the row's own font, because a width taken in the list's ordinary font could be
    // too small.
    QFont bold = list->item(0)->font();
    EXPECT_LE(QFontMetrics(bold).horizontalAdvance(first), list->viewport()->width());
    EXPECT_EQ(list->item(0)->toolTip(), Qt::convertFromPlainText(deep, Qt::WhiteSpaceNoWrap));

    // The drive list's entry for it likewise.
    auto *drive = window->findChild<ui::flow::DriveList *>("Drive1");
    EXPECT_EQ(drive->currentData().toString(), deep);
    EXPECT_EQ(drive->toolTip(), Qt::convertFromPlainText(deep, Qt::WhiteSpaceNoWrap));
    EXPECT_TRUE(drive->shownText().startsWith(QChar(0x2026))) << drive->shownText().toStdString();
    EXPECT_TRUE(drive->shownText().endsWith("/vantor")) << drive->shownText().toStdString();

    // A short folder is shown whole.
    list->setFolder("/");
    // The list was changed directly and the label followed, so the two stay in step without a
    // click.
    EXPECT_EQ(path->shownText(), "/");
    EXPECT_EQ(list->shownText(0), "/");
}

// While it lives, the thread has the file rights of an ordinary user: the rights to read
// and search any folder are dropped from its effective set (kept in the permitted one,
// so that they come back at the end).
class OrdinaryUserRights {
public:
    OrdinaryUserRights()
    {
        // The process id 0 in the header stands for the calling thread, whose rights are read into
        // m_saved.
        m_ok = ::syscall(SYS_capget, &m_header, m_saved) == 0;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        // The two rights are numbers 1 and 2, so the mask is 2 | 4 = 6 and both bits lie in the
        // first of the two words. The permitted set is left alone, which is what allows the
        // destructor to raise them again.
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        // The second call is skipped after a failed read, when m_saved would hold nothing but
        // zeros.
        m_ok = m_ok && ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~OrdinaryUserRights()
    {
        // After a failure nothing was lowered, so there is nothing to put back.
        if (m_ok)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    // Has to be asked before relying on the lowered rights: a thread that kept them could list the
    // shared folder, and the test would prove nothing.
    bool ok() const { return m_ok; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface passes 64 bits of rights as two structures of 32 bits, so the
    // array must have two elements.
    __user_cap_data_struct m_saved[2]{};
    bool m_ok = false;
};

TEST_F(FirstRunPlaces, APathTypedIntoTheLocationFieldOpensLikeAClickedFolder)
{
    const QString wineMod = addMod(".wine/drive_c/Program Files/Game/vantor");
    // A shared game folder of another user that may be entered but not listed.
    const QString shared = root + "shared games/Game";
    tree::makeDirs(root, "shared games/Game/Vantor/models");
    // Giving a folder away takes rights that an ordinary test run lacks, so the test is skipped
    // there and not failed.
    for (const QString &d : {shared, shared + "/Vantor"})
        if (::chown(QFile::encodeName(d).constData(), 65534, 65534) != 0)
            GTEST_SKIP() << "cannot give a folder to another user: " << std::strerror(errno);
    // 0711 gives other users the right to enter the folder but not to read its list of names.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0711), 0);
    open(P);
    click(window.get(), "agree");
    auto *field = window->findChild<QLineEdit *>("txtpath");
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->isVisible());

    // A click on the path label opens the field with the current path (the one mod
    // folder found); Escape closes it.
    ASSERT_EQ(window->currentFolder(), wineMod);
    QTest::mouseClick(label("lblpath"), Qt::LeftButton);
    ASSERT_TRUE(field->isVisible());
    EXPECT_FALSE(shown("lblpath"));
    EXPECT_EQ(field->text(), wineMod);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(shown("lblpath"));

    // Ctrl+L; a missing folder is refused with a message, and the field stays.
    window->activateWindow();
    // A key shortcut reaches only an active window, so the test waits for that before Ctrl+L.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(field->isVisible());
    field->setText("~/no such folder");
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(ui::MessageBox::answered().size(), 1);
    // The message names the full path, with "~" already replaced, so the player sees which place
    // was looked at.
    EXPECT_EQ(ui::MessageBox::answered()[0].text,
              "Cannot open " + home + "no such folder\n\nThere is no such folder. Check the path, or pick the folder "
                                      "in the list.");
    // Staying open keeps the typed text, so a slip can be corrected without typing it all again.
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(window->currentFolder(), wineMod);

    // "~" is the home folder; the folder opens in the list and the label follows.
    field->setText("~/.wine/drive_c");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(window->currentFolder(), home + ".wine/drive_c");
    EXPECT_EQ(label("lblpath")->text(), home + ".wine/drive_c");
    EXPECT_EQ(dirEntries(), QStringList({"..", "Program Files"}));
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(shown("lblpath"));

    {
        // As an ordinary user: the shared folder opens, empty, with a note.
        OrdinaryUserRights user;
        if (!user.ok())
            GTEST_SKIP() << "cannot drop the rights to read any folder";
        QTest::mouseClick(label("lblpath"), Qt::LeftButton);
        field->setText(" " + shared + "\n");  // pasted, with the blanks around it
        ui::MessageBox::setNextAnswer(QMessageBox::Ok);  // for a refusal, which must not come
        QTest::keyClick(field, Qt::Key_Return);
        // An answer still waiting means that no box opened. It is cleared next so that it cannot
        // answer a later one.
        EXPECT_TRUE(ui::MessageBox::hasPendingAnswers()) << "the folder was refused";
        ui::MessageBox::clearAnswers();
        EXPECT_EQ(window->currentFolder(), shared);
        auto *list = window->findChild<ui::flow::FolderList *>("Dir1");
        EXPECT_EQ(list->listError(), QString::fromLocal8Bit(std::strerror(EACCES)));
        // The note stands in the list as ordinary rows after "..", with the system's reason as its
        // middle line.
        EXPECT_EQ(dirEntries(), QStringList({"..", "Cannot list this folder:", list->listError() + ".",
                                             "Ctrl+L: type a path."}));
        // The note is no folder: opening it changes nothing.
        doubleClick("Cannot list this folder:");
        EXPECT_EQ(window->currentFolder(), shared);

        // The rest is typed, relative to the folder that is open, and Proceed takes it
        // straight from the field.
        QTest::mouseClick(label("lblpath"), Qt::LeftButton);
        field->setText("Vantor");
        // No Return is sent before this click, so Proceed itself has to take over what stands in
        // the field.
        click(window.get(), "cmd_proceed1");
        EXPECT_EQ(window->currentFolder(), shared + "/Vantor");
        // The inner folder can be listed, so the error of its parent must not linger.
        EXPECT_EQ(list->listError(), "");
    }
    // The one box is the refusal of "~/no such folder" further up; the shared folder and the final
    // Proceed added none.
    EXPECT_EQ(ui::MessageBox::answered().size(), 1);
    EXPECT_EQ(session.M(), shared + "/Vantor/");
    EXPECT_TRUE(shown("cmd_proceed2"));
}

// Calls the path function directly, without a window or a file system: `from` is the folder
// relative paths start at, and none of these folders need exist.
TEST(FirstRunTypedPath, HomeAddressesAndRelativePaths)
{
    const QString home = "/home/player", from = "/games";
    // "~" counts as home only alone or before a separator, so "~other/x" is a name below /games.
    // "Game/../Other/vantor" becomes /games/Game/../Other/vantor and folds to /games/Other/vantor.
    // Empty input stays empty and does not turn into `from`.
    const QList<std::pair<QString, QString>> cases = {
        {"~", home},
        {"~/.wine/drive_c/", home + "/.wine/drive_c"},
        {"~other/x", from + "/~other/x"},
        {"file:///srv/My%20Games/vantor", "/srv/My Games/vantor"},
        {"Game/../Other/vantor", from + "/Other/vantor"},
        {"  /srv/game \n", "/srv/game"},
        {"", ""},
    };
    for (const auto &[typed, path] : cases)
        EXPECT_EQ(ui::flow::typedPath(typed, from, home), path) << typed.toStdString();
}

// Started from its own folder, with the game in a Wine prefix below the home folder, a
// first run reaches the mod folder with I AGREE, Proceed, Proceed.
TEST_F(FirstRunPlaces, FromTheProgramFolderToTheGameInAWinePrefix)
{
    tree::Installation inst(root);  // complete default sets in the program folder
    inst.addDefaultSets();
    const QString wineMod = addMod(".wine/drive_c/Program Files/Game/vantor");
    tree::writeFile(wineMod + "/", "models/v_knife.mdl", "the player's knife");
    realBackup = true;
    open(P);
    click(window.get(), "agree");
    click(window.get(), "cmd_proceed1");
    EXPECT_TRUE(ui::MessageBox::answered().isEmpty());
    click(window.get(), "cmd_proceed2");

    EXPECT_EQ(events, QStringList({"backup|" + P + "|" + wineMod + "/", "finished"}));
    EXPECT_EQ(tree::readFile(P + "kitrack.ini"), firstRunIniText(wineMod + "/").toLocal8Bit());
    EXPECT_EQ(tree::readFile(P + "backups/v_knife.mdl"), "the player's knife");
    EXPECT_EQ(tree::readFile(wineMod + "/models/v_knife.mdl"), tree::readFile(P + "knife/VTM Default/v_knife.mdl"));
    EXPECT_TRUE(readmeOpened());
    EXPECT_FALSE(programEnding());
}

// The newcomer opens the game's own folder, as the first words allow: its "VanTor" is
// taken. A folder without one gets "Bzzt!", and Cancel there is one more try.
TEST_F(FirstRunPlaces, TheGamesFolderThatHoldsVantorIsTaken)
{
    const QString wineMod = addMod(".wine/drive_c/Program Files/Game Studio/Game/VanTor");
    tree::makeDirs(home, ".wine/drive_c/Program Files/Game Studio/Tools");
    open(P);
    click(window.get(), "agree");
    ASSERT_EQ(window->currentFolder(), wineMod);  // the one mod folder found
    doubleClick("..");
    doubleClick("..");
    doubleClick("Tools");
    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    click(window.get(), "cmd_proceed1");
    ASSERT_EQ(ui::MessageBox::answered().size(), 1);
    EXPECT_EQ(ui::MessageBox::answered().first().title, "Bzzt!");
    EXPECT_TRUE(shown("Dir1"));
    EXPECT_FALSE(programEnding());

    doubleClick("..");
    doubleClick("Game");
    EXPECT_EQ(dirEntries(), QStringList({"..", "VanTor"}));
    // Keys alone: Alt+P. (An answer waits for a "Bzzt!" that must not come.)
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    QTest::keyClick(window.get(), Qt::Key_P, Qt::AltModifier);
    EXPECT_TRUE(kt::test::waitFor([&] { return shown("cmd_proceed2"); }));
    EXPECT_TRUE(ui::MessageBox::hasPendingAnswers()) << "the game's folder got Bzzt!";
    ui::MessageBox::clearAnswers();
    EXPECT_EQ(ui::MessageBox::answered().size(), 1);
    EXPECT_EQ(session.M(), wineMod + "/");
    EXPECT_TRUE(shown("cmd_proceed2"));
    EXPECT_FALSE(shown("Dir1"));
}

TEST_F(FirstRunPlaces, EmptyDefaultSetsAreReportedAndNothingIsSettled)
{
    // A freshly unpacked program folder: the default sets are empty.
    const QString wineMod = addMod(".wine/drive_c/Program Files/Game/vantor");
    // Stays the same in both places at the end: copied to the backups, and left installed because
    // there is no default to replace it.
    tree::writeFile(wineMod + "/", "models/v_knife.mdl", "the player's knife", tree::kBaseTime);
    realBackup = true;
    open(P);

    QStringList texts;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString t = label("Label1")->text();
        if (texts.isEmpty() || texts.last() != t)
            texts << t;
    });
    click(window.get(), "agree");
    click(window.get(), "cmd_proceed1");
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    // Started only now, so that the first text recorded is the one of the backup and not of the
    // steps before.
    watch.start();
    click(window.get(), "cmd_proceed2");
    watch.stop();

    // value(0) gives an empty string when nothing was recorded, so the check fails plainly and
    // does not read past the end.
    EXPECT_EQ(texts.value(0), "Making backups... please wait");
    EXPECT_EQ(label("Label1")->text(), "Making backups... failed");  // and nothing after it
    ASSERT_EQ(ui::MessageBox::answered().size(), 1);
    const ui::ShownBox box = ui::MessageBox::answered().first();
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.icon, MessageIcon::Critical);
    // Both numbers are 67: no file failed for another reason than being missing from its default
    // set.
    EXPECT_TRUE(box.text.startsWith("67 of the standard files could not be installed: 67 are missing from the "
                                    "\"VTM Default\" sets."))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("Run kitrack-defaults first")) << box.text.toStdString();
    // Backed up, left installed, and no settings: the next start is a first run again.
    EXPECT_EQ(tree::readFile(P + "backups/v_knife.mdl"), "the player's knife");
    EXPECT_EQ(tree::readFile(wineMod + "/models/v_knife.mdl"), "the player's knife");
    EXPECT_FALSE(iniWritten());
    EXPECT_FALSE(readmeOpened());
    // The close step still runs after the failed backup, so the program ends here and does not
    // stay on the confirm step.
    EXPECT_EQ(events, QStringList({"backup|" + P + "|" + wineMod + "/", "close"}));
    EXPECT_TRUE(programEnding());
}

}  // namespace
