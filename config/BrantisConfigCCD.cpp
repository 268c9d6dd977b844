// TCCD: trimmed name and property copies between any two CCD definitions.
#include "BrantisConfigCCD.h"

#include "BrantisConfigUtils.h"

void TCCD::SetName(const std::string &name) {
    Name = TrimBlanks(name);
}

void TCCD::Assign(const TCCDInterface *source) {
    if (source)
        CopyCCDProperties(*source, *this);
}

void TCCD::AssignTo(TCCDInterface *target) const {
    if (target)
        CopyCCDProperties(*this, *target);
}

void CopyCCDProperties(const TCCDInterface &source, TCCDInterface &target) {
    target.SetSerialSize(source.GetSerialSize());
    target.SetParallelSize(source.GetParallelSize());
    target.SetPreScan(source.GetPreScan());
    target.SetPostScan(source.GetPostScan());
    target.SetParallelDelay(source.GetParallelDelay());
    target.SetParallelStates(source.GetParallelStates());
    target.SetPreflashDelay(source.GetPreflashDelay());
    target.SetClearCount(source.GetClearCount());
    target.SetMPPClocking(source.GetMPPClocking());
    target.SetMPPExposure(source.GetMPPExposure());
    target.SetFrameTransfer(source.GetFrameTransfer());
}
