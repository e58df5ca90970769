/*
 * Presents a slot's entry list as a second list model, showing either all entries or just those
 * that match a typed text. A folded copy of each entry stays parallel to the source rows, and
 * while a filter is set, an ascending list of source row numbers says which are shown. Handlers on
 * the source's signals keep both in step and pass each change on as this model's own row, move or
 * reset signals. A new filter text recomputes the shown rows, and lookups translate between the
 * two row numberings.
 */
#include "entry_filter.h"

#include "state/board.h"

#include <algorithm>

namespace kt {

EntryFilter::EntryFilter(SlotEntries *source, QObject *parent) : QAbstractListModel(parent), m_source(source)
{
    for (const QString &e : source->entries())
        m_folded.append(foldForSearch(e));
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex &, int first, int last) {
        if (!isFiltering())
            beginInsertRows(QModelIndex(), first, last);
    });
    // The folded texts grow before anything else, since the unfiltered row count is their number
    // and matching reads them. While filtering, shown rows {1, 4, 6} with a new source row 4 first
    // become {1, 5, 7}; if the new row matches, it goes in at position 1, giving {1, 4, 5, 7}.
    connect(source, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        const int n = last - first + 1;
        for (int r = first; r <= last; ++r)
            m_folded.insert(r, foldForSearch(m_source->entries().value(r)));
        if (!isFiltering()) {
            endInsertRows();
            return;
        }
        // The rows after the new ones move on; a new one that matches comes in at its place.
        auto at = std::lower_bound(m_rows.begin(), m_rows.end(), first);
        for (auto it = at; it != m_rows.end(); ++it)
            *it += n;
        int pos = int(at - m_rows.begin());
        for (int r = first; r <= last; ++r)
            if (matches(r)) {
                beginInsertRows(QModelIndex(), pos, pos);
                m_rows.insert(pos++, r);
                endInsertRows();
            }
    });
    // A removed entry (a set moved to the trash) is one row removed; while filtering, only
    // when it was shown.
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first, int last) {
        if (!isFiltering()) {
            beginRemoveRows(QModelIndex(), first, last);
            return;
        }
        const auto from = std::lower_bound(m_rows.cbegin(), m_rows.cend(), first);
        const auto to = std::upper_bound(m_rows.cbegin(), m_rows.cend(), last);
        // Remembers whether a removal was begun, so that rowsRemoved ends it only then; begin and
        // end calls must pair. With shown rows {1, 4, 6} and source rows 4 to 5 going, only
        // position 1 is announced, and the 6 later becomes 4.
        m_removing = from != to;
        if (m_removing)
            beginRemoveRows(QModelIndex(), int(from - m_rows.cbegin()), int(to - m_rows.cbegin()) - 1);
    });
    connect(source, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
        const int n = last - first + 1;
        m_folded.remove(first, n);
        if (!isFiltering()) {
            endRemoveRows();
            return;
        }
        m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), [&](int r) { return r >= first && r <= last; }),
                     m_rows.end());
        for (int &r : m_rows)
            if (r > last)
                r -= n;
        if (m_removing)
            endRemoveRows();
        m_removing = false;
    });
    // A renamed entry moves to its new place: one row moved, or while filtering the rows
    // shown worked out again (the order of the shown rows may change).
    connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                if (isFiltering())
                    beginResetModel();
                else
                    beginMoveRows(QModelIndex(), first, last, QModelIndex(), destination);
            });
    // Board::renameEntry moves the entry before it changes the text, so this folds the old text at
    // its new place; the dataChanged that follows brings in the new one.
    connect(source, &QAbstractItemModel::rowsMoved, this, [this] {
        m_folded.clear();
        for (const QString &e : m_source->entries())
            m_folded.append(foldForSearch(e));
        if (!isFiltering()) {
            endMoveRows();
            return;
        }
        refilter(false);
        endResetModel();
    });
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        m_folded.clear();
        for (const QString &e : m_source->entries())
            m_folded.append(foldForSearch(e));
        m_rows.clear();
        if (isFiltering())
            for (int r = 0; r < m_folded.size(); ++r)
                if (matches(r))
                    m_rows.append(r);
        endResetModel();
    });
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                // A renamed entry is folded again; while filtering, one that comes to match
                // or stops matching changes which rows are shown.
                bool shownChanged = false;
                for (int r = topLeft.row(); r <= bottomRight.row() && r < m_folded.size(); ++r) {
                    m_folded[r] = foldForSearch(m_source->entries().value(r));
                    // rowOf still answers from the shown rows as they were before the change, so a
                    // difference from matches means the row must appear or vanish.
                    shownChanged = shownChanged || (isFiltering() && matches(r) != (rowOf(r) >= 0));
                }
                if (shownChanged) {
                    beginResetModel();
                    refilter(false);
                    endResetModel();
                    return;
                }
                // Reported one row at a time, because neighbouring source rows need not be
                // neighbours here, and hidden ones have no row to report.
                for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
                    if (const int mine = rowOf(r); mine >= 0)
                        emit dataChanged(index(mine), index(mine), roles);
            });
}

