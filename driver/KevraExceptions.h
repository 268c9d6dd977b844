// EKevra: the error of the camera-interface modules (enumeration lookups), never let out of
// an export.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace brantis {

class EKevra : public std::runtime_error {
public:
    // A code of the driver's error table; the message is built from its name and text.
    explicit EKevra(int32_t code);
    // One of the interface's own negative codes with its fixed message.
    EKevra(int32_t code, const std::string &message);
    int32_t ErrorCode;
};

} // namespace brantis
