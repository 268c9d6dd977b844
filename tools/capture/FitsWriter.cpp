// Writing a frame as a FITS file into memory through cfitsio, so that the file itself is
// written in one piece with the system's own error when that fails.
#include "FitsWriter.h"

#include <fitsio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace capture {

namespace {

// Builds a frame's FITS file in memory, and works out its size without building it. FitsFileBytes
// gets the cards from HeaderCards, opens a MemoryFits, creates the image, writes the cards and
// then the pixels, and takes the bytes from Close. FitsFileSize counts the same cards and rounds
// header and data up to whole blocks, so a change in what is written has to be matched there.
// Errors from cfitsio are gathered in a status and thrown by Fail.
constexpr uint64_t FitsBlock = 2880; // bytes
constexpr uint64_t CardsPerBlock = 36;
constexpr size_t ImageCards = 8; // SIMPLE BITPIX NAXIS NAXIS1 NAXIS2 EXTEND BZERO BSCALE

[[noreturn]] void Fail(int status, const char *what) {
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    throw std::runtime_error(std::string("cannot ") + what + " the FITS file: " + text);
}

// A cfitsio file in a buffer of ours, which cfitsio grows with realloc.
class MemoryFits {
public:
    // cfitsio keeps the addresses of buffer_ and size_ and updates both when it grows the buffer,
    // so the object must stay where it is, hence no copying. The buffer has to come from malloc
    // because realloc grows it and free releases it.
    MemoryFits() {
        size_ = FitsBlock;
        buffer_ = std::malloc(size_);
        int status = 0;
        if (buffer_ == nullptr ||
            fits_create_memfile(&file_, &buffer_, &size_, FitsBlock * 64, std::realloc, &status))
            Fail(status, "create");
    }
    // Closes the file only if Close has not, as when writing threw. The status is dropped, since a
    // destructor must not throw; the buffer goes last because closing can still write to it.
    ~MemoryFits() {
        if (file_ != nullptr) {
            int status = 0;
            fits_close_file(file_, &status);
        }
        std::free(buffer_);
    }
    MemoryFits(const MemoryFits &) = delete;
    MemoryFits &operator=(const MemoryFits &) = delete;

    fitsfile *get() { return file_; }

    std::vector<uint8_t> Close() {
        int status = 0;
        LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
        fits_get_hduaddrll(file_, &headStart, &dataStart, &dataEnd, &status);
        fitsfile *file = file_;
        // Cleared first so that the destructor does not close the file again if Fail throws.
        file_ = nullptr;
        if (fits_close_file(file, &status))
            Fail(status, "complete");
        // Closing fills the data unit to its last block.
        const uint64_t length =
            (static_cast<uint64_t>(dataEnd) + FitsBlock - 1) / FitsBlock * FitsBlock;
        // The buffer grows in steps and can be larger than the file, so only length bytes are
        // copied out. The rounding would take 5000 to 5760, two blocks.
        if (length > size_)
            throw std::runtime_error("cannot complete the FITS file: it is shorter than its data");
        const auto *bytes = static_cast<const uint8_t *>(buffer_);
        return std::vector<uint8_t>(bytes, bytes + length);
    }

private:
    void *buffer_ = nullptr;
    size_t size_ = 0;
    fitsfile *file_ = nullptr;
};

// cfitsio's writing calls return at once when status already holds an error, so FitsFileBytes can
// pass all cards and check once.
void WriteCard(fitsfile *f, const HeaderCard &card, int &status) {
    char *comment = const_cast<char *>(card.comment.c_str());
    char *keyword = const_cast<char *>(card.keyword.c_str());
    if (card.keyword == "COMMENT" || card.keyword == "HISTORY") {
        const std::string &text = std::get<std::string>(card.value);
        if (card.keyword == "COMMENT")
            fits_write_comment(f, text.c_str(), &status);
        else
            fits_write_history(f, text.c_str(), &status);
        return;
    }
    std::visit(
        [&](const auto &value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::string>) {
                fits_write_key(f, TSTRING, keyword, const_cast<char *>(value.c_str()), comment,
                               &status);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                LONGLONG v = value;
                fits_write_key(f, TLONGLONG, keyword, &v, comment, &status);
            } else if constexpr (std::is_same_v<T, double>) {
                double v = value;
                fits_write_key(f, TDOUBLE, keyword, &v, comment, &status);
            } else {
                // TLOGICAL makes cfitsio read an int through the pointer, so the bool is widened
                // first.
                int v = value ? 1 : 0;
                fits_write_key(f, TLOGICAL, keyword, &v, comment, &status);
            }
        },
        card.value);
}

} // namespace

std::vector<uint8_t> FitsFileBytes(const uint16_t *pixels, uint32_t columns, uint32_t rows,
                                   const FrameHeader &header) {
    // Comes first so that a refused text throws before a file is created.
    const std::vector<HeaderCard> cards = HeaderCards(header);
    MemoryFits fits;
    fitsfile *f = fits.get();
    int status = 0;
    long axes[2] = {static_cast<long>(columns), static_cast<long>(rows)};
    fits_create_img(f, USHORT_IMG, 2, axes, &status); // BITPIX 16, BZERO 32768
    for (const HeaderCard &card : cards)
        WriteCard(f, card, status);
    if (status != 0)
        Fail(status, "write the header of");
    // The pixel count is multiplied in 64 bits. cfitsio subtracts BZERO for storage: 40000 is
    // stored as 7232.
    fits_write_img(f, TUSHORT, 1, static_cast<LONGLONG>(columns) * rows,
                   const_cast<uint16_t *>(pixels), &status);
    if (status != 0)
        Fail(status, "write the pixels of");
    return fits.Close();
}

uint64_t FitsFileSize(uint32_t columns, uint32_t rows, const FrameHeader &header) {
    uint64_t headerCards = ImageCards + 1; // and END
    for (const HeaderCard &card : HeaderCards(header)) {
        // Commentary longer than a card continues on the next ones.
        const auto *text = std::get_if<std::string>(&card.value);
        const bool commentary = card.keyword == "COMMENT" || card.keyword == "HISTORY";
        // A commentary card holds 70 characters: 150 take (150 + 69) / 70 = 3 cards. An empty one
        // still takes a card, hence the max.
        headerCards += commentary && text ? std::max<uint64_t>(1, (text->size() + 69) / 70) : 1;
    }
    // 36 cards fill one block; a 37th opens a second.
    const uint64_t headerBlocks = (headerCards + CardsPerBlock - 1) / CardsPerBlock;
    const uint64_t dataBytes = uint64_t{columns} * rows * 2;
    return headerBlocks * FitsBlock + (dataBytes + FitsBlock - 1) / FitsBlock * FitsBlock;
}

} // namespace capture