// Decomposing first splits an accented letter into base and mark, so that dropping the marks
// leaves the plain letter: "É" becomes "e". Entries and the typed text both pass through here,
// which makes them comparable.
QString EntryFilter::foldForSearch(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category cat = c.category();
        if (cat != QChar::Mark_NonSpacing && cat != QChar::Mark_SpacingCombining && cat != QChar::Mark_Enclosing)
            out.append(c);
    }
    return out.toCaseFolded();
}

void EntryFilter::setFilterText(const QString &text)
{
    if (text == m_text)
        return;
    const QString needle = foldForSearch(text);
    m_text = text;
    // Texts that fold alike, such as "AK" and "ak", show the same rows, so views are spared a
    // reset.
    if (needle == m_needle)
        return;
    // An empty old needle is excluded because m_rows is empty then, and narrowing it would show
    // nothing.
    const bool narrowing = !m_needle.isEmpty() && needle.contains(m_needle);
    m_needle = needle;
    beginResetModel();
    refilter(narrowing);
    endResetModel();
}

// Emits no signals itself, so callers wrap it in a model reset. Narrowing is valid only while
// m_rows holds the full result of the previous needle over unchanged texts; handlers reacting to
// source changes therefore pass false.
void EntryFilter::refilter(bool narrowing)
{
    if (m_needle.isEmpty()) {
        m_rows.clear();
        return;
    }
    // A longer text matches a part of what the shorter one matched.
    if (narrowing) {
        m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), [this](int r) { return !matches(r); }), m_rows.end());
        return;
    }
    m_rows.clear();
    for (int r = 0; r < m_folded.size(); ++r)
        if (matches(r))
            m_rows.append(r);
}

int EntryFilter::sourceRow(int row) const
{
    if (!isFiltering())
        return row >= 0 && row < m_folded.size() ? row : -1;
    return row >= 0 && row < m_rows.size() ? m_rows[row] : -1;
}

// The inverse of sourceRow, or -1 for a hidden row. The binary search needs m_rows ascending: with
// {1, 4, 6}, source row 4 gives 1, while 5 lands on the 6 and gives -1.
int EntryFilter::rowOf(int sourceRow) const
{
    if (!isFiltering())
        return sourceRow >= 0 && sourceRow < m_folded.size() ? sourceRow : -1;
    const auto it = std::lower_bound(m_rows.cbegin(), m_rows.cend(), sourceRow);
    return it != m_rows.cend() && *it == sourceRow ? int(it - m_rows.cbegin()) : -1;
}

int EntryFilter::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return isFiltering() ? int(m_rows.size()) : int(m_folded.size());
}

QVariant EntryFilter::data(const QModelIndex &index, int role) const
{
    const int r = index.isValid() ? sourceRow(index.row()) : -1;
    return r < 0 ? QVariant() : m_source->data(m_source->index(r), role);
}

}  // namespace kt
