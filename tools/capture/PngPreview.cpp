// A quick-look PNG of a frame: percentile stretch, zlib-compressed grey image.
#include "PngPreview.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace capture {

namespace {
// Turns 16-bit pixels into a complete PNG in memory. Two percentiles of the frame set the black
// and white points, each row is stretched to 8 bits behind a filter byte, and zlib packs the rows
// into a single IDAT chunk between IHDR and IEND. PngPreviewSize bounds the result from the
// dimensions alone, so it has to follow any change to that layout.
void PutBE32(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void Chunk(std::vector<uint8_t> &out, const char type[4], const std::vector<uint8_t> &data) {
    PutBE32(out, static_cast<uint32_t>(data.size()));
    // The length word counts the data alone, while the CRC covers type and data but not the
    // length, so its start is marked here.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
    PutBE32(out, static_cast<uint32_t>(crc));
}
} // namespace

std::vector<uint8_t> PngPreviewBytes(const uint16_t *pixels, uint32_t columns, uint32_t rows) {
    const size_t count = static_cast<size_t>(columns) * rows;
    if (count == 0)
        throw std::runtime_error("cannot preview an empty frame");
    std::vector<uint16_t> sorted(pixels, pixels + count);
    // The index is cut to a whole number: of 1000 pixels, 0.005 picks index 4 and 0.995 index 994.
    // nth_element only reorders the copy, so a second call still finds the right value.
    const auto percentile = [&](double p) {
        auto nth = sorted.begin() + static_cast<std::ptrdiff_t>(p * double(count - 1));
        std::nth_element(sorted.begin(), nth, sorted.end());
        return double(*nth);
    };
    const double low = percentile(0.005);
    // At least one count of span keeps a flat frame from dividing by zero; it comes out black.
    const double high = std::max(percentile(0.995), low + 1.0);

    std::vector<uint8_t> raw;
    raw.reserve(count + rows);
    for (uint32_t r = rows; r-- > 0;) {
        raw.push_back(0); // filter: none
        for (uint32_t c = 0; c < columns; ++c) {
            // With low 100 and high 1100, a pixel of 350 gives 0.25, whose root 0.5 becomes grey
            // 128.
            const double v =
                std::clamp((pixels[size_t(r) * columns + c] - low) / (high - low), 0.0, 1.0);
            raw.push_back(static_cast<uint8_t>(std::lround(std::sqrt(v) * 255.0)));
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    // packedSize goes in as the buffer's capacity and comes back as the length used, to which the
    // buffer is then cut.
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) !=
        Z_OK)
        throw std::runtime_error("cannot compress the preview");
    packed.resize(packedSize);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBE32(header, columns);
    PutBE32(header, rows);
    header.insert(header.end(), {8, 0, 0, 0, 0}); // 8-bit grey, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", {});

    return png;
}

uint64_t PngPreviewSize(uint32_t columns, uint32_t rows) {
    const uint64_t raw = uint64_t{columns} * rows + rows; // a filter byte before each row
    // What zlib may make of pixels it cannot shrink, the signature, three chunks' length, type
    // and check words, and the image header's 13 bytes.
    return compressBound(static_cast<uLong>(raw)) + 8 + 3 * 12 + 13;
}

} // namespace capture
