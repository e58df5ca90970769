// The main window's form at a zoom: smaller than its layout on a screen too small
// for it, with fonts and pictures drawn afresh at that size.

#include "main_window.h"

#include "catalogue/catalogue.h"
#include "fit.h"
#include "main_controls.h"
#include "picture_store.h"
#include "screen_fit.h"

#include <QLabel>
#include <QPushButton>

namespace kt::ui {

using namespace main_parts;

QPixmap MainWindow::picture(const QString &name) const
{
    return PictureStore::picture(name, m_zoom);
}

void MainWindow::setZoom(qreal zoom)
{
    if (qAbs(zoom - m_zoom) < 0.001 || !m_client)
        return;
    m_zoom = zoom;
    zoomForm(m_client, zoom);
    for (auto it = m_classes.cbegin(); it != m_classes.cend(); ++it)
        if (it->tab)
            it->tab->setPixmap(picture((m_lit.value(it.key()) ? QLatin1String("a_") : QLatin1String("n_")) + it.key()));
    m_side->setPixmap(picture(QLatin1String("l33t_") + m_selectedTab));
    m_headline->setPixmap(picture(QLatin1String("hl_") + m_selectedTab));
    const QPixmap apply = picture(QStringLiteral("apply"));
    m_apply->setIcon(apply);
    m_apply->setIconSize(apply.deviceIndependentSize().toSize());
    for (const Slot &s : allSlots())
        if (s.isSound())
            if (auto *play = m_client->findChild<QPushButton *>(s.previewButtonName())) {
                play->setIcon(picture(QStringLiteral("speaker")));
                play->setIconSize((QSizeF(16, 16) * zoom).toSize());
            }
    // Texts cut to their boxes are cut afresh; the hint narrows where the smaller font
    // runs wider.
    for (int i = 0; i < Board::kSlotCount; ++i)
        showBoardLabel(i);
    if (m_hint)
        fitLabel(m_hint);
}

}  // namespace kt::ui
