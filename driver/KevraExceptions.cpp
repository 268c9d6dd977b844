// EKevra and the message it builds for a code of the driver's error table.
#include "KevraExceptions.h"

#include "BrantisExceptions.h"

#include <cstdio>

namespace brantis {

namespace {

std::string FormatKevraMessage(int32_t code) {
    const char *format = "KEVRA Error %s (%d): %s";
    const char *name = ErrorCodeName(code);
    const char *text = ErrorCodeText(code);
    const int length = std::snprintf(nullptr, 0, format, name, static_cast<int>(code), text);
    std::string message(static_cast<size_t>(length), '\0');
    std::snprintf(message.data(), message.size() + 1, format, name, static_cast<int>(code), text);
    return message;
}

} // namespace

EKevra::EKevra(int32_t code) : std::runtime_error(FormatKevraMessage(code)), ErrorCode(code) {}

EKevra::EKevra(int32_t code, const std::string &message)
    : std::runtime_error(message), ErrorCode(code) {}

} // namespace brantis
