// The program on the desktop: the shipped desktop file, metadata and icons; the menu
// entry "Add to applications menu" writes for its program folder; archives handed to
// the program open the add dialog once the main window is up.

#include "support/window_test.h"

#include "app/desktop_entry.h"
#include "app/program.h"
#include "state/session.h"
#include "support/tree.h"
#include "ui/main_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>

using namespace kt;
using namespace kt::app;
using namespace kt::ui;
using kt::test::waitFor;

namespace {

// Runs a validator; its output on failure.
QString validate(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // Also false when the program could not be started, so a validator that is not installed fails
    // the test instead of passing unnoticed.
    if (!p.waitForFinished(60000))
        return program + " did not run: " + p.errorString();
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    // An empty string means valid, which is why the callers compare with "". A crash or a non-zero
    // exit code returns the validator's own words.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? QString() : out + " (exit " + QString::number(p.exitCode()) + ")";
}

// The program an Exec line starts, read back as a desktop environment does.
QString execProgram(const QString &entry)
{
    // Stays empty without an Exec line, and the check for the opening quote then returns an empty
    // result.
    QString line;
    for (const QString &l : entry.split('\n'))
        if (l.startsWith("Exec="))
            line = l.mid(5);
    // String value: backslash escapes first.
    QString value;
    // Two layers of escaping are undone in turn. A dollar sign stored as \\$ becomes \$ in this
    // pass and $ in the next. A lone backslash at the very end is kept as it is.
    for (int i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            const QChar c = line[++i];
            value += c == 's' ? QChar(' ') : c == 't' ? QChar('\t') : c;
        } else {
            value += line[i];
        }
    }
    // Then the first argument, quoted.
    if (!value.startsWith('"'))
        return {};
    QString arg;
    // Starts at 1 to skip the opening quote. An escaped quote is taken as text, so only a bare one
    // ends the argument; then a doubled percent sign, as in 100%%, becomes 100%.
    for (int i = 1; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            arg += value[++i];
        else if (value[i] == '"')
            return arg.replace("%%", "%");
        else
            arg += value[i];
    }
    // The closing quote never came: a broken line gives an empty result, which matches no expected
    // path.
    return {};
}

class DesktopTest : public kt::test::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        oldData = qgetenv("XDG_DATA_HOME");
        // Points the data folder into the fixture tree, so the entries these tests add stay out of
        // the real applications menu.
        qputenv("XDG_DATA_HOME", (inst.root() + "home/.local/share").toLocal8Bit());
    }
    void TearDown() override
    {
        // A variable that was unset comes back empty, which the XDG base directory rules treat
        // alike.
        qputenv("XDG_DATA_HOME", oldData);
        WindowTest::TearDown();
    }
    tree::Installation inst;
    QByteArray oldData;
};

TEST_F(DesktopTest, ShippedFilesValidateAndTheIconComesInEverySize)
{
    const QString src = KITRACK_DESKTOP_SOURCE;
    EXPECT_EQ(validate("desktop-file-validate", {src + "/org.vtmkitrack.Kitrack.desktop"}), "");
    EXPECT_EQ(validate("appstreamcli", {"validate", "--no-net", src + "/org.vtmkitrack.Kitrack.metainfo.xml"}), "");

    // The archive types: the program's own list, .tar.zst among them, in the shipped
    // desktop file and the AppStream data alike; the data's release is the build's.
    const QString desktop = QString::fromUtf8(tree::readFile(src + "/org.vtmkitrack.Kitrack.desktop"));
    EXPECT_TRUE(desktop.contains("\nMimeType=" + archiveMimeTypes().join(';') + ";\n")) << desktop.toStdString();
    for (const char *zstd : {"application/zstd", "application/x-zstd-compressed-tar"})
        EXPECT_TRUE(archiveMimeTypes().contains(zstd)) << zstd;
    const QString meta = QString::fromUtf8(tree::readFile(src + "/org.vtmkitrack.Kitrack.metainfo.xml"));
    QStringList mediatypes;
    for (const QRegularExpressionMatch &m : QRegularExpression("<mediatype>([^<]+)</mediatype>").globalMatch(meta))
        mediatypes << m.captured(1);
    EXPECT_EQ(mediatypes, archiveMimeTypes());
    EXPECT_TRUE(meta.contains(QStringLiteral("<release version=\"%1.%2.%3\"")
                                  .arg(KITRACK_VERSION_MAJOR)
                                  .arg(KITRACK_VERSION_MINOR)
                                  .arg(KITRACK_VERSION_PATCH)));
    EXPECT_FALSE(meta.contains("example")) << "no made-up addresses";

    const QString built = KITRACK_DESKTOP_BUILT;
    EXPECT_TRUE(QFileInfo(built + "/org.vtmkitrack.Kitrack.svg").isFile());
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage icon(QStringLiteral("%1/org.vtmkitrack.Kitrack-%2.png").arg(built).arg(size));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
        EXPECT_TRUE(icon.hasAlphaChannel());
    }
}

