/*
 * Builds the options form and carries values between its controls and the Settings it was given. A
 * click on the sprite box writes to the settings at once, while the command line is written in
 * done, when the window is accepted. Because of that difference showEvent notes the switch and the
 * tick, and done puts them back on a rejection. Each showing also refreshes the folder and fits
 * the form to the screen.
 */
#include "options_window.h"

#include "access_keys.h"
#include "fit.h"
#include "focus_frame.h"
#include "look.h"
#include "screen_fit.h"
#include "picture_store.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>

namespace kt::ui {

namespace {

QGroupBox *frame(QWidget *parent, const char *name, const QString &caption, QRect geometry)
{
    auto *f = new QGroupBox(caption, parent);
    f->setObjectName(QLatin1String(name));
    f->setGeometry(geometry);
    f->setFont(kitFont());
    return f;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, QRect geometry)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fitLabel(l);
    return l;
}

}  // namespace

// `settings` is held by reference and written to for as long as the window lives, so it must
// outlive the window.
OptionsWindow::OptionsWindow(Settings &settings, QWidget *parent) : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("options"));
    setWindowTitle(QStringLiteral("Options"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(tw(6495), tw(5925));
    setWindowIcon(PictureStore::programIcon());
    setFont(kitFont());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, lightGrey());
    setPalette(pal);
    setAutoFillBackground(true);

    QGroupBox *frame1 = frame(this, "Frame1", QStringLiteral("HUD sprites"), twRect(240, 240, 6015, 1815));
    m_copyspr = new QCheckBox(QStringLiteral("&Enable HUD sprite copying"), frame1);
    m_copyspr->setObjectName(QStringLiteral("m_copyspr"));
    m_copyspr->setGeometry(twRect(240, 240, 2535, 495));
    m_copyspr->setChecked(true);
    fitCheckBox(m_copyspr);
    // Connected to clicked, not toggled: setChecked in loadSettings and done then moves the tick
    // without writing to the settings.
    connect(m_copyspr, &QCheckBox::clicked, this, &OptionsWindow::setSpriteCopying);
    label(frame1, "Label1",
          QStringLiteral("If you enable HUD sprite copying Kitrack will copy weapon HUD sprites for the view model if "
                         "they are included. Check the readme.txt for the correct filename and path. If you use any "
                         "custom crosshairs with weapon txt's then please DISABLE sprite copying!"),
          twRect(240, 720, 5535, 975));

    QGroupBox *frame2 = frame(this, "Frame2", QStringLiteral("&Parameters"), twRect(240, 2280, 6015, 1455));
    m_commandline = new QLineEdit(kDefaultCommandLine, frame2);
    m_commandline->setObjectName(QStringLiteral("commandline"));
    m_commandline->setGeometry(twRect(240, 360, 5535, 285));
    label(frame2, "Label2",
          QStringLiteral("Here you can add/remove the commandline parameters for hl.exe that will be used when you "
                         "run VTM from within Kitrack."),
          twRect(240, 840, 5535, 495));

    // The mod folder, chosen again with the first run's folder step.
    QGroupBox *frame3 = frame(this, "Frame3", QStringLiteral("VTM folder"), twRect(240, 3960, 6015, 1095));
    m_modFolder = new QLabel(frame3);
    m_modFolder->setObjectName(QStringLiteral("lbl_modfolder"));
    m_modFolder->setTextFormat(Qt::PlainText);
    m_modFolder->setGeometry(twRect(240, 420, 3780, 360));
    m_cmdmodfolder = new QPushButton(QStringLiteral("Change &folder..."), frame3);
    m_cmdmodfolder->setObjectName(QStringLiteral("cmdmodfolder"));
    m_cmdmodfolder->setGeometry(twRect(4140, 360, 1635, 450));
    // Buttons in a dialog are auto-default unless told otherwise, and one with the focus would
    // take Enter from CLOSE.
    m_cmdmodfolder->setAutoDefault(false);
    // The function is looked up at the click, so it may be set after the window is made; while it
    // is empty the button does nothing.
    connect(m_cmdmodfolder, &QPushButton::clicked, this, [this] {
        if (chooseModFolder)
            chooseModFolder();
    });

    m_cmdclose = new QPushButton(this);
    m_cmdclose->setObjectName(QStringLiteral("cmdclose"));
    m_cmdclose->setGeometry(twRect(1560, 5280, 1575, 495));
    const QPixmap pic = PictureStore::picture(QStringLiteral("close"));
    m_cmdclose->setIcon(pic);
    m_cmdclose->setIconSize(pic.deviceIndependentSize().toSize());
    m_cmdclose->setDefault(true);
    // The picture says CLOSE: Alt+C presses it.
    m_cmdclose->setShortcut(QKeySequence(Qt::ALT | Qt::Key_C));
    m_cmdclose->setToolTip(QStringLiteral("Close (Alt+C)"));
    showFocusClearly(m_cmdclose);
    connect(m_cmdclose, &QPushButton::clicked, this, &QDialog::accept);

    m_cmdcancel = new QPushButton(QStringLiteral("C&ancel"), this);
    m_cmdcancel->setObjectName(QStringLiteral("cmdcancel"));
    m_cmdcancel->setGeometry(twRect(3360, 5280, 1575, 495));
    m_cmdcancel->setAutoDefault(false);
    connect(m_cmdcancel, &QPushButton::clicked, this, &QDialog::reject);
    showFocusClearly(m_cmdcancel);
    giveAccessKeys(this);
}

