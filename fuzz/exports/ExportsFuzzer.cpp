// fuzz_exports: random sequences of the driver's exports with random arguments and regions,
// on the simulated camera (tiny CCD, ramp scene, free-running time). Every buffer handed to
// the driver is guarded: bytes past what a call may write are checked after it. A frame
// buffer is freed as soon as the driver has let go of it (a new set-up or start, an abort, a
// close, the end of the library), so that a later write into it is a use after free; null
// pointers go where the exports take memory.
#include <kevra/kevra.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint16_t SerialSize = 24, ParallelSize = 16; // the tiny CCD in the registry
constexpr uint8_t Guard = 0xA5;
constexpr std::size_t GuardBytes = 32;
constexpr uint32_t LargestFrameBytes = 1u << 20; // larger sequences are set up, never started

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "fuzz_exports: %s\n", what);
    std::abort();
}

// Bytes of the input, read front to back; zeros once it runs out.
class InputReader {
public:
    InputReader(const uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return next_ >= size_; }
    uint8_t Byte() { return next_ < size_ ? data_[next_++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    uint32_t Long() { return Word() | (uint32_t{Word()} << 16); }

private:
    const uint8_t *data_;
    std::size_t size_;
    std::size_t next_ = 0;
};

// A buffer of `size` usable bytes with guard bytes on both sides.
class GuardedBuffer {
public:
    explicit GuardedBuffer(std::size_t size) : size_(size), bytes_(size + 2 * GuardBytes, Guard) {}
    uint8_t *Data() { return bytes_.data() + GuardBytes; }
    std::size_t Size() const { return size_; }
    // Checks the guards and any usable bytes from `written` on that must still hold the fill.
    void Check(std::size_t written, const char *call) const {
        for (std::size_t i = 0; i < GuardBytes; ++i)
            if (bytes_[i] != Guard || bytes_[GuardBytes + size_ + i] != Guard)
                Fail(call);
        for (std::size_t i = written; i < size_; ++i)
            if (bytes_[GuardBytes + i] != Guard)
                Fail(call);
    }

private:
    std::size_t size_;
    std::vector<uint8_t> bytes_;
};

const uint32_t Parameters[] = {
    AdcBitsParam,        GainIndexParam,     SpeedTableIndexParam,   DriverVersionParam,
    RetryCountParam,     TimeoutParam,       PreScanParam,           PostScanParam,
    ParallelSizeParam,   SerialSizeParam,    ClearCountParam,        PreampOnDelayParam,
    PreflashDelayParam,  PixelTimeParam,     ShutterCloseDelayParam, ShutterOpenDelayParam,
    PreampOffDelayParam, MppCapabilityParam, ShutterModeParam,       ClearModeParam,
    ClockModeParam,      ExposureModeParam,  FrameTransferParam,     CcdNameParam,
};

uint32_t PickParameter(InputReader &in) {
    const uint8_t pick = in.Byte();
    if (pick >= 250)
        return in.Long(); // now and then an id that is not a parameter
    return Parameters[pick % std::size(Parameters)];
}

// Bytes a value of the parameter's type takes.
std::size_t ValueBytes(uint32_t id) {
    switch (KEVRA_PARAM_TYPE(id)) {
    case KevraTypeInt16:
    case KevraTypeUns16:
        return 2;
    case KevraTypeUns32:
    case KevraTypeEnum:
        return 4;
    case KevraTypeBoolean:
        return 1;
    case KevraTypeText:
        return KEVRA_CCD_NAME_SIZE;
    default:
        return 0;
    }
}

// Bytes pl_get_param may write for an attribute.
std::size_t AttributeBytes(uint32_t id, int16_t attribute) {
    switch (attribute) {
    case AttrCount:
        return 4;
    case AttrAccess:
    case AttrAvailable:
        return 2;
    default:
        return ValueBytes(id);
    }
}

struct Session {
    int16_t handle = KEVRA_CAMERA_HANDLE;
    // Buffers the driver may still write: the last one started, until the driver lets go.
    std::vector<GuardedBuffer> frames;
    uint32_t setupBytes = 0;

    // The driver has let go of every frame buffer: the application frees them.
    void FreeFrames() { frames.clear(); }
};

// Opens the camera again after a close or the end of the library.
void OpenCamera(Session &s) {
    int16_t handle = 0;
    char name[] = KEVRA_CAMERA_NAME;
    if (pl_cam_open(name, &handle, 0))
        s.handle = handle;
}

// Polls the sequence started into `frame`, all of which is the driver's to write.
// Polls the sequence started into `frame`, all of which is the driver's to write; with no
// frame (the driver has let go of it, and it has been freed) the polls may write nowhere.
void WaitForSequence(Session &s, const GuardedBuffer *frame, InputReader &in) {
    const int polls = 1 + in.Byte() % 64;
    for (int i = 0; i < polls; ++i) {
        int16_t status = 0;
        uint32_t done = 0;
        const kv_bool ok = pl_exp_check_status(s.handle, &status, &done);
        if (frame)
            frame->Check(frame->Size(), "pl_exp_check_status wrote outside the frame buffer");
        if (!ok || status == StatusComplete)
            return;
    }
}

void RunOne(Session &s, InputReader &in) {
    // The calls of the first twelve cases keep the byte values they had before the last two
    // were added, so that the seeds keep their meaning.
    const uint8_t pick = in.Byte();
    switch (pick >= 232 ? 12 + pick % 2 : pick % 12) {
    case 0: { // a short time-out keeps every failing wait brief
        uint16_t timeout = static_cast<uint16_t>(in.Byte() % 50);
        pl_set_param(s.handle, TimeoutParam, &timeout);
        break;
    }
    case 1: {
        const uint32_t id = PickParameter(in);
        if (id == TimeoutParam || id == RetryCountParam)
            break; // a long time-out would only make the fuzzer slow
        GuardedBuffer value(KEVRA_CCD_NAME_SIZE);
        for (std::size_t i = 0; i < KEVRA_CCD_NAME_SIZE; ++i)
            value.Data()[i] = in.Byte();
        pl_set_param(s.handle, id, value.Data());
        value.Check(KEVRA_CCD_NAME_SIZE, "pl_set_param");
        break;
    }
    case 2: {
        const uint32_t id = PickParameter(in);
        const int16_t attribute = static_cast<int16_t>(in.Byte() % 10);
        GuardedBuffer value(64);
        pl_get_param(s.handle, id, attribute, value.Data());
        value.Check(AttributeBytes(id, attribute), "pl_get_param wrote past the value");
        break;
    }
    case 3: {
        const uint32_t id = PickParameter(in);
        const uint32_t index = in.Byte() % 8;
        const uint32_t length = in.Byte() % 48;
        GuardedBuffer text(length);
        int32_t value = 0;
        pl_get_enum_param(s.handle, id, index, &value,
                          length ? reinterpret_cast<char *>(text.Data()) : nullptr, length);
        text.Check(length, "pl_get_enum_param wrote past the description");
        uint32_t needed = 0;
        pl_enum_str_length(s.handle, id, index, &needed);
        break;
    }
    case 4: { // set-up with a region near or across the CCD's edges
        const uint16_t frames = static_cast<uint16_t>(in.Byte() % 4);
        ExposureRegion region{};
        region.SerialStart = static_cast<uint16_t>(in.Byte() % (SerialSize + 4));
        region.SerialEnd = static_cast<uint16_t>(in.Byte() % (SerialSize + 4));
        region.SerialBin = static_cast<uint16_t>(in.Byte() % 5);
        region.ParallelStart = static_cast<uint16_t>(in.Byte() % (ParallelSize + 4));
        region.ParallelEnd = static_cast<uint16_t>(in.Byte() % (ParallelSize + 4));
        region.ParallelBin = static_cast<uint16_t>(in.Byte() % 5);
        if (in.Byte() % 8 == 0) // now and then any 16-bit values
            region =
                ExposureRegion{in.Word(), in.Word(), in.Word(), in.Word(), in.Word(), in.Word()};
        const uint16_t regionCount = static_cast<uint16_t>(in.Byte() % 3);
        const int16_t mode = static_cast<int16_t>(in.Byte() % 3);
        const uint32_t exposure = in.Byte() % 4 == 0 ? in.Long() % 20 : in.Byte();
        ExposureRegion regions[2] = {region, region};
        uint32_t bytes = 0;
        s.setupBytes =
            pl_exp_setup_seq(s.handle, frames, regionCount, regions, mode, exposure, &bytes) ? bytes
                                                                                             : 0;
        if (s.setupBytes != 0)
            s.FreeFrames(); // a new set-up forgets the started buffer
        break;
    }
    case 5: { // start into a buffer exactly as large as the set-up asked for
        if (s.setupBytes == 0 || s.setupBytes > LargestFrameBytes)
            break;
        const uint32_t bytes = s.setupBytes;
        // A start takes the new buffer in place of any earlier one.
        s.FreeFrames();
        s.frames.emplace_back(bytes);
        GuardedBuffer &frame = s.frames.back();
        const kv_bool ok = pl_exp_start_seq(s.handle, frame.Data());
        frame.Check(bytes, "pl_exp_start_seq wrote outside the frame buffer");
        if (ok)
            WaitForSequence(s, &frame, in);
        break;
    }
    case 6:
        // The last sequence started may still be filling its buffer, whatever set-up came since.
        WaitForSequence(s, s.frames.empty() ? nullptr : &s.frames.back(), in);
        break;
    case 7: { // any abort mode, in the table or not, during a sequence or after it
        const uint8_t modeChoice = in.Byte();
        const int16_t mode = modeChoice >= 240 ? static_cast<int16_t>(in.Word()) : modeChoice % 8;
        const bool inTable = mode >= 0 && mode <= 6;
        const kv_bool ok = pl_exp_abort(s.handle, mode);
        if (ok && !inTable)
            Fail("pl_exp_abort took a mode outside the table");
        if (inTable)
            s.FreeFrames(); // the sequence has ended, whatever the controller did
        break;
    }
    case 8:
        pl_exp_finish_seq(s.handle, nullptr, 0);
        break;
    case 9: { // close, maybe during a sequence, and open again, now and then wrongly
        if (in.Byte() % 4 == 0)
            pl_cam_close(static_cast<int16_t>(in.Byte()));
        if (pl_cam_close(s.handle))
            s.FreeFrames();
        // A poll of the closed camera writes nothing anywhere.
        int16_t status = 0;
        uint32_t done = 0;
        if (pl_exp_check_status(s.handle, &status, &done))
            Fail("pl_exp_check_status answered for a closed camera");
        int16_t handle = 0;
        char name[] = KEVRA_CAMERA_NAME;
        if (in.Byte() % 8 == 0)
            name[0] = 'X';
        if (pl_cam_open(name, &handle, 0))
            s.handle = handle;
        break;
    }
    case 10: {
        GuardedBuffer name(KEVRA_CCD_NAME_SIZE);
        pl_cam_get_name(static_cast<int16_t>(in.Byte() % 3), reinterpret_cast<char *>(name.Data()));
        name.Check(sizeof KEVRA_CAMERA_NAME, "pl_cam_get_name");
        break;
    }
    case 12: { // the library ended, maybe during a sequence, then polled, then started again
        pl_kevra_uninit();
        s.FreeFrames();
        int16_t status = 0;
        uint32_t done = 0;
        if (pl_exp_check_status(s.handle, &status, &done) || pl_exp_abort(s.handle, 0))
            Fail("the card was reached after pl_kevra_uninit");
        if (!pl_kevra_init())
            Fail("pl_kevra_init failed again on the simulated camera");
        OpenCamera(s);
        uint16_t timeout = 20;
        pl_set_param(s.handle, TimeoutParam, &timeout);
        break;
    }
    case 13: { // a null pointer where an export takes memory: refused, never followed
        const ExposureRegion region{0, 3, 1, 0, 3, 1};
        uint32_t count = 0;
        int16_t word = 0;
        kv_bool ok = KV_TRUE;
        switch (in.Byte() % 15) {
        case 0:
            ok = pl_kevra_get_ver(nullptr);
            break;
        case 1:
            ok = pl_ddi_get_ver(nullptr);
            break;
        case 2:
            ok = pl_cam_get_total(nullptr);
            break;
        case 3:
            ok = pl_cam_get_name(0, nullptr);
            break;
        case 4:
            ok = pl_cam_open(nullptr, &word, 0);
            break;
        case 5:
            ok = pl_cam_open(KEVRA_CAMERA_NAME, nullptr, 0);
            break;
        case 6:
            ok = pl_error_message(0, nullptr);
            break;
        case 7:
            ok = pl_get_param(s.handle, PickParameter(in), AttrCurrent, nullptr);
            break;
        case 8:
            ok = pl_set_param(s.handle, PickParameter(in), nullptr);
            break;
        case 9:
            ok = pl_get_enum_param(s.handle, ClearModeParam, 0, nullptr, nullptr, 0);
            break;
        case 10:
            ok = pl_enum_str_length(s.handle, ClearModeParam, 0, nullptr);
            break;
        case 11:
            ok = pl_exp_setup_seq(s.handle, 1, 1, nullptr, 0, 1, &count);
            break;
        case 12:
            ok = pl_exp_setup_seq(s.handle, 1, 1, &region, 0, 1, nullptr);
            break;
        case 13:
            ok = pl_exp_check_status(s.handle, nullptr, &count);
            break;
        default:
            ok = pl_exp_check_status(s.handle, &word, nullptr);
            break;
        }
        if (ok)
            Fail("an export took a null pointer");
        break;
    }
    default: {
        int16_t handle = static_cast<int16_t>(in.Byte() % 4);
        uint16_t word = 0;
        pl_get_param(handle, SerialSizeParam, AttrCurrent, &word);
        pl_error_code();
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    char pattern[] = "/tmp/brantis-fuzz-exports-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        Fail("mkdtemp");
    const std::string home = pattern;
    std::filesystem::create_directories(home + "/corvane");
    std::ofstream registry(home + "/corvane/registry.reg");
    registry << "REGEDIT4\n\n"
                "[HKEY_CURRENT_USER\\Software\\Corvane\\Brantis Configuration]\n"
                "\"Address\"=dword:00000220\n\"ADCOption\"=dword:00000003\n"
                "\"ShutterOpenDelay\"=dword:00000001\n\"ShutterCloseDelay\"=dword:00000001\n"
                "\"PreampOnDelay\"=dword:00000000\n\"PreampOffDelay\"=dword:00000064\n"
                "\"ActiveCCD\"=\"Fuzz CCD\"\n\n"
                "[HKEY_CURRENT_USER\\Software\\Corvane\\Brantis Configuration\\Fuzz CCD]\n"
                "\"SerialSize\"=dword:00000018\n\"ParallelSize\"=dword:00000010\n"
                "\"PreScan\"=dword:00000002\n\"PostScan\"=dword:00000001\n"
                "\"ParallelDelay\"=dword:00000002\n\"ParallelStates\"=dword:00000002\n"
                "\"PreflashDelay\"=dword:00000000\n\"ClearCount\"=dword:00000001\n"
                "\"MPPClocking\"=dword:00000000\n\"MPPExposure\"=dword:00000000\n"
                "\"FrameTransfer\"=dword:00000000\n";
    registry.close();
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    setenv("BRANTIS_SIM_STATE", (home + "/card.state").c_str(), 1);
    setenv("BRANTIS_SIM_SCENE", "ramp", 1);
    setenv("BRANTIS_SIM_TIME_FACTOR", "0", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    InputReader in(data, std::min<std::size_t>(size, 512)); // at most a few hundred calls
    Session s;
    if (!pl_kevra_init())
        Fail("pl_kevra_init failed on the simulated camera");
    int16_t handle = 0;
    char name[] = KEVRA_CAMERA_NAME;
    if (!pl_cam_open(name, &handle, 0))
        Fail("pl_cam_open failed on the simulated camera");
    s.handle = handle;
    uint16_t timeout = 20; // milliseconds: no failing wait lasts long
    pl_set_param(s.handle, TimeoutParam, &timeout);
    while (!in.Empty())
        RunOne(s, in);
    pl_exp_abort(s.handle, 0);
    pl_exp_finish_seq(s.handle, nullptr, 0);
    pl_cam_close(s.handle);
    pl_kevra_uninit();
    return 0;
}
