#pragma once
// The readme: opened with the desktop's own opener, and where that fails shown in a
// read-only text window of the program's own, "readme".

#include <QDialog>
#include <QString>

class QPlainTextEdit;

namespace kt::ui {

class ReadmeWindow : public QDialog {
    Q_OBJECT
public:
    // `text` is shown as it is, never read as markup.
    ReadmeWindow(const QString &path, const QString &text, QWidget *parent = nullptr);

private:
    QPlainTextEdit *m_text;
};

// Opens {P}readme.txt (`readme`) with the desktop's opener in the window state
// `showMode`. Where the desktop cannot open it, the file is read and shown in a
// ReadmeWindow: a modal one when `wait` is set (the call returns once the player has
// closed it), else a window of `parent` that stays open beside it (one at a time).
// Only when the file cannot be read does an error box say so, with the system's reason.
void openReadme(QWidget *parent, const QString &readme, int showMode, bool wait);

}  // namespace kt::ui
