#include "settings.h"

#include <QRegularExpression>

namespace kt {

namespace {
constexpr qsizetype kMaxPosition = 32767;  // positions are 16-bit signed numbers
}

std::optional<QString> ReadIniValue(const QString &text, const QString &key)
{
    const qsizetype p = text.indexOf(key, 0, Qt::CaseInsensitive) + 1;  // 1-based, 0: not found
    if (p == 0 || p > kMaxPosition)
        return std::nullopt;
    const qsizetype e = text.indexOf(QLatin1Char(']'), p - 1) + 1;
    if (e > kMaxPosition)
        return std::nullopt;
    const qsizetype len = e - p - key.size();
    if (e == 0 || len < 0)
        return std::nullopt;
    return text.mid(p - 1 + key.size(), len);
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
    const QString text = lines.join(QString());
    const auto path = ReadIniValue(text, QStringLiteral("[path="));
    if (!path)
        return r;
    const auto spriteText = ReadIniValue(text, QStringLiteral("[sprites="));
    if (!spriteText)
        return r;
    const auto sprite = parseWholeNumber(*spriteText);
    if (!sprite)
        return r;
    const auto commandLine = ReadIniValue(text, QStringLiteral("[commandline="));
    if (!commandLine)
        return r;
    r.settings.text = text;
    r.settings.modFolder = *path;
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
