#pragma once
// The picture store: every picture the windows show, painted in code and looked up
// by name. The form `container` stands for the store in the window list (it is never
// shown); the pictures themselves are available without it.
//
// Names: n_{key}, a_{key} (tab normal and lit, 1920x1260 twips), hl_{key} (headline,
// 5760x480), l33t_{key} (side picture, 2790x7230) for the ten tab keys, and
//   apply    the Apply button's picture (2055x735)
//   speaker  the loudspeaker of the preview buttons (fits a 350x350 button)
//   splash   the start-up picture (6030x3840)
//   close    the options window's close button (1575x495)
//   icon     the program's icon (32x32 pixels)

#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace kt::ui {

// Every tab picture writes its caption in this one font, centred in this box (in the
// picture's layout pixels): inside the margins where neighbouring tabs overlap, so no
// two captions touch.
QFont tabCaptionFont();
QRectF tabCaptionBox();

class PictureStore : public QWidget {
    Q_OBJECT
public:
    explicit PictureStore(QWidget *parent = nullptr);

    // The named picture, painted on first use and kept; a null pixmap for an unknown name.
    static QPixmap picture(const QString &name);
    // The named picture for a window shown at `zoom` times its layout size: painted
    // afresh at that size with as many pixels as the screen shows there, never scaled.
    static QPixmap picture(const QString &name, qreal zoom);
    // Every name the store holds.
    static QStringList names();
    // The program's icon at several sizes.
    static QIcon programIcon();
    // The program's icon painted at `size` x `size` pixels.
    static QPixmap iconPicture(int size);
};

}  // namespace kt::ui
