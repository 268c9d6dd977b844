// TCCD: trimmed name and property copies between any two CCD definitions.
#include "BrantisConfigCCD.h"

#include "BrantisConfigCCDFields.h"
#include "BrantisConfigUtils.h"

#include <cstdint>
#include <string>

// Names are trimmed as they are stored. Assign and AssignTo are two directions of one copy, which
// CopyCCDProperties makes through TCCDInterface alone, so either side may be another
// implementation. CCDGeometryProblem changes nothing and returns the first problem it meets as
// text, or an empty string.
void TCCD::SetName(const std::string &name) {
    Name = TrimBlanks(name);
}

// A null source leaves this definition as it was.
void TCCD::Assign(const TCCDInterface *source) {
    if (source)
        CopyCCDProperties(*source, *this);
}

void TCCD::AssignTo(TCCDInterface *target) const {
    if (target)
        CopyCCDProperties(*this, *target);
}

void CopyCCDProperties(const TCCDInterface &source, TCCDInterface &target) {
    // Property by property in table order, through the getters and setters.
    for (const TCCDField &field : CCDFields())
        SetCCDValue(target, field, GetCCDValue(source, field));
}

std::string CCDGeometryProblem(const TCCDInterface &ccd) {
    constexpr int32_t MaxSide = 65535; // the controller counts rows and columns in 16 bits
    const int32_t columns = ccd.GetSerialSize();
    const int32_t rows = ccd.GetParallelSize();
    const std::string size =
        "it has " + std::to_string(columns) + " columns and " + std::to_string(rows) + " rows";
    if (columns < 1 || rows < 1)
        return size + ", and the camera needs at least one of each";
    if (columns > MaxSide || rows > MaxSide)
        return size + ", and the camera takes at most " + std::to_string(MaxSide) + " of each";
    const struct {
        const char *Name;
        int32_t Value;
    } overscans[] = {{"pre-scan", ccd.GetPreScan()}, {"post-scan", ccd.GetPostScan()}};
    // Each overscan is held against the columns by itself, not as a sum: with 100 columns, 60 and
    // 60 pass, while a pre-scan of 100 is reported. If both are too large, only the pre-scan is
    // named.
    for (const auto &overscan : overscans)
        if (overscan.Value >= columns)
            return std::string("its ") + overscan.Name + " of " + std::to_string(overscan.Value) +
                   " columns is not smaller than its " + std::to_string(columns) +
                   " columns, and the camera driver would drop it";
    return {};
}
