#include "main_window.h"

#include "about_box.h"
#include "busy.h"
#include "apply/restore.h"
#include "loadout_dialog.h"
#include "startup/detection.h"
#include "state/loadout.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "desktop_entry.h"
#include "fit.h"
#include "look.h"
#include "message_box.h"
#include "readme_window.h"
#include "options_window.h"
#include "picture_store.h"
#include "preview_window.h"
#include "platform/delay.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/shellexec.h"
#include "platform/sound.h"
#include "settings/settings.h"
#include "sounds.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolTip>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <iterator>
#include <utility>

namespace kt::ui {

// A weapon tab: a picture that reports pointer moves and clicks. The ten tabs are one
// stop in the Tab order: the tab that holds the stop takes the keyboard focus, the arrow
// keys hand the stop to a neighbour and Space or Enter shows the tab, as a click does.
class TabPicture : public QLabel {
    Q_OBJECT
public:
    explicit TabPicture(QWidget *parent) : QLabel(parent)
    {
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus);
    }
signals:
    void hovered();
    void clicked();
    void stepped(int by);  // an arrow key: the stop moves this many tabs on

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        switch (e->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            emit stepped(-1);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            emit stepped(1);
            break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit clicked();
            break;
        default:
            QLabel::keyPressEvent(e);
            return;
        }
        e->accept();
    }
    // A tab reached with the keyboard lights up as under the pointer.
    void focusInEvent(QFocusEvent *e) override
    {
        QLabel::focusInEvent(e);
        if (e->reason() != Qt::MouseFocusReason)
            emit hovered();
    }
    void paintEvent(QPaintEvent *e) override
    {
        QLabel::paintEvent(e);
        if (!hasFocus())
            return;
        QPainter p(this);
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(rect().adjusted(14, 2, -15, -20));
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        emit hovered();
        e->accept();
    }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        e->accept();
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            emit clicked();
    }
};

namespace {

// The client area: pointer moves over its bare background reach the window.
class Client : public QWidget {
public:
    explicit Client(std::function<void()> bareMove) : m_bareMove(std::move(bareMove)) { setMouseTracking(true); }

protected:
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (!childAt(e->position().toPoint()))
            m_bareMove();
        e->accept();
    }

private:
    std::function<void()> m_bareMove;
};

// Outer size of the window; the window frame the desktop adds takes about this much.
constexpr int kOuterWidth = 12800, kOuterHeight = 9210;
constexpr int kFramePixelsX = 8, kFramePixelsY = 30;

struct TabPlace {
    const char *key;
    int left, top;
};
const TabPlace kTabs[] = {
    {"knife", 3360, 120},   {"beretta", 5280, 120}, {"akimbo", 6840, 120}, {"anaconda", 8760, 120},
    {"mp5", 10440, 120},    {"shotgun", 3140, 1320}, {"hc", 4900, 1320},    {"msg90", 6740, 1320},
    {"50cal", 8640, 1320},  {"m4", 10560, 1320},
};

struct FramePlace {
    int modelHeight;
    int soundTop, soundHeight, soundWidth;  // soundTop 0: no sound frame
};
FramePlace framePlace(const QString &key)
{
    static const QHash<QString, FramePlace> places = {
        {QStringLiteral("knife"), {2055, 0, 0, 0}},         {QStringLiteral("beretta"), {2295, 5780, 1095, 9135}},
        {QStringLiteral("akimbo"), {1575, 0, 0, 0}},        {QStringLiteral("anaconda"), {1935, 5420, 855, 9135}},
        {QStringLiteral("mp5"), {2295, 5780, 1095, 9120}},  {QStringLiteral("shotgun"), {1935, 5420, 855, 9135}},
        {QStringLiteral("hc"), {1935, 5420, 855, 9135}},    {QStringLiteral("msg90"), {2295, 5780, 1095, 9135}},
        {QStringLiteral("50cal"), {2295, 5780, 1095, 9135}}, {QStringLiteral("m4"), {1935, 5420, 855, 9135}},
    };
    return places.value(key);
}

constexpr int kFrameLeft = 3350, kModelFrameTop = 3360, kModelFrameWidth = 9120;

// Rows an open selector shows; more entries scroll.
constexpr int kSelectorRows = 12;

