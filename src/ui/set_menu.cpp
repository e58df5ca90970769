/*
 * Gives each watched selector a context menu for the set behind an entry: open its folder, list
 * its files, rename it or move it to the trash. Event filters on the box, its text field and its
 * open list turn right clicks and the menu key into openFor, which looks the set up and enables
 * the items that apply. A chosen item first closes menu and list and then runs from the event
 * loop. Listing, renaming and trashing hand their library work to run. The two windows at the end
 * ask for a new name and show the file table.
 */
#include "set_menu.h"

#include "busy.h"
#include "catalogue/catalogue.h"
#include "library/plan.h"
#include "look.h"
#include "platform/shell.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kt::ui {

using namespace library;

SetMenu::SetMenu(Session &session, QWidget *window) : QObject(window), m_session(session), m_window(window)
{
    setObjectName(QStringLiteral("setmenus"));
}

// The filters go on the view the selector has now, while selectorOf compares with the view it has
// at the time of the event. A list set by setView after this call would therefore bring no menu.
void SetMenu::watch(QComboBox *selector, int slot)
{
    m_slots.insert(selector, slot);
    selector->installEventFilter(this);
    // The open list: its rows under the pointer, its current row for the menu key.
    selector->view()->installEventFilter(this);
    // The viewport receives the mouse events of the rows, while the view itself receives the keys.
    selector->view()->viewport()->installEventFilter(this);
    if (QLineEdit *field = selector->lineEdit())
        field->installEventFilter(this);
}

QComboBox *SetMenu::selectorOf(QObject *watched, bool *inList) const
{
    // Finds the selector that a watched widget belongs to. inList is written only on a match, so
    // the caller sets it beforehand. A box that cannot be edited has a null lineEdit, which no
    // watched widget equals.
    for (auto it = m_slots.cbegin(); it != m_slots.cend(); ++it) {
        QComboBox *c = it.key();
        if (watched == c || watched == c->lineEdit()) {
            *inList = false;
            return c;
        }
        if (watched == c->view() || watched == c->view()->viewport()) {
            *inList = true;
            return c;
        }
    }
    return nullptr;
}

bool SetMenu::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    const bool key = t == QEvent::KeyPress;
    const bool mouse = t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick;
    if (t != QEvent::ContextMenu && !key && !mouse)
        return false;
    if (key) {
        const auto *k = static_cast<QKeyEvent *>(event);
        // Shift+F10 counts only with no other modifier, the Menu key with any.
        const bool menuKey = k->key() == Qt::Key_Menu || (k->key() == Qt::Key_F10 && k->modifiers() == Qt::ShiftModifier);
        if (!menuKey)
            return false;
    }
    if (mouse && static_cast<QMouseEvent *>(event)->button() != Qt::RightButton)
        return false;
    bool inList = false;
    QComboBox *selector = selectorOf(watched, &inList);
    if (!selector)
        return false;
    // A right button in the open list would choose the row it is released on: the
    // menu comes with the context menu event that the press brings.
    if (mouse)
        return inList;
    QAbstractItemView *view = selector->view();
    // Starts from the closed box: its current text, with the menu just below it. The cases below
    // replace these where a row or the pointer says more.
    QString entry = selector->currentText();
    QPoint at = selector->mapToGlobal(QPoint(0, selector->height()));
    if (inList) {
        // From the keyboard the current row is meant, from the mouse the row under the pointer,
        // which need not be the current one. The position is mapped through the viewport, because
        // indexAt expects viewport coordinates.
        QModelIndex row = view->currentIndex();
        if (t == QEvent::ContextMenu) {
            const auto *c = static_cast<QContextMenuEvent *>(event);
            if (c->reason() != QContextMenuEvent::Keyboard) {
                row = view->indexAt(view->viewport()->mapFromGlobal(c->globalPos()));
                at = c->globalPos();
            }
        }
        // A click below the last row has no entry; the event is still taken, so nothing else
        // answers it.
        if (!row.isValid())
            return true;
        entry = row.data().toString();
        // The position is still the one set at the start if no pointer gave another, so the menu
        // opens under the row rather than under the box.
        if (at == selector->mapToGlobal(QPoint(0, selector->height())))
            at = view->viewport()->mapToGlobal(view->visualRect(row).bottomLeft());
    } else if (t == QEvent::ContextMenu) {
        const auto *c = static_cast<QContextMenuEvent *>(event);
        if (c->reason() != QContextMenuEvent::Keyboard)
            at = c->globalPos();
    }
    // The event counts as handled even if openFor finds no set and shows no menu.
    openFor(m_slots.value(selector), entry, at);
    return true;
}

