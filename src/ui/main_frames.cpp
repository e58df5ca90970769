// The main window's weapon tabs and its frames of selectors and labels, and how they
// show the board.

#include "main_window.h"
#include "selector_pictures.h"

#include "catalogue/catalogue.h"
#include "fit.h"
#include "look.h"
#include "main_controls.h"
#include "picture_store.h"
#include "set_menu.h"
#include "platform/sound.h"
#include "audio/sounds.h"
#include "state/unapplied.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <iterator>

namespace kt::ui {

using namespace main_parts;
using namespace audio;

// Builds a picture tab per weapon and, per weapon class, a frame of model rows and, where the
// class has sound slots, one of sound rows, then keeps them in step with the board and the
// pointer. The two builders fill m_classes, m_lit, m_selectors and m_labels, which the other
// methods look up by tab key or slot index. A pick in a selector goes to the board unless
// m_syncing is set, and board changes return through showBoardSelection. Both builders have to run
// before a tab is clicked, since tabClick and hideOtherFrames use the model frame pointers
// unchecked.
void MainWindow::buildTabs(QWidget *client)
{
    for (const TabPlace &t : kTabs) {
        const QString key = QLatin1String(t.key);
        auto *tab = new TabPicture(client);
        tab->setObjectName(QLatin1String("h_") + key);
        tab->setGeometry(twRect(t.left, t.top, 1920, 1260));
        connect(tab, &TabPicture::hovered, this, [this, key] { tabHover(key); });
        connect(tab, &TabPicture::clicked, this, [this, key] { tabClick(key); });
        // An arrow key moves the stop and the focus to the neighbour, whose frames still wait for
        // Space, Enter or a click.
        connect(tab, &TabPicture::stepped, this, [this, key](int by) { moveTabStop(stepTab(key, by), true); });
        m_classes[key].tab = tab;
        m_lit[key] = false;
    }
}

QString MainWindow::stepTab(const QString &key, int by)
{
    constexpr int n = int(std::size(kTabs));
    int at = 0;
    while (at < n && key != QLatin1String(kTabs[at].key))
        ++at;
    // The remainder of a negative number is negative in C++, so n is added before the second
    // remainder. From knife, place 0, a step of -1 gives -1 and then 9, which is m4; from m4 a
    // step of 1 gives 10 % 10 = 0, knife again. A key missing from kTabs leaves at at 10, so a
    // step of 1 ends on beretta.
    return QLatin1String(kTabs[((at + by) % n + n) % n].key);
}

// With focus set, key has to name a built tab, since its pointer is used unchecked. The reason
// matters too: TabPicture lights up on gaining the focus only for the Tab and Backtab reasons.
void MainWindow::moveTabStop(const QString &key, bool focus, Qt::FocusReason reason)
{
    // buildFrames creates entries in m_classes as well, so an entry without a tab is skipped.
    for (auto it = m_classes.begin(); it != m_classes.end(); ++it)
        if (it->tab)
            it->tab->setFocusPolicy(it.key() == key ? Qt::TabFocus : Qt::NoFocus);
    m_tabStop = key;
    if (focus)
        m_classes[key].tab->setFocus(reason);
}

void MainWindow::cycleTabs(int by)
{
    const QString key = stepTab(m_selectedTab, by);
    // The switch comes first, so the tests below see the focus as the hidden frames left it. They
    // also hold when no widget has the focus or when it is outside this window.
    tabClick(key);
    // The focus follows when it sat on the tabs or on a control the switch hid.
    QWidget *focus = QApplication::focusWidget();
    const bool onTabs = qobject_cast<TabPicture *>(focus) != nullptr;
    moveTabStop(key, onTabs || !focus || !focus->isVisibleTo(this) || !isAncestorOf(focus));
}

void MainWindow::buildFrames(QWidget *client)
{
    m_selectors = QList<QComboBox *>(Board::kSlotCount, nullptr);
    m_labels = QList<QLabel *>(Board::kSlotCount, nullptr);

    const auto addSelector = [this](QWidget *parent, const Slot *slot, QRect geometry) {
        auto *combo = new Selector(parent);
        combo->setObjectName(slot->selectorName());
        combo->setGeometry(geometry);
        const int index = slot->index;
        showSlotEntries(combo, index);
        m_selectorPictures->attach(combo, *slot);
        connect(combo->search(), &SelectorSearch::chosen, this, [this, index](int i) {
            if (!m_syncing)
                m_session.board->select(index, i);
        });
        m_selectors[index] = combo;
        if (!m_setMenu)
            m_setMenu = new SetMenu(m_session, this);
        m_setMenu->watch(combo, index);
    };
    const auto addLabel = [this](QWidget *parent, const Slot *slot, QRect geometry) {
        auto *label = new QLabel(parent);
        label->setObjectName(slot->labelName());
        label->setTextFormat(Qt::PlainText);  // set names are shown as typed
        label->setGeometry(geometry);
        m_labels[slot->index] = label;
    };

    for (const WeaponClass &c : classes()) {
        const FramePlace place = framePlace(c.tabKey);
        ClassControls &controls = m_classes[c.tabKey];

        QFrame *models = frame(client, c.modelFrameName(),
                               twRect(kFrameLeft, kModelFrameTop, kModelFrameWidth, place.modelHeight));
        controls.modelFrame = models;
        int row = 0, playerTop = -1;
        QList<int> subTops;
        for (const Slot *slot : c.modelSlots()) {
            const int top = 360 + 360 * row++;
            const bool sub = slot->code == SlotCode::PS || slot->code == SlotCode::PNV;
            const int left = sub ? 720 : 360;
            if (slot->code == SlotCode::P)
                playerTop = top;
            if (sub)
                subTops << top;
            caption(models, QLatin1String("cap_") + slotCodeText(slot->code) + c.classCode, slotCaption(slot->code),
                    twRect(left, top, 2000 - left, 255));
            addLabel(models, slot, twRect(2040, top, 2535, 255));
            addSelector(models, slot, twRect(4680, top - 60, 2535, 315));
        }
        if (playerTop >= 0 && !subTops.isEmpty()) {
            // Connector lines tie the sub-rows to the player model.
            const int x = tw(480), y0 = tw(playerTop + 240), y1 = tw(subTops.last() + 120);
            blackLine(models, QRect(x, y0, 2, y1 - y0 + 2));
            for (int top : subTops)
                blackLine(models, QRect(x, tw(top + 120), tw(720) - x, 2));
        }
        models->setVisible(c.tabKey == QLatin1String("knife"));

        const QList<const Slot *> sounds = c.soundSlots();
        if (!sounds.isEmpty()) {
            QFrame *soundFrame =
                frame(client, c.soundFrameName(), twRect(kFrameLeft, place.soundTop, place.soundWidth, place.soundHeight));
            controls.soundFrame = soundFrame;
            const bool twoRows = sounds.size() == 2;
            int row = 0;
            for (const Slot *slot : sounds) {
                const int top = 360 + 360 * row;
                caption(soundFrame, QLatin1String("cap_") + slotCodeText(slot->code) + c.classCode,
                        slotCaption(slot->code), twRect(240, top, 1760, 255));
                addLabel(soundFrame, slot, twRect(2040, top, 2535, 255));
                addSelector(soundFrame, slot, twRect(4680, twoRows ? 240 + 360 * row : 300, 2535, 315));
                auto *play = new QPushButton(soundFrame);
                play->setObjectName(slot->previewButtonName());
                play->setGeometry(twRect(7320, twoRows ? 240 + 360 * row : 280, 350, 350));
                play->setIcon(picture(QStringLiteral("speaker")));
                play->setIconSize(QSize(16, 16));
                play->setToolTip(QStringLiteral("Play"));
                const int index = slot->index;
                connect(play, &QPushButton::clicked, this, [this, index] { previewClick(index); });
                ++row;
            }
            soundFrame->hide();
        }
    }
}

// ---------------------------------------------------------------- the board on screen

void MainWindow::showSlotEntries(QComboBox *combo, int slot)
{
    // The list shows the board's model of the slot: an entry the board adds arrives as
    // one row at its place. The list keeps its current item on its entry as rows come
    // in, and picks the first row of a list that was empty; the board alone decides the
    // selection, so nothing the list does meanwhile goes back to it, and once the row is
    // in the list shows the board's selection.
    // The list shows them through the filter that typing sets, which is the board's
    // list row for row while nothing is typed.
    SlotEntries *entries = m_session.board->model(slot);
    static_cast<Selector *>(combo)->search()->setEntries(entries);
    const auto hold = [this] { m_syncing = true; };
    const auto follow = [this, slot] {
        m_syncing = false;
        showBoardSelection(slot);
    };
    connect(entries, &QAbstractItemModel::rowsAboutToBeInserted, this, hold);
    connect(entries, &QAbstractItemModel::rowsInserted, this, follow);
    connect(entries, &QAbstractItemModel::modelAboutToBeReset, this, hold);
    connect(entries, &QAbstractItemModel::modelReset, this, follow);
    // A set renamed or removed moves or removes its row.
    connect(entries, &QAbstractItemModel::rowsAboutToBeMoved, this, hold);
    connect(entries, &QAbstractItemModel::rowsMoved, this, follow);
    connect(entries, &QAbstractItemModel::rowsAboutToBeRemoved, this, hold);
    connect(entries, &QAbstractItemModel::rowsRemoved, this, follow);
}

void MainWindow::showBoardSelection(int slot)
{
    showUnapplied(slot);
    QComboBox *combo = m_selectors.value(slot);
    if (!combo)
        return;
    m_syncing = true;
    static_cast<Selector *>(combo)->search()->showEntry(m_session.board->selectedIndex(slot));
    m_syncing = false;
}

void MainWindow::showBoardLabel(int slot)
{
    QLabel *label = m_labels.value(slot);
    if (!label)
        return;
    const Rgb c = rgbOf(m_session.board->colour(slot));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(c.r, c.g, c.b));
    label->setPalette(pal);
    showUnapplied(slot);
}

