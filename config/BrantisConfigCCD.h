// TCCD: one CCD definition, a name and the eleven readout properties the driver needs.
#pragma once

#include "BrantisConfigInterfaces.h"

class TCCD : public TCCDInterface {
public:
    std::string GetName() const override { return Name; }
    void SetName(const std::string &name) override;
    int32_t GetSerialSize() const override { return SerialSize; }
    void SetSerialSize(int32_t value) override { SerialSize = value; }
    int32_t GetParallelSize() const override { return ParallelSize; }
    void SetParallelSize(int32_t value) override { ParallelSize = value; }
    int32_t GetPreScan() const override { return PreScan; }
    void SetPreScan(int32_t value) override { PreScan = value; }
    int32_t GetPostScan() const override { return PostScan; }
    void SetPostScan(int32_t value) override { PostScan = value; }
    int32_t GetParallelDelay() const override { return ParallelDelay; }
    void SetParallelDelay(int32_t value) override { ParallelDelay = value; }
    int32_t GetParallelStates() const override { return ParallelStates; }
    void SetParallelStates(int32_t value) override { ParallelStates = value; }
    int32_t GetPreflashDelay() const override { return PreflashDelay; }
    void SetPreflashDelay(int32_t value) override { PreflashDelay = value; }
    int32_t GetClearCount() const override { return ClearCount; }
    void SetClearCount(int32_t value) override { ClearCount = value; }
    bool GetMPPClocking() const override { return MPPClocking; }
    void SetMPPClocking(bool value) override { MPPClocking = value; }
    bool GetMPPExposure() const override { return MPPExposure; }
    void SetMPPExposure(bool value) override { MPPExposure = value; }
    bool GetFrameTransfer() const override { return FrameTransfer; }
    void SetFrameTransfer(bool value) override { FrameTransfer = value; }
    void Assign(const TCCDInterface *source) override;
    void AssignTo(TCCDInterface *target) const override;

private:
    std::string Name;
    int32_t SerialSize = 0;     // columns
    int32_t ParallelSize = 0;   // rows
    int32_t PreScan = 0;        // columns
    int32_t PostScan = 0;       // columns
    int32_t ParallelDelay = 0;  // microseconds
    int32_t ParallelStates = 0; // count
    int32_t PreflashDelay = 0;  // milliseconds
    int32_t ClearCount = 0;     // count
    bool MPPClocking = false;
    bool MPPExposure = false;
    bool FrameTransfer = false;
};

// Copies the eleven properties (not the name) through the interfaces, SerialSize first.
void CopyCCDProperties(const TCCDInterface &source, TCCDInterface &target);

// Why the camera cannot read frames with this CCD's geometry as the camera driver takes it,
// as a clause ("it has 0 columns and 0 rows, ..."); empty when it can. The driver takes
// columns and rows from 1 to 65535 (it reads one pixel for 0) and pre-scan and post-scan
// columns fewer than the columns (it drops others).
std::string CCDGeometryProblem(const TCCDInterface &ccd);
