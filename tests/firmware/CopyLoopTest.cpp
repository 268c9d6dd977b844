// The readout loop (converter to FIFO) run by the unit many pixels at a time against the same
// frame run instruction by instruction: every port access the PC makes, what it reads and the
// DSP's clock after it must agree, word for word and clock for clock.
#include "CardPortHost.h"
#include "ControllerFixture.h"
#include "Scene.h"
#include "SimulatedUnit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brantis::firmware::test {
namespace {

// The unit behind the port layer, every access written down: its kind, port, the value read or
// written (each word of a block) and the DSP's clock after it.
class RecordingPorts final : public platform::PortIO {
public:
    explicit RecordingPorts(sim::SimulatedUnit &unit) : unit_(unit) {}

    std::uint8_t ReadByte(std::uint16_t port) override {
        const std::uint8_t value = unit_.ReadByte(port);
        Record({'r', port, value});
        return value;
    }
    void WriteByte(std::uint16_t port, std::uint8_t value) override {
        unit_.WriteByte(port, value);
        Record({'w', port, value});
    }
    void ReadWords(std::uint16_t port, void *destination, std::uint32_t count) override {
        unit_.ReadWords(port, destination, count);
        log.insert(log.end(), {'b', port, count});
        const auto *words = static_cast<const std::uint16_t *>(destination);
        log.insert(log.end(), words, words + count);
        Record({});
    }

    std::vector<std::uint64_t> log;

private:
    void Record(std::initializer_list<std::uint64_t> access) {
        log.insert(log.end(), access);
        log.push_back(unit_.Clock());
    }
    sim::SimulatedUnit &unit_;
};

struct CopyCase {
    const char *name;
    const char *scene;
    const ImageOption &image;
    std::uint8_t adcRegister;
    std::uint16_t bin;
};

void PrintTo(const CopyCase &c, std::ostream *out) {
    *out << c.name;
}

// Two frames as the driver reads them (blocks on half full, polls between, the tail word by
// word): the log of the PC's accesses, and the passes the unit ran in one step.
std::vector<std::uint64_t> RunFrames(const CopyCase &c, bool copyLoops, std::uint64_t &passes) {
    sim::UnitOptions options;
    options.geometry = FrameCcd;
    options.scene = sim::MakeScene(c.scene, FrameCcd, 3);
    options.timeFactor = 0;
    sim::SimulatedUnit unit(std::move(options));
    unit.Dsp().setIoCopyLoops(copyLoops);
    RecordingPorts ports(unit);
    CardPortHost host(ports, CardBase);
    host.initController(c.image.image, *c.image.bytes, c.adcRegister);
    host.waitIdle();

    const auto u16 = [](unsigned value) { return static_cast<std::uint16_t>(value); };
    const unsigned columns = FrameCcd.serialSize / c.bin, rows = FrameCcd.parallelSize / c.bin;
    std::vector<ListEntry> list{
        {opSerialBinning, c.bin}, {opParallelDiscard, u16(FrameCcd.parallelSize)}, {opExpose, 2}};
    AppendBinnedFrame(list, FrameCcd, c.bin);
    for (int frame = 0; frame < 2; ++frame) {
        host.startList(list, true);
        EXPECT_EQ(host.readFrame(std::size_t{columns} * rows).size(), std::size_t{columns} * rows);
        host.waitIdle();
    }
    passes = unit.Dsp().ioCopyPasses();
    return ports.log;
}

class CopyLoopTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyLoopTest, RowsInOneStepReadAsInstructionByInstruction) {
    std::uint64_t stepped = 0, copied = 0;
    const std::vector<std::uint64_t> reference = RunFrames(GetParam(), false, stepped);
    const std::vector<std::uint64_t> log = RunFrames(GetParam(), true, copied);
    EXPECT_EQ(stepped, 0u);
    EXPECT_GT(copied, 0u) << "the unit never ran the loop itself";
    ASSERT_EQ(log.size(), reference.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        ASSERT_EQ(log[i], reference[i]) << "entry " << i << " of the access log";
    }
}

const CopyCase Cases[] = {
    {"Ramp500kHz", "ramp", ImageOptions[4], 0x05, 1},
    {"SkyBinned500kHz", "sky", ImageOptions[4], 0x05, 2},
    {"Sky40kHz", "sky", ImageOptions[0], 0x3F, 1},
};

INSTANTIATE_TEST_SUITE_P(Frames, CopyLoopTest, ::testing::ValuesIn(Cases),
                         [](const auto &instance) { return std::string(instance.param.name); });

} // namespace
} // namespace brantis::firmware::test
