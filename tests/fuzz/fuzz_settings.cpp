// Fuzz target for the settings reader: arbitrary bytes as the content of kitrack.ini.
// Every input is either read or reported as corrupt; nothing may crash, hang or read
// out of bounds.
#include "platform/text_lines.h"
#include "settings/settings.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const kt::LoadResult r = kt::parseIniLines(kt::splitTextLines(bytes));
    if (r.status == kt::LoadStatus::Loaded) {
        // Writing the settings back and reading them again gives the same values, as long
        // as no value holds a bracket (a value is cut at its first "]", and a value that
        // holds another key's text is found in that key's place).
        const kt::Settings &s = r.settings;
        const auto plain = [](const QString &v) { return !v.contains(QLatin1Char('[')) && !v.contains(QLatin1Char(']')); };
        if (plain(s.modFolder) && plain(s.commandLine)) {
            const QString again = kt::closeStepIniText(s);
            const kt::LoadResult r2 = kt::parseIniLines(kt::splitTextLines(again.toLocal8Bit()));
            if (r2.status != kt::LoadStatus::Loaded || r2.settings.modFolder != s.modFolder ||
                r2.settings.commandLine != s.commandLine)
                std::abort();
        }
    } else if (r.status != kt::LoadStatus::Corrupt) {
        std::abort();
    }
    return 0;
}
