// The Brantis camera as an INDI CCD ("Brantis CCD"): the standard CCD properties over the
// driver library, loaded by path and reached through its exports only.
#pragma once

#include "ExposureWorker.h"
#include "KevraLibrary.h"

#include <indiccd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brantis_indi {

class BrantisCcd final : public INDI::CCD {
public:
    BrantisCcd();
    ~BrantisCcd() override;

    const char *getDefaultName() override { return "Brantis CCD"; }
    bool initProperties() override;
    bool updateProperties() override;
    void ISGetProperties(const char *dev) override;
    bool ISNewSwitch(const char *dev, const char *name, ISState *states, char *names[],
                     int n) override;
    bool ISNewText(const char *dev, const char *name, char *texts[], char *names[], int n) override;
    bool ISNewNumber(const char *dev, const char *name, double values[], char *names[],
                     int n) override;

protected:
    bool Connect() override;
    bool Disconnect() override;
    bool StartExposure(float duration) override;
    bool AbortExposure() override;
    bool UpdateCCDFrame(int x, int y, int w, int h) override;
    bool UpdateCCDBin(int hor, int ver) override;
    bool UpdateCCDFrameType(INDI::CCDChip::CCD_FRAME type) override;
    void TimerHit() override;
    void addFITSKeywords(INDI::CCDChip *chip) override;
    bool saveConfigItems(FILE *fp) override;
    void simulationTriggered(bool enabled) override;

private:
    // What the camera reported when it was opened.
    struct CameraFacts {
        uint16_t columns = 0, rows = 0; // the CCD's image area, unbinned pixels
        int adcBits = 0;
        uint16_t pixelTimeNs = 0;
        std::string ccdName;
    };

    bool ConnectCamera();
    void CloseCamera();
    bool OpenLibrary(const std::string &path);
    // Logs a failed export with its code, name and text; returns false for the caller to pass on.
    bool Fail(const char *call);
    CameraFacts ReadFacts() const;
    // The offered entries of an enumerated parameter, as switches of `property`.
    void FillModeSwitches(uint32_t paramId, const char *name, const char *label,
                          std::vector<ISwitch> &switches, ISwitchVectorProperty &property);
    bool ApplyMode(uint32_t paramId, const ISwitchVectorProperty &property, int32_t forced);
    void ShowParameters();
    void EndExposure(); // stops the worker after an abort, a failure or a frame
    void FinishFrame();

    std::unique_ptr<kevra::Library> library_;
    int16_t handle_ = -1; // the open camera's handle, -1 while closed
    CameraFacts facts_;

    std::unique_ptr<ExposureWorker> worker_; // while an exposure runs
    std::vector<uint16_t> frame_;            // the running exposure's frame, as read out
    std::chrono::steady_clock::time_point exposureStart_;
    double exposureSeconds_ = 0;
    int shownCountdown_ = -1; // the countdown last published, in half seconds

    ITextVectorProperty LibraryTP{};
    IText LibraryT[1]{};
    INumberVectorProperty PixelSizeNP{};
    INumber PixelSizeN[2]{};
    ITextVectorProperty ConverterTP{};
    IText ConverterT[2]{};
    ISwitchVectorProperty ClearModeSP{};
    std::vector<ISwitch> ClearModeS;
    ISwitchVectorProperty ShutterModeSP{};
    std::vector<ISwitch> ShutterModeS;
    ITextVectorProperty ParametersTP{};
    std::vector<IText> ParametersT;
};

} // namespace brantis_indi
