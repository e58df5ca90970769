#include "first_run_window.h"

#include "look.h"
#include "readme_window.h"

#include "apply/first_run.h"
#include "catalogue/paths.h"
#include "platform/delay.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/shellexec.h"
#include "settings/settings.h"
#include "startup/version.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include <QLineEdit>
#include <QMouseEvent>
#include <QShortcut>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace kt::ui {

namespace {

// The folder step's words: which folder is meant, and that the game's own folder will do.
QString folderStepText()
{
    return QStringLiteral("Please open the folder named \"vantor\" inside the game's folder (or the game's folder "
                          "itself) and press Proceed.");
}

QString firstText()
{
    return QStringLiteral("This is the first time you run this program. ") + folderStepText();
}

QLabel *buddyLabel(QWidget *parent, const char *name, const QString &text, QWidget *buddy, const QRect &at)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(kitFont(8.25));
    l->setBuddy(buddy);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setGeometry(at);
    return l;
}

// A button whose keyboard focus is plain to see: a two-pixel frame in the highlight
// colour inside its edge, in every style.
class FocusButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QPushButton::paintEvent(e);
        if (!hasFocus())
            return;
        QPainter p(this);
        QPen pen(palette().color(QPalette::Active, QPalette::Highlight), 2);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(3, 3, -3, -3));
    }
};

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text, double points, const QRect &at)
{
    auto *b = new FocusButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(kitFont(points));
    b->setGeometry(at);
    b->setAutoDefault(true);  // Enter presses the focused button
    return b;
}
}  // namespace

FirstRunWindow::FirstRunWindow(Session &session, Hooks hooks, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_session(session), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("status"));
    m_dialogs.setParentWindow(this);
    const QSize size(tw(6540), tw(5580));
    setFixedSize(size);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, lightGrey());
    setPalette(pal);
    setAutoFillBackground(true);

    // Label1 lies under the lists and buttons and lets clicks through to them.
    m_label1 = new QLabel(firstText(), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setTextFormat(Qt::PlainText);  // it shows the program folder's path
    m_label1->setFont(kitFont(9.75));
    m_label1->setWordWrap(true);
    m_label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label1->setGeometry(twRect(600, 240, 5415, 2415));
    m_label1->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_disclaimer = new QPlainTextEdit(this);
    m_disclaimer->setObjectName(QStringLiteral("disclaimer"));
    m_disclaimer->setReadOnly(true);
    m_disclaimer->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_disclaimer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_disclaimer->setGeometry(twRect(360, 210, 5775, 4365));

    // Apart, so that neither reads as part of the other; Alt+A and Alt+N press them.
    m_agree = makeButton(this, "agree", QStringLiteral("I &AGREE"), 8.25, twRect(360, 4800, 2700, 495));
    m_notagree = makeButton(this, "notagree", QStringLiteral("I DO &NOT AGREE"), 8.25, twRect(3435, 4800, 2700, 495));

    m_drive = new flow::DriveList(this);
    m_drive->setObjectName(QStringLiteral("Drive1"));
    // A little lower than the drive and folder lists were first laid out, to give the
    // folder step's words four lines.
    m_drive->setGeometry(tw(2040), tw(1200), tw(2535), m_drive->sizeHint().height());

    m_dir = new flow::FolderList(this);
    m_dir->setObjectName(QStringLiteral("Dir1"));
    m_dir->setGeometry(twRect(2040, 1680, 2535, 2775));

    // Alt+D and Alt+F take the keyboard to the drive list and the folder list.
    m_driveLabel = buddyLabel(this, "lbl_drive", QStringLiteral("&Drive:"), m_drive,
                              QRect(tw(600), m_drive->y(), tw(1380), m_drive->height()));
    m_dirLabel = buddyLabel(this, "lbl_folder", QStringLiteral("&Folder:"), m_dir,
                            QRect(tw(600), tw(1680), tw(1380), m_drive->height()));

    m_path = new flow::PathLabel(this);
    m_path->setObjectName(QStringLiteral("lblpath"));
    m_path->setTextFormat(Qt::PlainText);
    m_path->setFont(kitFont(8.25));
    QPalette red = m_path->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_path->setPalette(red);
    m_path->move(tw(3105), tw(4560));
    m_path->setCursor(Qt::IBeamCursor);

    // The location field takes the path label's place while the player types a path.
    m_location = new flow::LocationField(this);
    m_location->setObjectName(QStringLiteral("txtpath"));
    m_location->setFont(kitFont(8.25));
    m_location->setClearButtonEnabled(true);
    m_location->setPlaceholderText(QStringLiteral("Type or paste a folder's path, then press Enter"));
    m_location->setGeometry(tw(2040), tw(4560) - tw(45), tw(6540 - 2040 - 120), m_location->sizeHint().height());

    // The second Proceed lies above the first and covers it once shown.
    m_proceed1 = makeButton(this, "cmd_proceed1", QStringLiteral("&Proceed"), 9.75, twRect(2040, 4920, 2535, 495));
    m_proceed2 = makeButton(this, "cmd_proceed2", QStringLiteral("&Proceed"), 9.75, twRect(2040, 4920, 2535, 495));

    m_newIni = new QPlainTextEdit(this);
    m_newIni->setObjectName(QStringLiteral("new_ini"));
    m_newIni->hide();

    for (QWidget *w : {static_cast<QWidget *>(m_label1), static_cast<QWidget *>(m_drive),
                       static_cast<QWidget *>(m_dir), static_cast<QWidget *>(m_path),
                       static_cast<QWidget *>(m_proceed1), static_cast<QWidget *>(m_proceed2),
                       static_cast<QWidget *>(m_location), static_cast<QWidget *>(m_driveLabel),
                       static_cast<QWidget *>(m_dirLabel)})
        w->hide();

    connect(m_path, &flow::PathLabel::clicked, this, &FirstRunWindow::editPath);
    auto *typePath = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(typePath, &QShortcut::activated, this, [this] {
        if (m_dir->isVisible())
            editPath();
    });
    connect(m_location, &QLineEdit::returnPressed, this, &FirstRunWindow::openTypedPath);
    connect(m_location, &flow::LocationField::escaped, this, [this] {
        closeLocation();
        m_dir->setFocus();
    });

    connect(m_agree, &QPushButton::clicked, this, &FirstRunWindow::showFolderStep);
    connect(m_notagree, &QPushButton::clicked, this, &FirstRunWindow::declineTerms);
    connect(m_dir, &flow::FolderList::folderChanged, this, &FirstRunWindow::showFolderPath);
    connect(m_proceed1, &QPushButton::clicked, this, &FirstRunWindow::acceptModFolder);
    connect(m_proceed2, &QPushButton::clicked, this, &FirstRunWindow::runBackupStep);

    fillInitialContents();
    connect(m_drive, &QComboBox::currentIndexChanged, this, &FirstRunWindow::openChosenDrive);

    centreOnScreen(this, size);
}

