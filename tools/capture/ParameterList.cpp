// Listing the camera's parameters through pl_get_param and pl_get_enum_param.
#include "ParameterList.h"

#include <cinttypes>
#include <cstring>
#include <string>

namespace capture {

namespace {
struct ParameterName {
    uint32_t id;
    const char *name;
};

constexpr ParameterName Parameters[] = {
    {AdcBitsParam, "AdcBitsParam"},
    {GainIndexParam, "GainIndexParam"},
    {SpeedTableIndexParam, "SpeedTableIndexParam"},
    {DriverVersionParam, "DriverVersionParam"},
    {RetryCountParam, "RetryCountParam"},
    {TimeoutParam, "TimeoutParam"},
    {PreScanParam, "PreScanParam"},
    {PostScanParam, "PostScanParam"},
    {ParallelSizeParam, "ParallelSizeParam"},
    {SerialSizeParam, "SerialSizeParam"},
    {ClearCountParam, "ClearCountParam"},
    {PreampOnDelayParam, "PreampOnDelayParam"},
    {PreflashDelayParam, "PreflashDelayParam"},
    {PixelTimeParam, "PixelTimeParam"},
    {ShutterCloseDelayParam, "ShutterCloseDelayParam"},
    {ShutterOpenDelayParam, "ShutterOpenDelayParam"},
    {PreampOffDelayParam, "PreampOffDelayParam"},
    {MppCapabilityParam, "MppCapabilityParam"},
    {ShutterModeParam, "ShutterModeParam"},
    {ClearModeParam, "ClearModeParam"},
    {ClockModeParam, "ClockModeParam"},
    {ExposureModeParam, "ExposureModeParam"},
    {FrameTransferParam, "FrameTransferParam"},
    {CcdNameParam, "CcdNameParam"},
};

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

// One attribute's value as text, in the width the parameter's type byte gives.
std::string ValueText(const kevra::Library &driver, int16_t handle, uint32_t id,
                      int16_t attribute) {
    unsigned char value[KEVRA_CCD_NAME_SIZE + 1] = {};
    if (!driver.pl_get_param(handle, id, attribute, value)) {
        return "(error " + std::to_string(driver.pl_error_code()) + ")";
    }
    char text[64];
    switch (KEVRA_PARAM_TYPE(id)) {
    case KevraTypeInt16: {
        int16_t v;
        std::memcpy(&v, value, sizeof v);
        return std::to_string(v);
    }
    case KevraTypeUns16: {
        uint16_t v;
        std::memcpy(&v, value, sizeof v);
        return std::to_string(v);
    }
    case KevraTypeUns32: {
        uint32_t v;
        std::memcpy(&v, value, sizeof v);
        return std::to_string(v);
    }
    case KevraTypeEnum: {
        int32_t v;
        std::memcpy(&v, value, sizeof v);
        return std::to_string(v);
    }
    case KevraTypeBoolean:
        return value[0] ? "true" : "false";
    case KevraTypeText:
        value[KEVRA_CCD_NAME_SIZE] = 0;
        return std::string("\"").append(reinterpret_cast<char *>(value)).append("\"");
    default:
        std::snprintf(text, sizeof text, "(type %u)", KEVRA_PARAM_TYPE(id));
        return text;
    }
}
} // namespace

void PrintParameters(const kevra::Library &driver, int16_t handle, std::FILE *out) {
    for (const ParameterName &p : Parameters) {
        int16_t access = 0;
        uint32_t count = 0;
        driver.pl_get_param(handle, p.id, AttrAccess, &access);
        driver.pl_get_param(handle, p.id, AttrCount, &count);
        std::fprintf(out, "%-24s 0x%08" PRIX32 "  %-11s value %s  min %s  max %s  count %" PRIu32,
                     p.name, p.id, AccessName(access),
                     ValueText(driver, handle, p.id, AttrCurrent).c_str(),
                     ValueText(driver, handle, p.id, AttrMin).c_str(),
                     ValueText(driver, handle, p.id, AttrMax).c_str(), count);
        if (KEVRA_PARAM_TYPE(p.id) == KevraTypeEnum && count > 0) {
            std::fprintf(out, "  entries");
            for (uint32_t i = 0; i < count; ++i) {
                int32_t entry = 0;
                if (driver.pl_get_enum_param(handle, p.id, i, &entry, nullptr, 0)) {
                    std::fprintf(out, " %" PRId32, entry);
                }
            }
        }
        std::fprintf(out, "\n");
    }
}

} // namespace capture
