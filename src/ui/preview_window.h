#pragma once
// The Preview window `preview`: beside the main window, not modal. It follows the slot
// under the mouse or with the focus and shows the installed file (left, captioned with
// the slot's label) beside the selector's entry (right; while the selector's list is
// open, the highlighted entry): models in 3D turning together, sounds as waveforms.
// A missing file, an "Unknown" origin or an unreadable model is said in words.

#include "model/studio_model.h"
#include "state/session.h"
#include "ui/model_view.h"

#include <QFutureWatcher>
#include <QHash>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace kt {
struct Slot;
}

namespace kt::ui {

class WaveView;

// Where the Preview opens, its outer frame in global coordinates: in the screen's free
// area `avail`, `frame` being what the window system adds to the window's size. Beside
// the main window `main` at the `wanted` size where a side has room, else narrower
// down to `minimum`; otherwise over the main window where it covers none of `keep` (its
// tabs, labels, selectors, loudspeaker buttons and APPLY!), as large as can be; otherwise inside the
// free area beside the main window, covering what it must.
QRect previewPlace(const QRect &avail, const QRect &main, const QList<QRect> &keep, QSize wanted, QSize minimum,
                   QSize frame);

// The file a preview shows or plays for a slot whose selector shows `selectorText`: the
// one Apply installs for it (slotSource): the set's file, the default set's for the
// default entry, or the kept original (the first-run backup's copy) for
// "-- Original --"; empty when no original was kept. The main window's preview buttons
// play it too.
QString previewPath(const QString &programFolder, const Slot &slot, const QString &selectorText);

// One half: a caption, and a model, a waveform or a message in words.
class PreviewHalf : public QWidget {
    Q_OBJECT
public:
    PreviewHalf(const QString &name, QWidget *parent = nullptr);
    void showModel(const QString &path, const QString &caption, const QString &remark = {});
    void showSound(const QString &path, const QString &caption, const QString &remark = {});
    void showMessage(const QString &caption, const QString &text);

    ModelView *modelView() const { return m_model; }
    WaveView *waveView() const { return m_wave; }
    // Under a model: "Fire", and the list of its sequences to play any of them.
    QPushButton *fireButton() const { return m_fire; }
    QComboBox *sequenceList() const { return m_sequences; }
    // Plays the model's fire sequence once and asks for the fire sound (fireStarted);
    // false when no model with sequences is shown.
    bool fire();
    QString caption() const;
    QString message() const;  // the text in words shown instead of a picture, or empty
    // The file shown, and whether its model or waveform is there (or its failure said).
    QString file() const { return m_path; }
    bool settled() const { return m_settled; }

signals:
    void settledChanged();
    // The fire sequence began: the fire sound goes with it.
    void fireStarted();

private:
    void setCaption(const QString &caption, const QString &remark);
    void showControls(bool model);
    void fillSequences();
    QWidget *m_controls = nullptr;
    QPushButton *m_fire = nullptr;
    QComboBox *m_sequences = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_remark = nullptr;
    QStackedWidget *m_stack = nullptr;
    ModelView *m_model = nullptr;
    WaveView *m_wave = nullptr;
    QLabel *m_message = nullptr;
    QString m_path;
    bool m_settled = true;
    // A model read on a worker, with its textures' colours made there too.
    struct Loaded {
        model::ReadResult result;
        std::shared_ptr<const model::ModelPixels> pixels;
    };
    QFutureWatcher<Loaded> m_watcher;
};

class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    PreviewWindow(Session &session, QWidget *mainWindow);

    // Follows the slots of the main window: the pointer over a selector, its label or
    // its preview button, a selector with the focus, a highlighted entry of an open list.
    void follow(QWidget *mainWindow);
    // Shows slot `slot` (walk order) with the selector's entry `entry`.
    void showSlot(int slot, const QString &entry);
    void showSlot(int slot);
    int slot() const { return m_slot; }
    // Opens beside the main window (see previewPlace) without taking the focus from it,
    // or closes when open.
    void toggle();

    PreviewHalf *installed() const { return m_installed; }
    PreviewHalf *chosen() const { return m_chosen; }
    // The fire sound that goes with a half's model: the installed one beside the
    // installed model, the fire sound list's entry beside the chosen one; empty when the
    // weapon has none.
    QString fireSoundOf(const PreviewHalf *half) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    Session &m_session;
    QPointer<QWidget> m_main;
    QLabel *m_title = nullptr;
    PreviewHalf *m_installed = nullptr;
    PreviewHalf *m_chosen = nullptr;
    QHash<QObject *, int> m_slotOf;  // watched widgets -> slot
    QList<QComboBox *> m_selectors;  // by slot, where found
    void placeBesideMain();
    // The board's choice for `slot`.
    QString boardEntry(int slot) const;
    // What the right half shows for `slot`: the highlighted row while its list is open,
    // otherwise the board's choice.
    QString entryShown(int slot) const;
    int m_slot = -1;
    QString m_entry;
};

}  // namespace kt::ui
