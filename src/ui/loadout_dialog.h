#pragma once
// The small dialogs of the Loadouts menu: naming a loadout to save (`loadoutfrm` with
// the name field `txt_loadout`) and choosing one to delete (the list `list_loadout`).
// and "More loadouts...", every loadout in the list `list_loadouts` to load one (Enter
// or a double click loads). All have the buttons `cmd_ok` and `cmd_cancel`; Escape and
// the close box cancel. Long names are cut with an ellipsis; the tool tip shows them whole.

#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kt::ui {

class LoadoutDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Save, Delete, Load };
    // `accept` runs on OK with the typed or chosen name; it returns false to keep the
    // dialog open (a name refused, a replacement declined).
    LoadoutDialog(Mode mode, const QStringList &names, std::function<bool(const QString &)> accept,
                  QWidget *parent = nullptr);

private:
    void okClicked();

    Mode m_mode;
    std::function<bool(const QString &)> m_accept;
    QLineEdit *m_name = nullptr;
    QComboBox *m_list = nullptr;
    QListWidget *m_all = nullptr;
};

}  // namespace kt::ui
