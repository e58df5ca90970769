#include "look.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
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

Pin *pinOf(QWidget *w)
{
    return static_cast<Pin *>(w->findChild<QObject *>(Pin::kName, Qt::FindDirectChildrenOnly));
}

}  // namespace

QFont kitFont(double pointSize, bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    if (!QFontDatabase::families().contains(QStringLiteral("MS Sans Serif")))
        f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

void centreOnScreen(QWidget *w, QSize outer)
{
    QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(0, 0), outer.isValid() ? outer : w->frameGeometry().size());
    frame.moveCenter(screen->availableGeometry().center());
    if (Pin *pin = pinOf(w))
        pin->setHome(frame.topLeft());
    w->move(frame.topLeft());
}

void pinInPlace(QWidget *w)
{
    if (pinOf(w))
        return;
    w->installEventFilter(new Pin(w));
}

}  // namespace kt::ui
