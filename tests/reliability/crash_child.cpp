// The operation that the crash test kills: Apply, Reset all or the first-run backup,
// run on the trees the test prepared, exactly as the program runs it.
//
//   kitrack_crash_child apply  P M SET   every selector on SET, then Apply
//   kitrack_crash_child reset  P M SET   Reset all
//   kitrack_crash_child backup P M       the first-run backup
//   kitrack_crash_child restore P M      Restore original files
//
// Apply, Reset all and the restore start as the program does: the start-up scans fill
// the selectors, the library index and the labels from what P and M hold now.
// Prints "go" once everything is set up and the operation starts; exits 0 when it
// finished with no error or warning shown and every label as expected, 1 otherwise.

#include "apply/apply.h"
#include "apply/backup.h"
#include "apply/restore.h"
#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/files.h"
#include "startup/detection.h"
#include "startup/lists.h"
#include "startup/sequence.h"
#include "startup/model_scan.h"
#include "startup/sound_scan.h"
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
        backUpAndInstallStandardFiles(P, M);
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
    colourLabelsGreen(board);
    offerDefaultEntries(board);
    scanAndDetect(session);
    const bool reset = mode == QLatin1String("reset");
    const bool restore = mode == QLatin1String("restore");
    if (!reset && !restore)
        for (const Slot &slot : allSlots())
            board.selectText(slot.index, set, Qt::CaseSensitive);

    std::fputs("go\n", stdout);
    std::fflush(stdout);
    bool ran = true;
    if (reset)
        ran = resetAllToStandard(session);
    else if (restore)
        ran = restoreOriginalFiles(session);
    else
        applyChoices(session);
    if (!ran)
        return 1;

    int faults = 0;
    for (const auto &shown : dialogs.shown) {
        if (shown.kind != QLatin1String("message") || shown.icon == MessageIcon::Information)
            continue;
        std::fprintf(stderr, "message: %s\n", qPrintable(shown.text));
        ++faults;
    }
    for (const Slot &slot : allSlots()) {
        if (restore && !board.hasEntry(slot.index, kOriginalEntry, Qt::CaseSensitive))
            continue;
        const QString want = reset ? kDefaultCaption : restore ? kOriginalCaption : set;
        if (board.caption(slot.index) != want) {
            std::fprintf(stderr, "%s reads %s\n", qPrintable(slot.labelName()), qPrintable(board.caption(slot.index)));
            ++faults;
        }
    }
    return faults == 0 ? 0 : 1;
}
