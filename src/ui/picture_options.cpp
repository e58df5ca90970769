/*
 * Adds a group about list pictures to a finished options dialog, making room for it above the
 * bottom buttons. The check box switches the pictures on or off, the button empties the cache, and
 * the label follows the cache's size as it is reported. An event filter asks for a new count
 * whenever the dialog is shown. The place is read from the buttons, so they must be laid out
 * before the call.
 */
#include "ui/picture_options.h"

#include "access_keys.h"
#include "fit.h"
#include "library/plan.h"
#include "look.h"
#include "ui/selector_pictures.h"

#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace kt::ui {

namespace {

QString cacheText(qint64 bytes)
{
    // A negative size means that no count is ready yet.
    return bytes < 0 ? QStringLiteral("Pictures kept on disk: counting...")
                     : QStringLiteral("Pictures kept on disk: ") + library::sizeText(bytes);
}

constexpr int kFrameHeight = 1335;  // twips

}  // namespace

int pictureOptionsRoom()
{
    return tw(kFrameHeight) + tw(120);
}

void addPictureOptions(QDialog *options, SelectorPictures *pictures)
{
    // The frame goes where the window's buttons begin; they move down below it.
    const QList<QPushButton *> buttons = options->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly);
    // Direct children alone are looked at, since a button inside a group box has its y measured
    // from that box. If there are none, the group goes to the bottom of the dialog.
    int top = options->height();
    for (const QPushButton *b : buttons)
        top = qMin(top, b->y());
    const int height = tw(kFrameHeight);
    const int room = pictureOptionsRoom();

    // With top at 350 and a room of 97, a button at 350 moves to 447 and a box starting at 264
    // stays. Nested controls travel with their parent.
    for (QWidget *child : options->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (child->y() >= top)
            child->move(child->x(), child->y() + room);
    options->setFixedSize(options->width(), options->height() + room);

    auto *frame = new QGroupBox(QStringLiteral("Pictures in lists"), options);
    frame->setObjectName(QStringLiteral("FramePictures"));
    frame->setFont(kitFont());
    frame->setGeometry(tw(240), top - tw(105), options->width() - 2 * tw(240), height);

    auto *shown = new QCheckBox(QStringLiteral("Show a picture of each set beside its name"), frame);
    shown->setObjectName(QStringLiteral("m_pictures"));
    shown->setGeometry(twRect(240, 300, 5535, 300));
    // Set before the connection below, so showing the present state does not call setShown.
    shown->setChecked(pictures->shown());
    fitCheckBox(shown);
    QObject::connect(shown, &QCheckBox::toggled, pictures, &SelectorPictures::setShown);

    auto *size = new QLabel(cacheText(pictures->pictures()->cacheBytes()), frame);
    size->setObjectName(QStringLiteral("l_picturecache"));
    size->setGeometry(twRect(240, 780, 3800, 300));
    fitLabel(size);
    QObject::connect(pictures->pictures(), &pictures::EntryPictures::cacheBytesChanged, size,
                     [size](qint64 bytes) { size->setText(cacheText(bytes)); });

    auto *empty = new QPushButton(QStringLiteral("Empty"), frame);
    empty->setObjectName(QStringLiteral("cmd_emptypictures"));
    empty->setGeometry(twRect(4200, 720, 1575, 405));
    empty->setToolTip(QStringLiteral("Removes the pictures kept on disk; they are drawn again when a list shows them."));
    empty->setAutoDefault(false);
    QObject::connect(empty, &QPushButton::clicked, pictures->pictures(), &pictures::EntryPictures::emptyCache);

    // Counted afresh each time the window opens.
    struct OnShow : QObject {
        // A bare pointer used at every showing, so the object must outlive the dialog's use.
        SelectorPictures *pictures;
        OnShow(QObject *parent, SelectorPictures *p) : QObject(parent), pictures(p) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Show)
                pictures->pictures()->countCache();
            // False lets the event go on to the dialog, whose own show handling still has to run.
            return false;
        }
    };
    // The frame owns the filter and deletes it along with itself.
    options->installEventFilter(new OnShow(frame, pictures));
    giveAccessKeys(options);
}

}  // namespace kt::ui
