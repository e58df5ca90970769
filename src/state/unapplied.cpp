/*
 * Compares each slot's selected entry with the caption on its label to tell which choices are
 * still open. isUnapplied holds that rule, and the slot list, the pending caption and the question
 * before leaving are built on it. installedEntry goes the other way, from the caption to an entry,
 * and revertChoices selects what it finds.
 */
#include "unapplied.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "state/dialogs.h"
#include "state/session.h"

namespace kt {

QString captionAfterInstalling(const QString &entry)
{
    if (entry == kDefaultEntry)
        return kDefaultCaption;
    if (entry == kOriginalEntry)
        return kOriginalCaption;
    return entry;
}

bool isUnapplied(const Board &board, int slot)
{
    // With no row selected there is no choice to carry out.
    if (board.selectedIndex(slot) < 0)
        return false;
    const QString entry = board.selectedText(slot);
    const QString caption = board.caption(slot);
    // The walk compares with letter case: "VTM Default" with the default entry, and the
    // caption with the entry's text ("Original" for "-- Original --").
    if (entry == kDefaultEntry && (caption == kDefaultCaption || caption == kUnknownCaption))
        return false;
    const QString walkText = entry == kOriginalEntry ? kOriginalCaption : entry;
    return walkText != caption;
}

QList<int> unappliedSlots(const Board &board)
{
    QList<int> out;
    for (const Slot &slot : allSlots())
        if (isUnapplied(board, slot.index))
            out.append(slot.index);
    return out;
}

QString pendingCaption(const Board &board, int slot)
{
    const QString caption = board.caption(slot);
    if (!isUnapplied(board, slot))
        return caption;
    return caption + QStringLiteral(" \u2192 ") + captionAfterInstalling(board.selectedText(slot));
}

int installedEntry(const Board &board, int slot)
{
    const QString caption = board.caption(slot);
    if (caption == kDefaultCaption || caption == kUnknownCaption)
        return board.indexOf(slot, kDefaultEntry, Qt::CaseSensitive);
    if (caption == kOriginalCaption) {
        // A selector without this entry falls through to the search for a set that bears the
        // caption's own name.
        if (const int i = board.indexOf(slot, kOriginalEntry, Qt::CaseSensitive); i >= 0)
            return i;
    }
    if (const int i = board.indexOf(slot, caption, Qt::CaseSensitive); i >= 0)
        return i;
    return board.indexOf(slot, caption, Qt::CaseInsensitive);
}

void revertChoices(Board &board)
{
    // A slot whose installed entry is not on offer (-1) keeps its present choice, so it can still
    // be unapplied afterwards.
    for (const Slot &slot : allSlots())
        if (const int i = installedEntry(board, slot.index); i >= 0)
            board.select(slot.index, i);
}

QString leaveQuestionText(const Board &board, const QList<int> &which)
{
    constexpr int kNamed = 8;
    QString text = kLeaveQuestion + QStringLiteral("\n\n");
    text += which.size() == 1 ? QStringLiteral("One choice is not applied yet:")
                              : QStringLiteral("%1 choices are not applied yet:").arg(which.size());
    const QList<Slot> &all = allSlots();
    // With ten open choices, eight are named and the last line reads "and 2 more."
    for (int i = 0; i < which.size() && i < kNamed; ++i) {
        // The slot's index serves as its position in allSlots(), so the two must agree.
        const Slot &s = all[which[i]];
        QString what = slotCaption(s.code);
        if (what.endsWith(QLatin1Char(':')))
            what.chop(1);
        text += QStringLiteral("\n%1, %2: %3").arg(s.cls->displayName, what, pendingCaption(board, s.index));
    }
    if (which.size() > kNamed)
        text += QStringLiteral("\nand %1 more.").arg(which.size() - kNamed);
    return text;
}

bool mayLeave(Session &session, const std::function<bool()> &apply)
{
    // Without a board there is nothing to compare, and without dialogs nobody to ask, so leaving
    // is allowed.
    if (session.firstRun || !session.board || !session.dialogs)
        return true;
    const QList<int> open = unappliedSlots(*session.board);
    if (open.isEmpty())
        return true;
    switch (session.dialogs->askApplyDiscardCancel(kLeaveTitle, leaveQuestionText(*session.board, open),
                                                   MessageIcon::Question)) {
    case LeaveAnswer::Apply:
        // Without a function to run, nothing was applied, so the program stays open.
        return apply ? apply() : false;
    case LeaveAnswer::Discard:
        return true;
    case LeaveAnswer::Cancel:
        return false;
    }
    // Reached only by a value outside the three answers; staying keeps the open choices.
    return false;
}

}  // namespace kt
