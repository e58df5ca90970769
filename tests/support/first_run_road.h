#pragma once
// The first run through the real program: an installation without kitrack.ini, and its
// first-run window taken to the step that confirms the mod folder.

#include "support/tree.h"
#include "support/window_test.h"
#include "app/program.h"
#include "ui/first_run_window.h"

#include <QDir>
#include <QFile>

namespace kt::test {

// No settings yet; the player's own m4 view model and a readme in place.
inline void makeFirstRun(tree::Installation &inst)
{
    QFile::remove(inst.P() + "kitrack.ini");
    tree::writeFile(inst.M(), "models/v_m4.mdl", "the player's m4");
    tree::writeFile(inst.P(), "readme.txt", "read me");
}

// The program folder as the program is started with it: without the separator.
inline QString ownFolder(const tree::Installation &inst)
{
    QString own = inst.P();
    own.chop(1);
    return own;
}

// Starts `program`, agrees and chooses the installation's mod folder; the window is
// then at its confirm step. Null, with a failure recorded, when it never got there.
inline ui::FirstRunWindow *toFirstRunConfirm(app::Program &program, const tree::Installation &inst)
{
    program.start();
    if (!waitFor([&] { return program.firstRunWindow() && program.firstRunWindow()->isVisible(); })) {
        ADD_FAILURE() << "the first-run window never showed";
        return nullptr;
    }
    ui::FirstRunWindow *w = program.firstRunWindow();
    click(w, "agree");
    if (!w->findChild<ui::flow::FolderList *>("Dir1")->setFolder(QDir::cleanPath(inst.M()))) {
        ADD_FAILURE() << "the mod folder could not be chosen";
        return nullptr;
    }
    click(w, "cmd_proceed1");
    return w;
}

}  // namespace kt::test
