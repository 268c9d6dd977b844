// Parameter names and values as text, read through pl_get_param.
#include "KevraParameterText.h"

#include <cstdio>
#include <cstring>

namespace kevra {

namespace {

// A number as pl_get_param wrote it into a byte buffer, in decimal.
template <typename Number> std::string NumberText(const unsigned char *bytes) {
    Number number;
    // Copying the bytes avoids reading the buffer through a pointer of another type, which could
    // break the alignment and aliasing rules. Number must have exactly the width the driver wrote,
    // or digits come from the wrong bytes.
    std::memcpy(&number, bytes, sizeof number);
    return std::to_string(number);
}

} // namespace

// The size 24 is also fixed in the header's declaration. A parameter added here needs both
// changed; a size larger than the list would leave entries with a null name.
const ParameterName ParameterNames[24] = {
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

std::string ParameterValueText(const Library &driver, int16_t handle, uint32_t id,
                               int16_t attribute, bool quoted) {
    // One buffer serves every type, with a spare byte beyond the longest CCD name for the
    // terminator set below.
    unsigned char value[KEVRA_CCD_NAME_SIZE + 1] = {};
    if (!driver.pl_get_param(handle, id, attribute, value)) {
        // The error code is read straight after the failed call, before another driver call can
        // replace it.
        return "(error " + std::to_string(driver.pl_error_code()) + ")";
    }
    switch (KEVRA_PARAM_TYPE(id)) {
    case KevraTypeInt16:
        return NumberText<int16_t>(value);
    case KevraTypeUns16:
        return NumberText<uint16_t>(value);
    case KevraTypeUns32:
        return NumberText<uint32_t>(value);
    case KevraTypeEnum:
        return NumberText<int32_t>(value);
    case KevraTypeBoolean:
        return value[0] ? "true" : "false";
    case KevraTypeText: {
        // Ends the text inside the buffer even if the name fills all KEVRA_CCD_NAME_SIZE bytes.
        value[KEVRA_CCD_NAME_SIZE] = 0;
        const std::string text = reinterpret_cast<char *>(value);
        return quoted ? "\"" + text + "\"" : text;
    }
    default: {
        char text[32];
        // An id with a type not handled above still gives readable text, so a listing can go on.
        std::snprintf(text, sizeof text, "(type %u)", KEVRA_PARAM_TYPE(id));
        return text;
    }
    }
}

} // namespace kevra
