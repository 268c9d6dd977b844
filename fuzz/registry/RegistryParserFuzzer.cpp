// Fuzzes the registry file reader: any bytes must parse without a fault; whatever was read,
// the lines kept for a save included, must come back unchanged after the store writes it and
// reads it again; and the written file must stay in proportion to what was read.
#include "RegistryFileParser.h"
#include "RegistryFileWriter.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace platform;
    const RegistryFile read =
        ParseRegistryFile(std::string_view(reinterpret_cast<const char *>(data), size));
    const std::string written = FormatRegistryFile(read);
    const RegistryFile again = ParseRegistryFile(written);
    if (!again.problem.empty() || again.dropsLines || !again.SameContent(read)) {
        std::abort(); // the store would change data it merely saved again
    }
    // UTF-16 doubles the text and values are written in full ("dword:1" as eight digits),
    // but a key is never written once per level of its depth.
    constexpr size_t kGrowth = 16;
    constexpr size_t kHeaderBytes = 4096;
    if (written.size() > kGrowth * size + kHeaderBytes) {
        std::abort();
    }
    return 0;
}
