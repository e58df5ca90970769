/*
 * Moves the settings between kitrack.ini and memory: loading checks the stored name, reads the
 * lines and leaves their meaning to parseIniLines, while closing trims the command line, rebuilds
 * the text and writes it whole.
 */
#include "settings.h"

#include "catalogue/paths.h"
#include "platform/files.h"

namespace kt {

LoadResult readIniFile(const QString &programFolder, const Settings &initial)
{
    const QString file = paths::settingsFile(programFolder);
    if (fs::storedName(file, fs::Filter::Normal) != kSettingsFileName) {
        LoadResult r;
        r.settings = initial;
        r.status = LoadStatus::Missing;
        return r;
    }
    const auto lines = fs::readLines(file);
    if (!lines) {
        LoadResult r;
        // The status stays at LoadResult's own default, Corrupt, so a file that is listed but
        // cannot be read is not taken for Missing.
        r.settings = initial;
        return r;
    }
    return parseIniLines(*lines, initial);
}

SaveResult writeIniFile(const QString &programFolder, const QString &text)
{
    const fs::WriteResult w = fs::writeWholeFile(paths::settingsFile(programFolder), text.toLocal8Bit(), /*exactName=*/true);
    return {w.ok, w.error, w.code};
}

SaveResult saveOnClose(const QString &programFolder, Settings &settings)
{
    QString &cl = settings.commandLine;
    qsizetype a = 0, b = cl.size();
    while (a < b && cl[a] == QLatin1Char(' '))
        ++a;
    while (b > a && cl[b - 1] == QLatin1Char(' '))
        --b;
    cl = cl.mid(a, b - a);
    settings.text = closeStepIniText(settings);
    return writeIniFile(programFolder, settings.text);
}

}  // namespace kt
