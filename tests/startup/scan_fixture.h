#pragma once
// A program folder with its default sets beside a clean game, a board after list
// set-up, and a session that records the status texts.

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "startup/lists.h"
#include "state/board.h"
#include "state/session.h"
#include "support/scripted_dialogs.h"
#include "support/tree.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace kt::test {

class ScanFixture {
public:
    ScanFixture()
    {
        inst.addDefaultSets();
        inst.installDefaults();
        session.programFolder = inst.P();
        session.settings.modFolder = inst.M();
        session.board = &board;
        session.dialogs = &dialogs;
        session.status = [this](const QString &text) { statuses.append(text); };
        colourLabelsGreen(board);
        offerDefaultEntries(board);
    }

    int slot(const QString &labelName) const { return board.slotOfLabel(labelName); }
    // The selector entries of the slot whose label is `labelName`.
    QStringList entries(const QString &labelName) const { return board.entries(slot(labelName)); }

    tree::Installation inst;
    Board board;
    ScriptedDialogs dialogs;
    Session session;
    QStringList statuses;
};

}  // namespace kt::test
