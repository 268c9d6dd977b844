// Conformance programs: a56-assembled code run to STOP, then registers, memory and flags
// compared with the "; expect" lines written in each program from the DSP56001's semantics.
#include "A56Object.h"
#include "RamBus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace dsp56k::test {
namespace {

// Each conformance program becomes its own test case: conformancePrograms() gathers the names
// while the suite is set up, and the test loads one program into a fresh core and runs it under a
// clock limit. Only once it has stopped does expectations() read the wanted results from the
// program's source. The place in an expectation stays text until actual() looks it up in the core;
// the number is parsed at once.
struct Expectation {
    std::string what; // "a", "x0", "x:$40", ...
    std::uint64_t value;
};

// Numbers are hexadecimal with or without the $, so "10" means 16. Colons only group digits:
// "$00:123456:000000" is read as 0x00123456000000.
std::uint64_t parseHex(std::string text) {
    std::erase(text, ':');
    if (!text.empty() && text[0] == '$')
        text.erase(0, 1);
    return std::stoull(text, nullptr, 16);
}

// A source that cannot be opened gives an empty list, which the test rejects.
std::vector<Expectation> expectations(const std::string &name) {
    std::ifstream in(sourcePath(name));
    std::vector<Expectation> out;
    std::string line;
    while (std::getline(in, line)) {
        const auto at = line.find("; expect ");
        if (at == std::string::npos)
            continue;
        std::istringstream items(line.substr(at + 9));
        std::string item;
        while (items >> item) {
            // "x:$40=$12" splits into the place "x:$40" and the value 0x12.
            const auto eq = item.rfind('=');
            out.push_back({item.substr(0, eq), parseHex(item.substr(eq + 1))});
        }
    }
    return out;
}

std::uint64_t actual(Core &core, const std::string &what) {
    const Registers &r = core.registers();
    if (what.size() > 2 && what[1] == ':') {
        const Space s = what[0] == 'x' ? Space::X : what[0] == 'y' ? Space::Y : Space::P;
        return core.peek(s, static_cast<std::uint16_t>(parseHex(what.substr(2))));
    }
    // Accumulators come as signed 64-bit values, so a negative one is cut to 56 bits to match its
    // hex digits in the source.
    const auto acc = [](std::int64_t v) {
        return static_cast<std::uint64_t>(v) & 0xFFFFFFFFFFFFFFull;
    };
    if (what == "a")
        return acc(r.a);
    if (what == "b")
        return acc(r.b);
    if (what == "x0")
        return r.x0;
    if (what == "x1")
        return r.x1;
    if (what == "y0")
        return r.y0;
    if (what == "y1")
        return r.y1;
    if (what == "sr")
        return r.sr;
    if (what == "ccr")
        return r.sr & 0xFF;
    if (what == "sp")
        return r.sp;
    if (what == "la")
        return r.la;
    if (what == "lc")
        return r.lc;
    if (what == "pc")
        return r.pc;
    if (what == "omr")
        return r.omr;
    if (what == "clock")
        return core.clock();
    const unsigned n = static_cast<unsigned>(what.back() - '0');
    if (what[0] == 'r')
        return r.r.at(n);
    if (what[0] == 'n')
        return r.n.at(n);
    if (what[0] == 'm')
        return r.m.at(n);
    // The failure is recorded here, so a misspelt name fails even where 0 is expected.
    ADD_FAILURE() << "unknown expectation " << what;
    return 0;
}

std::vector<std::string> conformancePrograms() {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(DSP56K_SOURCE_DIR)) {
        const std::string stem = entry.path().stem().string();
        if (stem.starts_with("cf_"))
            names.push_back(stem);
    }
    // Directory order is unspecified; sorting keeps the order of the cases stable.
    std::sort(names.begin(), names.end());
    return names;
}

class Conformance : public ::testing::TestWithParam<std::string> {};

TEST_P(Conformance, RunsToStopWithTheDocumentedResults) {
    RamBus bus;
    Core core(bus);
    core.reset(OperatingMode::SingleChip);
    loadInto(core, loadObject(GetParam()));
    const RunResult result = core.run(10'000'000);
    // Values from a program cut off by the clock limit mean nothing, so the test ends here.
    ASSERT_EQ(result.reason, StopReason::Stopped) << "pc=" << std::hex << core.registers().pc;
    const auto expected = expectations(GetParam());
    ASSERT_FALSE(expected.empty());
    for (const auto &e : expected)
        EXPECT_EQ(actual(core, e.what), e.value)
            << GetParam() << ": " << e.what << std::hex << " is $" << actual(core, e.what)
            << ", expected $" << e.value;
}

// The stem is the case name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Programs, Conformance, ::testing::ValuesIn(conformancePrograms()),
                         [](const auto &test) { return test.param; });

} // namespace
} // namespace dsp56k::test