// The application's style, except that an open selector is a list of a fixed number of
// rows below the box. Some styles open it as tall as the screen, over the box, which
// with thousands of sets measures every one of them first.
class SelectorStyle : public QProxyStyle {
public:
    SelectorStyle() : QProxyStyle(QApplication::style()->name()) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QStyle *selectorStyle()
{
    // One for every window, living as long as the application.
    static QPointer<QStyle> style;
    if (!style) {
        style = new SelectorStyle;
        style->setParent(qApp);
    }
    return style;
}

// A selector: a drop-down list without text entry that stays quick with thousands of
// entries. It never measures its entries for a size (its place is fixed); open, it
// shows kSelectorRows rows and a scroll bar, laid out as rows of one height. Typing
// the first letters of a name selects it, open or closed.
class Selector : public QComboBox {
public:
    explicit Selector(QWidget *parent) : QComboBox(parent)
    {
        setEditable(false);
        setStyle(selectorStyle());
        setMaxVisibleItems(kSelectorRows);
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }

    void showPopup() override
    {
        if (auto *list = qobject_cast<QListView *>(view())) {
            list->setUniformItemSizes(true);
            list->setTextElideMode(Qt::ElideRight);
            if (!m_listTips) {
                list->viewport()->installEventFilter(this);
                m_listTips = true;
            }
        }
        QComboBox::showPopup();
    }

protected:
    // A name longer than the box ends in an ellipsis; its tool tip shows it whole.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        painter.drawComplexControl(QStyle::CC_ComboBox, opt);
        opt.currentText = fontMetrics().elidedText(opt.currentText, Qt::ElideRight, fieldWidth(opt));
        painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
    }
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ToolTip) {
            QStyleOptionComboBox opt;
            initStyleOption(&opt);
            showTipIfCut(static_cast<QHelpEvent *>(e)->globalPos(), currentText(), fieldWidth(opt), this);
            return true;
        }
        return QComboBox::event(e);
    }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::ToolTip && watched == view()->viewport()) {
            auto *help = static_cast<QHelpEvent *>(e);
            const QModelIndex index = view()->indexAt(help->pos());
            showTipIfCut(help->globalPos(), index.data().toString(), view()->visualRect(index).width() - 8,
                         view()->viewport());
            return true;
        }
        return QComboBox::eventFilter(watched, e);
    }

private:
    int fieldWidth(const QStyleOptionComboBox &opt) const
    {
        return style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this).width() - 4;
    }
    void showTipIfCut(QPoint at, const QString &text, int width, QWidget *over) const
    {
        if (!text.isEmpty() && fontMetrics().horizontalAdvance(text) > width)
            QToolTip::showText(at, plainToolTip(text), over);
        else
            QToolTip::hideText();
    }

    bool m_listTips = false;
};

// Loadouts the Loadouts menu lists itself; more go to the "More loadouts..." window.
constexpr int kLoadoutsInMenu = 15;
// Widest loadout name in the menu and the hint, in pixels; longer ones are cut.
constexpr int kShownNameWidth = 260;

// Gives each item of `actions` without an access key the first free letter of its text,
// a word's first letter before any other. Keys set by hand stay.
void giveAccessKeys(const QList<QAction *> &actions)
{
    QString used;
    const auto keyOf = [](const QString &text) -> QChar {
        for (int i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != QLatin1Char('&'))
                continue;
            if (text[i + 1] != QLatin1Char('&'))
                return text[i + 1].toLower();
            ++i;  // "&&" is a shown ampersand
        }
        return {};
    };
    for (QAction *a : actions)
        if (const QChar k = keyOf(a->text()); !k.isNull())
            used += k;
    for (QAction *a : actions) {
        const QString text = a->text();
        if (a->isSeparator() || text.isEmpty() || !keyOf(text).isNull())
            continue;
        int pick = -1;
        for (bool wordStartsOnly : {true, false}) {
            for (int i = 0; i < text.size() && pick < 0; ++i) {
                const QChar c = text[i];
                if (c == QLatin1Char('&')) {
                    ++i;  // "&&"
                    continue;
                }
                const bool wordStart = i == 0 || !text[i - 1].isLetterOrNumber();
                if (c.isLetterOrNumber() && (wordStart || !wordStartsOnly) && !used.contains(c.toLower()))
                    pick = i;
            }
            if (pick >= 0)
                break;
        }
        if (pick < 0)
            continue;
        used += text[pick].toLower();
        a->setText(text.left(pick) + QLatin1Char('&') + text.mid(pick));
    }
}

