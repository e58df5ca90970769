#pragma once
// The ui room: the windows and dialogs, and the picture store. They show what the core,
// the audio room and the render room do, and wire buttons to the core's flows; no
// OpenGL, audio server or sound decoding here. It uses Qt Widgets and every room below.
//
// The main window `main`: ten weapon tabs, a frame of model selectors and a frame of
// sound selectors per class, the hint, the Apply button and the menus. The selectors
// and current labels show the session's board and write a player's choice back to it.
// Closing the window by any route runs the close step once: the settings file is
// written (not during a first run), the other windows close and the program ends.

#include "state/session.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;

namespace kt::ui {

class AboutBox;
class OptionsWindow;
class SelectorPictures;
class PreviewWindow;
class SetMenu;
class TabPicture;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(Session &session, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Work that other parts of the program do; the application sets them.
    std::function<void()> resetAll;        // Reset all, question included
    std::function<bool()> applyWalk;       // the walk over every slot; true when nothing failed
    std::function<void()> showExitWindow;  // the exit window, modal
    std::function<void(const QStringList &paths)> addSets;  // archives or folders to add
    // The entry of the program folder `P` in the desktop's applications menu: whether it
    // is there, and adding or removing it (false with the reason in `error`). Without
    // them the menu item is off.
    std::function<bool(const QString &P)> hasMenuEntry;
    std::function<bool(const QString &P, bool add, QString *error)> setMenuEntry;

    // Windows the close step closes, in this order after the about box: picture
    // store, model dialog, start-up window, first-run window, then the options window.
    void setPictureStore(QWidget *w) { m_pictureStore = w; }
    void setModelDialog(QWidget *w) { m_modelDialog = w; }
    void setSplashWindow(QWidget *w) { m_splash = w; }
    void setFirstRunWindow(QWidget *w) { m_firstRun = w; }

    OptionsWindow *optionsWindow() const { return m_options; }
    // The pictures beside the entries of the selectors' lists.
    SelectorPictures *selectorPictures() const { return m_selectorPictures; }
    // Apply disables its button; the exit window's return button enables it again.
    QPushButton *applyButton() const { return m_apply; }

    // Tab operations, by tab key ("null" names no tab).
    void tabClick(const QString &key);
    void tabHover(const QString &key);
    void hideOtherFrames(const QString &key);
    void dimOtherTabs(const QString &key);
    // The pointer over bare window background.
    void windowHover();
    QString selectedTab() const { return m_selectedTab; }
    bool isLit(const QString &key) const { return m_lit.value(key); }

    // Menu items and buttons.
    void resetAllFromMenu();
    // Restore original files: every selector that offers "-- Original --" goes to it, then the walk.
    void restoreOriginalsFromMenu();
    // The Loadouts menu: save the selection under a name, load one, delete one.
    void saveLoadoutFromMenu();
    void deleteLoadoutFromMenu();
    // "Export loadout...": the current selection and every set it names as one zip,
    // written on a worker; `zipPath` given skips the file dialog.
    void exportLoadoutFromMenu(const QString &zipPath = QString());
    void loadLoadout(const QString &name);
    // Fills the Loadouts menu from {P}loadouts/; it also runs each time the menu opens.
    void refreshLoadoutsMenu();
    void showOptions();
    // "Preview...", F3: opens the Preview window beside this one, or closes it.
    void togglePreviewWindow();
    PreviewWindow *previewWindow() const;
    // "Add to applications menu", a check item: ticked writes the desktop entry of this
    // program folder, unticked removes it.
    void setApplicationsMenuEntry(bool add);
    void exitFromMenu();
    // "Revert choices", Ctrl+Z: every selector back on what its label says is installed.
    void revertChoicesFromMenu();
    void showReadme();
    void showAboutBox();
    // "Add sets...": archives chosen in a file dialog (folders are dropped on the window).
    void addSetsFromArchives();
    // "More loadouts...": every loadout in a list window, to load one.
    void chooseLoadoutFromList();
    void applySelection();
    // A preview button of a sound slot (index in walk order).
    void previewClick(int slot);

    // The status line under the selectors: an outcome that needs no answer (a loadout
    // saved, sets added, a sound playing), shown for kStatusSeconds (a wait tests speed
    // up) unless a newer one replaces it. Long texts are cut; the tool tip has them whole.
    void showStatus(const QString &text);
    static constexpr double kStatusSeconds = 6.0;
    // Whether the program may end now: with choices not applied yet, asks the player
    // (Apply runs the walk first, Discard leaves, Cancel stays). Asked once per leaving.
    bool confirmLeaving();
    // The exit window's way out, right after an Apply: leaving asks nothing, since the
    // player has just applied (a model kept in the model dialog keeps its slot's choice
    // open on purpose, and the game may already be starting).
    void closeAfterApply();
    // The hint as built, in place of a loaded loadout's line.
    void restoreHint();

    // Has the close step run?
    bool closeStepDone() const { return m_closeStepDone; }

    // How much smaller than its layout the form is shown, to fit a small screen (1: not at all).
    qreal zoom() const { return m_zoom; }
    // The least zoom; on a screen where even that does not fit, the form scrolls.
    static constexpr qreal kLeastZoom = 0.6;

    // The tab that holds the tab strip's stop in the Tab order.
    QString tabStop() const { return m_tabStop; }

public slots:
    // Opens the add dialog on `paths` (archives or folders): at once when the window is
    // up, else as soon as it shows after start-up.
    void openAddDialogFor(const QStringList &paths);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    // Archives and folders dropped on the window are added as sets.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    struct ClassControls {
        QFrame *modelFrame = nullptr;
        QFrame *soundFrame = nullptr;
        TabPicture *tab = nullptr;
    };

