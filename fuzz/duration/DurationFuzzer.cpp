// Fuzz target: durations as text. Every input either parses to a total from 0 up, which
// formats and parses back unchanged, or is rejected with one of the two parse errors.
#include "BrantisConfigExceptions.h"
#include "UnitUtils.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the decimal separator (odd: comma), so both are explored.
    SetDecimalSeparator((data[0] & 1) ? ',' : '.');
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    try {
        TTimeUnits units = 0;
        int64_t microseconds = ParseDuration(text, units);
        if (microseconds < 0)
            std::abort();
        if (StrToDuration(FormatDuration(UnitSet(tuMicroseconds), microseconds)) != microseconds)
            std::abort();
        FormatDuration(static_cast<TTimeUnits>(data[0]), microseconds);
    } catch (const EAbort &) {
    } catch (const EConvertError &) {
    }
    return 0;
}