QLabel *caption(QWidget *parent, const QString &name, const QString &text, QRect geometry)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(pal);
    return l;
}

QFrame *blackLine(QWidget *parent, QRect geometry)
{
    auto *line = new QFrame(parent);
    line->setGeometry(geometry);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, Qt::black);
    line->setPalette(pal);
    line->setAutoFillBackground(true);
    return line;
}

QFrame *frame(QWidget *parent, const QString &name, QRect geometry)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameStyle(QFrame::Box | QFrame::Sunken);
    f->setGeometry(geometry);
    return f;
}

}  // namespace

MainWindow::MainWindow(Session &session, QWidget *parent) : QMainWindow(parent), m_session(session)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("VTM Kitrack"));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(PictureStore::programIcon());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, lightGrey());
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    auto *client = new Client([this] { windowHover(); });
    client->setObjectName(QStringLiteral("client"));
    client->setFont(kitFont());
    client->setAutoFillBackground(true);
    setCentralWidget(client);

    m_options = new OptionsWindow(m_session.settings, this);
    m_options->hide();

    // Load step: the window's size, every tab normal, the knife's headline and side picture.
    setFixedSize(tw(kOuterWidth) - kFramePixelsX, tw(kOuterHeight) - kFramePixelsY);

    m_side = new QLabel(client);
    m_side->setObjectName(QStringLiteral("picholder"));
    m_side->setGeometry(twRect(240, 360, 2790, 7320));
    m_side->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_headline = new QLabel(client);
    m_headline->setObjectName(QStringLiteral("headline"));
    m_headline->setGeometry(twRect(5160, 2760, 5760, 480));

    buildTabs(client);
    buildFrames(client);

    auto *hint = new QLabel(QStringLiteral("Switch between the tabs to select and change your custom models. When "
                                           "you're done, press \"Apply\" to make changes permanent."),
                            client);
    hint->setObjectName(QStringLiteral("l_text"));
    m_hintText = hint->text();
    hint->setGeometry(twRect(4320, 7080, 5760, 435));
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    fitLabel(hint);

    m_apply = new QPushButton(client);
    m_apply->setObjectName(QStringLiteral("cmd_apply"));
    m_apply->setGeometry(twRect(6120, 7680, 2055, 735));
    const QPixmap applyPic = PictureStore::picture(QStringLiteral("apply"));
    m_apply->setIcon(applyPic);
    m_apply->setIconSize(applyPic.deviceIndependentSize().toSize());
    connect(m_apply, &QPushButton::clicked, this, &MainWindow::cmd_apply_Click);

    m_dirlist = new QListWidget(client);
    m_dirlist->setObjectName(QStringLiteral("dirlist"));
    m_dirlist->setSortingEnabled(true);
    m_dirlist->hide();
    m_sndlist = new QListWidget(client);
    m_sndlist->setObjectName(QStringLiteral("sndlist"));
    m_sndlist->hide();

    buildMenus();
    setAcceptDrops(true);

    // The keyboard: Ctrl+Tab and Ctrl+Shift+Tab switch tabs from anywhere in the window;
    // F10 opens the menu bar. Enter presses a focused button.
    const auto shortcut = [this](const QList<QKeySequence> &keys, std::function<void()> act) {
        for (const QKeySequence &k : keys) {
            auto *s = new QShortcut(k, this);
            s->setContext(Qt::WindowShortcut);
            connect(s, &QShortcut::activated, this, act);
        }
    };
    shortcut({QKeySequence(Qt::CTRL | Qt::Key_Tab)}, [this] { cycleTabs(1); });
    shortcut({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)},
             [this] { cycleTabs(-1); });
    shortcut({QKeySequence(Qt::Key_F10)}, [this] {
        if (!menuBar()->actions().isEmpty())
            menuBar()->setActiveAction(menuBar()->actions().first());
    });
    m_apply->setAutoDefault(true);
    for (QPushButton *b : client->findChildren<QPushButton *>())
        b->setAutoDefault(true);

    for (const TabPlace &t : kTabs)
        m_classes[QLatin1String(t.key)].tab->setPixmap(PictureStore::picture(QLatin1String("n_") + QLatin1String(t.key)));
    m_headline->setPixmap(PictureStore::picture(QStringLiteral("hl_knife")));
    m_side->setPixmap(PictureStore::picture(QStringLiteral("l33t_knife")));
    m_selectedTab = QStringLiteral("knife");
    moveTabStop(m_selectedTab, false);

    Board *board = m_session.board;
    connect(board, &Board::selectionChanged, this, &MainWindow::showBoardSelection);
    connect(board, &Board::labelChanged, this, &MainWindow::showBoardLabel);
    for (int i = 0; i < Board::kSlotCount; ++i) {
        showBoardSelection(i);
        showBoardLabel(i);
    }

    // Centred on the screen.
    centreOnScreen(this, QSize(tw(kOuterWidth), tw(kOuterHeight)));
}

