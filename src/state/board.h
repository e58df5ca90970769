#pragma once
// The selection board: per slot the selector's sorted entries, the selected entry,
// and the current label's caption and colour. Scans, detection, the walk and reset
// all read and write it; the main window shows it and writes a player's choice back.
// Each slot's entries are also a list model, which the slot's drop-down list shows
// directly: an added entry is one row inserted at its place, so filling a selector
// with thousands of sets costs no more than adding them.

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kt {

struct Slot;
class Board;

// The sorted entries of one slot as a list model (display and edit role: the text).
// Only the board changes it.
class SlotEntries : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    const QStringList &entries() const { return m_entries; }

private:
    friend class Board;
    QStringList m_entries;
};

enum class LabelColour { Red, Green, Blue };

struct Rgb {
    int r, g, b;
};
Rgb rgbOf(LabelColour c);  // red 255,0,0; green 0,135,0; blue 0,0,255

// Changes made on another thread than the board's run on the board's thread, and the
// caller waits for them.
class Board : public QObject {
    Q_OBJECT
public:
    explicit Board(QObject *parent = nullptr);

    static constexpr int kSlotCount = 55;

    // Entries, sorted without regard to case; an added entry takes its place and the
    // selection stays on the entry that was selected. Returns the new entry's index.
    // The slot's model reports the entry as one inserted row; the selection has moved
    // with its entry by the time the row is reported.
    int addEntry(int slot, const QString &text);
    const QStringList &entries(int slot) const { return m_slots[slot].model->entries(); }
    // Gives the entry at `index` the text `text` (a renamed set): it moves to its sorted
    // place and the selection stays on it. Views hear of one row moved (when its place
    // changes) and its data changed, never of a list refilled.
    void renameEntry(int slot, int index, const QString &text);
    // Removes the entry at `index` (a removed set) as one row. A selection on it goes to
    // the first entry (none when no entry is left); any other stays on its entry.
    void removeEntry(int slot, int index);
    // The slot's entries as a list model, owned by the board, for a view to show.
    SlotEntries *model(int slot) const { return m_slots[slot].model; }
    bool hasEntry(int slot, const QString &text, Qt::CaseSensitivity cs) const;
    int indexOf(int slot, const QString &text, Qt::CaseSensitivity cs) const;

    int selectedIndex(int slot) const { return m_slots[slot].selected; }
    QString selectedText(int slot) const;  // empty when nothing is selected
    void select(int slot, int index);
    // Selects the first entry equal to `text`; returns false (and changes nothing) when none is.
    bool selectText(int slot, const QString &text, Qt::CaseSensitivity cs);

    QString caption(int slot) const { return m_slots[slot].caption; }
    LabelColour colour(int slot) const { return m_slots[slot].colour; }
    void setLabel(int slot, const QString &caption, LabelColour colour);
    void setColour(int slot, LabelColour colour);

    // Back to the state of a freshly made window: no entries, "VTM Default" in red.
    // Each model is reset.
    void clear();

    // Convenience look-ups by control name.
    int slotOfSelector(const QString &selectorName) const;
    int slotOfLabel(const QString &labelName) const;

signals:
    // After an entry was added (or the entries were cleared); views of the model need
    // not listen, its own signals say where the row went.
    void entriesChanged(int slot);
    void selectionChanged(int slot);
    void labelChanged(int slot);

private:
    // Runs `f` on the board's thread: at once there, else through its event loop, waiting.
    template <typename F>
    auto onOwnThread(F f) const;

    struct State {
        SlotEntries *model = nullptr;  // child of the board
        int selected = -1;
        QString caption;
        LabelColour colour = LabelColour::Red;
    };
    QList<State> m_slots;
};

}  // namespace kt
