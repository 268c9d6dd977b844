// One frame as a FITS file: unsigned 16-bit pixels (BITPIX 16, BZERO 32768) and the header
// an observer needs to reduce it.
#pragma once

#include <cstdint>
#include <string>

namespace capture {

struct FrameHeader {
    std::string dateObs; // start of the exposure, UTC, "YYYY-MM-DDThh:mm:ss.sss"
    double exposureSeconds;
    uint16_t serialBin, parallelBin;
    uint16_t serialOrigin, parallelOrigin; // first column and row of the region, unbinned
    std::string imageType;                 // "Light Frame", "Dark Frame", "Bias Frame"
    std::string object;
    std::string ccdName;
    int adcBits;
    int pixelTimeNs;
    uint32_t frameNumber, frameCount;
    bool gated;
};

// Writes a new file at `path` (which must not exist); rows in readout order, the first row
// read out (nearest the serial register) first. Throws std::runtime_error on failure and
// leaves no file behind.
void WriteFits(const std::string &path, const uint16_t *pixels, uint32_t columns, uint32_t rows,
               const FrameHeader &header);

} // namespace capture
