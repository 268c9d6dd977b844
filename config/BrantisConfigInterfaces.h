// The abstract classes through which the configuration program's windows reach the model,
// and TheConfig, the one configuration object of the program.
#pragma once

#include <cstdint>
#include <string>

class TCCDInterface {
public:
    virtual ~TCCDInterface() = default;
    virtual std::string GetName() const = 0;
    virtual void SetName(const std::string &name) = 0; // stored trimmed
    virtual int32_t GetSerialSize() const = 0;
    virtual void SetSerialSize(int32_t value) = 0;
    virtual int32_t GetParallelSize() const = 0;
    virtual void SetParallelSize(int32_t value) = 0;
    virtual int32_t GetPreScan() const = 0;
    virtual void SetPreScan(int32_t value) = 0;
    virtual int32_t GetPostScan() const = 0;
    virtual void SetPostScan(int32_t value) = 0;
    virtual int32_t GetParallelDelay() const = 0; // microseconds
    virtual void SetParallelDelay(int32_t value) = 0;
    virtual int32_t GetParallelStates() const = 0;
    virtual void SetParallelStates(int32_t value) = 0;
    virtual int32_t GetPreflashDelay() const = 0; // milliseconds
    virtual void SetPreflashDelay(int32_t value) = 0;
    virtual int32_t GetClearCount() const = 0;
    virtual void SetClearCount(int32_t value) = 0;
    virtual bool GetMPPClocking() const = 0;
    virtual void SetMPPClocking(bool value) = 0;
    virtual bool GetMPPExposure() const = 0;
    virtual void SetMPPExposure(bool value) = 0;
    virtual bool GetFrameTransfer() const = 0;
    virtual void SetFrameTransfer(bool value) = 0;
    // Copy the eleven properties (not the name); null does nothing.
    virtual void Assign(const TCCDInterface *source) = 0;
    virtual void AssignTo(TCCDInterface *target) const = 0;
};

class TCCDListInterface {
public:
    virtual ~TCCDListInterface() = default;
    // Owned by the list; valid until removed. Bad index: "List index out of bounds (%d)".
    virtual TCCDInterface *GetItem(int32_t index) = 0;
    virtual int32_t GetCount() const = 0;
    virtual int32_t Add(const std::string &name) = 0;
    virtual void Delete(const std::string &name) = 0;
    virtual void Clear() = 0;
    virtual int32_t IndexOf(const std::string &name) const = 0; // -1 when absent
};

class TBrantisConfigInterface {
public:
    virtual ~TBrantisConfigInterface() = default;
    virtual std::string GetKey() const = 0;
    virtual void SetKey(const std::string &key) = 0;
    virtual bool GetFlag() const = 0;
    virtual void SetFlag(bool value) = 0;
    virtual int32_t GetAddress() const = 0;
    virtual TCCDListInterface *GetCCDList() = 0;
    virtual std::string GetActiveCCD() const = 0;
    virtual void SetActiveCCD(const std::string &name) = 0;
    virtual uint8_t GetADCOption() const = 0;
    virtual void SetADCOption(uint8_t value) = 0;
    virtual int32_t GetShutterOpenDelay() const = 0; // milliseconds, as the four below
    virtual void SetShutterOpenDelay(int32_t value) = 0;
    virtual int32_t GetShutterCloseDelay() const = 0;
    virtual void SetShutterCloseDelay(int32_t value) = 0;
    virtual int32_t GetPreampOnDelay() const = 0;
    virtual void SetPreampOnDelay(int32_t value) = 0;
    virtual int32_t GetPreampOffDelay() const = 0;
    virtual void SetPreampOffDelay(int32_t value) = 0;
    virtual void LoadFromRegistry() = 0;
    virtual void SaveToRegistry() = 0;
    virtual void InstallBuiltInCCDs() = 0;
    virtual void SetDefaults() = 0;
    virtual bool DetectCard() = 0;
    virtual void FixAddressAuto() = 0;
    virtual void FixAddressManual(int32_t newAddress) = 0;
    virtual void FixAddressAt(int32_t foundBase, int32_t newAddress) = 0;
    virtual void CheckAddress(int32_t address) = 0;

    // Beyond the operations above, what the user should know about the store. Why the last
    // LoadFromRegistry could not read the store and took the defaults; empty when it could.
    virtual std::string GetLoadProblem() const { return {}; }
    // What the last SaveToRegistry did besides saving (a copy kept of a store file it could
    // not carry over whole); empty when nothing.
    virtual std::string GetSaveNotice() const { return {}; }
};

// Null at program start; the main window assigns the one configuration object it creates.
extern TBrantisConfigInterface *TheConfig;
