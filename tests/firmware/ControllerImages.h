// The controller images of the converter table, with what the frames each produces must show.
#pragma once

#include "ConverterOptions.h"
#include "DSPProgramImages.h"
#include "ElectronicsUnit.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace brantis::firmware::test {

inline constexpr std::uint64_t ClocksPerMicrosecond = sim::DspClocksPerMicrosecond;
inline constexpr std::uint64_t ClocksPerMillisecond = 1000 * ClocksPerMicrosecond;
inline constexpr std::uint16_t CardBase = 0x220;

// One controller image and what the frames it produces must show, from the converter table.
struct ImageOption {
    std::string name;
    const std::uint8_t *image;
    const std::size_t *bytes;
    unsigned adcBits;          // the resolution the image sets
    std::uint64_t pixelTimeUs; // the converter clock the card's ADC register selects
    std::uint8_t adcRegister;  // what the driver writes there for this image
};

inline std::vector<ImageOption> TableImages() {
    std::vector<ImageOption> images;
    for (const ConverterOption &option : ConverterOptions) {
        if (FindImageOption(option.ProgramImage) != &option)
            continue; // an image already taken
        const ProgramImage *program = EmbeddedProgram(option.ProgramImage);
        images.push_back({std::string(1, option.ProgramImage), program->Bytes, &program->ByteCount,
                          option.ProgramBits, option.PixelTimeNs / 1000, option.AdcRegister});
    }
    return images;
}

// In the table's order: A, B, C, D, E.
inline const std::vector<ImageOption> ImageOptions = TableImages();

inline const ImageOption &ImageOf(char name) {
    for (const ImageOption &image : ImageOptions)
        if (image.name[0] == name)
            return image;
    throw std::invalid_argument(std::string("no controller image ") + name);
}

inline std::ostream &operator<<(std::ostream &out, const ImageOption &option) {
    return out << "DSPProgram" << option.name;
}

} // namespace brantis::firmware::test