QString FirstRunWindow::disclaimerText()
{
    const QString paragraphs[] = {
        QStringLiteral("VTM Kitrack is free software, written by its authors for the players of VTM. It is "
                       "offered as it is, without any warranty of any kind."),
        QStringLiteral("Kitrack copies model and sound files into your VTM folder and replaces the files that are "
                       "installed there. Before it does so for the first time it makes backups of the installed "
                       "files, but you use the program entirely at your own risk."),
        QStringLiteral("The authors accept no responsibility for damage to your game, your files or your "
                       "computer, nor for any loss of data that may follow from using this program."),
        QStringLiteral("The replacement models and sounds in your library belong to their makers. Install only "
                       "files that you may use, and keep copies of anything you value. Press 'I AGREE' to accept "
                       "these terms, or 'I DO NOT AGREE' to quit."),
    };
    QString text;
    for (const QString &p : paragraphs)
        text += p + QStringLiteral("\n\n");
    return text;
}

QString FirstRunWindow::currentFolder() const { return m_dir->folder(); }

void FirstRunWindow::fillDrives()
{
    QStringList roots;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir() &&
            !roots.contains(volume.rootPath()))
            roots.append(volume.rootPath());
    for (const QFileInfo &drive : QDir::drives())
        if (!roots.contains(drive.absolutePath()))
            roots.append(drive.absolutePath());
    std::sort(roots.begin(), roots.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (const QString &root : roots)
        m_drive->addItem(style()->standardIcon(QStyle::SP_DriveHDIcon), root, root);
    // After the volumes, the places where a game was found: each mod folder, then each
    // Wine prefix's drive C, with the home folder written as "~".
    QStringList places = m_found.modFolders;
    for (const QString &c : m_found.driveCs)
        if (!places.contains(c))
            places.append(c);
    for (const QString &place : places) {
        m_drive->addItem(style()->standardIcon(QStyle::SP_DirIcon), discovery::shortPath(place, m_home), place);
        m_drive->setItemData(m_drive->count() - 1, place, Qt::ToolTipRole);
    }
    int here = m_drive->findData(m_dir->folder());
    if (here < 0)
        here = m_drive->findData(QStorageInfo(m_dir->folder()).rootPath());
    m_drive->setCurrentIndex(here >= 0 ? here : 0);
    m_drive->setToolTip(flow::pathTip(m_drive->currentData().toString()));
}

