#pragma once
// A slot's entries as an open selector shows them while the player types: only the
// entries whose name holds the typed text anywhere, letter case and accents ignored,
// in the board's order. With no text it is the board's list row for row (an added entry
// is one row inserted at its place), so a selector can show it all the time; each new
// text is one reset, and typing on narrows within what the last text matched.
// Filtering never selects anything: the board's selection is the board's.

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>

namespace kt {

class SlotEntries;

class EntryFilter : public QAbstractListModel {
    Q_OBJECT
public:
    explicit EntryFilter(SlotEntries *source, QObject *parent = nullptr);

    // The text compared: decomposed, without its accents, case-folded.
    static QString foldForSearch(const QString &text);

    void setFilterText(const QString &text);
    QString filterText() const { return m_text; }
    bool isFiltering() const { return !m_needle.isEmpty(); }

    // The board's row of one of these rows, and back (-1: not shown).
    int sourceRow(int row) const;
    int rowOf(int sourceRow) const;
    SlotEntries *source() const { return m_source; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Every role of the board's entry.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    void refilter(bool narrowing);
    bool matches(int sourceRow) const { return m_folded[sourceRow].contains(m_needle); }

    SlotEntries *m_source;
    QStringList m_folded;  // the board's entries, folded, row for row
    QString m_text;
    QString m_needle;      // m_text folded; empty: every entry
    QList<int> m_rows;     // while filtering: the board's rows shown, ascending
    bool m_removing = false;  // a removal of shown rows has begun
};

}  // namespace kt
