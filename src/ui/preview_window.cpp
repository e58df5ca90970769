/*
 * Shows the files of one slot side by side, the installed one on the left and that of the selected
 * set on the right, as a model or as a sound wave. Pointer and focus events in the main window,
 * rows highlighted in a selector and changes on the board lead to showSlot, which works out both
 * paths and gives each to a PreviewHalf. A half loads models on a worker thread and shows a result
 * only while m_path still names the file that was asked for. The two halves pass their view to
 * each other, and a half that fires signals the window, which plays the sound. follow must have
 * run for slots to be found by widget, and toggle opens, places and closes the window.
 */
#include "ui/preview_window.h"
#include "ui/look.h"
#include "ui/main_controls.h"

#include "apply/apply_plan.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "model/model_file.h"
#include "model/pose.h"
#include "platform/sound.h"
#include "ui/wave_view.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <array>

namespace kt::ui {

QString previewPath(const QString &programFolder, const Slot &slot, const QString &selectorText)
{
    return slotSource(programFolder, slot, selectorText);
}

// Tries places from best to worst and returns the first that works: beside the main window, below
// or above it, over it where no `keep` rectangle is touched, and at last a place that may cover
// anything. The sizes passed in are without the window frame, but the result includes it, so the
// caller has to take it off again.
QRect previewPlace(const QRect &avail, const QRect &main, const QList<QRect> &keep, QSize wanted, QSize minimum,
                   QSize frame)
{
    constexpr int kGap = 8;
    const QSize outerWanted = wanted + frame;
    // Held to the screen's size, so that on a very small screen the minimum can still be met.
    const QSize outerMinimum = (minimum + frame).boundedTo(avail.size());
    auto fits = [&](const QRect &r) { return avail.contains(r); };
    auto coversNothing = [&](const QRect &r) {
        for (const QRect &k : keep)
            if (r.intersects(k))
                return false;
        return true;
    };
    // Beside: the side with more room first, as high as the main window's top allows.
    const int rightRoom = avail.right() - main.right() - kGap;
    // QRect::right() is the last column inside, so differences of like edges count free columns.
    // On a screen of columns 0 to 1919 with the main window at 100 to 899, the right has 1919 -
    // 899 - 8 = 1012 free and the left 100 - 8 = 92. The window then starts at 899 + 1 + 8 = 908
    // and can end exactly at the screen's edge.
    const int leftRoom = main.left() - avail.left() - kGap;
    for (const bool right : rightRoom >= leftRoom ? std::array{true, false} : std::array{false, true}) {
        const int room = right ? rightRoom : leftRoom;
        if (room < outerMinimum.width())
            continue;
        // Shrinks to the room there is; the tests before and after make sure that neither side
        // falls below the minimum, otherwise the other side is tried.
        const QSize size(qMin(outerWanted.width(), room), qMin(outerWanted.height(), avail.height()));
        if (size.height() < outerMinimum.height())
            continue;
        const int x = right ? main.right() + 1 + kGap : main.left() - kGap - size.width();
        // Level with the main window's top, but pushed up when the lower end would leave the
        // screen. With 1040 rows, a height of 600 and a top at 600, y becomes 440. qBound needs
        // its lower limit to be no more than the upper, which holds because the height was cut to
        // the screen's.
        const int y = qBound(avail.top(), main.top(), avail.bottom() + 1 - size.height());
        return QRect(QPoint(x, y), size);
    }
    // Below or above.
    const int belowRoom = avail.bottom() - main.bottom() - kGap;
    const int aboveRoom = main.top() - avail.top() - kGap;
    for (const bool below : belowRoom >= aboveRoom ? std::array{true, false} : std::array{false, true}) {
        const int room = below ? belowRoom : aboveRoom;
        if (room < outerMinimum.height())
            continue;
        // Only the height is checked against the minimum here. The width is cut to the screen
        // alone, and the minimum never exceeds that.
        const QSize size(qMin(outerWanted.width(), avail.width()), qMin(outerWanted.height(), room));
        const int y = below ? main.bottom() + 1 + kGap : main.top() - kGap - size.height();
        const int x = qBound(avail.left(), main.left(), avail.right() + 1 - size.width());
        return QRect(QPoint(x, y), size);
    }
    // Over the main window where nothing the player works with lies: the largest size
    // that finds such a place, searched from the screen's top right.
    constexpr int kStep = 16;
    QList<QSize> sizes;
    // Shrinks width by 32 and height by 16 a step, each stopping at its minimum. From 800x500 with
    // a minimum of 700x460 the list is 800x500, 768x484, 736x468, 704x460 and, added after the
    // loop, 700x460.
    for (QSize size = outerWanted.boundedTo(avail.size());
         size.width() > outerMinimum.width() || size.height() > outerMinimum.height();
         size = QSize(qMax(outerMinimum.width(), size.width() - 2 * kStep),
                      qMax(outerMinimum.height(), size.height() - kStep)))
        sizes.append(size);
    sizes.append(outerMinimum);
    // Size comes before position: every place is tried for a larger size before a smaller one gets
    // its turn. Within a size the search goes row by row from the top and from right to left. With
    // steps of 16 pixels, a gap that fits only between two steps is passed over.
    for (const QSize &size : sizes)
        for (int y = avail.top(); y + size.height() <= avail.bottom() + 1; y += kStep)
            for (int x = avail.right() + 1 - size.width(); x >= avail.left(); x -= kStep) {
                const QRect r(QPoint(x, y), size);
                if (fits(r) && coversNothing(r))
                    return r;
            }
    // Nowhere free: beside the main window's right edge, inside the screen.
    const QSize size = outerWanted.boundedTo(avail.size());
    const int x = qBound(avail.left(), main.right() + 1 + kGap, avail.right() + 1 - size.width());
    const int y = qBound(avail.top(), main.top(), avail.bottom() + 1 - size.height());
    return QRect(QPoint(x, y), size);
}

// ---------------------------------------------------------------- one half

PreviewHalf::PreviewHalf(const QString &name, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("preview_") + name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_caption = new QLabel(this);
    m_caption->setObjectName(objectName() + QStringLiteral("_caption"));
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setAlignment(Qt::AlignCenter);
    QFont bold = m_caption->font();
    bold.setBold(true);
    m_caption->setFont(bold);
    m_remark = new QLabel(this);
    m_remark->setObjectName(objectName() + QStringLiteral("_remark"));
    m_remark->setTextFormat(Qt::PlainText);
    m_remark->setAlignment(Qt::AlignCenter);
    m_remark->setWordWrap(true);
    m_remark->hide();
    m_stack = new QStackedWidget(this);
    m_model = new ModelView(m_stack);
    m_model->setObjectName(objectName() + QStringLiteral("_model"));
    m_wave = new WaveView(m_stack);
    m_wave->setObjectName(objectName() + QStringLiteral("_wave"));
    m_message = new QLabel(m_stack);
    m_message->setObjectName(objectName() + QStringLiteral("_message"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setMargin(12);
    // The first page added becomes the current one, so a new half starts with the empty message
    // and not with an empty model view.
    m_stack->addWidget(m_message);
    m_stack->addWidget(m_model);
    m_stack->addWidget(m_wave);
    m_controls = new QWidget(this);
    auto *controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    // Alt+F fires the chosen set, Alt+I the installed file: one key each in the window.
    m_fire = new QPushButton(name == QLatin1String("installed") ? QStringLiteral("Fire &installed")
                                                                : QStringLiteral("&Fire"),
                             m_controls);
    m_fire->setObjectName(objectName() + QStringLiteral("_fire"));
    m_fire->setToolTip(QStringLiteral("Plays the model's fire sequence with the weapon's fire sound (Space)"));
    m_sequences = new QComboBox(m_controls);
    m_sequences->setObjectName(objectName() + QStringLiteral("_sequences"));
    m_sequences->setToolTip(QStringLiteral("The model's sequences: choose one to play it"));
    controls->addWidget(m_fire);
    controls->addWidget(m_sequences, 1);
    m_controls->hide();
    layout->addWidget(m_caption);
    layout->addWidget(m_remark);
    layout->addWidget(m_stack, 1);
    layout->addWidget(m_controls);
    connect(m_fire, &QPushButton::clicked, this, &PreviewHalf::fire);
    // `activated` comes only from the user's choice and not from setCurrentIndex. That is why the
    // handler of sequenceChanged below can move the row without starting the sequence again.
    connect(m_sequences, &QComboBox::activated, this, [this](int index) {
        const auto &m = m_model->model();
        const int sequence = m_sequences->itemData(index).toInt();
        // The row's data is the sequence's number in the model. It is checked against the model
        // now in the view before it is used as an index.
        if (!m || sequence < 0 || sequence >= m->sequences.size())
            return;
        // A fire sequence that plays once goes through fire(), so choosing it from the list brings
        // the sound just as the button does. One that loops is merely played.
        if (sequence == model::fireSequence(*m) && !m->sequences[sequence].loops) {
            fire();
            return;
        }
        m_model->playSequence(sequence, !m->sequences[sequence].loops && sequence != model::idleSequence(*m));
    });
    connect(m_model, &ModelView::sequenceChanged, this, [this](int sequence) {
        // Follows sequence changes made by the view itself. A sequence without a row gives -1 and
        // leaves the list as it is.
        const int row = m_sequences->findData(sequence);
        if (row >= 0)
            m_sequences->setCurrentIndex(row);
    });

    connect(&m_watcher, &QFutureWatcher<Loaded>::finished, this, [this] {
        // The property holds the path of the load, m_path that of what the half should show now.
        // showMessage and showSound change m_path but leave the watcher alone, so a model that
        // finishes after them is caught here and does not replace their page.
        if (m_watcher.property("path").toString() != m_path)
            return;  // an older request; the newest one follows
        const Loaded loaded = m_watcher.result();
        const model::ReadResult &r = loaded.result;
        if (r.model) {
            // The model must be in the view before fillSequences runs, because the list is built
            // from the view's model and its current sequence.
            m_model->setModel(r.model, loaded.pixels);
            m_stack->setCurrentWidget(m_model);
            fillSequences();
            showControls(!r.model->sequences.isEmpty());
            if (!r.model->note.isEmpty()) {
                // The model's note joins the remark as a sentence on a line of its own: "two parts
                // missing" becomes "Two parts missing." The next setCaption overwrites both, so
                // notes do not pile up.
                const QString &note = r.model->note;
                m_remark->setText(m_remark->text() + (m_remark->text().isEmpty() ? QString() : QStringLiteral("\n")) +
                                  note.left(1).toUpper() + note.mid(1) + QLatin1Char('.'));
                m_remark->show();
            }
        } else {
            // Drops the previous model, so that nothing of it remains behind the message.
            m_model->setModel(nullptr);
            m_message->setText(QStringLiteral("This model cannot be shown: ") + r.error + QLatin1Char('.'));
            m_stack->setCurrentWidget(m_message);
        }
        m_settled = true;
        emit settledChanged();
    });
    connect(m_wave, &WaveView::peaksReady, this, [this] {
        // Peaks for a file that the half has since left do not count as settled.
        if (m_wave->file() != m_path)
            return;
        m_settled = true;
        emit settledChanged();
    });
}

void PreviewHalf::showControls(bool model)
{
    m_controls->setVisible(model);
}

void PreviewHalf::fillSequences()
{
    // Each row carries the sequence's index as data, because the text is no key: names can be
    // empty or occur twice. An unnamed first sequence of 30 frames reads "Sequence 1 (30 frames)",
    // counted from 1, while its data is 0.
    m_sequences->clear();
    const auto &m = m_model->model();
    if (!m)
        return;
    for (qsizetype i = 0; i < m->sequences.size(); ++i) {
        const model::Sequence &q = m->sequences[i];
        QString text = q.name.isEmpty() ? QStringLiteral("Sequence %1").arg(i + 1) : q.name;
        text += QStringLiteral(" (%1 frames)").arg(q.frames);
        if (!q.available)
            text += QStringLiteral(" - not available");
        m_sequences->addItem(text, int(i));
    }
    const int row = m_sequences->findData(m_model->sequence());
    if (row >= 0)
        m_sequences->setCurrentIndex(row);
}

// The signal goes out only after the view has accepted, so no sound is heard for a half that shows
// a message or a wave, or whose model does not fire.
bool PreviewHalf::fire()
{
    if (m_stack->currentWidget() != m_model || !m_model->fire())
        return false;
    emit fireStarted();
    return true;
}

QString PreviewHalf::caption() const
{
    return m_caption->text();
}

// Empty while a model or a wave is on view, even if the label still holds an earlier text.
QString PreviewHalf::message() const
{
    return m_stack->currentWidget() == m_message ? m_message->text() : QString();
}

void PreviewHalf::setCaption(const QString &caption, const QString &remark)
{
    m_caption->setText(caption);
    m_remark->setText(remark);
    m_remark->setVisible(!remark.isEmpty());
}

void PreviewHalf::showMessage(const QString &caption, const QString &text)
{
    showControls(false);
    setCaption(caption, {});
    // An empty path no longer matches the load under way, so its result is dropped when it
    // arrives. Messages need no waiting, so the half is settled at once.
    m_path.clear();
    m_model->setModel(nullptr);
    m_message->setText(text);
    m_stack->setCurrentWidget(m_message);
    m_settled = true;
    emit settledChanged();
}

void PreviewHalf::showModel(const QString &path, const QString &caption, const QString &remark)
{
    // Asked before anything else is changed, as the way out through showMessage sets caption, page
    // and state by itself.
    if (!render::openGLAvailable()) {
        showMessage(caption, QStringLiteral("3D pictures need OpenGL, which this system does not offer. Install the "
                                            "graphics drivers (Mesa) to see models here."));
        return;
    }
    // Neither the page nor the old model is touched here: the half keeps its last picture until
    // the load ends, while caption and remark are already the new ones.
    showControls(false);
    setCaption(caption, remark);
    m_path = path;
    m_settled = false;
    // Both the path and this property are set before the future, since the finished handler
    // compares the two. Setting a new future also makes the watcher let go of the one before, so
    // of several quick requests only the last reports.
    m_watcher.setProperty("path", path);
    // The worker gets a copy of the path and nothing of the widget, so it may run on after the
    // half has moved to another file or is gone. Both halves can load at the same time, which
    // means the shared cache is entered from several threads.
    m_watcher.setFuture(QtConcurrent::run([path] {
        Loaded loaded{model::sharedModelCache().load(path), {}};
        // The pixels are prepared here too, which leaves only handing them over for the GUI
        // thread.
        if (loaded.result.model)
            loaded.pixels = model::modelPixels(*loaded.result.model);
        return loaded;
    }));
}

void PreviewHalf::showSound(const QString &path, const QString &caption, const QString &remark)
{
    showControls(false);
    setCaption(caption, remark);
    m_model->setModel(nullptr);
    m_path = path;
    m_stack->setCurrentWidget(m_wave);
    m_settled = false;
    // The wave may have its peaks at once, in which case ready() settles the half here; otherwise
    // peaksReady does so later. m_path is set beforehand because that handler compares it.
    m_wave->setFile(path);
    if (m_wave->ready()) {
        m_settled = true;
        emit settledChanged();
    }
}

// ---------------------------------------------------------------- the window

PreviewWindow::PreviewWindow(Session &session, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Window), m_session(session), m_main(mainWindow)
{
    setObjectName(QStringLiteral("preview"));
    setWindowTitle(QStringLiteral("Preview"));
    // Closing only hides the window. toggle shows the same object again, with its slot, its size
    // and the widgets it follows.
    setAttribute(Qt::WA_DeleteOnClose, false);
    adoptProgramLook(this);
    resize(760, 420);
    auto *layout = new QVBoxLayout(this);
    m_title = new QLabel(QStringLiteral("Point at a slot of the main window to see its files."), this);
    m_title->setObjectName(QStringLiteral("preview_slot"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    auto *halves = new QHBoxLayout;
    m_installed = new PreviewHalf(QStringLiteral("installed"), this);
    m_chosen = new PreviewHalf(QStringLiteral("chosen"), this);
    halves->addWidget(m_installed, 1);
    halves->addWidget(m_chosen, 1);
    layout->addLayout(halves, 1);
    auto *hint = new QLabel(QStringLiteral("Left: the installed file. Right: the selected set. Drag to turn, right-drag "
                                           "to move, wheel to zoom, double-click or Home to reset; arrows turn, "
                                           "Shift+arrows move, + and - zoom; Space or Fire fires with the weapon's "
                                           "sound. F3 or Escape closes."),
                            this);
    hint->setObjectName(QStringLiteral("preview_hint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    // A half that fires plays its fire sound with it.
    for (PreviewHalf *half : {m_installed, m_chosen})
        connect(half, &PreviewHalf::fireStarted, this, [this, half] {
            // The path is looked up at the moment of firing, so a sound chosen since the model was
            // shown is the one that plays.
            if (const QString sound = fireSoundOf(half); !sound.isEmpty())
                soundPlayer().playFile(sound);
        });
    // Both models turn together.
    connect(m_installed->modelView(), &ModelView::viewChanged, m_chosen->modelView(), &ModelView::setView);
    // The two connections form a ring. It comes to rest only if setView sends no viewChanged for a
    // view that is already set.
    connect(m_chosen->modelView(), &ModelView::viewChanged, m_installed->modelView(), &ModelView::setView);
    // The session may have no board. Changes while the window is hidden are ignored; toggle shows
    // the slot anew when it opens.
    if (m_session.board)
        for (auto changed : {&Board::labelChanged, &Board::selectionChanged})
            connect(m_session.board, changed, this, [this](int slot) {
                if (slot == m_slot && isVisible())
                    showSlot(slot);
            });
}

// Ties the main window's widgets to slots by their object names. Call it once for a main window: a
// second call would connect each selector again, and every change would then be handled twice.
void PreviewWindow::follow(QWidget *mainWindow)
{
    // One entry per slot, null where no selector is found, so the other methods can look up a
    // slot's selector by its index.
    m_selectors.fill(nullptr, allSlots().size());
    for (const Slot &s : allSlots()) {
        const int slot = s.index;
        // Selector, label and preview button all lead to the same slot. Names that find no widget
        // are passed over.
        for (const QString &name : {s.selectorName(), s.labelName(), s.previewButtonName()}) {
            if (QWidget *w = mainWindow->findChild<QWidget *>(name)) {
                w->installEventFilter(this);
                m_slotOf.insert(w, slot);
            }
        }
        auto *combo = mainWindow->findChild<QComboBox *>(s.selectorName());
        if (!combo)
            continue;
        m_selectors[slot] = combo;
        // Shows the row under the pointer or the keys before it is chosen, but only while the list
        // is open. The text comes from the row, as the board still has the old choice.
        connect(combo, &QComboBox::highlighted, this, [this, slot, combo](int index) {
            if (isVisible() && combo->view()->isVisible())
                showSlot(slot, combo->itemText(index));
        });
        // A new choice, or the filter moved the selector's current row: shown anew.
        connect(combo, &QComboBox::currentIndexChanged, this, [this, slot] {
            if (isVisible() && slot == m_slot)
                showSlot(slot);
        });
        // The list closed without a choice: back to the selector's entry.
        combo->view()->installEventFilter(this);
        // The list is entered beside the selector itself; eventFilter tells the two apart by
        // comparing with the selector's view.
        m_slotOf.insert(combo->view(), slot);
    }
}

bool PreviewWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if ((t == QEvent::Enter || t == QEvent::FocusIn || t == QEvent::Hide) && isVisible()) {
        const auto it = m_slotOf.constFind(watched);
        // Widgets and lists answer to opposite events: entering or focusing a widget shows its
        // slot, while a list counts only when it hides. A closing list goes straight to
        // boardEntry, so a row merely highlighted does not stay on show. Without this test, each
        // widget being hidden would change the preview.
        const bool isList = it != m_slotOf.constEnd() && m_selectors.value(*it) && watched == m_selectors[*it]->view();
        if (it != m_slotOf.constEnd() && (isList ? t == QEvent::Hide : t != QEvent::Hide))
            showSlot(*it, isList ? boardEntry(*it) : entryShown(*it));
    }
    // The event is always passed on, so the main window's widgets behave as if nobody were
    // watching.
    return QWidget::eventFilter(watched, event);
}

// The board holds the real choice and is asked first. The selector's text stands in only without a
// board, and with neither the result is empty.
QString PreviewWindow::boardEntry(int slot) const
{
    if (m_session.board)
        return m_session.board->selectedText(slot);
    const QComboBox *combo = m_selectors.value(slot);
    return combo ? combo->currentText() : QString();
}

QString PreviewWindow::entryShown(int slot) const
{
    // The selector's current text is no guide: while the list is filtered, it is whatever
    // row the filter keeps there.
    const QComboBox *combo = m_selectors.value(slot);
    // While the list is open, its highlighted row wins over the choice on the board, so a refresh
    // in between does not throw the preview back to the old set.
    if (combo && combo->view()->isVisible())
        if (const QModelIndex row = combo->view()->currentIndex(); row.isValid())
            return row.data().toString();
    return boardEntry(slot);
}

void PreviewWindow::showSlot(int slot)
{
    if (slot < 0 || slot >= allSlots().size())
        return;
    showSlot(slot, entryShown(slot));
}

void PreviewWindow::showSlot(int slot, const QString &entry)
{
    if (slot < 0 || slot >= allSlots().size())
        return;
    const Slot &s = allSlots()[slot];
    // Set before the halves are filled, because fireSoundOf and the change handlers go by m_slot.
    m_slot = slot;
    m_entry = entry;
    m_title->setText(s.cls->displayName + QStringLiteral(" - ") + slotCaption(s.code).remove(QLatin1Char(':')));

    // Left: what the game has now, captioned with the slot's label.
    const QString label = m_session.board ? m_session.board->caption(slot) : QString();
    // The remark hangs on the label's text alone, compared without regard to case. With no board
    // the label is empty and no remark appears.
    const QString remark = label.compare(kUnknownCaption, Qt::CaseInsensitive) == 0
                               ? QStringLiteral("Unknown origin: the installed file matches none of the sets in the "
                                                "library.")
                               : QString();
    const QString M = m_session.M();
    if (M.isEmpty()) {
        m_installed->showMessage(label, QStringLiteral("No mod folder is set; choose it in Menu - Options."));
    } else if (s.isSound()) {
        // A class without a sound folder of its own uses its class folder.
        const QString folder = s.cls->soundFolder.isEmpty() ? s.cls->classFolder : s.cls->soundFolder;
        m_installed->showSound(paths::modSoundDir(M, folder) + s.file, label, remark);
    } else {
        m_installed->showModel(paths::modModelsDir(M) + s.file, label, remark);
    }

    // Right: the selector's entry, the file Apply would install for it.
    const QString file = entry.isEmpty() ? QString() : previewPath(m_session.P(), s, entry);
    // Two different gaps: an empty entry means that nothing is selected, an entry without a path
    // that the original it stands for is not in the backups. Both must be ruled out before a path
    // reaches a half.
    if (entry.isEmpty())
        m_chosen->showMessage(QString(), QStringLiteral("No set is selected for this slot."));
    else if (file.isEmpty())
        m_chosen->showMessage(entry, QStringLiteral("The backups hold no original of %1.").arg(s.file));
    else if (s.isSound())
        m_chosen->showSound(file, entry);
    else
        m_chosen->showModel(file, entry);
}

void PreviewWindow::placeBesideMain()
{
    if (!m_main)
        return;
    const QScreen *screen = m_main->screen();
    const QRect avail = screen ? screen->availableGeometry() : QRect();
    if (!avail.isValid())
        return;
    // What the player works with in the main window stays in sight.
    QList<QRect> keep;
    // Positions are turned into screen coordinates, since previewPlace compares them with the
    // screen and the main window's frame. Missing and hidden widgets take no room; findChild
    // returns null for a name it does not find.
    auto keepWidget = [&](const QWidget *w) {
        if (w && w->isVisible())
            keep.append(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
    };
    for (const Slot &s : allSlots()) {
        keepWidget(m_main->findChild<QWidget *>(s.selectorName()));
        keepWidget(m_main->findChild<QWidget *>(s.labelName()));
        if (s.isSound())
            keepWidget(m_main->findChild<QWidget *>(s.previewButtonName()));
    }
    for (const TabPicture *tab : m_main->findChildren<TabPicture *>())
        keepWidget(tab);
    keepWidget(m_main->findChild<QWidget *>(QStringLiteral("cmd_apply")));
    // Each half at least 320 pixels wide where the screen allows.
    const int halfWidth = qMin(320, (avail.width() - 64) / 2);
    // On screens narrower than 704 pixels the halves give way: with 600 the width is (600 - 64) /
    // 2 = 268 each. The minimum widths have to be set before the size hint is asked for, as it
    // takes them in.
    m_installed->setMinimumWidth(halfWidth);
    m_chosen->setMinimumWidth(halfWidth);
    const QSize minimum = minimumSizeHint().expandedTo(QSize(2 * halfWidth, 300));
    // Qt knows the frame only once the window has been shown, so this can be zero the first time.
    const QSize frame = frameGeometry().size() - size();
    const QRect place =
        previewPlace(avail, m_main->frameGeometry(), keep, size().expandedTo(minimum), minimum, frame);
    // previewPlace returns the outer rectangle. resize wants the size without the frame, while
    // move places a window by its frame's corner, so only the size is corrected.
    resize(place.size() - frame);
    move(place.topLeft());
}

void PreviewWindow::toggle()
{
    if (isVisible()) {
        close();
        return;
    }
    // Placed while still hidden, so the window does not appear in one spot and jump to another.
    placeBesideMain();
    // The main window keeps the focus: its keys go on working, and the slot with the
    // focus is the one shown. Window systems that activate every new window anyway are
    // asked to give the activation back.
    QPointer<QWidget> focused = QApplication::focusWidget();
    // Read before show(), which can take activation and focus away. The QPointer turns null if the
    // focused widget is deleted meanwhile.
    const bool mainActive = m_main && m_main->isActiveWindow();
    setAttribute(Qt::WA_ShowWithoutActivating);
    show();
    raise();
    if (mainActive) {
        m_main->activateWindow();
        if (focused)
            focused->setFocus(Qt::OtherFocusReason);
    }
    // The slot under the pointer, else the one with the focus.
    if (m_main && m_slot < 0) {
        // Only on the first opening, while no slot has been shown. The widget under the pointer
        // may be a part inside a registered one, so the search climbs through the parents up to
        // the main window.
        QWidget *under = QApplication::widgetAt(QCursor::pos());
        while (under && !m_slotOf.contains(under) && under != m_main)
            under = under->parentWidget();
        // The main window's own focus widget, which it remembers even when another window is
        // active.
        QWidget *focus = m_main->focusWidget();
        if (under && m_slotOf.contains(under))
            m_slot = m_slotOf.value(under);
        else if (focus && m_slotOf.contains(focus))
            m_slot = m_slotOf.value(focus);
    }
    // Also refreshes a slot kept from an earlier opening, whose files or choice may have changed
    // while the window was hidden.
    if (m_slot >= 0)
        showSlot(m_slot);
}

// The sound comes from the class's fire slot, whichever of the class's slots is on show. A class
// without that slot, a missing mod folder or an empty choice gives an empty path, and the caller
// then plays nothing.
QString PreviewWindow::fireSoundOf(const PreviewHalf *half) const
{
    if (m_slot < 0 || m_slot >= allSlots().size())
        return {};
    const Slot *fire = allSlots()[m_slot].cls->slot(SlotCode::S);
    if (!fire)
        return {};
    if (half == m_installed) {
        const QString M = m_session.M();
        return M.isEmpty() ? QString() : paths::modSoundDir(M, fire->cls->soundFolder) + fire->file;
    }
    // Takes the fire slot's own choice from the board, so a row merely highlighted in an open list
    // has no effect on the sound.
    const QString entry = boardEntry(fire->index);
    return entry.isEmpty() ? QString() : previewPath(m_session.P(), *fire, entry);
}

void PreviewWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_F3) {
        close();
        return;
    }
    // Reaches the window only when the focused child leaves the key alone; a focused button takes
    // Space as a click. With no focus widget, isAncestorOf is false and the right half fires.
    if (event->key() == Qt::Key_Space) {
        // The half with the focus fires; otherwise the chosen set's.
        const bool left = m_installed->isAncestorOf(QApplication::focusWidget());
        (left ? m_installed : m_chosen)->fire();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace kt::ui
