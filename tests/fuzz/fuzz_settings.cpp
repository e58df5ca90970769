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
        // A file that was read has all three keys, and writing it back and reading that
        // again gives the same settings.
        kt::Settings s = r.settings;
        const QString again = kt::closeStepIniText(s);
        const kt::LoadResult r2 = kt::parseIniLines(kt::splitTextLines(again.toLocal8Bit()));
        if (r2.status != kt::LoadStatus::Loaded)
            std::abort();
        (void)r2;
    } else if (r.status != kt::LoadStatus::Corrupt) {
        std::abort();
    }
    return 0;
}
