/*
 * Hands the quoted readme path to launchCommand and is finished if that does not throw. On a
 * LaunchError it reads the file here, and a failed open or read ends in an error box. The text
 * that was read goes into a ReadmeWindow, run modally from the stack when waiting, else kept on
 * the heap as a child of the parent. The object name set in the constructor is what a later call
 * searches for to find that child again.
 */
#include "readme_window.h"

#include "message_box.h"
#include "screen_fit.h"

#include "platform/shellexec.h"
#include "platform/shell.h"

#include "access_keys.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kt::ui {

namespace {
// The readme is a few dozen kilobytes; a file far larger is not the readme.
constexpr qint64 kMaxReadme = 8 << 20;
}  // namespace

ReadmeWindow::ReadmeWindow(const QString &path, const QString &text, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("readme"));
    setWindowTitle(QStringLiteral("readme.txt - ") + path);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("readme_text"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);  // the readme's tables keep their columns
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setPlainText(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("readme_close"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    giveAccessKeys(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(buttons);
    const QFontMetrics fm(m_text->font());
    // In a fixed-width font one "x" gives the width of a column, so this is about 92 columns by 36
    // lines, less what the margins and the button row take.
    resize(fm.horizontalAdvance(QLatin1Char('x')) * 92, fm.lineSpacing() * 36);
    keepOnScreen(this);  // a small screen gets a smaller window; the text scrolls
}

void openReadme(QWidget *parent, const QString &readme, int showMode, bool wait)
{
    // Quoted, so a blank in the program folder's path never splits it.
    QString command = QLatin1Char('"') + readme + QLatin1Char('"');
    try {
        launchCommand(command, showMode);
        return;
    } catch (const LaunchError &) {
        // No opener on this desktop, or it failed: the program shows the file itself.
    }
    QFile file(readme);
    QByteArray bytes;
    QString reason;
    // The error state is asked after the read because an empty result alone could also mean an
    // empty file, which leaves the reason empty and is shown as an empty window.
    if (!file.open(QIODevice::ReadOnly))
        reason = file.errorString();
    else if (bytes = file.read(kMaxReadme); file.error() != QFileDevice::NoError)
        reason = file.errorString();
    if (!reason.isEmpty()) {
        MessageBox::show(parent, QStringLiteral("Error"),
                         QStringLiteral("Error: unable to load ") + readme + QStringLiteral("\n\n") + reason +
                             QStringLiteral("\n\nThe readme comes with Kitrack: unpack the program again to get it "
                                            "back."),
                         MessageIcon::Critical, QMessageBox::Ok);
        return;
    }
    const QString text = QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (wait) {
        ReadmeWindow window(readme, text, parent);
        if (showMode == ShowMaximized)
            window.setWindowState(Qt::WindowMaximized);
        window.exec();
        return;
    }
    // A window still open is raised with the text it already has; the text just read is dropped.
    // Without a parent there is nowhere to search, so each call makes a new window.
    if (parent)
        if (auto *open = parent->findChild<ReadmeWindow *>(QStringLiteral("readme"), Qt::FindDirectChildrenOnly)) {
            open->raise();
            open->activateWindow();
            return;
        }
    auto *window = new ReadmeWindow(readme, text, parent);
    // Deletion on close also keeps the search above right: a closed window that lived on as a
    // hidden child would be found and raised without ever showing.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

}  // namespace kt::ui