MainWindow::~MainWindow() = default;

void MainWindow::buildTabs(QWidget *client)
{
    for (const TabPlace &t : kTabs) {
        const QString key = QLatin1String(t.key);
        auto *tab = new TabPicture(client);
        tab->setObjectName(QLatin1String("h_") + key);
        tab->setGeometry(twRect(t.left, t.top, 1920, 1260));
        connect(tab, &TabPicture::hovered, this, [this, key] { tabHover(key); });
        connect(tab, &TabPicture::clicked, this, [this, key] { tabClick(key); });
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
    return QLatin1String(kTabs[((at + by) % n + n) % n].key);
}

void MainWindow::moveTabStop(const QString &key, bool focus)
{
    for (auto it = m_classes.begin(); it != m_classes.end(); ++it)
        if (it->tab)
            it->tab->setFocusPolicy(it.key() == key ? Qt::TabFocus : Qt::NoFocus);
    m_tabStop = key;
    if (focus)
        m_classes[key].tab->setFocus(Qt::TabFocusReason);
}

void MainWindow::cycleTabs(int by)
{
    const QString key = stepTab(m_selectedTab, by);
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
        connect(combo, &QComboBox::currentIndexChanged, this, [this, index](int i) {
            if (!m_syncing)
                m_session.board->select(index, i);
        });
        m_selectors[index] = combo;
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
                play->setIcon(PictureStore::picture(QStringLiteral("speaker")));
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

void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    QMenu *menu = bar->addMenu(QStringLiteral("Menu"));
    menu->setObjectName(QStringLiteral("m_menu"));
    QAction *add = menu->addAction(QStringLiteral("Add sets..."));
    add->setObjectName(QStringLiteral("m_add"));
    connect(add, &QAction::triggered, this, &MainWindow::m_add_Click);
    QAction *addFolder = menu->addAction(QStringLiteral("Add folder..."));
    addFolder->setObjectName(QStringLiteral("m_addfolder"));
    connect(addFolder, &QAction::triggered, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Add sets from a folder"));
        if (!folder.isEmpty() && addSets)
            addSets({folder});
    });
    menu->addSeparator();
    QAction *reset = menu->addAction(QStringLiteral("Reset all to VTM Default..."));
    reset->setObjectName(QStringLiteral("m_reset"));
    connect(reset, &QAction::triggered, this, &MainWindow::m_reset_Click);
    QAction *restore = menu->addAction(QStringLiteral("Restore original &files..."));
    restore->setObjectName(QStringLiteral("m_restore"));
    connect(restore, &QAction::triggered, this, &MainWindow::m_restore_Click);
    menu->addSeparator();
    QAction *options = menu->addAction(QStringLiteral("&Options..."));
    options->setObjectName(QStringLiteral("m_options"));
    connect(options, &QAction::triggered, this, &MainWindow::m_options_Click);
    QAction *preview = menu->addAction(QStringLiteral("Preview..."));
    preview->setObjectName(QStringLiteral("m_preview"));
    preview->setShortcut(QKeySequence(Qt::Key_F3));
    connect(preview, &QAction::triggered, this, &MainWindow::m_preview_Click);
    QAction *desktop = menu->addAction(QStringLiteral("Add to applications menu"));
    desktop->setObjectName(QStringLiteral("m_desktop"));
    desktop->setCheckable(true);
    connect(desktop, &QAction::triggered, this, &MainWindow::m_desktop_Click);
    connect(menu, &QMenu::aboutToShow, this, [this, desktop] {
        desktop->setEnabled(!m_session.P().isEmpty());
        desktop->setChecked(!m_session.P().isEmpty() && QFileInfo::exists(desktopEntryPath(m_session.P())));
    });
    menu->addSeparator();
    QAction *exit = menu->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("m_exit"));
    connect(exit, &QAction::triggered, this, &MainWindow::m_exit_Click);

    m_loadoutsMenu = bar->addMenu(QStringLiteral("Loadouts"));
    m_loadoutsMenu->setObjectName(QStringLiteral("m_loadouts"));
    connect(m_loadoutsMenu, &QMenu::aboutToShow, this, &MainWindow::refreshLoadoutsMenu);
    refreshLoadoutsMenu();

    QMenu *help = bar->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("m_help2"));
    QAction *readme = help->addAction(QStringLiteral("Help..."));
    readme->setObjectName(QStringLiteral("m_help"));
    connect(readme, &QAction::triggered, this, &MainWindow::m_help_Click);
    QAction *about = help->addAction(QStringLiteral("About VTM Kitrack..."));
    about->setObjectName(QStringLiteral("m_about"));
    connect(about, &QAction::triggered, this, &MainWindow::m_about_Click);

    giveAllAccessKeys();
}

