/*
 * Collects what goes wrong during a walk and turns it into one message. A WalkScope points the
 * session at a WalkResult, reportFailure appends to it while a current slot is set, and
 * showWalkFailures presents the list afterwards. The session holds a plain pointer, so the result
 * must outlive the scope.
 */
#include "walk_result.h"

#include "catalogue/catalogue.h"
#include "platform/files.h"

#include <QStringList>

namespace kt {

namespace {
constexpr int kMaxListed = 20;

QString slotNameOf(const Slot &slot)
{
    QString name = slotCaption(slot.code);
    while (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed();
}

QString sentence(QString text)
{
    text = text.trimmed();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}
}  // namespace

void reportFailure(Session &session, const QString &file, const QString &reason, int code)
{
    if (WalkResult *walk = session.walk; walk && walk->current) {
        const Slot &slot = *walk->current;
        walk->failures.append({slot.cls->displayName, slotNameOf(slot), file, reason, code});
        return;
    }
    QString text = sentence(reason);
    const QString advice = fs::whatToDo(code);
    // Advice the reason already contains is not said twice; empty advice counts as contained and
    // adds nothing.
    if (!text.contains(advice))
        text += QLatin1Char(' ') + advice;
    session.dialogs->showMessage(kWalkFailureTitle, text, MessageIcon::Critical);
}

QString walkFailureSummary(const WalkResult &result)
{
    const int n = int(result.failures.size());
    QString text = n == 1 ? QStringLiteral("1 change could not be made. Its slot stays as its label shows:")
                          : QStringLiteral("%1 changes could not be made. Their slots stay as their labels show:").arg(n);
    text += QStringLiteral("\n");
    QStringList advice;
    // Runs over all failures, not just the listed ones, so advice for an unlisted one still
    // appears. With 23 failures, 20 get a line and the rest become "and 3 more".
    for (int i = 0; i < n; ++i) {
        const SlotFailure &f = result.failures[i];
        const QString a = fs::whatToDo(f.code);
        if (!advice.contains(a) && !f.reason.contains(a))
            advice.append(a);
        if (i < kMaxListed)
            text += QStringLiteral("\n%1, %2 (%3): %4").arg(f.className, f.slotName, f.file, sentence(f.reason));
    }
    if (n > kMaxListed)
        text += QStringLiteral("\n... and %1 more.").arg(n - kMaxListed);
    if (!advice.isEmpty())
        text += QStringLiteral("\n\n") + advice.join(QLatin1Char(' '));
    return text;
}

void showWalkFailures(Session &session, const WalkResult &result)
{
    if (result.refused || result.failures.isEmpty())
        return;
    session.dialogs->showMessage(kWalkFailureTitle, walkFailureSummary(result), MessageIcon::Critical);
}

// The previous pointer is saved before the body overwrites it, so an inner scope hands back to the
// outer one. Nested scopes must end in reverse order.
WalkScope::WalkScope(Session &session, WalkResult &result) : m_session(session), m_previous(session.walk)
{
    session.walk = &result;
}

WalkScope::~WalkScope() { m_session.walk = m_previous; }

}  // namespace kt
