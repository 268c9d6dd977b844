// The built driver libraries export exactly the 39 functions of the camera-access interface,
// under their plain names, and nothing else.
#include "KevraLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

#define KEVRA_EXPORT_NAME(name) #name,
const char *const ExportNames[] = {KEVRA_FOR_EACH_EXPORT(KEVRA_EXPORT_NAME)};
#undef KEVRA_EXPORT_NAME

struct Variant {
    const char *Name;
    const char *Path;
};

const Variant Variants[] = {
    {"KevraBrantis", KEVRA_BRANTIS_LIBRARY},
    {"KevraBrantisSim", KEVRA_BRANTIS_SIM_LIBRARY},
};

// The defined function symbols of the library's dynamic symbol table.
std::set<std::string> DefinedFunctionSymbols(const std::string &path) {
    const std::string command = "nm -D --defined-only '" + path + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    std::set<std::string> names;
    if (!pipe)
        return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (!(fields >> address >> type >> name))
            continue;
        // Text, weak and indirect functions; data symbols are not functions.
        if (type == "T" || type == "t" || type == "W" || type == "i")
            names.insert(name);
    }
    return names;
}

class LibraryExportsTest : public ::testing::TestWithParam<Variant> {};

TEST_P(LibraryExportsTest, ResolvesEveryExportByItsPlainName) {
    // The loader resolves every export by name or refuses the library, naming the first missing.
    std::unique_ptr<kevra::Library> library;
    try {
        library = std::make_unique<kevra::Library>(GetParam().Path);
    } catch (const std::exception &error) {
        FAIL() << error.what();
    }
    // One harmless call through the table proves the entry points are the library's own.
    uint16_t version = 0;
    EXPECT_EQ(library->pl_kevra_get_ver(&version), -1);
    EXPECT_EQ(version, 0x0260);
}

TEST_P(LibraryExportsTest, ExportsNoOtherFunction) {
    const std::set<std::string> exported = DefinedFunctionSymbols(GetParam().Path);
    const std::set<std::string> expected(std::begin(ExportNames), std::end(ExportNames));
    EXPECT_EQ(expected.size(), 39u);
    EXPECT_EQ(exported, expected);
}

INSTANTIATE_TEST_SUITE_P(BothVariants, LibraryExportsTest, ::testing::ValuesIn(Variants),
                         [](const auto &variant) { return std::string(variant.param.Name); });

} // namespace