void MainWindow::giveAllAccessKeys()
{
    giveAccessKeys(menuBar()->actions());
    for (QAction *a : menuBar()->actions())
        if (a->menu())
            giveAccessKeys(a->menu()->actions());
}

// ---------------------------------------------------------------- the board on screen

void MainWindow::showSlotEntries(QComboBox *combo, int slot)
{
    // The list shows the board's model of the slot: an entry the board adds arrives as
    // one row at its place. The list keeps its current item on its entry as rows come
    // in, and picks the first row of a list that was empty; the board alone decides the
    // selection, so nothing the list does meanwhile goes back to it, and once the row is
    // in the list shows the board's selection.
    SlotEntries *entries = m_session.board->model(slot);
    combo->setModel(entries);
    const auto hold = [this] { m_syncing = true; };
    const auto follow = [this, slot] {
        m_syncing = false;
        showBoardSelection(slot);
    };
    connect(entries, &QAbstractItemModel::rowsAboutToBeInserted, this, hold);
    connect(entries, &QAbstractItemModel::rowsInserted, this, follow);
    connect(entries, &QAbstractItemModel::modelAboutToBeReset, this, hold);
    connect(entries, &QAbstractItemModel::modelReset, this, follow);
}

void MainWindow::showBoardSelection(int slot)
{
    QComboBox *combo = m_selectors.value(slot);
    if (!combo || combo->currentIndex() == m_session.board->selectedIndex(slot))
        return;
    m_syncing = true;
    combo->setCurrentIndex(m_session.board->selectedIndex(slot));
    m_syncing = false;
}

void MainWindow::showBoardLabel(int slot)
{
    QLabel *label = m_labels.value(slot);
    if (!label)
        return;
    const Rgb c = rgbOf(m_session.board->colour(slot));
    label->setText(elideWithTip(label, m_session.board->caption(slot), label->width()));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(c.r, c.g, c.b));
    label->setPalette(pal);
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
    m_side->setPixmap(PictureStore::picture(QLatin1String("l33t_") + key));
    m_headline->setPixmap(PictureStore::picture(QLatin1String("hl_") + key));
    m_selectedTab = key;
    if (m_tabStop != key && !qobject_cast<TabPicture *>(QApplication::focusWidget()))
        moveTabStop(key, false);
    HideStuff(key);
}

void MainWindow::HideStuff(const QString &key)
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
    it->tab->setPixmap(PictureStore::picture(QLatin1String("a_") + key));
    m_lit[key] = true;
    PlayResourceSound(kSwitchSound);
    DeActivate(key);
}

