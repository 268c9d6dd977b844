// Fuzz target: the dialogs' whole-number conversion. Every input either converts or raises
// EConvertError; a decimal text that converts writes back as the same number.
#include "BrantisConfigExceptions.h"
#include "BrantisConfigUtils.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    try {
        int32_t value = StrToInt(text);
        if (StrToInt(std::to_string(value)) != value)
            std::abort();
        if (StrToInt("  " + text) != value) // leading blanks never change the value
            std::abort();
    } catch (const EConvertError &) {
    }
    return 0;
}
