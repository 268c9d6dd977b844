// A generic INDI client on Debian's libindiclient, as imaging programs are: it connects to a
// server, watches one device, keeps what the device reports (property states and values,
// messages, BLOBs) and waits for it with time limits.
#pragma once

#include <baseclient.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace inditest {

// One property as last reported: its state and its elements' values (numbers as numbers,
// switches as 1 or 0, texts as text).
struct PropertyRecord {
    IPState state = IPS_IDLE;
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
};

struct Blob {
    std::string property; // "CCD1"
    std::string format;   // ".fits"
    std::vector<char> data;
};

using Seconds = std::chrono::duration<double>;

class IndiTestClient final : public INDI::BaseClient {
public:
    explicit IndiTestClient(std::string device) : device_(std::move(device)) {}
    ~IndiTestClient() override;

    // Connects to the server on the loopback port and asks for the device's properties and
    // BLOBs. False when the server cannot be reached.
    bool Connect(int port);

    // Waits until `condition` holds over what the device has reported; false after `limit`.
    // A condition that asks for an element not reported yet does not hold.
    bool WaitUntil(const std::function<bool()> &condition, Seconds limit);
    bool WaitForProperty(const std::string &property, Seconds limit);
    bool WaitForState(const std::string &property, IPState state, Seconds limit);

    // The last report; every accessor locks, so they may be used inside WaitUntil's condition.
    bool Has(const std::string &property) const;
    IPState State(const std::string &property) const;
    double Number(const std::string &property, const std::string &element) const;
    bool SwitchOn(const std::string &property, const std::string &element) const;
    std::string Text(const std::string &property, const std::string &element) const;
    std::vector<std::string> Elements(const std::string &property) const;
    std::vector<std::string> Messages() const;
    bool MessageContains(const std::string &part) const;
    size_t BlobCount() const;
    Blob LastBlob() const;

    // Sends new values, once the device has defined the property: a switch turned on (the
    // others of a one-of-many vector go off), a text, numbers (all given elements in one
    // message).
    void SetSwitch(const std::string &property, const std::string &element);
    void SetText(const std::string &property, const std::string &element, const std::string &text);
    void SetNumbers(const std::string &property, const std::map<std::string, double> &values);

protected:
    void newProperty(INDI::Property property) override;
    void updateProperty(INDI::Property property) override;
    void removeProperty(INDI::Property property) override;
    void newMessage(INDI::BaseDevice device, int messageId) override;

private:
    void Record(INDI::Property property);
    void Require(const std::string &property);
    // A copy of the property as last reported, once the device has defined it.
    PropertyRecord Reported(const std::string &property);

    std::string device_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, PropertyRecord> properties_;
    std::vector<std::string> messages_;
    std::vector<Blob> blobs_;
};

} // namespace inditest