QMenu *SetMenu::openFor(int slot, const QString &entry, QPoint globalPos)
{
    // While other work is running no menu opens, so no second change to the library can be started
    // from here.
    if (busyWorking())
        return nullptr;
    // An entry without a set behind it gets no menu.
    const std::optional<EntrySet> set = entrySet(m_session, slot, entry);
    if (!set)
        return nullptr;
    // One menu serves all selectors. Clearing it deletes the actions of the last opening together
    // with their connections, so an item cannot run for an earlier set.
    if (!m_menu) {
        m_menu = new QMenu(m_window);
        m_menu->setObjectName(QStringLiteral("setmenu"));
    }
    m_menu->clear();
    const SetMenuItems items = setMenuItems(*set);
    // The set is captured by value, since it is a local of openFor, and popup returns before an
    // item is chosen. The member function to call is passed in, so all four items share the same
    // closing steps.
    const auto item = [this](const char *name, const QString &text, bool enabled, void (SetMenu::*act)(const EntrySet &),
                             const EntrySet &s) {
        QAction *a = m_menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setEnabled(enabled);
        // The item runs once the menu (and an open list under it) has closed.
        connect(a, &QAction::triggered, this, [this, act, s] {
            m_menu->hide();
            // Every selector watched for the same slot closes its list, whichever one the menu was
            // opened on.
            for (auto it = m_slots.cbegin(); it != m_slots.cend(); ++it)
                if (it.value() == s.slot)
                    it.key()->hidePopup();
            QTimer::singleShot(0, this, [this, act, s] { (this->*act)(s); });
        });
    };
    item("m_setfolder", QStringLiteral("&Open folder"), items.openFolder, &SetMenu::openFolder, *set);
    item("m_setfiles", QStringLiteral("&Files..."), items.files, &SetMenu::showFiles, *set);
    m_menu->addSeparator();
    item("m_setrename", QStringLiteral("&Rename..."), items.rename, &SetMenu::rename, *set);
    item("m_settrash", QStringLiteral("Move to &trash"), items.trash, &SetMenu::trash, *set);
    m_menu->popup(globalPos);
    return m_menu;
}

// Takes work that refers to the caller's locals: showFiles reads its result right after this
// returns, so the call must not return while the work is still running.
void SetMenu::run(const std::function<void()> &work)
{
    runOffWindow(m_session, m_window, BusyText{QStringLiteral("Changing the library"), QStringLiteral("Step")}, work);
}

void SetMenu::openFolder(const EntrySet &set)
{
    QString error;
    if (!launcher().openFolder(set.folder, &error))
        m_session.dialogs->showMessage(QStringLiteral("Error"),
                                       QStringLiteral("The folder %1 could not be shown: %2").arg(set.folder, error),
                                       MessageIcon::Critical);
}