void MainWindow::DeActivate(const QString &key)
{
    for (const WeaponClass &c : classes()) {
        if (c.tabKey == key || !m_lit.value(c.tabKey))
            continue;
        m_classes[c.tabKey].tab->setPixmap(PictureStore::picture(QLatin1String("n_") + c.tabKey));
        m_lit[c.tabKey] = false;
    }
}

void MainWindow::windowHover() { DeActivate(QStringLiteral("null")); }

// ---------------------------------------------------------------- menus and buttons

void MainWindow::m_reset_Click()
{
    if (busyWorking())
        return;
    if (resetAll)
        resetAll();
}

void MainWindow::m_restore_Click()
{
    offWindow(m_session, this, walkText(), [this] { return RestoreOriginals(m_session); });
}

void MainWindow::refreshLoadoutsMenu()
{
    m_loadoutsMenu->clear();
    QAction *save = m_loadoutsMenu->addAction(QStringLiteral("Save current selection as..."));
    save->setObjectName(QStringLiteral("m_saveloadout"));
    connect(save, &QAction::triggered, this, &MainWindow::m_saveloadout_Click);
    m_loadoutsMenu->addSeparator();
    // Before start-up {P} is not known yet; the menu fills when it first opens.
    const QStringList names = m_session.P().isEmpty() ? QStringList() : loadoutNames(m_session.P());
    const QFontMetrics fm(m_loadoutsMenu->font());
    for (const QString &name : names.mid(0, kLoadoutsInMenu)) {
        QString text = fm.elidedText(name, Qt::ElideRight, kShownNameWidth);
        QAction *item = m_loadoutsMenu->addAction(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
        item->setObjectName(QStringLiteral("m_loadout"));
        item->setData(name);
        item->setToolTip(text == name ? QString() : plainToolTip(name));
        connect(item, &QAction::triggered, this, [this, name] { loadLoadout(name); });
    }
    if (names.size() > kLoadoutsInMenu) {
        QAction *more = m_loadoutsMenu->addAction(QStringLiteral("More loadouts..."));
        more->setObjectName(QStringLiteral("m_moreloadouts"));
        connect(more, &QAction::triggered, this, &MainWindow::m_moreloadouts_Click);
    }
    if (names.isEmpty()) {
        QAction *none = m_loadoutsMenu->addAction(QStringLiteral("(no saved loadouts)"));
        none->setObjectName(QStringLiteral("m_noloadouts"));
        none->setEnabled(false);
    }
    m_loadoutsMenu->addSeparator();
    QAction *remove = m_loadoutsMenu->addAction(QStringLiteral("Delete loadout..."));
    remove->setObjectName(QStringLiteral("m_deleteloadout"));
    remove->setEnabled(!names.isEmpty());
    connect(remove, &QAction::triggered, this, &MainWindow::m_deleteloadout_Click);
    m_loadoutsMenu->setToolTipsVisible(true);
    giveAccessKeys(m_loadoutsMenu->actions());
}

void MainWindow::m_moreloadouts_Click()
{
    LoadoutDialog dialog(
        LoadoutDialog::Mode::Load, loadoutNames(m_session.P()),
        [this](const QString &name) {
            loadLoadout(name);
            return true;
        },
        this);
    dialog.exec();
}

void MainWindow::m_saveloadout_Click()
{
    Dialogs &dialogs = *m_session.dialogs;
    const QString P = m_session.P();
    LoadoutDialog dialog(
        LoadoutDialog::Mode::Save, {},
        [&](const QString &name) {
            if (const auto problem = loadoutNameProblem(name)) {
                dialogs.showMessage(QStringLiteral("Error"), *problem, MessageIcon::Critical);
                return false;
            }
            const QString existing = existingLoadout(P, name);
            if (!existing.isEmpty() &&
                !dialogs.askYesNoDefaultNo(QStringLiteral("Save loadout"),
                                  QStringLiteral("A loadout named \"%1\" exists already. Do you want to replace it?")
                                      .arg(existing),
                                  MessageIcon::Question))
                return false;
            QString error;
            if (!saveLoadout(P, name, currentLoadout(*m_session.board), &error)) {
                dialogs.showMessage(QStringLiteral("Error"),
                                    QStringLiteral("The loadout could not be saved. %1").arg(error),
                                    MessageIcon::Critical);
                return false;
            }
            return true;
        },
        this);
    dialog.exec();
    refreshLoadoutsMenu();
}

void MainWindow::loadLoadout(const QString &name)
{
    if (busyWorking())
        return;
    Dialogs &dialogs = *m_session.dialogs;
    const LoadoutRead read = readLoadout(m_session.P(), name);
    if (!read.loadout) {
        dialogs.showMessage(QStringLiteral("Error"),
                            QStringLiteral("The loadout \"%1\" is damaged and was not loaded; nothing was changed. %2 "
                                           "Save the selection under this name again, or delete the loadout.")
                                .arg(name, read.error),
                            MessageIcon::Critical);
        return;
    }
    const QStringList left = selectLoadout(*m_session.board, *read.loadout);
    if (auto *hint = findChild<QLabel *>(QStringLiteral("l_text"))) {
        const QString shown = QFontMetrics(hint->font()).elidedText(name, Qt::ElideRight, kShownNameWidth);
        hint->setText(QStringLiteral("Loadout \"%1\" is selected. Press Apply to install it.").arg(shown));
        hint->setToolTip(shown == name ? QString() : plainToolTip(name));
    }
    if (!left.isEmpty())
        dialogs.showMessage(QStringLiteral("Loadout"),
                            QStringLiteral("The loadout \"%1\" is selected; press Apply to install it.\n\nThese slots "
                                           "name sets that no longer exist and were left as they are:\n")
                                    .arg(name) +
                                left.join(QLatin1Char('\n')),
                            MessageIcon::Warning);
}

void MainWindow::m_deleteloadout_Click()
{
    Dialogs &dialogs = *m_session.dialogs;
    const QString P = m_session.P();
    const QStringList names = loadoutNames(P);
    if (names.isEmpty()) {
        dialogs.showMessage(QStringLiteral("Delete loadout"), QStringLiteral("There are no saved loadouts."),
                            MessageIcon::Information);
        return;
    }
    LoadoutDialog dialog(
        LoadoutDialog::Mode::Delete, names,
        [&](const QString &name) {
            if (!dialogs.askYesNoDefaultNo(QStringLiteral("Delete loadout"),
                                  QStringLiteral("Delete the loadout \"%1\"?").arg(name), MessageIcon::Question))
                return false;
            if (!deleteLoadout(P, name)) {
                dialogs.showMessage(QStringLiteral("Error"),
                                    QStringLiteral("The loadout \"%1\" could not be deleted.").arg(name),
                                    MessageIcon::Critical);
                return false;
            }
            return true;
        },
        this);
    dialog.exec();
    refreshLoadoutsMenu();
}

PreviewWindow *MainWindow::previewWindow() const
{
    return m_previewWindow;
}

void MainWindow::m_preview_Click()
{
    if (!m_previewWindow) {
        m_previewWindow = new PreviewWindow(m_session, this);
        m_previewWindow->follow(this);
    }
    m_previewWindow->toggle();
}

void MainWindow::m_options_Click()
{
    // The window keeps its state between openings.
    m_options->exec();
}

void MainWindow::m_exit_Click()
{
    closeOtherWindows(false);
    close();
}

void MainWindow::m_help_Click()
{
    // Beside the main window, which stays as it was.
    openReadme(this, paths::readme(m_session.P()), ShowNormal, false);
}

void MainWindow::m_desktop_Click(bool add)
{
    QString error;
    const bool done = add ? installDesktopEntry(m_session.P(), &error) : removeDesktopEntry(m_session.P(), &error);
    if (auto *item = findChild<QAction *>(QStringLiteral("m_desktop")))
        item->setChecked(QFileInfo::exists(desktopEntryPath(m_session.P())));
    if (!done)
        m_session.dialogs->showMessage(QStringLiteral("Error"), error, MessageIcon::Critical);
}

void MainWindow::m_about_Click()
{
    AboutBox box(this);
    m_about = &box;
    box.exec();
}

void MainWindow::m_add_Click()
{
    const QStringList files = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Add sets from archives"), QString(),
        QStringLiteral("Archives (*.zip *.7z *.rar *.tar *.tar.gz *.tgz *.tar.bz2 *.tbz2 *.tbz *.tar.xz *.txz *.tar.zst "
                       "*.tzst *.tar.lzma *.tlz);;All files (*)"));
    if (!files.isEmpty() && addSets)
        addSets(files);
}

