/*
 * Builds one of three small modal dialogs, to save, load or delete a loadout, around a single
 * input: a text field, a list or a drop-down box. The constructor creates just the input its mode
 * needs; the other two pointers stay null, so okClicked has to pick by mode. The OK button and a
 * double click in the list both end in okClicked, which hands the name to the caller's function
 * and closes the dialog if that returns true. The saving, loading or deleting itself is left to
 * that function.
 */
#include "loadout_dialog.h"

#include "access_keys.h"
#include "focus_frame.h"
#include "look.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kt::ui {

LoadoutDialog::LoadoutDialog(Mode mode, const QStringList &names, std::function<bool(const QString &)> accept,
                             QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_mode(mode), m_accept(std::move(accept))
{
    setObjectName(QStringLiteral("loadoutfrm"));
    setModal(true);
    adoptProgramLook(this);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("l_loadout"));
    label->setWordWrap(true);
    layout->addWidget(label);
    if (mode == Mode::Save) {
        setWindowTitle(QStringLiteral("Save loadout"));
        label->setText(QStringLiteral("Name of the loadout (the selection of all 55 slots):"));
        m_name = new QLineEdit(this);
        m_name->setObjectName(QStringLiteral("txt_loadout"));
        // No cut at the field's end: a name that is too long is refused with a message.
        m_name->setMinimumWidth(tw(4200));
        label->setBuddy(m_name);
        layout->addWidget(m_name);
    } else if (mode == Mode::Load) {
        setWindowTitle(QStringLiteral("Loadouts"));
        label->setText(QStringLiteral("Loadout to load:"));
        m_all = new QListWidget(this);
        m_all->setObjectName(QStringLiteral("list_loadouts"));
        m_all->setTextElideMode(Qt::ElideRight);
        m_all->setMinimumWidth(tw(4200));
        for (const QString &name : names) {
            auto *item = new QListWidgetItem(name, m_all);
            item->setToolTip(plainToolTip(name));
        }
        // With no names there is no row to select: the current item stays null and okClicked then
        // does nothing.
        m_all->setCurrentRow(0);
        label->setBuddy(m_all);
        showFocusClearly(m_all);
        connect(m_all, &QListWidget::itemDoubleClicked, this, &LoadoutDialog::okClicked);
        layout->addWidget(m_all, 1);
    } else {
        setWindowTitle(QStringLiteral("Delete loadout"));
        label->setText(QStringLiteral("Loadout to delete:"));
        m_list = new QComboBox(this);
        m_list->setObjectName(QStringLiteral("list_loadout"));
        for (const QString &name : names)
            m_list->addItem(name);
        for (int i = 0; i < names.size(); ++i)
            m_list->setItemData(i, plainToolTip(names[i]), Qt::ToolTipRole);
        m_list->setMinimumWidth(tw(4200));
        m_list->setMaximumWidth(tw(6000));
        // The box is sized for about 20 characters instead of for its longest name. The limits
        // above keep it between 280 and 400 pixels, as tw(4200) = 4207 / 15 = 280 and tw(6000) =
        // 6007 / 15 = 400.
        m_list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_list->setMinimumContentsLength(20);
        label->setBuddy(m_list);
        layout->addWidget(m_list);
    }
    auto *buttons = new QDialogButtonBox(this);
    const QString okText = mode == Mode::Save     ? QStringLiteral("Save")
                           : mode == Mode::Load ? QStringLiteral("Load")
                                                : QStringLiteral("Delete");
    QPushButton *ok = buttons->addButton(okText, QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("cmd_ok"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cmd_cancel"));
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, &LoadoutDialog::okClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The buttons take their first letters; the label, for the field it names, another.
    giveAccessKeys(this);
    // The list dialog is capped to the screen's free area and placed on it; the other two are held
    // at the size their layout asks for.
    if (mode == Mode::Load) {
        fitDialogToScreen(this);
    } else {
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }
}

void LoadoutDialog::okClicked()
{
    QString name;
    if (m_mode == Mode::Save)
        name = m_name->text();
    else if (m_mode == Mode::Delete)
        name = m_list->currentText();
    else if (m_all->currentItem())
        name = m_all->currentItem()->text();
    // In Save mode an empty name still goes on to m_accept, which decides about it. In the other
    // modes it means that nothing is chosen, and the dialog stays open.
    if (name.isEmpty() && m_mode != Mode::Save)
        return;
    // accept() is QDialog's own and closes the dialog. m_accept must hold a function, since
    // calling an empty std::function throws.
    if (m_accept(name))
        accept();
}

}  // namespace kt::ui
