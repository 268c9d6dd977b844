// A FITS file received as a BLOB, read with cfitsio from memory: its size, header keywords and
// 16-bit pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace inditest {

struct FitsImage {
    int bitpix = 0;
    long columns = 0;             // NAXIS1
    long rows = 0;                // NAXIS2
    std::vector<uint16_t> pixels; // row after row, as stored (first row of the file first)

    // Throws std::runtime_error with cfitsio's reason when the data is not a 2-D image.
    static FitsImage Read(const std::vector<char> &data);

    // A keyword's value as text (strings without their quotes); none when absent.
    std::optional<std::string> Keyword(const std::string &name) const;

private:
    std::vector<std::pair<std::string, std::string>> keywords_;
};

} // namespace inditest
