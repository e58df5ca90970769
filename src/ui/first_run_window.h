#pragma once
// The first-run window "status": the disclaimer, the choice of the mod folder, the
// backup of what is installed, the settings file and the readme; then the program goes
// on to its main window. Every other way out of it (I DO NOT AGREE, the close box once
// the player has said Yes to leaving) ends the program.

#include "apply/backup.h"
#include "discovery/discovery.h"
#include "state/session.h"
#include "ui/window_dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QString>
#include <QWidget>

#include <functional>

class QPlainTextEdit;
class QPushButton;

namespace kt::ui {

namespace flow {

// A path as a tool tip: shown as typed, never read as markup (a folder may be called
// "<b>x"), and on one line.
QString pathTip(const QString &path);

// The folder list "Dir1": the current folder's path, ".." and the subfolders. A
// double-click (or Enter) opens a folder; a merely highlighted entry changes nothing.
class FolderList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget *parent = nullptr);
    // The current folder: no trailing separator except at a root.
    QString folder() const { return m_folder; }
    // Makes `path` the current folder; false (and nothing changes) when it is no folder
    // or cannot be entered. A folder that can be entered but not listed opens empty, with
    // a note that says why and how to type a path inside it.
    bool setFolder(const QString &path);
    // Why the current folder's entries cannot be shown (the system's words), or empty.
    QString listError() const { return m_listError; }
    // Opens the subfolder `name` of the current folder, or ".." for the parent.
    bool open(const QString &name);
    // The text row `row` shows: the current folder's path (row 0) keeps its end in
    // view, elided at the start when it is wider than the list.
    QString shownText(int row) const;

signals:
    void folderChanged(const QString &folder);

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void fill();
    void openItem(QListWidgetItem *item);
    QString m_folder;
    QString m_listError;
};

// The path label "lblpath": its text is the whole path (also its tool tip); a path
// wider than the room up to the window's edge shows its end, elided at the start.
class PathLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    void setPath(const QString &path, int maxWidth);
    QString shownText() const;

signals:
    // A click on the path: the player wants to type one.
    void clicked();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
};

// The location field "txtpath": the path label turned into a field to type a path in.
// Escape gives it up.
class LocationField : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void escaped();

protected:
    void keyPressEvent(QKeyEvent *e) override;
};

// What a path typed or pasted into the location field names: "~" and "~/..." are the
// home folder, a "file://" address its local path, a relative path lies below `from`.
QString typedPath(const QString &text, const QString &from, const QString &home);

// The drive list "Drive1": volumes, then places. A long entry shows its end, elided at
// the start; the open list is as wide as its widest entry needs (up to the screen).
class DriveList : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    // The text the closed list shows for the current entry.
    QString shownText() const;
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent *e) override;
};

}  // namespace flow

class FirstRunWindow : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Part of the first run: backs up the installed files of the mod folder M into
        // the program folder P and installs the default sets; tells how many standard
        // files could not be installed.
        std::function<BackupResult(const QString &P, const QString &M)> backup;
        // The main window's close step. It writes no settings file during a first run
        // and ends the program.
        std::function<void()> closeMain;
        // The first run is done (settings written, readme shown): the program goes on as
        // a start with settings does. The window has hidden itself.
        std::function<void()> finished;
    };

    // {P} comes from `session`; the chosen mod folder and the written settings go back
    // into it. Shown as an ordinary window by the start-up's first-run step.
    FirstRunWindow(Session &session, Hooks hooks, QWidget *parent = nullptr);

    // The folder the folder list has open.
    QString currentFolder() const;
    // What the search for mod folders found when the window was made.
    const discovery::Found &found() const { return m_found; }

    // The four paragraphs of the disclaimer, each followed by an empty line.
    static QString disclaimerText();

    // The folder step alone, for a running program whose mod folder cannot be used: the
    // chosen folder goes into the session and the settings file is written as the close
    // step writes it; then `done` runs with true. Cancel or the close box hide the
    // window and change nothing (`done` runs with false); the program goes on.
    // While it runs the window is modal, so it can be used over a modal window (Options).
    void chooseModFolderAgain(std::function<void(bool chosen)> done);
    bool choosingAgain() const { return bool(m_chosen); }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void fillInitialContents();
    void showFolderStep();
    void declineTerms();
    void openChosenDrive(int index);
    void showFolderPath(const QString &folder);
    void acceptModFolder();
    void runBackupStep();
    bool writeNewSettings();
    void endFirstRun();
    bool playerLeaves();
    void fillDrives();
    void finishChoosing(bool chosen);
    void editPath();
    bool openTypedPath();
    void closeLocation();

    Session &m_session;
    Hooks m_hooks;
    WindowDialogs m_dialogs;  // the first run's questions and messages, over this window
    bool m_ending = false;
    bool m_settingsWritten = false;
    std::function<void(bool)> m_chosen;  // set while the folder step runs alone
    discovery::Found m_found;
    QString m_home;

    QPlainTextEdit *m_disclaimer;
    QPushButton *m_agree;
    QPushButton *m_notagree;
    QLabel *m_label1;
    flow::DriveList *m_drive;
    flow::FolderList *m_dir;
    flow::PathLabel *m_path;
    flow::LocationField *m_location;
    QPushButton *m_proceed1;
    QPushButton *m_proceed2;
    QLabel *m_driveLabel;
    QLabel *m_dirLabel;
    QPlainTextEdit *m_newIni;
};

}  // namespace kt::ui
