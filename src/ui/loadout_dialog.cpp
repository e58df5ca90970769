#include "loadout_dialog.h"

#include "look.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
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
    setFont(kitFont(8.25));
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
        layout->addWidget(m_name);
    } else {
        setWindowTitle(QStringLiteral("Delete loadout"));
        label->setText(QStringLiteral("Loadout to delete:"));
        m_list = new QComboBox(this);
        m_list->setObjectName(QStringLiteral("list_loadout"));
        m_list->addItems(names);
        m_list->setMinimumWidth(tw(4200));
        layout->addWidget(m_list);
    }
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(mode == Mode::Save ? QStringLiteral("Save") : QStringLiteral("Delete"),
                                         QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("cmd_ok"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cmd_cancel"));
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, &LoadoutDialog::okClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void LoadoutDialog::okClicked()
{
    const QString name = m_mode == Mode::Save ? m_name->text() : m_list->currentText();
    if (name.isEmpty() && m_mode == Mode::Delete)
        return;
    if (m_accept(name))
        accept();
}

}  // namespace kt::ui