void MainWindow::showUnapplied(int slot)
{
    // The label keeps the colour of what is installed; a choice not applied yet adds, in
    // italics, an arrow and what Apply would install. The class's tab carries a mark.
    const Board &board = *m_session.board;
    if (QLabel *label = m_labels.value(slot)) {
        const bool open = isUnapplied(board, slot);
        QFont font = label->font();
        if (font.italic() != open) {
            font.setItalic(open);
            label->setFont(font);
        }
        label->setText(elideWithTip(label, pendingCaption(board, slot), label->width()));
    }
    const Slot &s = allSlots()[slot];
    if (TabPicture *tab = m_classes.value(s.cls->tabKey).tab) {
        bool marked = false;
        for (const Slot *other : s.cls->modelSlots() + s.cls->soundSlots())
            marked = marked || isUnapplied(board, other->index);
        tab->setMarked(marked);
    }
    if (auto *revert = findChild<QAction *>(QStringLiteral("m_revert")))
        revert->setEnabled(!unappliedSlots(board).isEmpty());
}

// ---------------------------------------------------------------- tabs

void MainWindow::tabClick(const QString &key)
{
    auto it = m_classes.find(key);
    if (it == m_classes.end())
        return;
    it->modelFrame->show();
    if (it->soundFrame)
        it->soundFrame->show();
    m_side->setPixmap(picture(QLatin1String("l33t_") + key));
    m_headline->setPixmap(picture(QLatin1String("hl_") + key));
    m_selectedTab = key;
    if (m_tabStop != key && !qobject_cast<TabPicture *>(QApplication::focusWidget()))
        moveTabStop(key, false);
    hideOtherFrames(key);
}

