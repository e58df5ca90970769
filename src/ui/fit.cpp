/*
 * Shrinks a widget's font in steps until its text fits a given room, and changes nothing when it
 * fits already. fitLabel and fitCheckBox work out that room from the widget's current size and
 * hand it to fitFont, so text and size must be set first.
 */
#include "fit.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>

namespace kt::ui {

void fitFont(QWidget *w, const QString &text, QSize room, bool wrap)
{
    const QFont base = w->font();
    const auto fits = [&](const QFont &f) {
        const QFontMetrics fm(f);
        if (!wrap) {
            const QSize need = fm.boundingRect(QRect(0, 0, 100000, 100000), 0, text).size();
            return need.width() <= room.width() && need.height() <= room.height();
        }
        return fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, text).height() <= room.height();
    };
    if (fits(base))
        return;
    for (int stretch : {87, 75}) {
        QFont f = base;
        f.setStretch(stretch);
        if (fits(f)) {
            w->setFont(f);
            return;
        }
    }
    QFont f = base;
    f.setStretch(75);
    // The size goes down only after the narrowest cut has failed: from 8.25 points it tries 8.0,
    // 7.75 and so on to 7.0, which stays set even when the text is still too big.
    for (double pt = base.pointSizeF() - 0.25; pt >= 7.0; pt -= 0.25) {
        f.setPointSizeF(pt);
        if (fits(f))
            break;
    }
    w->setFont(f);
}

void fitLabel(QLabel *label)
{
    fitFont(label, label->text(), label->size(), label->wordWrap());
}

void fitCheckBox(QCheckBox *box)
{
    const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                          box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box) + 4;
    fitFont(box, box->text(), QSize(box->width() - indicator, box->height()), false);
}

}  // namespace kt::ui
