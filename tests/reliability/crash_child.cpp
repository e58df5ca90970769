// The operation that the crash test kills: Apply, Reset all or the first-run backup,
// run on the trees the test prepared, exactly as the program runs it.
//
//   kitrack_crash_child apply  P M SET   every slot labelled "VTM Default", selector on SET
//   kitrack_crash_child reset  P M SET   every slot labelled SET (some "Unknown"), Reset all
//   kitrack_crash_child backup P M       the first-run backup
//   kitrack_crash_child restore P M      restore the original files from P's first-run backup
//
// Prints "go" once everything is set up and the operation starts; exits 0 when it
// finished with no message shown and every label as expected, 1 otherwise.

#include "apply/apply.h"
#include "apply/backup.h"
#include "apply/restore.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "support/scripted_dialogs.h"

#include <QCoreApplication>

#include <cstdio>

using namespace kt;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: %s apply|reset|backup|restore P M [SET]\n", argv[0]);
        return 2;
    }
    const QString mode = args[1];
    const QString P = args[2];
    const QString M = args[3];
    const QString set = args.value(4);

    if (mode == QLatin1String("backup")) {
        std::fputs("go\n", stdout);
        std::fflush(stdout);
        Backup(P, M);
        return 0;
    }

    Board board;
    test::ScriptedDialogs dialogs;  // answers Yes, and Overwrite in the model dialog
    Session session;
    session.programFolder = P;
    session.settings.modFolder = M;
    session.settings.sprites = SpriteSwitch::On;
    session.board = &board;
    session.dialogs = &dialogs;
    if (mode == QLatin1String("restore")) {
        std::fputs("go\n", stdout);
        std::fflush(stdout);
        const RestoreOutcome out = restoreOriginals(session, planRestore(P));
        for (const QString &f : out.failed)
            std::fprintf(stderr, "not restored: %s\n", qPrintable(f));
        return out.failed.isEmpty() ? 0 : 1;
    }
    const bool reset = mode == QLatin1String("reset");
    for (const Slot &slot : allSlots()) {
        board.addEntry(slot.index, kDefaultEntry);
        board.addEntry(slot.index, set);
        board.selectText(slot.index, set, Qt::CaseSensitive);
        if (!reset)
            board.setLabel(slot.index, kDefaultCaption, LabelColour::Green);
        else if (!slot.isSound() && slot.index % 4 == 0)
            board.setLabel(slot.index, kUnknownCaption, LabelColour::Red);
        else
            board.setLabel(slot.index, set, LabelColour::Blue);
    }

    std::fputs("go\n", stdout);
    std::fflush(stdout);
    if (reset) {
        if (!Reset_ALL(session))
            return 1;
    } else {
        CopyShit(session);
    }

    int faults = 0;
    for (const QString &m : dialogs.messages()) {
        std::fprintf(stderr, "message: %s\n", qPrintable(m));
        ++faults;
    }
    for (const Slot &slot : allSlots()) {
        const QString want = reset ? kDefaultCaption : set;
        if (board.caption(slot.index) != want) {
            std::fprintf(stderr, "%s reads %s\n", qPrintable(slot.labelName()), qPrintable(board.caption(slot.index)));
            ++faults;
        }
    }
    return faults == 0 ? 0 : 1;
}
