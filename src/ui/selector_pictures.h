#pragma once
// Pictures beside the entries of the selectors' open lists: each entry's model drawn
// (or its set's own picture, or its sound's waveform) by the pictures room on its own
// worker, painted at the screen's pixel ratio left of the name. An entry still being
// drawn shows an empty frame; one whose file cannot be drawn shows a neutral mark, and
// its tool tip says why. The delegate reads the entry's name from the index it paints,
// so it works on whatever model the list shows.

#include "pictures/entry_pictures.h"
#include "state/session.h"

#include <QPointer>
#include <QStyledItemDelegate>

class QComboBox;

namespace kt {
struct Slot;
}

namespace kt::ui {

class EntryPictureDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    EntryPictureDelegate(const Slot &slot, const QString &programFolder, pictures::EntryPictures *pictures,
                         QAbstractItemView *view);

    // Off: the list is a plain list of names again.
    void setShown(bool shown);
    void setProgramFolder(const QString &programFolder) { m_P = programFolder; }
    bool shown() const { return m_shown; }

    // The picture known for the entry `text` at the view's pixel ratio (asked for when
    // not known yet).
    pictures::EntryPicture pictureOf(const QString &text, bool ahead = false) const;
    // The file an entry's picture is drawn from; it may look at the disk ("-- Original --").
    static QString fileOf(const Slot &slot, const QString &programFolder, const QString &text);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    QSize pixelSize() const;
    const Slot &m_slot;
    QString m_P;
    QPointer<pictures::EntryPictures> m_pictures;
    QAbstractItemView *m_view;
    bool m_shown = true;
};

// The pictures of every selector of a window: the service that draws them and the
// switch that shows or hides them, kept in {P}.thumbnails/pictures.ini.
class SelectorPictures : public QObject {
    Q_OBJECT
public:
    SelectorPictures(const QString &programFolder, QObject *parent = nullptr);

    // The program folder, once start-up knows it (the window is made before): the
    // switch is read from it and the pictures are kept in it.
    void setProgramFolder(const QString &programFolder);

    // Gives the selector of `slot` pictures in its open list.
    void attach(QComboBox *combo, const Slot &slot);
    pictures::EntryPictures *pictures() const { return m_pictures; }
    EntryPictureDelegate *delegateOf(const QComboBox *combo) const;

    bool shown() const { return m_shown; }
    void setShown(bool shown);

private:
    void readSwitch();
    void fitList(QComboBox *combo) const;
    QString m_P;
    pictures::EntryPictures *m_pictures;
    QList<QPointer<QComboBox>> m_combos;
    bool m_shown = true;
};

}  // namespace kt::ui
