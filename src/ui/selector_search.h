#pragma once
// Finding a set in a selector by typing. The selector shows the board's entries through
// a filter (state/entry_filter.h), which with nothing typed is the board's list row for
// row. Typing on the closed box opens the list; in the open list the typed text stands
// in a line above the entries, and the list keeps only the names that hold it anywhere
// (letter case and accents ignored), or says that none does. The arrow keys move in
// what is left, Enter or a click chooses, Escape closes the list and the choice stays as
// it was; Backspace takes the last letter back. Filtering never chooses: only Enter or
// a click does, and the board hears only of those. The open list is as wide as the
// longest name (as the list's item delegate draws it), up to the screen's width.

#include <QObject>
#include <QPointer>
#include <QString>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;

namespace kt {
class EntryFilter;
class SlotEntries;
}  // namespace kt

namespace kt::ui {

class SelectorSearch : public QObject {
    Q_OBJECT
public:
    explicit SelectorSearch(QComboBox *combo);

    // Shows `entries` in the selector through the filter.
    void setEntries(SlotEntries *entries);
    EntryFilter *filter() const { return m_filter; }

    // Shows the board's row `sourceRow` as the selector's choice.
    void showEntry(int sourceRow);
    // The board's row of the selector's choice (-1: none).
    int shownEntry() const;

    // A key on the closed box: a letter, digit or sign opens the list with it typed
    // (while the list is open, typing goes on there). True when the key was taken.
    bool keyOnClosedBox(QKeyEvent *e);
    // The selector's list has opened or closed.
    void popupShown();
    void popupHidden();
    // What the closed box shows: while the list is filtered, the choice, not whatever row
    // the filtered list holds first.
    QString shownText(const QString &current) const;

    // The typed text, as the player types it.
    void setFilterText(const QString &text);
    QString filterText() const;

signals:
    // The player chose the board's row `sourceRow`.
    void chosen(int sourceRow);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void applyFilter(const QString &text);
    void endFiltering();
    void placePopup();
    void placeLine();
    int widestEntryWidth();

    QComboBox *m_combo;
    EntryFilter *m_filter = nullptr;
    QPointer<QLineEdit> m_line;
    QPointer<QLabel> m_none;
    int m_held = -1;        // the board's row of the choice while the list is open
    bool m_open = false;
    bool m_quiet = false;   // the selector's own moves of its current row
    bool m_viewWatched = false;
    int m_widest = -1;      // the widest entry's row, -1: not measured since the last reset
    int m_widestWidth = 0;  // its text's width
    QString m_typedClosed;  // typed on the closed box, for the list that opens
};

}  // namespace kt::ui
