// What the driver library says on standard error during one call (why the card is refused,
// which program holds it, the simulator's unusable settings), kept for the INDI log: under
// indiserver a driver's standard error reaches only the server's own output.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace brantis_indi {

class StandardErrorCapture {
public:
    // From here on, standard error goes into a temporary file (when one can be made).
    StandardErrorCapture();
    // Standard error is restored; the captured text is passed on to it.
    ~StandardErrorCapture();
    StandardErrorCapture(const StandardErrorCapture &) = delete;
    StandardErrorCapture &operator=(const StandardErrorCapture &) = delete;

    // Restores standard error, passes the captured text on to it and returns its lines.
    std::vector<std::string> Finish();

private:
    int saved_ = -1;            // the original standard error
    std::FILE *file_ = nullptr; // where it goes meanwhile
};

} // namespace brantis_indi
