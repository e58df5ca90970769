#include "program_look.h"

#include "look.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>

namespace kt::ui {

namespace {

// The widget classes a desktop theme may give a palette or a font of its own; the
// application's palette alone does not reach them.
constexpr const char *kThemedClasses[] = {
    "QMenu",      "QMenuBar",   "QAbstractItemView", "QListView",     "QTreeView",   "QHeaderView",
    "QLineEdit",  "QTextEdit",  "QPlainTextEdit",    "QTextControl",  "QComboBox",   "QAbstractButton",
    "QPushButton", "QToolButton", "QCheckBox",        "QRadioButton",  "QTabBar",     "QGroupBox",
    "QLabel",     "QMessageBoxLabel", "QDockWidget", "QStatusBar",    "QTipLabel",   "QAbstractSpinBox",
};

void apply()
{
    const QPalette palette = programPalette();
    const QFont font = programFont();
    QApplication::setPalette(palette);
    QApplication::setFont(font);
    for (const char *name : kThemedClasses) {
        QApplication::setPalette(palette, name);
        QApplication::setFont(font, name);
    }
    QToolTip::setPalette(palette);
    QToolTip::setFont(font);
}

// Some desktop themes set their palette or font on the application once it runs, or
// again when the desktop's settings change (which also drops the fonts and palettes
// of the classes): the program's look is put back at once.
class LookKeeper : public QObject {
public:
    LookKeeper() : QObject(qApp) { qApp->installEventFilter(this); }
    void applyNow()
    {
        m_applying = true;
        apply();
        m_applying = false;
    }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        const bool changed = e->type() == QEvent::ApplicationFontChange || e->type() == QEvent::ApplicationPaletteChange;
        if (watched == qApp && changed && !m_applying && !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                if (QApplication::font() != programFont() || QApplication::palette() != programPalette() ||
                    QApplication::font("QMenu") != programFont() ||
                    QApplication::palette("QMenu") != programPalette())
                    applyNow();
            });
        }
        return QObject::eventFilter(watched, e);
    }

private:
    bool m_applying = false;
    bool m_pending = false;
};

}  // namespace

QPalette programPalette()
{
    const QColor grey = lightGrey();
    const QColor black(0, 0, 0), white(255, 255, 255), dim(128, 128, 128);
    QPalette p(black, grey, white, QColor(128, 128, 128), QColor(160, 160, 160), black, white, white, grey);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(g, QPalette::Window, grey);
        p.setColor(g, QPalette::Button, grey);
        p.setColor(g, QPalette::Base, white);
        p.setColor(g, QPalette::AlternateBase, QColor(232, 232, 232));
        p.setColor(g, QPalette::Light, white);
        p.setColor(g, QPalette::Midlight, QColor(223, 223, 223));
        p.setColor(g, QPalette::Mid, QColor(160, 160, 160));
        p.setColor(g, QPalette::Dark, dim);
        p.setColor(g, QPalette::Shadow, QColor(64, 64, 64));
        p.setColor(g, QPalette::BrightText, white);
        p.setColor(g, QPalette::ToolTipBase, QColor(255, 255, 225));
        p.setColor(g, QPalette::ToolTipText, black);
        p.setColor(g, QPalette::Link, QColor(0, 0, 192));
        p.setColor(g, QPalette::LinkVisited, QColor(96, 0, 128));
        p.setColor(g, QPalette::PlaceholderText, dim);
        const bool off = g == QPalette::Disabled;
        p.setColor(g, QPalette::WindowText, off ? dim : black);
        p.setColor(g, QPalette::Text, off ? dim : black);
        p.setColor(g, QPalette::ButtonText, off ? dim : black);
        p.setColor(g, QPalette::Highlight, off ? dim : QColor(0, 0, 128));
        p.setColor(g, QPalette::HighlightedText, white);
    }
    return p;
}

QFont programFont()
{
    return kitFont(8.25, false);
}

void useProgramLook()
{
    // Fusion draws every control in the palette's colours; a desktop style may take
    // colours of its own theme for some of them.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    static QPointer<LookKeeper> keeper;
    if (!keeper)
        keeper = new LookKeeper;
    keeper->applyNow();
}

}  // namespace kt::ui