TEST_F(DesktopTest, EntryStartsThisFoldersProgramWhateverItsPathHolds)
{
    // The first path has only a space to cope with. The second holds the characters special inside
    // a quoted Exec argument (quote, dollar, backtick, backslash) and a percent sign, which would
    // otherwise start a field code.
    const QStringList folders = {
        inst.root() + "home/.wine/drive_c/Program Files/Kitrack/",
        inst.root() + "home/Games/Kit \"A\" $HOME `x` 100% back\\slash/",
    };
    for (const QString &P : folders) {
        SCOPED_TRACE(P.toStdString());
        QString error;
        const QString text = desktopEntryText(P, &error);
        ASSERT_FALSE(text.isEmpty()) << error.toStdString();
        EXPECT_EQ(execProgram(text), P + "kitrack");
        EXPECT_TRUE(text.contains("\nMimeType=application/zip;application/x-7z-compressed;"));
        // %F takes a list of files, so several archives can arrive in one start.
        EXPECT_TRUE(text.contains(" %F\n"));
        const QString file = inst.root() + "entry.desktop";
        tree::writeFile(inst.root(), "entry.desktop", text.toUtf8());
        EXPECT_EQ(validate("desktop-file-validate", {file}), "");
    }
    // Two program folders, two entries.
    EXPECT_NE(desktopEntryPath(folders[0]), desktopEntryPath(folders[1]));
    EXPECT_TRUE(desktopEntryPath(folders[0]).startsWith(inst.root() + "home/.local/share/applications/"));
    QString error;
    // A folder name with a line break is refused: no text comes back, and the reason is in
    // `error`.
    EXPECT_TRUE(desktopEntryText(inst.root() + "a\nb/", &error).isEmpty());
    EXPECT_TRUE(error.contains("line break"));
}

TEST_F(DesktopTest, MenuItemAddsAndRemovesTheEntryAndSaysWhyWhenItCannot)
{
    // The program's own window, as the program wires it.
    QString own = inst.P();
    // inst.P() ends with a slash; Program is given the folder without it, while the session keeps
    // it.
    own.chop(1);
    Program program(own);
    program.session.programFolder = inst.P();
    MainWindow &main = program.main;
    auto *item = main.findChild<QAction *>("m_desktop");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(QString(item->text()).remove('&'), "Add to applications menu");
    const QString entry = desktopEntryPath(inst.P());

    // Emitted by hand, since the menu is never really opened here.
    emit main.findChild<QMenu *>("m_menu")->aboutToShow();
    EXPECT_FALSE(item->isChecked());
    // trigger() flips a checkable action before its handler runs, so the first call asks for the
    // entry and the second for its removal.
    item->trigger();
    ASSERT_TRUE(QFileInfo::exists(entry));
    EXPECT_TRUE(item->isChecked());
    EXPECT_EQ(execProgram(QString::fromUtf8(tree::readFile(entry))), inst.P() + "kitrack");
    item->trigger();
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_FALSE(item->isChecked());
    // Neither adding nor removing showed a box, so the count of one below belongs to the failure
    // alone.
    EXPECT_TRUE(ui::MessageBox::answered().isEmpty());

    // The data folder is a file: nothing written, one message with the reason, unticked.
    tree::writeFile(inst.root(), "home/blocked", "x");
    qputenv("XDG_DATA_HOME", (inst.root() + "home/blocked").toLocal8Bit());
    // Has to be set before the trigger, because the box is answered while trigger() is still
    // running.
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    item->trigger();
    ASSERT_EQ(ui::MessageBox::answered().size(), 1);
    EXPECT_EQ(ui::MessageBox::answered()[0].title, "Error");
    EXPECT_TRUE(ui::MessageBox::answered()[0].text.contains(inst.root() + "home/blocked/applications"))
        << ui::MessageBox::answered()[0].text.toStdString();
    // The trigger itself had ticked the item, so the failure must have taken the tick back.
    EXPECT_FALSE(item->isChecked());
}

