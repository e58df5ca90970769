#pragma once
// Modal message boxes. Tests give the next answers in advance instead of clicking:
// with an answer queued, the box is recorded and not shown.

#include "state/dialogs.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace kt::ui {

struct ShownBox {
    QString title;
    QString text;
    MessageIcon icon;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;  // NoButton: the box's own choice
};

class MessageBox {
public:
    // Shows a modal box and returns the button pressed. Closing the box without a
    // button counts as its escape button (Cancel, No or OK). `defaultButton` is the one
    // Enter presses; NoButton leaves the choice to the box.
    static QMessageBox::StandardButton show(QWidget *parent, const QString &title, const QString &text,
                                            MessageIcon icon, QMessageBox::StandardButtons buttons,
                                            bool toForeground = false,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

    // Test seam: the next boxes answer with these buttons, in order, without showing.
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static bool hasPendingAnswers();
    static void clearAnswers();
    // Boxes answered from the queue, oldest first.
    static const QList<ShownBox> &answered();
    static void clearAnswered();
};

}  // namespace kt::ui