void FirstRunWindow::fillInitialContents()
{
    setWindowTitle(kProductName + QLatin1Char(' ') + versionText());
    // The folder list starts at the process's current folder, or at the one mod folder
    // found below the home folder when the current folder is not inside a mod folder.
    m_dir->setFolder(fs::currentFolder());
    m_home = discovery::homeFolder();
    m_found = discovery::discover(m_home);
    if (m_found.modFolders.size() == 1 && !discovery::insideModFolder(m_dir->folder()))
        m_dir->setFolder(m_found.modFolders.first());
    showFolderPath(m_dir->folder());
    fillDrives();
    m_disclaimer->setPlainText(disclaimerText());
}

void FirstRunWindow::showFolderStep()
{
    m_label1->show();
    m_proceed1->show();
    m_dir->show();
    m_drive->show();
    m_driveLabel->show();
    m_dirLabel->show();
    m_path->show();
    m_disclaimer->hide();
    m_agree->hide();
    m_notagree->hide();
    m_dir->setFocus();
}

void FirstRunWindow::declineTerms() { endFirstRun(); }

void FirstRunWindow::openChosenDrive(int index)
{
    m_drive->setToolTip(flow::pathTip(m_drive->itemData(index).toString()));
    // A drive that cannot be read leaves the folder list and the path label alone.
    if (index < 0 || !m_dir->setFolder(m_drive->itemData(index).toString()))
        return;
    showFolderPath(m_dir->folder());
}

void FirstRunWindow::editPath()
{
    // As in a file dialog: the path, selected, ready to be typed over or added to.
    m_location->setText(m_dir->folder());
    m_location->selectAll();
    m_path->hide();
    m_location->show();
    m_location->raise();
    m_location->setFocus();
}

bool FirstRunWindow::openTypedPath()
{
    // Checked as a folder opened in the list is: it must be there and be enterable.
    const QString typed = m_location->text();
    const QString path = flow::typedPath(typed, m_dir->folder(), m_home);
    if (path.isEmpty()) {
        closeLocation();
        return true;
    }
    if (!m_dir->setFolder(path)) {
        const QFileInfo info(path);
        const int entered = ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), X_OK, AT_EACCESS);
        const QString system = QString::fromLocal8Bit(std::strerror(entered == 0 ? ENOTDIR : errno));
        const QString why = !info.exists() ? QStringLiteral("There is no such folder.")
                            : !info.isDir() ? QStringLiteral("It is a file, not a folder.")
                                            : QStringLiteral("It cannot be opened: %1.").arg(system);
        m_dialogs.showMessage(QStringLiteral("Error"),
                              QStringLiteral("Cannot open ") + path + QStringLiteral("\n\n") + why +
                                  QStringLiteral(" Check the path, or pick the folder in the list."),
                              MessageIcon::Critical);
        m_location->setFocus();
        return false;
    }
    closeLocation();
    m_dir->setFocus();
    return true;
}

void FirstRunWindow::closeLocation()
{
    if (!m_location->isVisible())
        return;
    m_location->hide();
    if (m_dir->isVisible())
        m_path->show();
}

void FirstRunWindow::showFolderPath(const QString &folder)
{
    closeLocation();
    // Never past the window's edge: a long path shows its end.
    const int room = width() - m_path->x() - tw(120);
    m_path->setPath(folder, room);
}

void FirstRunWindow::acceptModFolder()
{
    // A path still in the location field is opened first, as Enter would.
    if (m_location->isVisible() && !openTypedPath())
        return;
    switch (pickModFolder(m_session, m_dialogs, m_dir->folder())) {
    case ModFolderPick::Retry:
    case ModFolderPick::Cancelled:
        // Either way the player is back at the folder step; the close box leaves.
        activateWindow();
        m_dir->setFocus();
        return;
    case ModFolderPick::Taken:
        break;
    }
    closeLocation();
    if (m_chosen) {
        // The running program's new mod folder, kept as the close step keeps it.
        keepChosenModFolder(m_session, m_dialogs);
        finishChoosing(true);
        return;
    }
    m_drive->hide();
    m_dir->hide();
    m_driveLabel->hide();
    m_dirLabel->hide();
    m_path->hide();
    // The second Proceed takes the first one's place, so Alt+P means one button.
    m_proceed1->hide();
    m_label1->setText(QStringLiteral("Kitrack will now make backups of all models and sounds currently installed "
                                     "in your VTM folder, and replace them with the standard VTM models. This is "
                                     "required for Kitrack to function properly. All backups can be found in ") +
                      paths::backupsDir(m_session.P()) + QStringLiteral("\n\nPress 'Proceed' to start making backups."));
    m_proceed2->show();
    m_proceed2->raise();
    m_proceed2->setFocus();
}