    void buildTabs(QWidget *client);
    void buildFrames(QWidget *client);
    void buildMenus();
    void giveAllAccessKeys();
    // Access keys of the buttons, a clear focus on the picture buttons, the tool tips of
    // the tabs, labels and APPLY!, and the status line.
    void giveKeysAndTips(QWidget *client);
    static QString stepTab(const QString &key, int by);
    void moveTabStop(const QString &key, bool focus, Qt::FocusReason reason = Qt::TabFocusReason);
    void cycleTabs(int by);
    void fitOuterSize();
    // The form and its pictures at `zoom` times their layout size.
    void setZoom(qreal zoom);
    // A picture of the store at the form's zoom.
    QPixmap picture(const QString &name) const;
    void showSlotEntries(QComboBox *combo, int slot);
    void showBoardSelection(int slot);
    void showBoardLabel(int slot);
    // The marks of choices not applied yet: the label's text and the tab of its class.
    void showUnapplied(int slot);
    void closeOtherWindows(bool withOptions);
    void runCloseStep();

    Session &m_session;
    QHash<QString, ClassControls> m_classes;
    QHash<QString, bool> m_lit;
    QString m_selectedTab;
    QString m_tabStop;
    QStringList m_pendingAdd;  // archives to add once the window shows
    QList<QComboBox *> m_selectors;  // by slot
    QList<QLabel *> m_labels;        // by slot
    QLabel *m_headline = nullptr;
    QLabel *m_side = nullptr;
    QPushButton *m_apply = nullptr;
    QListWidget *m_dirlist = nullptr;
    QListWidget *m_sndlist = nullptr;
    QLabel *m_status = nullptr;
    QTimer *m_statusClock = nullptr;
    OptionsWindow *m_options = nullptr;
    SelectorPictures *m_selectorPictures = nullptr;
    QMenu *m_loadoutsMenu = nullptr;
    QString m_hintText;  // the hint as built; a loaded loadout replaces it until Apply
    SetMenu *m_setMenu = nullptr;  // a set's own menu on every selector
    QPointer<AboutBox> m_about;
    QPointer<PreviewWindow> m_previewWindow;
    QPointer<QWidget> m_pictureStore, m_modelDialog, m_splash, m_firstRun;
    bool m_syncing = false;
    bool m_closeStepDone = false;
    bool m_followsScreen = false;  // the window's size follows its screen
    QWidget *m_client = nullptr;   // the form: every control, laid out at zoom 1
    QLabel *m_hint = nullptr;
    qreal m_zoom = 1.0;
    bool m_askingToLeave = false;   // the question before leaving is up
    bool m_leaveConfirmed = false;  // it was answered with leaving
};

}  // namespace kt::ui