// Goes through all classes instead of only the tab just left, so the result does not depend on
// what was visible before.
void MainWindow::hideOtherFrames(const QString &key)
{
    for (const WeaponClass &c : classes()) {
        if (c.tabKey == key)
            continue;
        const ClassControls &controls = m_classes[c.tabKey];
        controls.modelFrame->hide();
        if (controls.soundFrame)
            controls.soundFrame->hide();
    }
}

void MainWindow::tabHover(const QString &key)
{
    auto it = m_classes.find(key);
    if (it == m_classes.end() || m_lit.value(key))
        return;  // lit already: every further move over the tab costs nothing
    it->tab->setPixmap(picture(QLatin1String("a_") + key));
    m_lit[key] = true;
    playEmbeddedSound(kSwitchSound);
    dimOtherTabs(key);
}

void MainWindow::dimOtherTabs(const QString &key)
{
    for (const WeaponClass &c : classes()) {
        if (c.tabKey == key || !m_lit.value(c.tabKey))
            continue;
        m_classes[c.tabKey].tab->setPixmap(picture(QLatin1String("n_") + c.tabKey));
        m_lit[c.tabKey] = false;
    }
}

// No tab in kTabs has the key "null", so none is spared and whatever is lit goes dark.
void MainWindow::windowHover() { dimOtherTabs(QStringLiteral("null")); }

}  // namespace kt::ui
