// Messages for the driver's failures, with the configuration looked up where it tells the
// user what to check.
#include "CameraMessages.h"

#include "BrantisExceptions.h"
#include "StoredConfiguration.h"

#include <kevra/kevra.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace capture {

namespace fs = std::filesystem;

namespace {

constexpr const char *ConfigDefaultsName = "brantis-config-defaults";

// The longest result, "0xFFFFFFFF" with its terminator, takes 11 of the 16 characters, so no
// 32-bit value is cut short.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Directories usually carry the execute bit too, so the file type is checked as well. With the
// error_code overload a missing or unreadable path gives false instead of an exception.
bool Executable(const fs::path &path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

// The base class needs the finished text before the body runs, so a lambda called on the spot
// builds it. The bare code is kept beside it in code_.
CameraError::CameraError(const char *call, int32_t code)
    : std::runtime_error([&] {
          std::string message = std::string(call) + " failed: error " + std::to_string(code) +
                                " (" + brantis::ErrorCodeName(code) +
                                "): " + brantis::ErrorCodeText(code);
          // CameraAdvice gives an empty string for codes it has no advice on; the message then
          // stays a single line.
          if (const std::string advice = CameraAdvice(code); !advice.empty())
              message += "\n" + advice;
          return message;
      }()),
      code_(code) {}

std::string CameraAdvice(int32_t code) {
    switch (code) {
    case c0_exp_fifo_overflow:
        return "The computer did not read the camera fast enough: the card's pixel FIFO (4096 "
               "pixels) overflowed and the frame was lost. Close programs that keep the "
               "processor busy, run brantis-capture at a higher priority (nice -n -5), or "
               "choose a slower converter speed in BrantisConfiguration. With the simulated "
               "camera, BRANTIS_SIM_TIME_FACTOR=0 runs it free of the clock.";
    // The braces confine the two locals: without them the later case labels would jump past their
    // initialisation, which C++ rejects.
    case c0_cam_timeout: {
        const std::optional<uint32_t> address = ConfiguredCardAddress();
        // Without a configured address the text names 0x220, the address NoConfigurationMessage
        // gives for the default configuration.
        const std::string card =
            "the Pellix card at " + (address ? Hex(*address) : std::string("0x220"));
        return "The camera did not answer " + card +
               ". Check that the camera is switched on and its cable plugged into the card, "
               "and that the card is fixed at that address (BrantisConfiguration, Configure "
               "Address).";
    }
    case ddi_cant_open_driver:
        return "The driver needs the card's I/O ports: run brantis-capture as root or give it "
               "the CAP_SYS_RAWIO capability (setcap cap_sys_rawio+ep).";
    case c0_cam_reserved:
        return "Only one program at a time can drive the camera; end the one named above.";
    default:
        return "";
    }
}

// Gives the bare name when a PATH folder holds the program, otherwise the full path of a copy
// found relative to this executable. If neither turns up, the bare name still lets the message be
// completed.
std::string ConfigDefaultsCommand() {
    if (const char *path = std::getenv("PATH")) {
        const std::string folders = path;
        // For "/usr/bin:/bin" (13 characters) the passes take 0 to 8 and 9 to 13, then start
        // becomes 14 and the loop ends. An empty PATH or a trailing colon gives one pass with
        // start equal to the size, which substr accepts.
        for (size_t start = 0; start <= folders.size();) {
            size_t end = folders.find(':', start);
            if (end == std::string::npos)
                end = folders.size();
            const std::string folder = folders.substr(start, end - start);
            if (!folder.empty() && Executable(fs::path(folder) / ConfigDefaultsName))
                return ConfigDefaultsName;
            start = end + 1;
        }
    }
    std::error_code error;
    // If the link cannot be read, error is set and the search beside the executable is skipped.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        // Installed: beside this tool; built: build/tools/config-defaults/.
        for (const fs::path &candidate :
             {self.parent_path() / ConfigDefaultsName,
              self.parent_path().parent_path() / "config-defaults" / ConfigDefaultsName}) {
            if (Executable(candidate))
                return fs::weakly_canonical(candidate, error).string();
        }
    }
    return ConfigDefaultsName;
}

// Meant for a CCD without a size: ccdName appears only when a configuration is stored, since
// otherwise there is no stored choice to name.
std::string NoConfigurationMessage(const std::string &ccdName) {
    const std::string command = ConfigDefaultsCommand();
    if (!ConfigurationStored()) {
        return "no camera configuration is stored, so the driver knows no CCD to read out.\n"
               "Store the default one (a KAF 1400 on the card at 0x220) with:\n    " +
               command + "\nor choose the camera's CCD in BrantisConfiguration and press OK.";
    }
    return "the stored camera configuration gives its CCD \"" + ccdName +
           "\" no size.\nChoose the camera's CCD in BrantisConfiguration and press OK, or store "
           "the default configuration again with:\n    " +
           command + " --replace";
}

} // namespace capture
