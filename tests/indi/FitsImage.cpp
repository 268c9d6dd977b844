// Reading a FITS image from memory with cfitsio.
#include "FitsImage.h"

#include <fitsio.h>

#include <stdexcept>

namespace inditest {

namespace {
// Turns a cfitsio status into an exception whose text names the step that failed, as in "cannot
// open", followed by the library's own short reason.
[[noreturn]] void Fail(int status, const char *what) {
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    throw std::runtime_error(std::string("FITS BLOB: cannot ") + what + ": " + text);
}
} // namespace

FitsImage FitsImage::Read(const std::vector<char> &data) {
    std::vector<char> copy = data; // cfitsio wants a writable buffer
    void *memory = copy.data();
    size_t size = copy.size();
    fitsfile *file = nullptr;
    int status = 0;
    if (fits_open_memfile(&file, "blob.fits", READONLY, &memory, &size, 0, nullptr, &status)) {
        Fail(status, "open");
    }
    FitsImage image;
    int axes = 0;
    long sizes[2] = {0, 0};
    // cfitsio calls do nothing when status already holds an error, so the calls from here on can
    // run in a row and be checked once after the pixels. At most two sizes are stored, while axes
    // gets the real count.
    fits_get_img_param(file, 2, &image.bitpix, &axes, sizes, &status);
    int count = 0;
    fits_get_hdrspace(file, &count, nullptr, &status);
    for (int i = 1; i <= count && status == 0; ++i) {
        char name[FLEN_KEYWORD] = {}, value[FLEN_VALUE] = {}, comment[FLEN_COMMENT] = {};
        fits_read_keyn(file, i, name, value, comment, &status);
        std::string text = value;
        // For 'Dark Frame' the closing quote is at index 11, so ten characters from index 1
        // remain. FITS pads short strings with blanks, which are dropped next.
        if (text.size() >= 2 && text.front() == '\'') {
            text = text.substr(1, text.rfind('\'') - 1); // a string, without its quotes
            while (!text.empty() && text.back() == ' ') {
                text.pop_back();
            }
        }
        image.keywords_.emplace_back(name, text);
    }
    if (status == 0 && axes != 2) {
        fits_close_file(file, &status);
        throw std::runtime_error("FITS BLOB: " + std::to_string(axes) + " axes, not 2");
    }
    image.columns = sizes[0];
    image.rows = sizes[1];
    image.pixels.resize(static_cast<size_t>(image.columns * image.rows));
    int anyNull = 0;
    // Reading as TUSHORT applies the file's BZERO offset, so 16-bit data stored as signed arrives
    // as 0 to 65535. Pixel numbers start at 1.
    fits_read_img(file, TUSHORT, 1, static_cast<LONGLONG>(image.pixels.size()), nullptr,
                  image.pixels.data(), &anyNull, &status);
    if (status != 0) {
        Fail(status, "read");
    }
    fits_close_file(file, &status);
    return image;
}

// The match is exact and the first one wins when a keyword occurs more than once, since the
// header's order is kept.
std::optional<std::string> FitsImage::Keyword(const std::string &name) const {
    for (const auto &[key, value] : keywords_) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace inditest
