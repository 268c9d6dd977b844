// The built driver libraries export exactly the 39 functions of the camera-access interface,
// under their plain names, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

const char *const ExportNames[] = {
    "pl_kevra_init",
    "pl_kevra_uninit",
    "pl_kevra_get_ver",
    "pl_ddi_get_ver",
    "pl_cam_get_total",
    "pl_cam_get_name",
    "pl_cam_open",
    "pl_cam_close",
    "pl_cam_check",
    "pl_cam_get_diags",
    "pl_error_code",
    "pl_error_message",
    "pl_get_param",
    "pl_set_param",
    "pl_get_enum_param",
    "pl_enum_str_length",
    "pl_exp_init_seq",
    "pl_exp_uninit_seq",
    "pl_exp_setup_seq",
    "pl_exp_start_seq",
    "pl_exp_check_status",
    "pl_exp_abort",
    "pl_exp_finish_seq",
    "pl_exp_get_driver_buffer",
    "pl_exp_setup_cont",
    "pl_exp_set_cont_mode",
    "pl_exp_start_cont",
    "pl_exp_stop_cont",
    "pl_exp_check_cont_status",
    "pl_exp_get_latest_frame",
    "pl_exp_get_oldest_frame",
    "pl_exp_unlock_oldest_frame",
    "pl_buf_init",
    "pl_buf_uninit",
    "pl_buf_alloc",
    "pl_buf_free",
    "pl_buf_get_img_ptr",
    "pl_buf_get_img_size",
    "pl_buf_get_img_handle",
};

struct Library {
    const char *Name;
    const char *Path;
};

const Library Libraries[] = {
    {"KevraBrantis", KEVRA_BRANTIS_LIBRARY},
    {"KevraBrantisSim", KEVRA_BRANTIS_SIM_LIBRARY},
};

struct DlCloser {
    void operator()(void *handle) const { dlclose(handle); }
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

class LibraryExportsTest : public ::testing::TestWithParam<Library> {};

TEST_P(LibraryExportsTest, ResolvesEveryExportByItsPlainName) {
    std::unique_ptr<void, DlCloser> library(dlopen(GetParam().Path, RTLD_NOW | RTLD_LOCAL));
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char *name : ExportNames)
        EXPECT_NE(dlsym(library.get(), name), nullptr) << name;

    // One harmless call through the table proves the entry points are the library's own.
    using GetVersion = int32_t (*)(uint16_t *);
    auto getVersion = reinterpret_cast<GetVersion>(dlsym(library.get(), "pl_kevra_get_ver"));
    ASSERT_NE(getVersion, nullptr);
    uint16_t version = 0;
    EXPECT_EQ(getVersion(&version), -1);
    EXPECT_EQ(version, 0x0260);
}

TEST_P(LibraryExportsTest, ExportsNoOtherFunction) {
    const std::set<std::string> exported = DefinedFunctionSymbols(GetParam().Path);
    const std::set<std::string> expected(std::begin(ExportNames), std::end(ExportNames));
    EXPECT_EQ(expected.size(), 39u);
    EXPECT_EQ(exported, expected);
}

INSTANTIATE_TEST_SUITE_P(BothVariants, LibraryExportsTest, ::testing::ValuesIn(Libraries),
                         [](const auto &info) { return std::string(info.param.Name); });

} // namespace
