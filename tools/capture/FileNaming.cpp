// File names of captured frames.
#include "FileNaming.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace capture {

namespace {
std::string SafeForFileName(const std::string &text) {
    std::string safe;
    for (unsigned char c : text) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '+' || c >= 0x80;
        safe += keep ? static_cast<char>(c) : '_';
    }
    // A name of dots only would be the folder itself or its parent.
    if (safe.find_first_not_of('.') == std::string::npos)
        safe = "_" + safe;
    return safe;
}

std::string ExposureText(uint32_t ms) {
    char text[32];
    if (ms % 1000 == 0)
        std::snprintf(text, sizeof text, "%us", ms / 1000);
    else
        std::snprintf(text, sizeof text, "%ums", ms);
    return text;
}
} // namespace

std::string ExpandNameTemplate(const std::string &nameTemplate, const NameFields &fields) {
    std::string out;
    for (size_t i = 0; i < nameTemplate.size();) {
        if (nameTemplate[i] == '{') {
            const auto close = nameTemplate.find('}', i);
            if (close != std::string::npos) {
                const std::string field = nameTemplate.substr(i + 1, close - i - 1);
                std::string value;
                bool known = true;
                if (field == "object")
                    value = fields.object;
                else if (field == "type")
                    value = fields.type;
                else if (field == "exposure")
                    value = ExposureText(fields.exposureMs);
                else if (field == "binning")
                    value =
                        std::to_string(fields.serialBin) + "x" + std::to_string(fields.parallelBin);
                else if (field == "utc") {
                    char stamp[32];
                    std::tm tm{};
                    gmtime_r(&fields.utc, &tm);
                    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &tm);
                    value = stamp;
                } else if (field == "seq") {
                    char seq[16];
                    std::snprintf(seq, sizeof seq, "%04u", fields.sequence);
                    value = seq;
                } else
                    known = false;
                if (known) {
                    out += SafeForFileName(value);
                    i = close + 1;
                    continue;
                }
            }
        }
        out += nameTemplate[i++];
    }
    return SafeForFileName(out);
}

std::string PublishWithoutOverwrite(const std::string &temporary, const std::string &folder,
                                    const std::string &base, const std::string &extension) {
    for (unsigned attempt = 1; attempt < 100000; ++attempt) {
        std::string name = folder + "/" + base;
        if (attempt > 1)
            name.append("-").append(std::to_string(attempt));
        name += extension;
        // A hard link fails when the name exists, so two captures can never replace each
        // other's files, even at the same moment.
        if (::link(temporary.c_str(), name.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return name;
        }
        if (errno != EEXIST) {
            throw std::runtime_error("cannot create " + name + ": " + std::strerror(errno));
        }
    }
    throw std::runtime_error("no free file name for " + base + extension + " in " + folder);
}

} // namespace capture