namespace {

QStringList localPaths(const QMimeData *mime)
{
    QStringList out;
    if (mime)
        for (const QUrl &url : mime->urls())
            if (url.isLocalFile())
                out.append(url.toLocalFile());
    return out;
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    if (addSets)
        addSets(paths);
}

void MainWindow::cmd_apply_Click()
{
    if (busyWorking())
        return;
    if (auto *hint = findChild<QLabel *>(QStringLiteral("l_text")); hint && !m_hintText.isEmpty()) {
        hint->setText(m_hintText);
        hint->setToolTip(QString());
    }
    m_apply->setEnabled(false);
    const bool done = applyWalk ? applyWalk() : true;
    if (programEnding())
        return;
    // After a failure (told in one box by the walk) the player stays here with the
    // labels saying what is installed; no exit window.
    if (!done) {
        m_apply->setEnabled(true);
        return;
    }
    if (showExitWindow)
        showExitWindow();
    else
        m_apply->setEnabled(true);
}

void MainWindow::previewClick(int slot)
{
    const Slot &s = allSlots()[slot];
    soundPlayer().playFile(previewPath(m_session.P(), s, m_selectors[slot]->currentText()));
}

void MainWindow::openAddDialogFor(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    if (busyWorking()) {
        // Sets come into the selectors only when the walk that reads them is done.
        QTimer::singleShot(500, this, [this, paths] { openAddDialogFor(paths); });
        return;
    }
    if (!isVisible() || m_session.firstRun) {
        m_pendingAdd += paths;
        return;
    }
    raise();
    activateWindow();
    if (addSets)
        addSets(paths);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    fitOuterSize();
    if (!m_pendingAdd.isEmpty() && !m_session.firstRun)
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !programEnding())
                openAddDialogFor(std::exchange(m_pendingAdd, {}));
        });
}