void SetMenu::showFiles(const EntrySet &set)
{
    SetFiles files;
    // Set beforehand for the case that the work is not run at all. When it does run, listSetFiles
    // replaces the whole result, this error included.
    files.error = QStringLiteral("Other work is running; try again when it is done.");
    run([&] { files = listSetFiles(set); });
    if (!files.error.isEmpty()) {
        m_session.dialogs->showMessage(QStringLiteral("Error"), files.error, MessageIcon::Critical);
        return;
    }
    // The window is not modal and outlives this call, so it deletes itself when closed. Its
    // constructor puts what it shows into widgets, and the local file list can go.
    auto *window = new SetFilesWindow(set, files, m_window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void SetMenu::rename(const EntrySet &set)
{
    // The dialog calls this with the name entered and closes only on true, so a name that was
    // refused can be corrected without typing it again. The library work inside goes through run.
    RenameSetDialog dialog(
        set,
        [this, set](const QString &name) {
            return renameSetAsked(m_session, *m_session.dialogs, set, name, [this](const auto &work) { run(work); });
        },
        m_window);
    dialog.exec();
}

void SetMenu::trash(const EntrySet &set)
{
    // The questions and messages go through the session's dialogs; only the work handed to the
    // callback goes through run.
    trashSetAsked(m_session, *m_session.dialogs, set, [this](const auto &work) { run(work); });
}

// ---------------------------------------------------------------- the windows

RenameSetDialog::RenameSetDialog(const EntrySet &set, std::function<bool(const QString &)> accept, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_accept(std::move(accept))
{
    setObjectName(QStringLiteral("renameset"));
    setWindowTitle(QStringLiteral("Rename set"));
    setModal(true);
    adoptProgramLook(this);
    auto *layout = new QVBoxLayout(this);
    // One folder can serve several classes, and the label names them all, since a rename concerns
    // each of them: two are joined as "A and B", three as "A and B and C".
    const QList<const WeaponClass *> served = classesByFolder(set.classFolder);
    QString classes;
    for (const WeaponClass *c : served)
        classes += (classes.isEmpty() ? QString() : QStringLiteral(" and ")) + c->displayName;
    // All three values are filled in by one arg call, so a %2 inside a set's name is not taken for
    // a place to fill.
    auto *label = new QLabel(QStringLiteral("&New name of the set \"%1\" (folder %2/, for %3):")
                                 .arg(set.name, set.classFolder, classes),
                             this);
    label->setObjectName(QStringLiteral("l_setname"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    // The old name is filled in and selected: typing replaces it, while an arrow key keeps it for
    // a small change.
    m_name = new QLineEdit(set.name, this);
    m_name->setObjectName(QStringLiteral("setname"));
    m_name->setMinimumWidth(tw(4800));
    m_name->selectAll();
    // The label's mnemonic moves the focus to this field.
    label->setBuddy(m_name);
    layout->addWidget(m_name);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("cmd_setrename"));
    ok->setText(QStringLiteral("&Rename"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmd_setcancel"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // OK does not close the dialog by itself. The callback tries the rename first, and after a
    // failure the focus returns to the name.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (m_accept(m_name->text()))
            QDialog::accept();
        else
            m_name->setFocus();
    });
    // Comes last, when the layout holds all its controls and its size is known.
    fitDialogToScreen(this);
}

SetFilesWindow::SetFilesWindow(const EntrySet &set, const SetFiles &files, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("setfiles"));
    // The class is used without a check here and in the note below, so the set must come with one.
    setWindowTitle(QStringLiteral("Files of \"%1\" for the %2").arg(set.name, set.cls->displayName));
    adoptProgramLook(this);
    auto *layout = new QVBoxLayout(this);
    auto *where = new QLabel(set.folder, this);
    where->setObjectName(QStringLiteral("setfiles_folder"));
    where->setTextFormat(Qt::PlainText);
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(where);

    // One row for each file, created up front. The table takes ownership of the items put into it.
    m_table = new QTableWidget(int(files.files.size()), 3, this);
    m_table->setObjectName(QStringLiteral("setfiles_table"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Size"), QStringLiteral("Used for")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int r = 0; r < files.files.size(); ++r) {
        const SetFile &f = files.files[r];
        auto *size = new QTableWidgetItem(sizeText(f.size));
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A negative size is no byte count, so it gets no tip with the exact number.
        if (f.size >= 0)
            size->setToolTip(QStringLiteral("%1 bytes").arg(f.size));
        m_table->setItem(r, 0, new QTableWidgetItem(f.name));
        m_table->setItem(r, 1, size);
        m_table->setItem(r, 2, new QTableWidgetItem(f.use));
    }
    m_table->resizeColumnsToContents();
    // The last column takes the width left over after the columns have been fitted to their
    // contents.
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setMinimumWidth(tw(7200));
    layout->addWidget(m_table, 1);

    // Both sentences can apply: with no files for this class and 3 others in the folder, they are
    // joined by a blank. With neither, the label is hidden and takes no room.
    QString note;
    if (files.files.isEmpty())
        note = QStringLiteral("The set gives the %1 no files.").arg(set.cls->displayName);
    if (files.otherFiles > 0)
        note += (note.isEmpty() ? QString() : QStringLiteral(" ")) +
                QStringLiteral("%1 more file(s) in the folder: another class's, or none the game loads.")
                    .arg(files.otherFiles);
    auto *other = new QLabel(note, this);
    other->setObjectName(QStringLiteral("setfiles_other"));
    other->setWordWrap(true);
    other->setVisible(!note.isEmpty());
    layout->addWidget(other);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("cmd_setfilesclose"));
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("&Close"));
    // A Close button has the reject role, so its click arrives as rejected. Rejecting also deletes
    // the window where it was set to delete on close.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    fitDialogToScreen(this);
}

}  // namespace kt::ui
