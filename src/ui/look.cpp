/*
 * Holds what the windows share: font and palette, placing on the screen, pinning, sharp pixmaps
 * and tool tips. The placing functions work out a frame from plain rectangles, and centreOnScreen
 * applies the result to a real window. A pinned window carries a Pin object as a child, which
 * remembers its home position; centreOnScreen looks that object up and gives it the new home
 * before it moves the window.
 */
#include "look.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QFontDatabase>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>

namespace kt::ui {

namespace {

// Watches a pinned window's moves and puts it back where it belongs.
class Pin : public QObject {
public:
    explicit Pin(QWidget *w) : QObject(w), m_window(w), m_home(w->pos()) { setObjectName(kName); }
    static inline const QString kName = QStringLiteral("kitrack-pin");

    void setHome(QPoint home) { m_home = home; }

    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == m_window && e->type() == QEvent::Move)
            moved();
        else if (watched == m_window && e->type() == QEvent::Show)
            m_tries = 0;
        return QObject::eventFilter(watched, e);
    }

private:
    static constexpr int kMaxTries = 3;

    // Puts the window back by a queued move instead of from within the Move event. While one is
    // queued, further moves add no second one. Three tries that do not bring the window home end
    // the effort; reaching home or being shown again resets the count.
    void moved()
    {
        if (!m_window->isVisible()) {
            m_home = m_window->pos();  // the program placed it before showing it
            return;
        }
        if (m_window->pos() == m_home) {
            m_tries = 0;
            return;
        }
        if (m_pending || m_tries >= kMaxTries)
            return;
        m_pending = true;
        ++m_tries;
        // With this object as the timer's context, the call is dropped if the pin is destroyed
        // first.
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            if (m_window && m_window->isVisible() && m_window->pos() != m_home)
                m_window->move(m_home);
        });
    }

    QPointer<QWidget> m_window;
    QPoint m_home;
    int m_tries = 0;
    bool m_pending = false;
};

// Pin has no Q_OBJECT, so findChild cannot search for its type and the name stands in for it. The
// cast holds only while no other direct child of the window bears that name.
Pin *pinOf(QWidget *w)
{
    return static_cast<Pin *>(w->findChild<QObject *>(Pin::kName, Qt::FindDirectChildrenOnly));
}

}  // namespace

QFont kitFont(double pointSize, bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    // The font may be replaced as a whole here, so size, weight and style hint are set afterwards.
    if (!QFontDatabase::families().contains(QStringLiteral("MS Sans Serif")))
        f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

namespace {

// Past the right or bottom edge: back inside; past the left or top edge (a window
// larger than the area): the top left corner wins.
QRect keptWithin(const QRect &available, QRect frame)
{
    // QRect::right() is the last column inside, hence the + 1. On an area of 1920 columns from 0,
    // a frame 400 wide at 1700 moves to 1520; one 2000 wide would get -80, and qMax makes that 0.
    frame.moveLeft(qMax(available.left(), qMin(frame.left(), available.right() + 1 - frame.width())));
    frame.moveTop(qMax(available.top(), qMin(frame.top(), available.bottom() + 1 - frame.height())));
    return frame;
}

}  // namespace

QRect placeWithin(const QRect &available, QSize outer)
{
    QRect frame(QPoint(0, 0), outer);
    frame.moveCenter(available.center());
    return keptWithin(available, frame);
}

// Tries the places in order, stops at the first that hides nothing, and otherwise keeps the one
// with the smallest overlap, the earlier on a tie. Example: free area 1920 x 1040 at 0,0,
// keepClear 600 x 480 at 660,280, outer 400 x 300. Below would start at 768 and is slid up to 740,
// hiding 20 rows of 400 pixels, 8000 in all; above also hides 8000; right, at 1268, hides none and
// is taken.
QRect placeBeside(const QRect &available, const QRect &keepClear, QSize outer)
{
    constexpr int kGap = 8;
    const QPoint middle = keepClear.center();
    const int halfW = outer.width() / 2, halfH = outer.height() / 2;
    const QPoint tries[] = {
        {middle.x() - halfW, keepClear.bottom() + 1 + kGap},          // below
        {middle.x() - halfW, keepClear.top() - kGap - outer.height()},  // above
        {keepClear.right() + 1 + kGap, middle.y() - halfH},           // right
        {keepClear.left() - kGap - outer.width(), middle.y() - halfH},  // left
        // Where every side is short: the corners of the free area.
        available.topLeft(),
        {available.right() + 1 - outer.width(), available.top()},
        {available.left(), available.bottom() + 1 - outer.height()},
        {available.right() + 1 - outer.width(), available.bottom() + 1 - outer.height()},
    };
    QRect best;
    qint64 leastHidden = -1;
    for (const QPoint &at : tries) {
        // Slid along its side to stay within the free area.
        const QRect frame = keptWithin(available, QRect(at, outer));
        const QRect hidden = frame.intersected(keepClear);
        const qint64 area = hidden.isEmpty() ? 0 : qint64(hidden.width()) * hidden.height();
        if (leastHidden < 0 || area < leastHidden) {
            best = frame;
            leastHidden = area;
        }
        if (area == 0)
            break;
    }
    return best;
}

void centreOnScreen(QWidget *w, QSize outer)
{
    QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = placeWithin(screen->availableGeometry(), outer.isValid() ? outer : w->frameGeometry().size());
    // The home has to change before the move, or the pin would take the new position for a stray
    // one and queue a move back.
    if (Pin *pin = pinOf(w))
        pin->setHome(frame.topLeft());
    w->move(frame.topLeft());
}

void adoptProgramLook(QWidget *w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, lightGrey());
    pal.setColor(QPalette::Button, lightGrey());
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::ButtonText, Qt::black);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    w->setFont(kitFont());
}

void fitDialogToScreen(QDialog *dialog)
{
    QScreen *screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    dialog->adjustSize();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The window frame comes on top of the dialog; leave room for a usual one.
    const QSize room = available.size() - QSize(16, 48);
    // Room is the free area less the allowance for the frame: 1920 x 1040 leaves 1904 x 992. The
    // same allowance is added again below, because centreOnScreen expects the outer size.
    dialog->setMaximumSize(room);
    dialog->resize(dialog->size().boundedTo(room));
    centreOnScreen(dialog, dialog->size() + QSize(16, 48));
}

QPixmap sharpCanvas(QSize size)
{
    const qreal ratio = qApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pm((QSizeF(size) * ratio).toSize());
    // Painters on the pixmap go on using layout pixels: 100 x 50 at a ratio of 1.5 has 150 x 75
    // real pixels but is still painted as 100 x 50.
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    return pm;
}

QString plainToolTip(const QString &text)
{
    // Qt shows a tool tip that looks like markup as rich text; converting escapes it, so a name
    // such as <b> appears literally.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString elideWithTip(QWidget *w, const QString &text, int width, Qt::TextElideMode mode)
{
    const QString shown = QFontMetrics(w->font()).elidedText(text, mode, width);
    // An empty tip also clears one left from an earlier, longer text.
    w->setToolTip(shown == text ? QString() : plainToolTip(text));
    return shown;
}

void pinInPlace(QWidget *w)
{
    if (pinOf(w))
        return;
    // The window owns the pin, whose first home is the window's position at this moment. The check
    // above keeps a second call from adding a rival pin.
    w->installEventFilter(new Pin(w));
}

}  // namespace kt::ui
