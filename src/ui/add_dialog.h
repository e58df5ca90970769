#pragma once
// The add dialog: before anything is written, a table of what goes where (class, slot,
// file, size, new set name) and what is skipped, the set name to edit, the new sets
// each with a name of its own to edit, all checked as the model dialog's names are,
// and a drop-down for each fire sound nothing placed.
// Also the whole road of adding sets in the window: progress with cancel, the dialog,
// the writing, the new sets in their selectors and a summary.

#include "library/adder.h"
#include "state/session.h"

#include <QDialog>
#include <QHash>
#include <QList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kt::ui {

class AddDialog : public QDialog {
    Q_OBJECT
public:
    AddDialog(const QString &P, library::Inspection &inspection, QWidget *parent = nullptr);

    // The sets to add, named, once the dialog was accepted.
    QList<library::NewSet> sets() const { return m_sets; }

    QLineEdit *nameField() const { return m_name; }
    QLabel *note() const { return m_note; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *proposeButton() const { return m_propose; }
    QTableWidget *table() const { return m_table; }
    // One row per new set: its class folder and its name, which may be edited.
    QTableWidget *setsTable() const { return m_setTable; }
    // The drop-downs of the sounds nothing placed, in table order.
    QList<QComboBox *> soundChoices() const { return m_soundBoxes; }

    // Test seam: instead of showing, the next dialog is handed to this, which answers
    // it (true: Add). Cleared after use.
    static void setNextAnswer(std::function<bool(AddDialog &)> answer);
    int run();

private:
    void refresh();
    void showSets();

    QString m_P;
    library::Inspection &m_in;
    QList<library::NewSet> m_sets;
    QLineEdit *m_name = nullptr;
    QLabel *m_note = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_propose = nullptr;
    QTableWidget *m_table = nullptr;
    QTableWidget *m_setTable = nullptr;
    QHash<QString, QString> m_edited;  // names typed in the sets table, by class folder and variant
    QList<QComboBox *> m_soundBoxes;
    QList<int> m_soundRows;  // placement index of each drop-down
    QString m_proposal;
};

// Adds every archive or folder in `paths` in turn, then shows one summary. Offers the
// new sets on the session's board.
void addSetsFromPaths(QWidget *parent, Session &session, const QStringList &paths);

}  // namespace kt::ui
