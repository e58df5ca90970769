#include "settings.h"

#include <QDir>
#include <QRegularExpression>

namespace kt {

namespace {
constexpr qsizetype kMaxPosition = 32767;  // positions are 16-bit signed numbers

const QString kPathKey = QStringLiteral("[path=");
const QString kSpritesKey = QStringLiteral("[sprites=");
const QString kCommandLineKey = QStringLiteral("[commandline=");

// The end (exclusive) of the line that holds `index` of the joined text.
qsizetype lineEndAt(const QStringList &lines, qsizetype index)
{
    qsizetype end = 0;
    for (const QString &line : lines) {
        end += line.size();
        if (index < end)
            break;
    }
    return end;
}
}  // namespace

std::optional<QString> findIniValue(const QStringList &lines, const QString &key)
{
    const QString text = lines.join(QString());
    const qsizetype at = text.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0 || at + 1 > kMaxPosition)
        return std::nullopt;
    const qsizetype valueStart = at + key.size();
    // The value may reach as far as the key's own line, or the next field's key on it.
    qsizetype limit = lineEndAt(lines, valueStart - 1);
    for (const QString &other : {kPathKey, kSpritesKey, kCommandLineKey}) {
        const qsizetype next = text.indexOf(other, valueStart, Qt::CaseInsensitive);
        if (next >= 0 && next < limit)
            limit = next;
    }
    qsizetype end = limit > valueStart ? text.lastIndexOf(QLatin1Char(']'), limit - 1) : -1;
    if (end < valueStart)
        end = text.indexOf(QLatin1Char(']'), valueStart);  // a field spread over lines
    if (end < 0 || end + 1 > kMaxPosition)
        return std::nullopt;
    return text.mid(valueStart, end - valueStart);
}

std::optional<QString> findIniValue(const QString &text, const QString &key)
{
    return findIniValue(QStringList{text}, key);
}

std::optional<int> parseWholeNumber(const QString &value)
{
    const QString v = value.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == QLatin1Char('+') || v[i] == QLatin1Char('-'))) {
        negative = v[i] == QLatin1Char('-');
        ++i;
    }
    QString whole, fraction;
    while (i < v.size() && v[i].isDigit() && v[i].unicode() < 128)
        whole += v[i++];
    if (i < v.size() && v[i] == QLatin1Char('.')) {
        ++i;
        while (i < v.size() && v[i].isDigit() && v[i].unicode() < 128)
            fraction += v[i++];
    }
    if (i != v.size() || (whole.isEmpty() && fraction.isEmpty()))
        return std::nullopt;
    // Strip leading zeros so long runs of them do not look out of range.
    qsizetype z = 0;
    while (z + 1 < whole.size() && whole[z] == QLatin1Char('0'))
        ++z;
    whole = whole.mid(z);
    if (whole.size() > 6)
        return std::nullopt;
    qint64 n = whole.isEmpty() ? 0 : whole.toLongLong();
    // Round to the nearest whole number, halves to the even one.
    if (!fraction.isEmpty()) {
        const QChar first = fraction[0];
        const bool restNonZero = fraction.mid(1).contains(QRegularExpression(QStringLiteral("[1-9]")));
        if (first > QLatin1Char('5') || (first == QLatin1Char('5') && (restNonZero || n % 2 == 1)))
            ++n;
    }
    if (negative)
        n = -n;
    if (n < -32768 || n > 32767)
        return std::nullopt;
    return int(n);
}

LoadResult parseIniLines(const QStringList &lines, const Settings &initial)
{
    LoadResult r;
    r.settings = initial;
    r.status = LoadStatus::Corrupt;
    const auto path = findIniValue(lines, kPathKey);
    if (!path)
        return r;
    const auto spriteText = findIniValue(lines, kSpritesKey);
    if (!spriteText)
        return r;
    const auto sprite = parseWholeNumber(*spriteText);
    if (!sprite)
        return r;
    const auto commandLine = findIniValue(lines, kCommandLineKey);
    if (!commandLine)
        return r;
    // A mod folder that points nowhere counts as damage: an empty value or a relative
    // path would send every copy into whatever folder the program was started from.
    // "~" at its start stands for the home folder. Blanks around the value are no part of
    // the folder (a hand-edited "[path=/g/vantor/   ]" names /g/vantor/); the settings
    // text keeps them as written.
    QString modFolder = *path;
    while (!modFolder.isEmpty() && (modFolder.front() == QLatin1Char(' ') || modFolder.front() == QLatin1Char('\t')))
        modFolder.remove(0, 1);
    while (!modFolder.isEmpty() && (modFolder.back() == QLatin1Char(' ') || modFolder.back() == QLatin1Char('\t')))
        modFolder.chop(1);
    if (modFolder == QLatin1String("~") || modFolder.startsWith(QLatin1String("~/")))
        modFolder = QDir::homePath() + modFolder.mid(1);
    if (modFolder.isEmpty() || !QDir::isAbsolutePath(modFolder))
        return r;
    r.settings.text = lines.join(QString());
    r.settings.modFolder = modFolder;
    // Paths are joined to the mod folder by concatenation: without its separator the
    // files would land beside the folder ("vantorsound/...") instead of inside it.
    if (!r.settings.modFolder.isEmpty() && !r.settings.modFolder.endsWith(QLatin1Char('/')))
        r.settings.modFolder += QLatin1Char('/');
    if (*sprite == 1)
        r.settings.sprites = SpriteSwitch::On;
    else if (*sprite == 0)
        r.settings.sprites = SpriteSwitch::Off;
    r.settings.commandLine = *commandLine;
    r.status = LoadStatus::Loaded;
    return r;
}

QString firstRunIniText(const QString &modFolder)
{
    return QStringLiteral("[path=") + modFolder + QStringLiteral("]\r\n[sprites=1]\r\n[commandline=") +
           kDefaultCommandLine + QStringLiteral("]");
}

QString closeStepIniText(const Settings &s)
{
    return QStringLiteral("[path=") + s.modFolder + QStringLiteral("]\r\n[sprites=") +
           (s.spritesOn() ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral("]\r\n[commandline=") +
           s.commandLine + QStringLiteral("]");
}

}  // namespace kt
