#pragma once
// Pictures of the exit window, painted at run time: its background (an explosion, a
// figure with a shotgun, the words CHANGES APPLIED! and READY TO RUN VTM over a grey
// band) and its three button faces.

#include <QAbstractButton>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

namespace kt::ui::flow {

// The exit window's whole background at the given size (601 x 477 pixels in use).
QPixmap exitBackground(QSize size);

// Where the grey band starts, in pixels from the top, for a background of `height`.
int exitBandTop(int height);

// The letter size (pixels) at which every one of `texts` fits on a face of `size`.
int fitPixelSize(const QStringList &texts, QSize size);

// A button face: `text` in white bold italic on grey, raised or pressed in. A
// `pixelSize` of 0 fits the letters to the face. An "&" underlines the letter after it
// (an access key); "&&" shows one "&".
QPixmap buttonFace(const QString &text, QSize size, bool pressed = false, bool hovered = false, int pixelSize = 0);

// A button that shows a painted face instead of a caption: its text is drawn on the face,
// the access key's letter underlined.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    PictureButton(const QString &faceText, QWidget *parent = nullptr);
    // The face's words as shown (an access key's "&" taken out).
    QString faceText() const;
    QSize sizeHint() const override;
    // Buttons that belong together share one letter size; 0 fits each on its own.
    void setFacePixelSize(int pixels) { m_pixelSize = pixels; update(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    bool m_hover = false;
    int m_pixelSize = 0;
};

}  // namespace kt::ui::flow