bool MainWindow::event(QEvent *event)
{
    const bool done = QMainWindow::event(event);
    // The window manager tells the frame's size some time after the window shows.
    if (event->type() == QEvent::Move || event->type() == QEvent::WindowActivate)
        fitOuterSize();
    return done;
}

void MainWindow::fitOuterSize()
{
    // The outer size is fixed; the client area is what the real frame leaves of it.
    // Until the window system tells a frame, the usual one is assumed.
    if (!isVisible())
        return;
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize outer(tw(kOuterWidth), tw(kOuterHeight));
    if (frame.isNull() || size() + frame == outer)
        return;
    setFixedSize(outer - frame);
    centreOnScreen(this, outer);
}

// ---------------------------------------------------------------- the close step

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    runCloseStep();
}

void MainWindow::closeOtherWindows(bool withOptions)
{
    const QList<QPointer<QWidget>> order = {QPointer<QWidget>(m_about.data()), m_pictureStore, m_modelDialog,
                                            m_splash, m_firstRun, QPointer<QWidget>(m_previewWindow.data())};
    for (const QPointer<QWidget> &w : order)
        if (w)
            w->close();
    if (withOptions && m_options)
        m_options->close();
}

void MainWindow::runCloseStep()
{
    if (m_closeStepDone)
        return;
    m_closeStepDone = true;
    if (!m_session.firstRun) {
        const SaveResult saved = saveOnClose(m_session.P(), m_session.settings);
        if (!saved.ok) {
            MessageBox::show(this, QStringLiteral("Error"),
                             QStringLiteral("Error: unable to write the settings file ") +
                                 paths::settingsFile(m_session.P()) + QStringLiteral(" (") + saved.error +
                                 QStringLiteral("). The settings of this run are lost; the file keeps its old "
                                                "contents. ") +
                                 fs::whatToDo(saved.code),
                             MessageIcon::Critical, QMessageBox::Ok);
        }
    }
    closeOtherWindows(true);
    hide();
    endProgram();
}

}  // namespace kt::ui

#include "main_window.moc"
