// Fuzzes the registry file reader: any bytes must parse without a fault, and whatever was
// read must come back unchanged after the store writes it and reads it again.
#include "RegistryFileParser.h"
#include "RegistryFileWriter.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace platform;
    const RegistryNode read =
        ParseRegistryFile(std::string_view(reinterpret_cast<const char *>(data), size));
    const std::string written = FormatRegistryFile(read);
    if (!(ParseRegistryFile(written) == read)) {
        std::abort(); // the store would change data it merely saved again
    }
    return 0;
}
