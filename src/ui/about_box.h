#pragma once
// The about box `about`: title, version with release date, credits. Built anew each
// time it is opened.

#include <QDialog>

namespace kt::ui {

// "Version 1.08    (04/04/2000)"
QString aboutVersionText();
// The six credit lines, joined by CR LF.
QString aboutCredits();

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
};

}  // namespace kt::ui
