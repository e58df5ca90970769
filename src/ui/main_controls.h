#pragma once
// The parts the main window is built of: the weapon tab, the client area, the
// selector, the places of tabs and frames in twips, and small builders. Only the main
// window's own files use them.

#include "access_keys.h"
#include "focus_frame.h"
#include "look.h"
#include "selector_search.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QAbstractItemDelegate>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>

#include <functional>
#include <utility>

class QAction;

namespace kt::ui {

// A weapon tab: a picture that reports pointer moves and clicks. The ten tabs are one
// stop in the Tab order: the tab that holds the stop takes the keyboard focus, the arrow
// keys hand the stop to a neighbour and Space or Enter shows the tab, as a click does.
class TabPicture : public QLabel {
    Q_OBJECT
public:
    explicit TabPicture(QWidget *parent) : QLabel(parent)
    {
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus);
    }
    // A mark in the tab's corner: a choice of the class is not applied yet.
    void setMarked(bool marked)
    {
        if (m_marked == marked)
            return;
        m_marked = marked;
        update();
    }
    bool isMarked() const { return m_marked; }
signals:
    void hovered();
    void clicked();
    void stepped(int by);  // an arrow key: the stop moves this many tabs on

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        switch (e->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            emit stepped(-1);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            emit stepped(1);
            break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit clicked();
            break;
        default:
            QLabel::keyPressEvent(e);
            return;
        }
        e->accept();
    }
    // A tab reached with the keyboard lights up as under the pointer; focus given back
    // with the window or handed on by the program lights nothing.
    void focusInEvent(QFocusEvent *e) override
    {
        QLabel::focusInEvent(e);
        if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason)
            emit hovered();
    }
    void paintEvent(QPaintEvent *e) override
    {
        QLabel::paintEvent(e);
        if (m_marked) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::black, 1.5));
            p.setBrush(QColor(255, 190, 0));
            p.drawEllipse(QRectF(width() - 30.5, 6.5, 12, 12));
        }
        if (!hasFocus())
            return;
        QPainter p(this);
        drawFocusFrame(p, rect().adjusted(12, 0, -13, -18));
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        emit hovered();
        e->accept();
    }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        e->accept();
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            emit clicked();
    }

private:
    bool m_marked = false;
};

namespace main_parts {


// The client area: pointer moves over its bare background reach the window.
class Client : public QWidget {
public:
    explicit Client(std::function<void()> bareMove) : m_bareMove(std::move(bareMove)) { setMouseTracking(true); }

protected:
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (!childAt(e->position().toPoint()))
            m_bareMove();
        e->accept();
    }

private:
    std::function<void()> m_bareMove;
};

// Outer size of the window; the window frame the desktop adds takes about this much.
inline constexpr int kOuterWidth = 12800, kOuterHeight = 9210;
inline constexpr int kFramePixelsX = 8, kFramePixelsY = 30;

struct TabPlace {
    const char *key;
    int left, top;
};
inline constexpr TabPlace kTabs[] = {
    {"knife", 3360, 120},   {"beretta", 5280, 120}, {"akimbo", 6840, 120}, {"anaconda", 8760, 120},
    {"mp5", 10440, 120},    {"shotgun", 3140, 1320}, {"hc", 4900, 1320},    {"msg90", 6740, 1320},
    {"50cal", 8640, 1320},  {"m4", 10560, 1320},
};

struct FramePlace {
    int modelHeight;
    int soundTop, soundHeight, soundWidth;  // soundTop 0: no sound frame
};
FramePlace framePlace(const QString &key);

inline constexpr int kFrameLeft = 3350, kModelFrameTop = 3360, kModelFrameWidth = 9120;

// Rows an open selector shows; more entries scroll.
inline constexpr int kSelectorRows = 12;

// The application's style, except that an open selector is a list of a fixed number of
// rows below the box (one for every window, living as long as the application).
QStyle *selectorStyle();

// A selector: a drop-down list without text entry that stays quick with thousands of
// entries. It never measures its entries for a size (its place is fixed); open, it
// shows kSelectorRows rows and a scroll bar, laid out as rows of one height, as wide as
// the longest name. Typing, open or closed, finds a name by any part of it
// (selector_search.h); the arrow keys and Enter choose, as in any drop-down list.
class Selector : public QComboBox {
public:
    explicit Selector(QWidget *parent) : QComboBox(parent)
    {
        setEditable(false);
        setStyle(selectorStyle());
        setMaxVisibleItems(kSelectorRows);
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // Its list is made once the style is set, which decides how the list scrolls.
        m_search = new SelectorSearch(this);
    }

    SelectorSearch *search() const { return m_search; }

    void showPopup() override
    {
        if (auto *list = qobject_cast<QListView *>(view())) {
            list->setUniformItemSizes(true);
            list->setTextElideMode(Qt::ElideRight);
            if (!m_listTips) {
                list->viewport()->installEventFilter(this);
                m_listTips = true;
            }
        }
        QComboBox::showPopup();
        m_search->popupShown();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        m_search->popupHidden();
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if (!m_search->keyOnClosedBox(e))
            QComboBox::keyPressEvent(e);
    }
    // A name longer than the box ends in an ellipsis; its tool tip shows it whole.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        painter.drawComplexControl(QStyle::CC_ComboBox, opt);
        opt.currentText = fontMetrics().elidedText(m_search->shownText(opt.currentText), Qt::ElideRight, fieldWidth(opt));
        painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
    }
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ToolTip) {
            QStyleOptionComboBox opt;
            initStyleOption(&opt);
            showTipIfCut(static_cast<QHelpEvent *>(e)->globalPos(), currentText(), fieldWidth(opt), this);
            return true;
        }
        return QComboBox::event(e);
    }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::ToolTip && watched == view()->viewport()) {
            auto *help = static_cast<QHelpEvent *>(e);
            const QModelIndex index = view()->indexAt(help->pos());
            // The list's painter may have a tip of its own for the place (a picture's).
            if (QAbstractItemDelegate *d = index.isValid() ? view()->itemDelegateForIndex(index) : nullptr) {
                QStyleOptionViewItem option;
                option.rect = view()->visualRect(index);
                if (d->helpEvent(help, view(), option, index))
                    return true;
            }
            showTipIfCut(help->globalPos(), index.data().toString(), view()->visualRect(index).width() - 8,
                         view()->viewport());
            return true;
        }
        return QComboBox::eventFilter(watched, e);
    }

private:
    int fieldWidth(const QStyleOptionComboBox &opt) const
    {
        return style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this).width() - 4;
    }
    void showTipIfCut(QPoint at, const QString &text, int width, QWidget *over) const
    {
        if (!text.isEmpty() && fontMetrics().horizontalAdvance(text) > width)
            QToolTip::showText(at, plainToolTip(text), over);
        else
            QToolTip::hideText();
    }

    bool m_listTips = false;
    SelectorSearch *m_search = nullptr;
};

// Loadouts the Loadouts menu lists itself; more go to the "More loadouts..." window.
inline constexpr int kLoadoutsInMenu = 15;
// Widest loadout name in the menu and the hint, in pixels; longer ones are cut.
inline constexpr int kShownNameWidth = 260;

// A caption in black.
QLabel *caption(QWidget *parent, const QString &name, const QString &text, QRect geometry);
// A black line of the given place and size.
QFrame *blackLine(QWidget *parent, QRect geometry);
// A sunken box frame.
QFrame *frame(QWidget *parent, const QString &name, QRect geometry);

}  // namespace main_parts
}  // namespace kt::ui
