// File names of captured frames: the template's fields filled in, never an existing file.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace capture {

struct NameFields {
    std::string object;
    std::string type;
    uint32_t exposureMs;
    uint16_t serialBin, parallelBin;
    std::time_t utc;   // start of the exposure
    uint32_t sequence; // from 1
};

// The template with {object} {type} {exposure} {binning} {utc} {seq} replaced; characters
// that do not belong in a file name become '_'. Unknown fields are kept as written.
std::string ExpandNameTemplate(const std::string &nameTemplate, const NameFields &fields);

// Moves the finished file `temporary` to folder/base + extension, or to base-2, base-3 ...
// when that name is taken, without ever replacing a file. Returns the path used.
std::string PublishWithoutOverwrite(const std::string &temporary, const std::string &folder,
                                    const std::string &base, const std::string &extension);

} // namespace capture
