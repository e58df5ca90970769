#pragma once
// A set's own menu on the main window's selectors: a right click or the menu key on an
// entry (the entry under the pointer in the open list, the selector's entry when it is
// closed) opens "Open folder", "Files...", "Rename..." and "Move to trash". The core
// (library/set_actions.h) decides and does the file work on a worker; this only shows
// the menu, the name field and the list of files.

#include "library/set_actions.h"
#include "state/session.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTableWidget;

namespace kt::ui {

class SetMenu : public QObject {
    Q_OBJECT
public:
    SetMenu(Session &session, QWidget *window);

    // Watches the selector of slot `slot`, closed and open.
    void watch(QComboBox *selector, int slot);

    // Opens the menu (object name `setmenu`) for the entry `entry` of slot `slot` at
    // `globalPos`, without waiting; its items run once it has closed. Nothing for an
    // empty entry.
    QMenu *openFor(int slot, const QString &entry, QPoint globalPos);

    // The menu's items.
    void openFolder(const library::EntrySet &set);
    void showFiles(const library::EntrySet &set);
    void rename(const library::EntrySet &set);
    void trash(const library::EntrySet &set);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QComboBox *selectorOf(QObject *watched, bool *inList) const;
    void run(const std::function<void()> &work);

    Session &m_session;
    QWidget *m_window;
    QHash<QComboBox *, int> m_slots;
    QPointer<QMenu> m_menu;
};

// "Rename set": the new name in a field (object name `setname`), OK and Cancel. OK
// hands the name to `accept`, which closes the window when it answers true.
class RenameSetDialog : public QDialog {
    Q_OBJECT
public:
    RenameSetDialog(const library::EntrySet &set, std::function<bool(const QString &)> accept, QWidget *parent);
    QLineEdit *nameField() const { return m_name; }

private:
    QLineEdit *m_name = nullptr;
    std::function<bool(const QString &)> m_accept;
};

// The files a set gives one class: name, size, what each is (object name `setfiles`,
// the table `setfiles_table`).
class SetFilesWindow : public QDialog {
    Q_OBJECT
public:
    SetFilesWindow(const library::EntrySet &set, const library::SetFiles &files, QWidget *parent);
    QTableWidget *table() const { return m_table; }

private:
    QTableWidget *m_table = nullptr;
};

}  // namespace kt::ui
