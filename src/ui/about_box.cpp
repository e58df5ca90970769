/*
 * Builds a small dialog of fixed size with the program's icon, name, version and credits, all
 * placed by hand without a layout. The constructor sets every text and position once; showing the
 * box only centres it. The two text functions stand apart from the widget and can be called
 * without it.
 */
#include "about_box.h"

#include "fit.h"
#include "look.h"
#include "picture_store.h"
#include "startup/version.h"

#include <QLabel>
#include <QScreen>

namespace kt::ui {

// The version is the build's; the box names no release date and no web or mail
// address, as the program has none of its own.
QString aboutVersionText() { return QStringLiteral("Version ") + versionText(); }

QString aboutCredits()
{
    const QString crlf = QStringLiteral("\r\n");
    // All three parts are joined by dots here, so version 1.0.8 reads "1.0.8", unlike the shorter
    // form on the version line.
    const QString release = QStringLiteral("%1.%2.%3").arg(KITRACK_VERSION_MAJOR).arg(KITRACK_VERSION_MINOR).arg(KITRACK_VERSION_PATCH);
    // The text begins with a line break, so the first of the six lines is empty, and so is the
    // fourth.
    return QString() + crlf +                                                                  //
           QStringLiteral("Code: the VTM Kitrack authors") + crlf +
           QStringLiteral("Graphics: the VTM Kitrack authors, painted by the program itself") + crlf +
           crlf +                                                                               //
           kProductName + QStringLiteral(" ") + release + QStringLiteral(", built with Qt ") +
           QStringLiteral(QT_VERSION_STR) + crlf +
           QStringLiteral("For players of the game modification VTM");
}

AboutBox::AboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("about"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(tw(6240), tw(3285));
    setWindowIcon(PictureStore::programIcon());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, lightGrey());
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    // Load step: every text is set here, on a box that was just made.
    setWindowTitle(QStringLiteral("About ") + kProductName);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("picIcon"));
    icon->setGeometry(twRect(240, 240, 540, 540));
    icon->setPixmap(PictureStore::programIcon().pixmap(tw(540), tw(540)));
    icon->setAlignment(Qt::AlignCenter);

    auto *title = new QLabel(kProductName, this);
    title->setObjectName(QStringLiteral("lblTitle"));
    title->setFont(kitFont(18));
    title->move(tw(1050), tw(240));
    // No layout sizes this label, so it takes the size of its text itself; this has to follow
    // setFont, or the size would be that of the smaller default font.
    title->adjustSize();

    auto *version = new QLabel(aboutVersionText(), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    version->setFont(kitFont());
    version->setGeometry(twRect(1080, 780, 3885, 225));

    auto *credits = new QLabel(aboutCredits(), this);
    credits->setObjectName(QStringLiteral("lblabout"));
    credits->setFont(kitFont(8.25, false));
    credits->setGeometry(twRect(1050, 1125, 5085, 1650));
    credits->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Lets the player mark the credits with the mouse and copy them.
    credits->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Runs after the text, font and geometry are set, because it is given the label's text and
    // size to fit.
    fitFont(credits, credits->text(), credits->size(), false);

    auto *line = new QWidget(this);
    line->setObjectName(QStringLiteral("Line1"));
    // Subtracting the two converted edges puts the right end exactly at tw(6120), however each is
    // rounded.
    line->setGeometry(tw(120), tw(2880), tw(6120) - tw(120), 1);
    QPalette linePal = line->palette();
    linePal.setColor(QPalette::Window, QColor(128, 128, 128));
    line->setPalette(linePal);
    // A plain child widget paints no background by default; without this the grey line would not
    // be seen.
    line->setAutoFillBackground(true);
}

void AboutBox::showEvent(QShowEvent *event)
{
    // Centred before the base class handles the event, and again on each later show.
    centreOnScreen(this);
    QDialog::showEvent(event);
}

}  // namespace kt::ui
