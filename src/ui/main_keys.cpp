// The main window's keys and words beyond its menus: access keys of APPLY! and the
// loudspeakers, a focus frame on the picture buttons, tool tips on the tabs, the current
// labels and APPLY!, and the status line for outcomes that need no answer.

#include "main_window.h"

#include "catalogue/catalogue.h"
#include "focus_frame.h"
#include "look.h"
#include "main_controls.h"
#include "platform/delay.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace kt::ui {

using namespace main_parts;

namespace {

// What the label colours say, for the tool tip of every current label.
const QString kLabelColours = QStringLiteral(
    "What is installed in the game now:\n"
    "blue: the file of the set named here\n"
    "green: the standard file (VTM Default)\n"
    "red: Unknown, a file that is missing or belongs to none of your sets\n"
    "The list on the right chooses what Apply installs.");

// A text of lines and paragraphs as one line: lines joined by commas, paragraphs by a stop.
QString oneLine(const QString &text)
{
    QStringList parts;
    for (const QString &paragraph : text.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts)) {
        QString line = paragraph.trimmed();
        line.replace(QStringLiteral(":\n"), QStringLiteral(": "));
        line.replace(QLatin1Char('\n'), QStringLiteral(", "));
        if (!parts.isEmpty() && !parts.last().endsWith(QLatin1Char('.')) && !parts.last().endsWith(QLatin1Char(':')))
            parts.last() += QLatin1Char('.');
        parts.append(line);
    }
    return parts.join(QLatin1Char(' '));
}

}  // namespace

void MainWindow::giveKeysAndTips(QWidget *client)
{
    // Alt+A applies, as the picture says; on a weapon with sounds Alt+R plays the regular
    // sound and Alt+S the silenced one (only the shown weapon's buttons answer).
    m_apply->setShortcut(QKeySequence(Qt::ALT | Qt::Key_A));
    m_apply->setToolTip(QStringLiteral("Install the sets chosen in the lists into the game (Alt+A). The labels then "
                                       "say what is installed."));
    showFocusClearly(m_apply);
    for (const Slot &slot : allSlots()) {
        if (!slot.isSound())
            continue;
        auto *play = client->findChild<QPushButton *>(slot.previewButtonName());
        if (!play)
            continue;
        const bool regular = slot.code == SlotCode::S;
        play->setShortcut(QKeySequence(Qt::ALT | (regular ? Qt::Key_R : Qt::Key_S)));
        play->setToolTip(regular ? QStringLiteral("Play the chosen regular sound (Alt+R)")
                                 : QStringLiteral("Play the chosen silenced sound (Alt+S)"));
        showFocusClearly(play);
    }

    // The selectors' own focus mark is a thin line of the style's: the frame is clearer.
    for (QComboBox *selector : std::as_const(m_selectors))
        showFocusClearly(selector);

    for (const WeaponClass &c : classes()) {
        if (TabPicture *tab = m_classes.value(c.tabKey).tab)
            tab->setToolTip(c.displayName + (c.soundSlots().isEmpty() ? QStringLiteral(": its models")
                                                                       : QStringLiteral(": its models and sounds")) +
                            QStringLiteral(" (Ctrl+Tab: next weapon, Ctrl+Shift+Tab: previous)"));
    }
    // The labels' tool tip says what the colours mean; a cut name comes first, whole.
    const auto tipLabel = [this](int slot) {
        QLabel *label = m_labels.value(slot);
        if (!label)
            return;
        const QString whole = m_session.board->caption(slot);
        const bool cut = label->text() != whole;
        label->setToolTip(plainToolTip(cut ? whole + QStringLiteral("\n\n") + kLabelColours : kLabelColours));
    };
    connect(m_session.board, &Board::labelChanged, this, tipLabel);
    for (int i = 0; i < Board::kSlotCount; ++i)
        tipLabel(i);

    m_status = new QLabel(client);
    m_status->setObjectName(QStringLiteral("l_status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_status->setGeometry(twRect(240, 7740, 5760, 600));
    m_statusClock = new QTimer(this);
    m_statusClock->setSingleShot(true);
    connect(m_statusClock, &QTimer::timeout, this, [this] {
        m_status->clear();
        m_status->setToolTip(QString());
    });
}

void MainWindow::showStatus(const QString &text)
{
    if (!m_status)
        return;
    const QString line = oneLine(text);
    // Two lines of the box at most.
    const QString shown = m_status->fontMetrics().elidedText(line, Qt::ElideRight, m_status->width() * 2 - 40);
    m_status->setText(shown);
    m_status->setToolTip(shown == line && !text.contains(QLatin1Char('\n')) ? QString() : plainToolTip(text));
    m_statusClock->start(qMax(1, int(kStatusSeconds * 1000 * delayScale())));
}

}  // namespace kt::ui
