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
        // Writing the settings back and reading them again gives the same values, brackets
        // included, as long as no value holds a key's text (a key is found at its first
        // occurrence, and a field ends before the next key on its line) and the written
        // text stays within the reader's 16-bit positions.
        const kt::Settings &s = r.settings;
        const auto holdsKey = [](const QString &v) {
            for (const char *key : {"[path=", "[sprites=", "[commandline="})
                if (v.contains(QLatin1String(key), Qt::CaseInsensitive))
                    return true;
            return false;
        };
        const QString again = kt::closeStepIniText(s);
        if (!holdsKey(s.modFolder) && !holdsKey(s.commandLine) && again.size() <= 32767) {
            const kt::LoadResult r2 = kt::parseIniLines(kt::splitTextLines(again.toLocal8Bit()));
            if (r2.status != kt::LoadStatus::Loaded || r2.settings.modFolder != s.modFolder ||
                r2.settings.commandLine != s.commandLine || r2.settings.spritesOn() != s.spritesOn())
                std::abort();
        }
        // A mod folder is always read with its separator, so nothing lands beside it.
        if (!s.modFolder.isEmpty() && !s.modFolder.endsWith(QLatin1Char('/')))
            std::abort();
    } else if (r.status != kt::LoadStatus::Corrupt) {
        std::abort();
    }
    return 0;
}