void FirstRunWindow::runBackupStep()
{
    // Every pause keeps the window alive; when the player closes it meanwhile the
    // program ends and no later step runs.
    m_proceed2->setEnabled(false);
    const QString P = m_session.P();
    m_label1->setText(QStringLiteral("Making backups... please wait"));
    if (!waitWhileResponsive(0.2))
        return;
    const BackupResult result = m_hooks.backup ? m_hooks.backup(P, m_session.M()) : BackupResult{};
    if (programEnding())
        return;
    // Without the standard files Kitrack cannot work: no settings file, so the next
    // start is a first run again, once the default sets are filled. With some missing
    // the rest is installed and the first run finishes.
    m_label1->setText(result.usable() ? QStringLiteral("Making backups... done")
                                      : QStringLiteral("Making backups... failed"));
    const bool goOn = tellFirstRunBackup(m_session, m_dialogs, result);
    if (programEnding())
        return;
    if (!goOn) {
        endFirstRun();
        return;
    }
    if (!waitWhileResponsive(1))
        return;
    const bool written = writeNewSettings();
    if (programEnding())
        return;
    m_settingsWritten = written;
    m_label1->setText(QStringLiteral("Writing ") + P + kSettingsFileName +
                      (written ? QStringLiteral("... done") : QStringLiteral("... failed")));
    if (!waitWhileResponsive(1))
        return;
    m_label1->setText(QStringLiteral("Opening the readme.txt.... Please read it before using Kitrack! Kitrack's "
                                     "main window opens next."));
    if (!waitWhileResponsive(5))
        return;
    // The main window opens once the player has read it, when the program shows it itself.
    openReadme(this, paths::readme(P), ShowMaximized, true);
    if (programEnding())
        return;
    hide();
    if (m_hooks.finished)
        m_hooks.finished();
}

bool FirstRunWindow::writeNewSettings()
{
    m_newIni->setPlainText(firstRunIniText(m_session.M()));
    // Without the file the next start is a first run again: it says so now.
    return writeFirstRunSettings(m_session, m_dialogs);
}

void FirstRunWindow::chooseModFolderAgain(std::function<void(bool)> done)
{
    m_chosen = done ? std::move(done) : [](bool) {};
    m_label1->setText(folderStepText());
    m_proceed2->hide();
    m_proceed1->setEnabled(true);
    // Shown over whatever window asked for it, modal ones (Options) included.
    if (!isVisible())
        setWindowModality(Qt::ApplicationModal);
    const QString current = m_session.M();
    if (!current.isEmpty())
        for (QString up = QDir::cleanPath(current); !up.isEmpty(); up = QFileInfo(up).path()) {
            if (m_dir->setFolder(up))
                break;  // the nearest folder that is still there
            if (QDir(up).isRoot())
                break;
        }
    showFolderStep();
    show();
    raise();
    activateWindow();
}

void FirstRunWindow::finishChoosing(bool chosen)
{
    auto done = std::move(m_chosen);
    m_chosen = nullptr;
    hide();
    setWindowModality(Qt::NonModal);
    if (done)
        done(chosen);
}

void FirstRunWindow::endFirstRun()
{
    // The main window's close step first, then this window, then the end.
    if (m_ending)
        return;
    m_ending = true;
    if (m_hooks.closeMain)
        m_hooks.closeMain();
    if (isVisible())
        close();
    endProgram();
}

void FirstRunWindow::closeEvent(QCloseEvent *e)
{
    e->accept();
    // The close box ends the program in every state, also during the pauses. A close
    // that the program makes while it ends, or of a window never shown, needs nothing more.
    if (m_ending || programEnding() || !isVisible())
        return;
    if (m_chosen) {
        finishChoosing(false);
        return;
    }
    if (!playerLeaves()) {
        e->ignore();
        return;
    }
    endFirstRun();
}

bool FirstRunWindow::playerLeaves()
{
    // Asked before a close ends the program; Enter answers No.
    const QString next = m_settingsWritten ? QStringLiteral("Kitrack is set up: its next start opens the main window.")
                                           : QStringLiteral("Kitrack is not set up yet: its next start begins the "
                                                            "first run again.");
    const bool leave = m_dialogs.askYesNoDefaultNo(QStringLiteral("Leave the first run?"),
                                                   QStringLiteral("Do you want to quit Kitrack now?\n\n") + next,
                                                   MessageIcon::Question);
    return leave || programEnding();
}

}  // namespace kt::ui
