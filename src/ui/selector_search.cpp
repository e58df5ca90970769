/*
 * Narrows a selector's open list to the typed text and reports a choice as a row of the unfiltered
 * entries. The combo box shows the entries through an EntryFilter, so its current row is an
 * entry's row only while nothing is typed; m_held keeps the choice in the meantime. An event
 * filter on the list turns keys into text in a line above the rows, and each change of that text
 * runs applyFilter. The owner has to call setEntries first, then popupShown and popupHidden at
 * every opening and closing. While m_quiet is set, the code's own moves of the current row are not
 * taken for choices.
 */
#include "selector_search.h"

#include "state/board.h"
#include "state/entry_filter.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>

namespace kt::ui {

namespace {

// A key that types a character into the filter: no command modifier, a visible
// character or a blank.
bool typesText(const QKeyEvent *e)
{
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString t = e->text();
    if (t.isEmpty())
        return false;
    // Enter, Escape and Tab carry control characters as their text. These are not printable, so
    // such keys stay with the list.
    for (const QChar c : t)
        if (!c.isPrint())
            return false;
    return true;
}

// The open list, with room above its rows for the typed text.
class SearchList : public QListView {
public:
    // setViewportMargins is protected in the scroll area, so a subclass is needed to reach it.
    void setTopMargin(int height) { setViewportMargins(0, height, 0, 0); }
};

}  // namespace

SelectorSearch::SelectorSearch(QComboBox *combo) : QObject(combo), m_combo(combo)
{
    // The combo box drops its former view here, so delegates and event filters meant for the list
    // have to be put on after this.
    combo->setView(new SearchList);
    connect(combo, &QComboBox::currentIndexChanged, this, [this](int row) {
        // While the list is filtered its rows are not the board's; only a choice counts.
        if (m_quiet || !m_filter || m_filter->isFiltering())
            return;
        m_held = row;
        emit chosen(row);
    });
    // Handles a choice made in the filtered list, where the row has to be translated: if entry 40
    // stands at filtered row 2, activated(2) is reported as 40.
    connect(combo, &QComboBox::activated, this, [this](int row) {
        if (!m_filter || !m_filter->isFiltering())
            return;  // the current row's change told it already
        const int source = m_filter->sourceRow(row);
        if (source < 0)
            return;
        // Stored before the filter ends, because applyFilter then makes m_held the current row. It
        // does so quietly, which leaves the signal below as the only report.
        m_held = source;
        endFiltering();
        emit chosen(source);
    });
}

void SelectorSearch::setEntries(SlotEntries *entries)
{
    m_filter = new EntryFilter(entries, this);
    // The widest name moves on with the rows that come in once it was measured.
    connect(entries, &QAbstractItemModel::rowsInserted, this, [this, entries](const QModelIndex &, int first, int last) {
        if (m_widest < 0)
            return;
        // A widest entry at row 5 stands at row 7 once two rows have come in at 3 and 4. Only the
        // new rows are then measured against it.
        if (m_widest >= first)
            m_widest += last - first + 1;
        const QFontMetrics fm(m_combo->view()->font());
        for (int r = first; r <= last; ++r)
            if (const int w = fm.horizontalAdvance(entries->entries().value(r)); w > m_widestWidth) {
                m_widestWidth = w;
                m_widest = r;
            }
    });
    // A renamed or removed entry may have been the widest: measured again at the next open.
    const auto measureAgain = [this] { m_widest = -1; };
    connect(entries, &QAbstractItemModel::modelReset, this, measureAgain);
    connect(entries, &QAbstractItemModel::rowsRemoved, this, measureAgain);
    connect(entries, &QAbstractItemModel::rowsMoved, this, measureAgain);
    connect(entries, &QAbstractItemModel::dataChanged, this, measureAgain);
    m_combo->setModel(m_filter);
}

void SelectorSearch::showEntry(int sourceRow)
{
    // Kept even while the list is filtered: the box cannot show the row then, but takes it over
    // when the filter ends.
    m_held = sourceRow;
    if (!m_filter || m_filter->isFiltering() || m_combo->currentIndex() == sourceRow)
        return;
    m_quiet = true;
    m_combo->setCurrentIndex(sourceRow);
    m_quiet = false;
}

int SelectorSearch::shownEntry() const
{
    // While filtered, the box's index counts the rows left over, so the held row is the answer.
    if (!m_filter || m_filter->isFiltering())
        return m_held;
    return m_combo->currentIndex();
}

bool SelectorSearch::keyOnClosedBox(QKeyEvent *e)
{
    if (m_open)
        return eventFilter(m_combo->view(), e);  // the list's keys, however they came
    if (!typesText(e) || e->text().trimmed().isEmpty())
        return false;  // a blank opens the list as ever
    // Put aside for popupShown, which has to run within showPopup to set m_open and take the text.
    // If the list did not open, the text is dropped, so that a later opening does not start
    // filtered.
    m_typedClosed = e->text();
    m_combo->showPopup();
    if (!m_open)
        m_typedClosed.clear();
    return true;
}

void SelectorSearch::popupShown()
{
    if (!m_filter)
        return;
    m_open = true;
    m_held = m_combo->currentIndex();
    QAbstractItemView *view = m_combo->view();
    // Made at the first opening only. The pointers become empty if the widgets are destroyed with
    // their view.
    if (!m_line) {
        m_line = new QLineEdit(view);
        m_line->setObjectName(QStringLiteral("filter"));
        m_line->setFocusPolicy(Qt::NoFocus);  // the keys go to the list, which hands letters on
        m_line->setPlaceholderText(QStringLiteral("Type to find a set by any part of its name"));
        m_line->setClearButtonEnabled(true);
        connect(m_line, &QLineEdit::textChanged, this, &SelectorSearch::applyFilter);
        // SearchList has no Q_OBJECT, so qobject_cast could not tell it from another list.
        if (auto *list = dynamic_cast<SearchList *>(view))
            list->setTopMargin(m_line->sizeHint().height());
        m_line->show();
        m_none = new QLabel(view->viewport());
        m_none->setObjectName(QStringLiteral("nomatch"));
        m_none->setTextFormat(Qt::PlainText);
        m_none->setContentsMargins(6, 4, 6, 4);
        m_none->hide();
    }
    if (!m_viewWatched) {
        // After the list's own handlers are in place, so this one sees the keys first.
        view->installEventFilter(this);
        m_viewWatched = true;
    }
    // Placed before the typed text is applied, so the width is measured over the full list. It
    // adds the line's height to the popup, so it belongs once in each opening.
    placePopup();
    setFilterText(std::exchange(m_typedClosed, QString()));
}

void SelectorSearch::popupHidden()
{
    m_open = false;
    // After the list has handed on the row that Enter or a click chose.
    QTimer::singleShot(0, this, [this] {
        if (!m_open)
            endFiltering();
    });
}

QString SelectorSearch::shownText(const QString &current) const
{
    if (!m_filter || !m_filter->isFiltering())
        return current;
    // With no choice held, the row is -1 and value gives an empty text.
    return m_filter->source()->entries().value(m_held);
}

// The line reports a change only if the text differs, so setting the same text again does not
// filter again.
void SelectorSearch::setFilterText(const QString &text)
{
    if (m_line)
        m_line->setText(text);
    else
        applyFilter(text);
}

QString SelectorSearch::filterText() const { return m_filter ? m_filter->filterText() : QString(); }

void SelectorSearch::applyFilter(const QString &text)
{
    if (!m_filter)
        return;
    const int held = m_held;
    // Filtering takes rows away and can move the box's current row, which must not count as a
    // choice. Once the filter is empty the rows are the entries' again, and the held row can be
    // put back.
    m_quiet = true;
    m_filter->setFilterText(text);
    if (!m_filter->isFiltering() && m_combo->currentIndex() != held)
        m_combo->setCurrentIndex(held);
    m_quiet = false;
    m_held = held;
    m_combo->update();

    QAbstractItemView *view = m_combo->view();
    const int rows = m_filter->rowCount();
    // The held entry stays highlighted if it is among the matches, otherwise the first match is.
    // Only the view's current row moves, so Enter has a row to take while the choice stays.
    int at = m_filter->rowOf(held);
    if (at < 0 && rows > 0)
        at = 0;
    if (at >= 0) {
        const QModelIndex index = m_filter->index(at);
        view->setCurrentIndex(index);
        view->scrollTo(index, QAbstractItemView::PositionAtCenter);
    }
    if (m_none) {
        m_none->setVisible(rows == 0 && !text.isEmpty());
        if (rows == 0) {
            m_none->setText(QStringLiteral("No set matches \u201c%1\u201d.").arg(text));
            m_none->setGeometry(QRect(QPoint(0, 0), QSize(view->viewport()->width(), m_none->sizeHint().height())));
        }
    }
}

void SelectorSearch::endFiltering()
{
    if (!m_filter || !m_filter->isFiltering()) {
        // The line can hold text without the filter being active. It is cleared with signals
        // blocked, as there are no rows to restore.
        if (m_line && !m_line->text().isEmpty()) {
            const QSignalBlocker quiet(m_line);
            m_line->clear();
        }
        return;
    }
    setFilterText(QString());
}

int SelectorSearch::widestEntryWidth()
{
    SlotEntries *entries = m_filter->source();
    QAbstractItemView *view = m_combo->view();
    // The width is kept between openings and measured again only after a change has set m_widest
    // to -1. The first row is taken even at width 0, so -1 afterwards means an empty list.
    if (m_widest < 0 || m_widest >= entries->rowCount()) {
        const QFontMetrics fm(view->font());
        m_widest = -1;
        m_widestWidth = 0;
        const QStringList &all = entries->entries();
        for (int r = 0; r < all.size(); ++r)
            if (const int w = fm.horizontalAdvance(all[r]); w > m_widestWidth || m_widest < 0) {
                m_widestWidth = w;
                m_widest = r;
            }
    }
    if (m_widest < 0)
        return 0;
    // As the list draws it, with whatever its delegate puts beside the name.
    QStyleOptionViewItem opt;
    opt.initFrom(view);
    opt.font = view->font();
    opt.fontMetrics = QFontMetrics(opt.font);
    opt.decorationSize = view->iconSize();
    opt.features = QStyleOptionViewItem::HasDisplay;
    // m_widest counts the unfiltered entries, so it is no row of a filtered list. In that case
    // only the text width plus 8 is used.
    const QModelIndex index = m_filter->isFiltering() ? QModelIndex() : m_filter->index(m_widest);
    int w = m_widestWidth + 8;
    if (index.isValid() && view->itemDelegate())
        w = qMax(w, view->itemDelegateForIndex(index)->sizeHint(opt, index).width());
    return w;
}

void SelectorSearch::placePopup()
{
    QAbstractItemView *view = m_combo->view();
    QWidget *popup = view->window();
    // Until the list has a window of its own, this would resize the main window.
    if (!popup || popup == m_combo->window())
        return;
    QScreen *screen = m_combo->screen() ? m_combo->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    QRect g = popup->geometry();
    // What the popup needs besides the name: with frames of 1, a popup 2 wider than its view and a
    // scroll bar of 17 this is 25, so a name of 300 asks for 325.
    const int chrome = 2 * view->frameWidth() + popup->width() - view->width() +
                       view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view) + 4;
    const int width = qMin(avail.width(), qMax(g.width(), widestEntryWidth() + chrome));
    g.setWidth(width);
    if (m_line) {
        g.setHeight(g.height() + m_line->sizeHint().height());
        placeLine();
    }
    // Cut to the screen before it is moved, so moving the bottom edge up cannot push the top edge
    // out. The left edge is checked after the right one.
    if (g.height() > avail.height())
        g.setHeight(avail.height());
    if (g.right() > avail.right())
        g.moveRight(avail.right());
    if (g.left() < avail.left())
        g.moveLeft(avail.left());
    if (g.bottom() > avail.bottom())
        g.moveBottom(avail.bottom());
    popup->setGeometry(g);
}

