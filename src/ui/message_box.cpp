/*
 * Puts up a modal message box and returns the button that ended it. When an answer is waiting in
 * the queue, it records what would have been shown and returns that answer at once. The queue and
 * the record belong to the whole program, not to one box, so they last until taken or cleared, and
 * clearing one leaves the other as it is.
 */
#include "message_box.h"

#include "access_keys.h"
#include "look.h"

#include <QList>

namespace kt::ui {

namespace {
QList<QMessageBox::StandardButton> g_answers;
QList<ShownBox> g_answered;

QMessageBox::Icon iconOf(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None: return QMessageBox::NoIcon;
    case MessageIcon::Critical: return QMessageBox::Critical;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}
}  // namespace

QMessageBox::StandardButton MessageBox::show(QWidget *parent, const QString &title, const QString &text,
                                             MessageIcon icon, QMessageBox::StandardButtons buttons, bool toForeground,
                                             QMessageBox::StandardButton defaultButton)
{
    if (!g_answers.isEmpty()) {
        g_answered.append({title, text, icon, defaultButton});
        return g_answers.takeFirst();
    }
    QMessageBox box(iconOf(icon), title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);  // paths and names are shown as typed
    box.setFont(kitFont(8.25, false));
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    giveAccessKeys(&box);
    if (toForeground)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    const int r = box.exec();
    // A result that is not among the offered buttons is mapped to the first of Cancel, No and OK
    // that is. With Yes and No offered, Cancel is passed over and No is returned; with none of the
    // three offered, the raw result goes back.
    if (r == QMessageBox::NoButton || !(buttons & QMessageBox::StandardButton(r))) {
        for (auto b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok})
            if (buttons & b)
                return b;
    }
    return QMessageBox::StandardButton(r);
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer) { g_answers.append(answer); }
bool MessageBox::hasPendingAnswers() { return !g_answers.isEmpty(); }
void MessageBox::clearAnswers() { g_answers.clear(); }
const QList<ShownBox> &MessageBox::answered() { return g_answered; }
void MessageBox::clearAnswered() { g_answered.clear(); }

}  // namespace kt::ui
