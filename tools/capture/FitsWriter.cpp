// Writing frames as FITS files through cfitsio.
#include "FitsWriter.h"

#include <fitsio.h>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace capture {

namespace {
class FitsFile {
public:
    explicit FitsFile(const std::string &path) : path_(path) {
        int status = 0;
        if (fits_create_file(&file_, path.c_str(), &status))
            Fail(status, "create");
    }
    ~FitsFile() {
        if (file_ != nullptr) {
            int status = 0;
            fits_close_file(file_, &status);
            ::unlink(path_.c_str()); // only reached when the file was not completed
        }
    }
    fitsfile *get() { return file_; }
    void Close() {
        int status = 0;
        fitsfile *file = file_;
        file_ = nullptr;
        if (fits_close_file(file, &status)) {
            ::unlink(path_.c_str());
            Fail(status, "close");
        }
    }
    [[noreturn]] void Fail(int status, const char *what) const {
        char text[FLEN_STATUS] = {};
        fits_get_errstatus(status, text);
        throw std::runtime_error("cannot " + std::string(what) + " " + path_ + ": " + text);
    }

private:
    std::string path_;
    fitsfile *file_ = nullptr;
};
} // namespace

void WriteFits(const std::string &path, const uint16_t *pixels, uint32_t columns, uint32_t rows,
               const FrameHeader &h) {
    FitsFile fits(path);
    fitsfile *f = fits.get();
    int status = 0;
    long axes[2] = {static_cast<long>(columns), static_cast<long>(rows)};
    fits_create_img(f, USHORT_IMG, 2, axes, &status); // BITPIX 16, BZERO 32768

    const auto text = [&](const char *key, const std::string &value, const char *comment) {
        fits_update_key(f, TSTRING, key, const_cast<char *>(value.c_str()),
                        const_cast<char *>(comment), &status);
    };
    const auto integer = [&](const char *key, long value, const char *comment) {
        fits_update_key(f, TLONG, key, &value, const_cast<char *>(comment), &status);
    };
    text("DATE-OBS", h.dateObs, "UTC start of the exposure");
    fits_write_date(f, &status);
    double exptime = h.exposureSeconds;
    fits_update_key(f, TDOUBLE, "EXPTIME", &exptime, const_cast<char *>("[s] exposure time"),
                    &status);
    integer("XBINNING", h.serialBin, "serial binning factor");
    integer("YBINNING", h.parallelBin, "parallel binning factor");
    integer("XORGSUBF", h.serialOrigin, "first column of the region, unbinned");
    integer("YORGSUBF", h.parallelOrigin, "first row of the region, unbinned");
    text("IMAGETYP", h.imageType, "type of frame");
    text("OBJECT", h.object, "");
    text("INSTRUME", "Brantis", "camera");
    text("CCDNAME", h.ccdName, "CCD in the camera head");
    integer("ADCBITS", h.adcBits, "converter resolution in bits");
    double pixelTime = h.pixelTimeNs / 1000.0;
    fits_update_key(f, TDOUBLE, "PIXTIME", &pixelTime,
                    const_cast<char *>("[us] converter pixel time"), &status);
    text("READMODE", h.gated ? "gated" : "timed", "exposure mode");
    integer("FRAME", h.frameNumber, "frame number in the sequence");
    integer("NFRAMES", h.frameCount, "frames in the sequence");
    text("ROWORDER", "BOTTOM-UP", "first row is the first read out");
    text("SWCREATE", "brantis-capture 2.6.0", "software that wrote this file");

    fits_write_img(f, TUSHORT, 1, static_cast<LONGLONG>(columns) * rows,
                   const_cast<uint16_t *>(pixels), &status);
    if (status != 0)
        fits.Fail(status, "write");
    fits.Close();
}

} // namespace capture
