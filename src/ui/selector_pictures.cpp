/*
 * Paints a small picture left of each name in the selectors' open lists, under one switch for all
 * of them. A delegate per list asks the shared EntryPictures service for a picture by name, paints
 * a grey frame while there is none, and repaints when the service signals pictureReady.
 * SelectorPictures owns that service, remembers the attached selectors and passes a changed switch
 * or program folder on to their delegates. The switch is a line of text beside the cache, read
 * again whenever the program folder changes. A selector needs its final list view before it is
 * attached, because the delegate keeps a pointer to that view.
 */
#include "ui/selector_pictures.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "ui/look.h"
#include "ui/preview_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QPainter>
#include <QSaveFile>
#include <QToolTip>

namespace kt::ui {

namespace {

constexpr int kGap = 4;  // around the picture
const QString kOptionsFile = QStringLiteral("pictures.ini");
const QByteArray kShownLine = "pictures=";

// P is joined as it stands, so it has to end in a separator already.
QString optionsPath(const QString &P)
{
    return P + pictures::kCacheFolderName + kSep + kOptionsFile;
}

}  // namespace

// ---------------------------------------------------------------- the delegate

EntryPictureDelegate::EntryPictureDelegate(const Slot &slot, const QString &programFolder,
                                           pictures::EntryPictures *pictures, QAbstractItemView *view)
    : QStyledItemDelegate(view), m_slot(slot), m_P(programFolder), m_pictures(pictures), m_view(view)
{
    // Which entry became ready is not looked at: the whole viewport is repainted and each visible
    // row asks for its picture again. A closed list needs no repaint, as its rows ask when they
    // are next painted.
    connect(pictures, &pictures::EntryPictures::pictureReady, this, [this] {
        if (m_shown && m_view->isVisible())
            m_view->viewport()->update();
    });
}

QString EntryPictureDelegate::fileOf(const Slot &slot, const QString &P, const QString &text)
{
    return previewPath(P, slot, text);
}

// The row sizes depend on m_shown, so the view has to lay its rows out again after a change. A new
// delegate starts as shown, so attach's call with true returns at once.
void EntryPictureDelegate::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit sizeHintChanged(QModelIndex());
    m_view->doItemsLayout();
}

QSize EntryPictureDelegate::pixelSize() const
{
    // Pictures are drawn in device pixels to stay sharp: at a ratio of 1.5 a side of 40 would be
    // asked for as 60.
    const qreal ratio = m_view->devicePixelRatioF();
    return QSize(qRound(pictures::kPictureSize.width() * ratio), qRound(pictures::kPictureSize.height() * ratio));
}

pictures::EntryPicture EntryPictureDelegate::pictureOf(const QString &text, bool ahead) const
{
    // Without the service, a name or a program folder there is no file to draw from. The empty
    // result is painted as the plain frame.
    if (!m_pictures || text.isEmpty() || m_P.isEmpty())
        return {};
    // The callback takes the slot by address but the folder and name by value, so it does not
    // depend on this delegate or on a later change of its folder. The Slot itself must outlive
    // every call of it.
    const Slot *slot = &m_slot;
    const QString P = m_P;
    return m_pictures->picture(text, m_slot.isSound() ? pictures::PictureKind::Sound : pictures::PictureKind::Model,
                               pixelSize(), [slot, P, text] { return fileOf(*slot, P, text); }, ahead);
}

QSize EntryPictureDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (!m_shown)
        return size;
    // One gap on each side of the picture: with a gap of 4 the row becomes 8 wider than name and
    // picture together, and at least 8 higher than the picture.
    return QSize(size.width() + pictures::kPictureSize.width() + 2 * kGap,
                 qMax(size.height(), pictures::kPictureSize.height() + 2 * kGap));
}

void EntryPictureDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!m_shown) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The panel goes over the full row first, so that the selection colour also lies behind the
    // picture.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const QSize logical = pictures::kPictureSize;
    const QRect frame(opt.rect.left() + kGap, opt.rect.top() + (opt.rect.height() - logical.height()) / 2,
                      logical.width(), logical.height());
    const pictures::EntryPicture picture = pictureOf(opt.text);
    // The rows about to be seen are drawn next, behind those on screen.
    const QModelIndex below = index.siblingAtRow(index.row() + qMax(1, m_view->height() / qMax(1, opt.rect.height())));
    // In a view 300 high with rows of 30, painting row 5 asks ahead for row 15. Past the last row
    // the index is invalid and nothing is asked; the inner qMax keeps a row of height 0 from
    // dividing by zero.
    if (below.isValid())
        pictureOf(below.data().toString(), true);

    if (!picture.image.isNull()) {
        QImage image = picture.image;
        // The ratio comes from the image's own width, so it fills the frame whatever scale it was
        // drawn for: 60 pixels in a frame 40 wide give 1.5. Setting it on the local copy leaves
        // the service's image as it was.
        image.setDevicePixelRatio(qreal(image.width()) / logical.width());
        painter->drawImage(frame.topLeft(), image);
    } else {
        painter->save();
        painter->setPen(QColor(150, 150, 150));
        painter->setBrush(QColor(224, 224, 224));
        // A one pixel outline reaches one pixel beyond the rectangle at the right and bottom,
        // hence the -1.
        painter->drawRect(frame.adjusted(0, 0, -1, -1));
        if (picture.ready) {
            // Cannot be drawn: a neutral mark, the reason in the tool tip.
            painter->setRenderHint(QPainter::Antialiasing);
            const QPointF c = QRectF(frame).center();
            const qreal r = logical.height() / 4.0;
            painter->setPen(QPen(QColor(128, 128, 128), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawEllipse(c, r, r);
            // 0.7 is close to the cosine of 45 degrees, so the stroke ends on the circle.
            painter->drawLine(c + QPointF(-r * 0.7, r * 0.7), c + QPointF(r * 0.7, -r * 0.7));
        }
        painter->restore();
    }

    QStyleOptionViewItem text(opt);
    text.rect.setLeft(frame.right() + 1 + kGap);
    text.showDecorationSelected = false;
    text.state &= ~QStyle::State_HasFocus;
    text.backgroundBrush = Qt::NoBrush;
    // The panel is painted already; only the name goes on it.
    text.features &= ~QStyleOptionViewItem::Alternate;
    painter->save();
    painter->setPen(opt.state & QStyle::State_Selected ? opt.palette.color(QPalette::HighlightedText)
                                                       : opt.palette.color(QPalette::Text));
    painter->setFont(opt.font);
    const QString shown = opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, text.rect.width() - kGap);
    painter->drawText(text.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter->restore();
}

// False means that no tip was shown here. Over the picture the tip gives the reason for a failed
// drawing, beside it the full name.
bool EntryPictureDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    if (!m_shown || event->type() != QEvent::ToolTip || !index.isValid())
        return false;
    const QRect rect = option.rect.isValid() ? option.rect : view->visualRect(index);
    // Unlike the painted frame, this one spans the whole row height, so the strips above and below
    // the picture count as picture too.
    const QRect frame(rect.left() + kGap, rect.top(), pictures::kPictureSize.width(), rect.height());
    const QString text = index.data().toString();
    const pictures::EntryPicture picture = pictureOf(text);
    if (frame.contains(event->pos())) {
        if (!picture.ready || picture.problem.isEmpty())
            return false;
        QToolTip::showText(event->globalPos(), picture.problem, view->viewport(), frame);
        return true;
    }
    // Beside the picture the name has less room: one cut short shows whole in its tip.
    const QRect name = rect.adjusted(pictures::kPictureSize.width() + 3 * kGap, 0, -kGap, 0);
    if (view->fontMetrics().horizontalAdvance(text) <= name.width())
        return false;
    QToolTip::showText(event->globalPos(), plainToolTip(text), view->viewport(), name);
    return true;
}

// ---------------------------------------------------------------- every selector

SelectorPictures::SelectorPictures(const QString &programFolder, QObject *parent)
    : QObject(parent),
      m_P(programFolder),
      m_pictures(new pictures::EntryPictures(programFolder + pictures::kCacheFolderName + kSep, this))
{
    readSwitch();
}

void SelectorPictures::readSwitch()
{
    // Pictures are on unless a file says otherwise, so a missing folder or file leaves them shown.
    m_shown = true;
    if (m_P.isEmpty())
        return;
    // Only the value 0 turns them off, and the last matching line wins. Trimming also drops the
    // carriage return of a file with Windows line ends.
    QFile file(optionsPath(m_P));
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.trimmed().startsWith(kShownLine))
                m_shown = line.trimmed().mid(kShownLine.size()) != "0";
}

void SelectorPictures::setProgramFolder(const QString &programFolder)
{
    if (programFolder == m_P)
        return;
    m_P = programFolder;
    // Read before the delegates are told, so they get the new folder's switch. It sets m_shown
    // directly, without setShown, and so writes nothing back.
    readSwitch();
    m_pictures->setCacheFolder(m_P + pictures::kCacheFolderName + kSep);
    for (const QPointer<QComboBox> &combo : std::as_const(m_combos))
        if (EntryPictureDelegate *d = delegateOf(combo)) {
            d->setProgramFolder(m_P);
            d->setShown(m_shown);
            fitList(combo);
        }
}

void SelectorPictures::attach(QComboBox *combo, const Slot &slot)
{
    // The view is the delegate's parent, so the two go together.
    auto *delegate = new EntryPictureDelegate(slot, m_P, m_pictures, combo->view());
    combo->setItemDelegate(delegate);
    delegate->setShown(m_shown);
    fitList(combo);
    m_combos.append(combo);
}

void SelectorPictures::fitList(QComboBox *combo) const
{
    // The open list is wider than its box by the picture, so the names keep their room.
    combo->view()->setMinimumWidth(m_shown ? combo->width() + pictures::kPictureSize.width() + 2 * kGap : 0);
}

EntryPictureDelegate *SelectorPictures::delegateOf(const QComboBox *combo) const
{
    // Null for a selector that has been destroyed (its QPointer is empty) or that has been given
    // another kind of delegate; the callers skip those.
    return combo ? qobject_cast<EntryPictureDelegate *>(combo->itemDelegate()) : nullptr;
}

void SelectorPictures::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    for (const QPointer<QComboBox> &combo : std::as_const(m_combos))
        if (EntryPictureDelegate *d = delegateOf(combo)) {
            d->setShown(shown);
            fitList(combo);
        }
    // Kept beside the cache, which the program alone uses.
    const QString path = optionsPath(m_P);
    if (!m_P.isEmpty() && QDir().mkpath(m_P + pictures::kCacheFolderName)) {
        // QSaveFile replaces the old file only on commit, so a failed write keeps the earlier
        // switch. The file is written whole, with this one line. Without a program folder nothing
        // is saved, and the folder's own switch takes over once it is set.
        QSaveFile save(path);
        if (save.open(QIODevice::WriteOnly)) {
            save.write(kShownLine + (shown ? "1" : "0") + '\n');
            save.commit();
        }
    }
}

}  // namespace kt::ui
