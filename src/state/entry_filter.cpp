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
                for (int r = topLeft.row(); r <= bottomRight.row(); ++r)
                    if (const int mine = rowOf(r); mine >= 0)
                        emit dataChanged(index(mine), index(mine), roles);
            });
}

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
    if (needle == m_needle)
        return;
    const bool narrowing = !m_needle.isEmpty() && needle.contains(m_needle);
    m_needle = needle;
    beginResetModel();
    refilter(narrowing);
    endResetModel();
}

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
