// Listing the camera's parameters through pl_get_param and pl_get_enum_param.
#include "ParameterList.h"

#include "KevraParameterText.h"

#include <cinttypes>

namespace capture {

namespace {
// Walks the kevra::ParameterNames table and prints one line per entry. Access and count are
// queried first, the current value and the range come as text from ParameterValueText, and
// enumerations get their entry numbers appended before the line is ended.
const char *AccessName(int16_t access) {
    switch (access) {
    case AccessReadOnly:
        return "read-only";
    case AccessReadWrite:
        return "read-write";
    default:
        return "unsupported";
    }
}
} // namespace

void PrintParameters(const kevra::Library &driver, int16_t handle, std::FILE *out) {
    for (const kevra::ParameterName &p : kevra::ParameterNames) {
        int16_t access = 0;
        uint32_t count = 0;
        driver.pl_get_param(handle, p.id, AttrAccess, &access);
        driver.pl_get_param(handle, p.id, AttrCount, &count);
        std::fprintf(out, "%-24s 0x%08" PRIX32 "  %-11s value %s  min %s  max %s  count %" PRIu32,
                     p.name, p.id, AccessName(access),
                     kevra::ParameterValueText(driver, handle, p.id, AttrCurrent).c_str(),
                     kevra::ParameterValueText(driver, handle, p.id, AttrMin).c_str(),
                     kevra::ParameterValueText(driver, handle, p.id, AttrMax).c_str(), count);
        // The type is taken from the id itself, without another query. The count doubles as the
        // bound of the entry index, which runs from 0 to count - 1.
        if (KEVRA_PARAM_TYPE(p.id) == KevraTypeEnum && count > 0) {
            std::fprintf(out, "  entries");
            for (uint32_t i = 0; i < count; ++i) {
                int32_t entry = 0;
                // No text buffer is passed, since only the number is printed. An entry the driver
                // refuses is left out, so fewer numbers than the count may follow.
                if (driver.pl_get_enum_param(handle, p.id, i, &entry, nullptr, 0)) {
                    std::fprintf(out, " %" PRId32, entry);
                }
            }
        }
        std::fprintf(out, "\n");
    }
}

} // namespace capture