void OptionsWindow::showModFolder()
{
    const QString folder = m_settings.modFolder;
    // Cut in the middle: the folder's own name at the end says most.
    m_modFolder->setText(elideWithTip(m_modFolder, folder, m_modFolder->width(), Qt::ElideMiddle));
    // If the label has no tip by now, it gets one with the whole path.
    if (m_modFolder->toolTip().isEmpty())
        m_modFolder->setToolTip(plainToolTip(folder));
}

void OptionsWindow::loadSettings(const Settings &s)
{
    if (s.sprites == SpriteSwitch::On)
        m_copyspr->setChecked(true);
    else if (s.sprites == SpriteSwitch::Off)
        m_copyspr->setChecked(false);
    m_commandline->setText(s.commandLine);
}

void OptionsWindow::done(int result)
{
    // The close button, the close box, Cancel and Escape all end here.
    if (result == QDialog::Accepted) {
        // Up to here the typed text lives in the field alone. That is why the rejected branch can
        // refill the field from the settings, which still hold the old text.
        m_settings.commandLine = m_commandline->text();
    } else {
        // Clicks have already changed the switch, so it has to come from the copy made in
        // showEvent. The tick has a copy of its own because a switch that is neither on nor off
        // says nothing about the box.
        m_settings.sprites = m_spritesAtOpen;
        m_copyspr->setChecked(m_tickAtOpen);
        m_commandline->setText(m_settings.commandLine);
    }
    QDialog::done(result);
}

// QDialog's own handler would reject the dialog and so undo the edits, hence it is not called. The
// visibility test keeps a close sent to a hidden window from storing the command line again.
void OptionsWindow::closeEvent(QCloseEvent *event)
{
    // The close box keeps the edits, as the close button does.
    if (isVisible())
        done(QDialog::Accepted);
    event->accept();
}

void OptionsWindow::setSpriteCopying(bool ticked)
{
    m_settings.sprites = ticked ? SpriteSwitch::On : SpriteSwitch::Off;
}

// The zoom is worked out from the size at the first showing, not from the present one, so repeated
// calls do not shrink the form further and a larger screen can bring it back. Anything that makes
// the form taller, as addPictureOptions does to its dialog, has to happen before that first
// showing.
void OptionsWindow::fitScreen()
{
    // On a screen smaller than the window the whole form is zoomed down to fit, CLOSE's
    // picture painted afresh at that size.
    if (!m_fullSize.isValid())
        m_fullSize = size();
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize room = screen->availableGeometry().size() - kUsualWindowFrame;
    // The tighter direction decides, and the form is not enlarged past 1. A 400 by 400 form with
    // room for 300 by 500 gives 0.75 and 1.25, so the zoom is 0.75.
    const qreal zoom = qMin<qreal>(1.0, qMin(qreal(room.width()) / m_fullSize.width(),
                                             qreal(room.height()) / m_fullSize.height()));
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    zoomForm(this, zoom);
    setFixedSize((QSizeF(m_fullSize) * zoom).toSize());
    const QPixmap pic = PictureStore::picture(QStringLiteral("close"), zoom);
    m_cmdclose->setIcon(pic);
    m_cmdclose->setIconSize(pic.deviceIndependentSize().toSize());
}

void OptionsWindow::showEvent(QShowEvent *event)
{
    // Noted before the player can click anything; done goes back to these values on Cancel or
    // Escape.
    m_spritesAtOpen = m_settings.sprites;
    m_tickAtOpen = m_copyspr->isChecked();
    showModFolder();
    // Fitting may change the window's size, so it comes before the centring.
    fitScreen();
    centreOnScreen(this);
    QDialog::showEvent(event);
}

}  // namespace kt::ui
