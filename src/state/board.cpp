#include "board.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <type_traits>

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

int SlotEntries::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant SlotEntries::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_entries[index.row()];
}

// The board belongs to the window's thread, where its views show it. A walk on a
// worker changes it through the window's thread and waits until that is done, so every
// change happens where the views are, and the worker's reads never meet a change.
template <typename F>
auto Board::onOwnThread(F f) const
{
    using R = decltype(f());
    if (QThread::currentThread() == thread())
        return f();
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(const_cast<Board *>(this), f, Qt::BlockingQueuedConnection);
    } else {
        R r{};
        QMetaObject::invokeMethod(const_cast<Board *>(this), f, Qt::BlockingQueuedConnection, &r);
        return r;
    }
}

Board::Board(QObject *parent) : QObject(parent), m_slots(kSlotCount)
{
    for (State &s : m_slots) {
        s.model = new SlotEntries(this);
        s.caption = kDefaultCaption;
    }
}

void Board::clear()
{
    if (QThread::currentThread() != thread())
        return onOwnThread([this] { clear(); });
    for (int i = 0; i < kSlotCount; ++i) {
        State &s = m_slots[i];
        s.model->beginResetModel();
        s.model->m_entries.clear();
        s.selected = -1;
        s.model->endResetModel();
        s.caption = kDefaultCaption;
        s.colour = LabelColour::Red;
        emit entriesChanged(i);
        emit labelChanged(i);
    }
}

namespace {

// The order of entries: without regard to case, except that "-- Original --" stands
// right after "-- VTM Default --".
const QString &sortKey(const QString &text)
{
    static const QString originalKey = kDefaultEntry + QChar(0xFFFF);
    return text == kOriginalEntry ? originalKey : text;
}

bool lessIgnoringCase(const QString &a, const QString &b)
{
    return QString::compare(sortKey(a), sortKey(b), Qt::CaseInsensitive) < 0;
}

}  // namespace

int Board::addEntry(int slot, const QString &text)
{
    if (QThread::currentThread() != thread())
        return onOwnThread([this, slot, text] { return addEntry(slot, text); });
    State &s = m_slots[slot];
    QStringList &entries = s.model->m_entries;
    // After every entry that sorts before it or equal to it, as a sorted list adds. The
    // entries are always in that order, so a binary search finds the place.
    const int pos = int(std::upper_bound(entries.cbegin(), entries.cend(), text, lessIgnoringCase) - entries.cbegin());
    s.model->beginInsertRows(QModelIndex(), pos, pos);
    entries.insert(pos, text);
    // The selection moves with its entry before any view hears of the new row.
    if (s.selected >= pos)
        ++s.selected;
    s.model->endInsertRows();
    emit entriesChanged(slot);
    return pos;
}

void Board::renameEntry(int slot, int index, const QString &text)
{
    if (QThread::currentThread() != thread())
        return onOwnThread([this, slot, index, text] { renameEntry(slot, index, text); });
    State &s = m_slots[slot];
    QStringList &entries = s.model->m_entries;
    if (index < 0 || index >= entries.size() || entries[index] == text)
        return;
    // The place among the other entries, as addEntry finds it.
    QStringList others = entries;
    others.removeAt(index);
    const int to = int(std::upper_bound(others.cbegin(), others.cend(), text, lessIgnoringCase) - others.cbegin());
    const bool wasSelected = s.selected == index;
    if (to != index) {
        // Qt counts the destination before the move: a row moving down goes before the
        // row after its new place.
        s.model->beginMoveRows(QModelIndex(), index, index, QModelIndex(), to > index ? to + 1 : to);
        entries.move(index, to);
        if (wasSelected)
            s.selected = to;
        else if (s.selected > index && s.selected <= to)
            --s.selected;
        else if (s.selected < index && s.selected >= to)
            ++s.selected;
        s.model->endMoveRows();
    }
    entries[to] = text;
    const QModelIndex changed = s.model->index(to);
    emit s.model->dataChanged(changed, changed);
    emit entriesChanged(slot);
    if (wasSelected)
        emit selectionChanged(slot);
}

void Board::removeEntry(int slot, int index)
{
    if (QThread::currentThread() != thread())
        return onOwnThread([this, slot, index] { removeEntry(slot, index); });
    State &s = m_slots[slot];
    QStringList &entries = s.model->m_entries;
    if (index < 0 || index >= entries.size())
        return;
    const bool wasSelected = s.selected == index;
    s.model->beginRemoveRows(QModelIndex(), index, index);
    entries.removeAt(index);
    if (wasSelected)
        s.selected = entries.isEmpty() ? -1 : 0;
    else if (s.selected > index)
        --s.selected;
    s.model->endRemoveRows();
    emit entriesChanged(slot);
    if (wasSelected)
        emit selectionChanged(slot);
}

bool Board::hasEntry(int slot, const QString &text, Qt::CaseSensitivity cs) const
{
    return indexOf(slot, text, cs) >= 0;
}

int Board::indexOf(int slot, const QString &text, Qt::CaseSensitivity cs) const
{
    // Entries equal but for case stand together in the sorted order.
    const QStringList &e = entries(slot);
    for (auto it = std::lower_bound(e.cbegin(), e.cend(), text, lessIgnoringCase);
         it != e.cend() && QString::compare(sortKey(*it), sortKey(text), Qt::CaseInsensitive) == 0; ++it)
        if (cs == Qt::CaseInsensitive || *it == text)
            return int(it - e.cbegin());
    return -1;
}

QString Board::selectedText(int slot) const
{
    const State &s = m_slots[slot];
    const QStringList &e = s.model->entries();
    return s.selected >= 0 && s.selected < e.size() ? e[s.selected] : QString();
}

void Board::select(int slot, int index)
{
    if (QThread::currentThread() != thread())
        return onOwnThread([this, slot, index] { select(slot, index); });
    State &s = m_slots[slot];
    if (index < -1 || index >= s.model->entries().size() || s.selected == index)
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
    if (QThread::currentThread() != thread())
        return onOwnThread([this, slot, caption, colour] { setLabel(slot, caption, colour); });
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
