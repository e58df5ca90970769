/*
 * Turns the board's selected entries into a text file, one line per slot, and back into
 * selections. currentLoadout gathers the texts and saveLoadout formats and writes them;
 * readLoadout reads and parses the file and selectLoadout applies the result, with the selector
 * name as the key both ways. A file is accepted whole or not at all: parsing wants one line with a
 * text for every slot. Loadout names are matched to files without regard to letter case.
 */
#include "loadout.h"

#include "catalogue/catalogue.h"
#include "catalogue/paths.h"
#include "platform/files.h"
#include "state/board.h"

#include <QSet>

#include <algorithm>

namespace kt {

namespace {

const QString kExt = QStringLiteral(".txt");
const QByteArray kHeader = "# VTM Kitrack loadout";
constexpr int kMaxNameLength = 64;

QString escape(const QString &text)
{
    // An entry has to stay on one line, because parseLoadout splits the file at line feeds. The
    // backslash is doubled so that unescape can tell a backslash followed by n in a name from an
    // escaped line feed.
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

std::optional<QString> unescape(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\')) {
            out += text[i];
            continue;
        }
        // Steps on to the character after the backslash; a text that ends in a lone backslash has
        // none and is refused.
        if (++i == text.size())
            return std::nullopt;
        const QChar c = text[i];
        if (c == QLatin1Char('\\'))
            out += c;
        else if (c == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (c == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else
            return std::nullopt;
    }
    return out;
}

QString slotDescription(const Slot &slot)
{
    QString caption = slotCaption(slot.code);
    // The colon goes because selectLoadout puts its own ": " after the description.
    if (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return slot.cls->displayName + QStringLiteral(", ") + caption;
}

}  // namespace

QString loadoutsDir(const QString &P) { return P + QStringLiteral("loadouts/"); }

QStringList loadoutNames(const QString &P)
{
    QStringList names;
    // The size test leaves out a file called just ".txt", whose loadout name would be empty.
    for (const QString &f : fs::list(loadoutsDir(P), fs::Filter::Normal))
        if (f.endsWith(kExt, Qt::CaseInsensitive) && f.size() > kExt.size())
            names.append(f.left(f.size() - kExt.size()));
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    return names;
}

QString existingLoadout(const QString &P, const QString &name)
{
    // Returns the name as the file has it, not as the caller typed it, so a path formed from it
    // also works on a file system that minds letter case.
    for (const QString &n : loadoutNames(P))
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    return {};
}

std::optional<QString> loadoutNameProblem(const QString &name)
{
    // Tested before the outer blanks, so a name of blanks only gets the request to type a name.
    if (name.trimmed().isEmpty())
        return QStringLiteral("Please type a name for the loadout.");
    if (name.trimmed() != name)
        return QStringLiteral("A loadout name cannot begin or end with a blank.");
    if (name.size() > kMaxNameLength)
        return QStringLiteral("A loadout name can be at most %1 characters long.").arg(kMaxNameLength);
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("A loadout name cannot begin with a dot.");
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("A loadout name cannot hold a control character.");
    // An empty text from windowsNameProblem means no objection; here that becomes nullopt.
    if (const QString problem = windowsNameProblem(name, QStringLiteral("A loadout name")); !problem.isEmpty())
        return problem;
    return std::nullopt;
}

Loadout currentLoadout(const Board &board)
{
    Loadout l;
    // A slot with nothing selected gives an empty text, which parseLoadout refuses, so a loadout
    // can be read back only when every slot had a selection.
    for (const Slot &slot : allSlots())
        l.texts.insert(slot.selectorName(), board.selectedText(slot.index));
    return l;
}

QByteArray formatLoadout(const Loadout &loadout)
{
    QByteArray out = kHeader + '\n';
    for (const Slot &slot : allSlots())
        out += (slot.selectorName() + QLatin1Char('=') + escape(loadout.texts.value(slot.selectorName()))).toUtf8() +
               '\n';
    return out;
}

LoadoutRead parseLoadout(const QByteArray &content)
{
    auto bad = [](const QString &why) { return LoadoutRead{std::nullopt, why}; };
    // What a text editor may add: a byte-order mark, CR LF line ends, blank lines,
    // comment lines starting with #, blanks around the "=".
    QByteArray bytes = content;
    // The mark has to go before the round-trip test below: fromUtf8 drops it, and the text encoded
    // again would lack these three bytes.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QString text = QString::fromUtf8(bytes);
    // fromUtf8 puts a replacement character in place of invalid bytes, so encoding again gives
    // other bytes: a lone FF comes back as EF BF BD.
    if (text.toUtf8() != bytes)
        return bad(QStringLiteral("It is not a text file."));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    int first = 0;
    while (first < lines.size() && lines[first].trimmed().isEmpty())
        ++first;
    // Blank lines may stand before the header, but a comment line may not: the first line with
    // content must be the header itself.
    if (first == lines.size() || lines[first].trimmed().toUtf8() != kHeader)
        return bad(QStringLiteral("It does not begin with the line \"%1\".").arg(QString::fromUtf8(kHeader)));
    Loadout l;
    for (int i = first + 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Only the first "=" divides the line, so an entry may hold one itself: "name=a=b" gives
        // the text "a=b".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = (eq < 0 ? line : line.left(eq)).trimmed();
        if (eq < 0 || !slotBySelectorName(name))
            return bad(QStringLiteral("Line %1 names no selector (\"%2\").").arg(i + 1).arg(line.left(60)));
        if (l.texts.contains(name))
            return bad(QStringLiteral("Line %1 names %2 a second time.").arg(i + 1).arg(name));
        // Trimming comes before unescaping, so an escaped line feed at the end of an entry
        // survives it.
        const auto value = unescape(line.mid(eq + 1).trimmed());
        if (!value || value->isEmpty())
            return bad(QStringLiteral("Line %1 holds no valid entry.").arg(i + 1));
        l.texts.insert(name, *value);
    }
    // Unknown and repeated names were refused above, so passing this test means exactly one text
    // per slot.
    for (const Slot &slot : allSlots())
        if (!l.texts.contains(slot.selectorName()))
            return bad(QStringLiteral("It has no line for %1.").arg(slot.selectorName()));
    return {l, {}};
}

bool saveLoadout(const QString &P, const QString &name, const Loadout &loadout, QString *error)
{
    if (!fs::isDir(loadoutsDir(P)) && !fs::makeDir(loadoutsDir(P))) {
        *error = QStringLiteral("The folder %1 cannot be made.").arg(loadoutsDir(P));
        return false;
    }
    // The new file first, under the name exactly as typed; a loadout whose name differs
    // only in letter case goes only once that is safely written, so a failed write
    // leaves it as it was.
    const QString stored = existingLoadout(P, name);
    // The stored name was looked up before this write; afterwards the new file itself could be the
    // match.
    const fs::WriteResult r = fs::writeWholeFile(loadoutsDir(P) + name + kExt, formatLoadout(loadout), true);
    if (!r.ok) {
        *error = r.error;
        return false;
    }
    // Only where both names stand in the folder as two files: a file system that
    // ignores letter case has just written over the old one.
    const QStringList files = fs::list(loadoutsDir(P), fs::Filter::Normal);
    // Saving "rush" over "Rush" shows both files where letter case counts, and Rush.txt is
    // removed. Where it does not, the folder lists a single file, one of the two tests fails and
    // nothing is removed.
    if (!stored.isEmpty() && stored != name && files.contains(name + kExt) && files.contains(stored + kExt) &&
        !fs::remove(loadoutsDir(P) + stored + kExt)) {
        *error = QStringLiteral("It was saved as \"%1\", but the loadout \"%2\" it replaces could not be removed; "
                                "delete it from the Loadouts menu.")
                     .arg(name, stored);
        // False here does not mean that nothing was written: the new file is in place and only the
        // old one is left over.
        return false;
    }
    return true;
}

LoadoutRead readLoadout(const QString &P, const QString &name)
{
    const QString stored = existingLoadout(P, name);
    // Without a listed match the name is tried as given, and a failed read then leads to the
    // message below.
    const auto bytes = fs::readWholeFile(loadoutsDir(P) + (stored.isEmpty() ? name : stored) + kExt, 64 * 1024);
    if (!bytes)
        return {std::nullopt, QStringLiteral("It cannot be read, or is far too large for a loadout.")};
    return parseLoadout(*bytes);
}

bool deleteLoadout(const QString &P, const QString &name)
{
    const QString stored = existingLoadout(P, name);
    // With no matching loadout this is false and nothing is removed.
    return !stored.isEmpty() && fs::remove(loadoutsDir(P) + stored + kExt);
}

QStringList selectLoadout(Board &board, const Loadout &loadout)
{
    QStringList left;
    for (const Slot &slot : allSlots()) {
        const QString text = loadout.texts.value(slot.selectorName());
        if (text.isEmpty())
            continue;
        // The exact spelling is tried first: with "Alpha" listed before "alpha", a search that
        // ignores case would select "Alpha" for either. When both searches fail, the slot keeps
        // its selection and is reported to the caller.
        if (!board.selectText(slot.index, text, Qt::CaseSensitive) &&
            !board.selectText(slot.index, text, Qt::CaseInsensitive))
            left.append(slotDescription(slot) + QStringLiteral(": ") + text);
    }
    return left;
}

}  // namespace kt