// The entry's icon is there whatever the program folder holds: its own desktop files'
// icon, or, in a folder without them, the program's icon painted into the data folder.
TEST_F(DesktopTest, TheEntrysIconIsThereForEveryProgramFolder)
{
    QString error;
    ASSERT_FALSE(QFileInfo::exists(inst.P() + "desktop"));
    ASSERT_TRUE(installDesktopEntry(inst.P(), &error)) << error.toStdString();
    const QString painted = inst.root() + "home/.local/share/icons/hicolor/256x256/apps/org.vtmkitrack.Kitrack.png";
    EXPECT_EQ(entryIconPath(inst.P()), painted);
    EXPECT_TRUE(QString::fromUtf8(tree::readFile(desktopEntryPath(inst.P()))).contains("\nIcon=" + painted + "\n"));
    EXPECT_EQ(QImage(painted).size(), QSize(256, 256));

    // A folder laid out as an installation names its own.
    tree::writeFile(inst.P(), "desktop/org.vtmkitrack.Kitrack.svg",
                    tree::readFile(QStringLiteral(KITRACK_DESKTOP_BUILT "/org.vtmkitrack.Kitrack.svg")));
    ASSERT_TRUE(installDesktopEntry(inst.P(), &error)) << error.toStdString();
    EXPECT_TRUE(QString::fromUtf8(tree::readFile(desktopEntryPath(inst.P())))
                    .contains("\nIcon=" + inst.P() + "desktop/org.vtmkitrack.Kitrack.svg\n"));
    EXPECT_EQ(validate("desktop-file-validate", {desktopEntryPath(inst.P())}), "");
}

TEST_F(DesktopTest, ArchivesGivenAtStartOpenTheAddDialogOnceTheWindowShows)
{
    Board board;
    Session session;
    session.programFolder = inst.P();
    session.board = &board;
    MainWindow main(session);
    QList<QStringList> adds;
    // Records the paths in place of a real add dialog, so each call can be counted.
    main.addSets = [&](const QStringList &paths) { adds << paths; };
    const QStringList archives = {inst.root() + "Desert M4.zip", inst.root() + "b.7z"};

    main.openAddDialogFor(archives);
    // Gives anything queued too early its chance to run; the list must still be empty while the
    // window is hidden.
    QCoreApplication::processEvents();
    EXPECT_TRUE(adds.isEmpty()) << "start-up still runs";
    main.show();
    ASSERT_TRUE(waitFor([&] { return !adds.isEmpty(); }));
    EXPECT_EQ(adds, QList<QStringList>({archives}));

    // While the window is up, at once.
    main.openAddDialogFor({archives[1]});
    // No events are processed between the call and this check, so the add must have happened
    // inside the call.
    EXPECT_EQ(adds.size(), 2);

    // A first run adds nothing.
    main.hide();
    // Set while the window is hidden, so that showing it again goes through the start-up path with
    // the flag on.
    session.firstRun = true;
    main.openAddDialogFor(archives);
    main.show();
    QCoreApplication::processEvents();
    // The second round catches an add that was only queued during the first; the count stays at
    // the two from before.
    QCoreApplication::processEvents();
    EXPECT_EQ(adds.size(), 2);
    main.hide();
}

}  // namespace
