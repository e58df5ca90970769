#include "model_dialog.h"

#include "access_keys.h"
#include "fit.h"
#include "look.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScreen>

namespace kt::ui {

ModelDialog::ModelDialog(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("inputfrm"));
    setWindowTitle(blankWindowTitle());  // no title text, not even the program's name
    setModal(true);
    const QSize size(tw(5265), tw(4320));
    setFixedSize(size);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, lightGrey());
    setPalette(pal);
    setAutoFillBackground(true);

    // "WARNING!" sits centred over the box it is laid out in, sized to its text.
    m_label1 = new QLabel(QStringLiteral("WARNING!"), this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setFont(kitFont(13.5));
    m_label1->setAlignment(Qt::AlignCenter);
    QPalette red = m_label1->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_label1->setPalette(red);
    m_label1->adjustSize();
    const QRect box1 = twRect(1680, 240, 1920, 360);
    m_label1->move(box1.center().x() - m_label1->width() / 2, box1.top());

    m_maintext = new QLabel(this);
    m_maintext->setObjectName(QStringLiteral("maintext"));
    m_maintext->setTextFormat(Qt::PlainText);  // it names the set and the file
    m_maintext->setFont(kitFont(8.25));
    m_maintext->setWordWrap(true);
    m_maintext->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_maintext->setGeometry(twRect(240, 960, 4815, 1695));

    m_label2 = new QLabel(QStringLiteral("Model name/description:"), this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->setFont(kitFont(8.25));
    // Up to a few pixels before the name field, narrowed to fit where the font runs wide.
    m_label2->setGeometry(twRect(240, 2760, 2190, 285));

    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("txt_input"));
    m_input->setFont(kitFont(8.25));
    m_input->setMaxLength(kMaxNameLength);
    QPalette blue = m_input->palette();
    blue.setColor(QPalette::Text, QColor(0, 0, 255));
    m_input->setPalette(blue);
    m_input->setGeometry(twRect(2520, 2760, 2415, 285));

    m_save = new QPushButton(QStringLiteral("Save Model "), this);
    m_save->setObjectName(QStringLiteral("cmd_save"));
    m_save->setFont(kitFont(8.25));
    m_save->setGeometry(twRect(240, 3600, 2295, 495));
    m_save->setDefault(true);  // Enter after typing a name saves it
    connect(m_save, &QPushButton::clicked, this, &ModelDialog::saveModelCopy);

    m_overwrite = new QPushButton(QStringLiteral("Overwrite Model"), this);
    m_overwrite->setObjectName(QStringLiteral("cmd_overwrite"));
    m_overwrite->setFont(kitFont(8.25));
    m_overwrite->setGeometry(twRect(2760, 3600, 2295, 495));
    m_overwrite->setAutoDefault(true);
    connect(m_overwrite, &QPushButton::clicked, this, &ModelDialog::overwriteWithoutSaving);

    m_model = new QLineEdit(this);
    m_model->setObjectName(QStringLiteral("i_model"));
    m_model->setGeometry(twRect(480, 360, 975, 285));
    m_model->hide();

    // Alt and a letter: S saves, O overwrites, M goes to the name.
    m_label2->setBuddy(m_input);
    giveAccessKeys(this);
    fitLabel(m_label2);

    centreOnScreen(this, size);
    pinInPlace(this);
}

ModelChoice ModelDialog::runModelDialog(const QString &message, const QString &proposedName, const QString &gameFile,
                                        const std::function<bool(const QString &)> &save)
{
    m_choice = ModelChoice::Keep;  // until the player says Overwrite or saves
    // The message's lines end with CR LF; a label breaks lines at LF.
    QString shown = message;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_maintext->setFont(kitFont(8.25));
    m_maintext->setText(shown);
    fitLabel(m_maintext);  // the system's font may run wider than the box was laid out for
    m_input->setText(proposedName);  // cut at the 25-character limit like typed text
    m_model->setText(gameFile);
    m_saveStep = save;
    m_input->setFocus();
    exec();
    m_saveStep = nullptr;
    return m_choice;
}

void ModelDialog::saveModelCopy()
{
    if (m_inSave)
        return;  // a message box of the save step is still open
    m_inSave = true;
    const bool done = !m_saveStep || m_saveStep(m_input->text());
    m_inSave = false;
    if (done) {
        m_choice = ModelChoice::Overwrite;
        hide();
    }
}

void ModelDialog::overwriteWithoutSaving()
{
    m_choice = ModelChoice::Overwrite;
    hide();
}

void ModelDialog::closeEvent(QCloseEvent *e)
{
    // The close box is no answer: the model stays and the walk leaves its slot alone.
    e->accept();
    hide();
}

void ModelDialog::reject()
{
    // Escape: as the close box.
    hide();
}

}  // namespace kt::ui
