// A driver library for the capture tool's tests: the simulator variant, with a record of the
// calls that start, poll, abort and end frames (which thread, when, with what result) in the
// file named by BRANTIS_TEST_CALL_LOG, so that a test sees what the tool did to the camera.
// Every other export is the simulator variant's own, found through this library's dependency.
#define KEVRA_BUILDING_LIBRARY
#include <kevra/kevra.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

template <typename Function> Function Real(Function, const char *name) {
    void *symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) {
        std::fprintf(stderr, "RecordingDriver: no %s behind this library\n", name);
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}
#define REAL(name) (Real(&::name, #name))

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t); // the clock Python's time.monotonic() reads
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One line a call: "call begin=S end=S thread=T ok=0|1 code=N detail".
void Record(const char *call, double begin, kv_bool ok, const std::string &detail = "") {
    const double end = Now();
    const char *path = std::getenv("BRANTIS_TEST_CALL_LOG");
    if (path == nullptr)
        return;
    const int32_t code = ok ? 0 : REAL(pl_error_code)();
    char line[256];
    const int length = std::snprintf(
        line, sizeof line, "%s begin=%.6f end=%.6f thread=%ld ok=%d code=%d %s\n", call, begin, end,
        static_cast<long>(syscall(SYS_gettid)), ok ? 1 : 0, static_cast<int>(code), detail.c_str());
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (::write(fd, line, static_cast<size_t>(length)) < 0) {
            // A test without its record fails on its own.
        }
        ::close(fd);
    }
}

} // namespace

extern "C" {

KEVRA_API kv_bool KEVRA_CALL pl_kevra_init(void) {
    const double begin = Now();
    const kv_bool ok = REAL(pl_kevra_init)();
    Record("pl_kevra_init", begin, ok);
    return ok;
}

KEVRA_API kv_bool KEVRA_CALL pl_kevra_uninit(void) {
    const double begin = Now();
    const kv_bool ok = REAL(pl_kevra_uninit)();
    Record("pl_kevra_uninit", begin, ok);
    return ok;
}

KEVRA_API kv_bool KEVRA_CALL pl_cam_close(int16_t handle) {
    const double begin = Now();
    const kv_bool ok = REAL(pl_cam_close)(handle);
    Record("pl_cam_close", begin, ok);
    return ok;
}

KEVRA_API kv_bool KEVRA_CALL pl_exp_start_seq(int16_t handle, void *pixel_stream) {
    const double begin = Now();
    const kv_bool ok = REAL(pl_exp_start_seq)(handle, pixel_stream);
    Record("pl_exp_start_seq", begin, ok);
    return ok;
}

// Only the polls that matter: a failure, the end of a frame, or one that read a frame out.
KEVRA_API kv_bool KEVRA_CALL pl_exp_check_status(int16_t handle, int16_t *status,
                                                 uint32_t *byte_cnt) {
    const double begin = Now();
    const kv_bool ok = REAL(pl_exp_check_status)(handle, status, byte_cnt);
    if (!ok || *status == StatusComplete || Now() - begin > 0.05)
        Record("pl_exp_check_status", begin, ok, "status=" + std::to_string(ok ? *status : 0));
    return ok;
}

KEVRA_API kv_bool KEVRA_CALL pl_exp_abort(int16_t handle, int16_t cam_state) {
    const double begin = Now();
    const kv_bool ok = REAL(pl_exp_abort)(handle, cam_state);
    Record("pl_exp_abort", begin, ok, "mode=" + std::to_string(cam_state));
    return ok;
}

} // extern "C"
