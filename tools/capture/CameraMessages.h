// The driver's failures in words a person can act on: the code with its name and text, and
// what to do about it.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace capture {

// A failed export: "pl_x failed: error N (name): text", then advice on lines of their own.
class CameraError : public std::runtime_error {
public:
    CameraError(const char *call, int32_t code);
    int32_t Code() const { return code_; }

private:
    int32_t code_;
};

// What helps against a code, or empty.
std::string CameraAdvice(int32_t code);

// The command that stores the default configuration, as the user can type it: its name when
// it is on the PATH, else the full path of the one installed or built beside this tool, else
// its bare name.
std::string ConfigDefaultsCommand();

// Why the CCD's size reads 0, and what to run.
std::string NoConfigurationMessage(const std::string &ccdName);

} // namespace capture
