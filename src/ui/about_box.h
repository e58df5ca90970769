#pragma once
// The about box `about`: title, the build's version, credits. Built anew each time it
// is opened.

#include <QDialog>

namespace kt::ui {

// "Version 1.08" for version 1.0.8: the build's version, without a release date.
QString aboutVersionText();
// The six credit lines, joined by CR LF: authors, the release and the Qt it was built
// with; no addresses.
QString aboutCredits();

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
};

}  // namespace kt::ui
