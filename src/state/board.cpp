#include "board.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"

#include <algorithm>

namespace kt {

Rgb rgbOf(LabelColour c)
{
    switch (c) {
    case LabelColour::Red: return {255, 0, 0};
    case LabelColour::Green: return {0, 135, 0};
    case LabelColour::Blue: return {0, 0, 255};
    }
    return {0, 0, 0};
}

Board::Board(QObject *parent) : QObject(parent)
{
    clear();
}

void Board::clear()
{
    m_slots = QList<State>(kSlotCount);
    for (State &s : m_slots)
        s.caption = kDefaultCaption;
    for (int i = 0; i < kSlotCount; ++i) {
        emit entriesChanged(i);
        emit labelChanged(i);
    }
}

namespace {

bool lessIgnoringCase(const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; }

}  // namespace

int Board::addEntry(int slot, const QString &text)
{
    State &s = m_slots[slot];
    // After every entry that sorts before it or equal to it, as a sorted list adds. The
    // entries are always in that order, so a binary search finds the place.
    const qsizetype pos = std::upper_bound(s.entries.cbegin(), s.entries.cend(), text, lessIgnoringCase) - s.entries.cbegin();
    s.entries.insert(pos, text);
    if (s.selected >= pos)
        ++s.selected;
    emit entriesChanged(slot);
    return int(pos);
}

bool Board::hasEntry(int slot, const QString &text, Qt::CaseSensitivity cs) const
{
    return indexOf(slot, text, cs) >= 0;
}

int Board::indexOf(int slot, const QString &text, Qt::CaseSensitivity cs) const
{
    // Entries equal but for case stand together in the sorted order.
    const QStringList &e = m_slots[slot].entries;
    for (auto it = std::lower_bound(e.cbegin(), e.cend(), text, lessIgnoringCase);
         it != e.cend() && QString::compare(*it, text, Qt::CaseInsensitive) == 0; ++it)
        if (cs == Qt::CaseInsensitive || *it == text)
            return int(it - e.cbegin());
    return -1;
}

QString Board::selectedText(int slot) const
{
    const State &s = m_slots[slot];
    return s.selected >= 0 && s.selected < s.entries.size() ? s.entries[s.selected] : QString();
}

void Board::select(int slot, int index)
{
    State &s = m_slots[slot];
    if (index < -1 || index >= s.entries.size() || s.selected == index)
        return;
    s.selected = index;
    emit selectionChanged(slot);
}

bool Board::selectText(int slot, const QString &text, Qt::CaseSensitivity cs)
{
    const int i = indexOf(slot, text, cs);
    if (i < 0)
        return false;
    select(slot, i);
    return true;
}

void Board::setLabel(int slot, const QString &caption, LabelColour colour)
{
    State &s = m_slots[slot];
    if (s.caption == caption && s.colour == colour)
        return;
    s.caption = caption;
    s.colour = colour;
    emit labelChanged(slot);
}

void Board::setColour(int slot, LabelColour colour)
{
    setLabel(slot, m_slots[slot].caption, colour);
}

int Board::slotOfSelector(const QString &selectorName) const
{
    const Slot *s = slotBySelectorName(selectorName);
    return s ? s->index : -1;
}

int Board::slotOfLabel(const QString &labelName) const
{
    const Slot *s = slotByLabelName(labelName);
    return s ? s->index : -1;
}

}  // namespace kt