void SelectorSearch::placeLine()
{
    // Above the rows, beside the scroll bar.
    QAbstractItemView *view = m_combo->view();
    const int f = view->frameWidth();
    const QScrollBar *bar = view->verticalScrollBar();
    const int width = view->width() - 2 * f - (bar && bar->isVisible() ? bar->width() : 0);
    m_line->setGeometry(f, f, width, m_line->sizeHint().height());
}

bool SelectorSearch::eventFilter(QObject *watched, QEvent *e)
{
    // The line follows the list's size and scroll bar. The event itself goes on to the list.
    if (watched == m_combo->view() && e->type() == QEvent::Resize && m_line)
        placeLine();
    if (watched != m_combo->view() || e->type() != QEvent::KeyPress || !m_line)
        return QObject::eventFilter(watched, e);
    auto *key = static_cast<QKeyEvent *>(e);
    // Taken even when the line is empty, where chop changes nothing.
    if (key->key() == Qt::Key_Backspace && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QString text = m_line->text();
        text.chop(1);
        setFilterText(text);
        return true;
    }
    if (typesText(key)) {
        // A blank counts once a word is typed; alone it would find every name with one.
        if (m_line->text().isEmpty() && key->text().trimmed().isEmpty())
            return true;
        setFilterText(m_line->text() + key->text());
        return true;
    }
    return QObject::eventFilter(watched, e);
}

}  // namespace kt::ui
