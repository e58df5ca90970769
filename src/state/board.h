#pragma once
// The selection board: per slot the selector's sorted entries, the selected entry,
// and the current label's caption and colour. Scans, detection, the walk and reset
// all read and write it; the main window shows it and writes a player's choice back.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace kt {

struct Slot;

enum class LabelColour { Red, Green, Blue };

struct Rgb {
    int r, g, b;
};
Rgb rgbOf(LabelColour c);  // red 255,0,0; green 0,135,0; blue 0,0,255

class Board : public QObject {
    Q_OBJECT
public:
    explicit Board(QObject *parent = nullptr);

    static constexpr int kSlotCount = 55;

    // Entries, sorted without regard to case; an added entry takes its place and the
    // selection stays on the entry that was selected. Returns the new entry's index.
    int addEntry(int slot, const QString &text);
    const QStringList &entries(int slot) const { return m_slots[slot].entries; }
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
    void clear();

    // Convenience look-ups by control name.
    int slotOfSelector(const QString &selectorName) const;
    int slotOfLabel(const QString &labelName) const;

signals:
    void entriesChanged(int slot);
    void selectionChanged(int slot);
    void labelChanged(int slot);

private:
    struct State {
        QStringList entries;
        int selected = -1;
        QString caption;
        LabelColour colour = LabelColour::Red;
    };
    QList<State> m_slots;
};

}  // namespace kt
