// Test helper: statistics of converted frames as an observer takes them: robust levels and
// noise, and stars found as groups of pixels above the background.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace simtest {

// Converted codes, row after row, as UnitBench::ReadFrame gives them.
using Frame = std::vector<std::vector<uint32_t>>;

// A rectangle of a frame as numbers: the image columns only, or any part.
struct Image {
    uint32_t columns = 0, rows = 0;
    std::vector<double> values; // row after row

    double &At(uint32_t row, uint32_t column) { return values[size_t(row) * columns + column]; }
    double At(uint32_t row, uint32_t column) const {
        return values[size_t(row) * columns + column];
    }
};

inline Image Crop(const Frame &frame, uint32_t firstColumn, uint32_t columns, uint32_t firstRow = 0,
                  uint32_t rows = 0) {
    Image image;
    image.columns = columns;
    image.rows = rows ? rows : static_cast<uint32_t>(frame.size()) - firstRow;
    image.values.reserve(size_t(columns) * image.rows);
    for (uint32_t row = firstRow; row < firstRow + image.rows; ++row) {
        for (uint32_t column = firstColumn; column < firstColumn + columns; ++column) {
            image.values.push_back(frame[row][column]);
        }
    }
    return image;
}

inline Image Difference(const Image &a, const Image &b) {
    Image d = a;
    for (size_t i = 0; i < d.values.size(); ++i) {
        d.values[i] -= b.values[i];
    }
    return d;
}

inline double Median(std::vector<double> values) {
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Standard deviation from the median absolute deviation: stars and hot pixels do not
// move it.
inline double RobustSigma(const std::vector<double> &values) {
    const double median = Median(values);
    std::vector<double> deviations;
    deviations.reserve(values.size());
    for (double v : values) {
        deviations.push_back(std::fabs(v - median));
    }
    return 1.4826 * Median(deviations);
}

inline double Mean(const std::vector<double> &values) {
    double sum = 0;
    for (double v : values) {
        sum += v;
    }
    return sum / static_cast<double>(values.size());
}

// Mean and standard deviation of the values within `clip` robust sigmas of the median:
// a hot pixel or a stray star does not move them, integer codes do not bias them.
struct Level {
    double mean = 0;
    double sigma = 0;
};
inline Level ClippedLevel(const std::vector<double> &values, double clip = 5.0) {
    const double median = Median(values), spread = RobustSigma(values);
    double sum = 0, squares = 0;
    size_t count = 0;
    for (double v : values) {
        if (std::fabs(v - median) <= clip * spread) {
            sum += v;
            squares += v * v;
            ++count;
        }
    }
    Level level;
    level.mean = sum / static_cast<double>(count);
    level.sigma = std::sqrt((squares - sum * level.mean) / static_cast<double>(count - 1));
    return level;
}

struct FoundStar {
    uint32_t pixels = 0;
    double peak = 0;
    uint32_t firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
    // The stretch of pixels at or above a level (saturation) around the peak.
    uint32_t saturatedRows = 0, saturatedColumns = 0;
    uint32_t halfMaximumPixels = 0; // at or above half the peak over the background
};

// Groups of at least `leastPixels` 8-connected pixels above median + `sigmas` noise; single
// hot pixels and noise fall short of that. `saturation` (codes) marks saturated pixels.
inline std::vector<FoundStar> FindStars(const Image &image, double sigmas = 3.0,
                                        uint32_t leastPixels = 4, double saturation = 65535) {
    const double background = Median(image.values);
    const double threshold = background + sigmas * RobustSigma(image.values);
    std::vector<int32_t> label(image.values.size(), -1);
    std::vector<FoundStar> stars;
    std::vector<uint32_t> todo;
    for (uint32_t start = 0; start < image.values.size(); ++start) {
        if (label[start] >= 0 || image.values[start] <= threshold) {
            continue;
        }
        FoundStar star;
        star.firstRow = star.firstColumn = UINT32_MAX;
        uint32_t satFirstRow = UINT32_MAX, satLastRow = 0, satFirstColumn = UINT32_MAX,
                 satLastColumn = 0;
        label[start] = 0;
        todo.assign(1, start);
        std::vector<uint32_t> members;
        while (!todo.empty()) {
            const uint32_t index = todo.back();
            todo.pop_back();
            members.push_back(index);
            const uint32_t row = index / image.columns, column = index % image.columns;
            ++star.pixels;
            star.peak = std::max(star.peak, image.values[index]);
            star.firstRow = std::min(star.firstRow, row);
            star.lastRow = std::max(star.lastRow, row);
            star.firstColumn = std::min(star.firstColumn, column);
            star.lastColumn = std::max(star.lastColumn, column);
            if (image.values[index] >= saturation) {
                satFirstRow = std::min(satFirstRow, row);
                satLastRow = std::max(satLastRow, row);
                satFirstColumn = std::min(satFirstColumn, column);
                satLastColumn = std::max(satLastColumn, column);
            }
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int64_t r = int64_t(row) + dy, c = int64_t(column) + dx;
                    if (r < 0 || c < 0 || r >= image.rows || c >= image.columns) {
                        continue;
                    }
                    const auto next = static_cast<uint32_t>(r * image.columns + c);
                    if (label[next] < 0 && image.values[next] > threshold) {
                        label[next] = 0;
                        todo.push_back(next);
                    }
                }
            }
        }
        for (uint32_t index : members) {
            star.halfMaximumPixels +=
                image.values[index] - background >= (star.peak - background) / 2;
        }
        if (satFirstRow != UINT32_MAX) {
            star.saturatedRows = satLastRow - satFirstRow + 1;
            star.saturatedColumns = satLastColumn - satFirstColumn + 1;
        }
        if (star.pixels >= leastPixels) {
            stars.push_back(star);
        }
    }
    return stars;
}

} // namespace simtest
