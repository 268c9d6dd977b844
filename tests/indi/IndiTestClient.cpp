// The test client's bookkeeping of what the device reports.
#include "IndiTestClient.h"

#include <basedevice.h>
#include <indipropertynumber.h>
#include <indipropertyswitch.h>

#include <stdexcept>
#include <thread>

// LeakSanitizer (the sanitized test build): Debian's libindiclient 1.9.9 never frees the
// devices and properties it built from a server's messages (they hold each other), whatever
// its user does. Nothing else calls this.
extern "C" const char *__lsan_default_suppressions() {
    // One suppression a line: a leak is dropped from the report when a frame of its allocation
    // stack lies in a module matching this name. Leaks allocated by the tests' own code, with no
    // such frame, are still reported.
    return "leak:libindiclient.so\n";
}

namespace inditest {

// Disconnects while the members still exist: the callbacks lock mutex_ and write the maps, and the
// base class destructor runs only after these are destroyed.
IndiTestClient::~IndiTestClient() {
    if (isServerConnected()) {
        disconnectServer();
    }
}

// True means connected, not that a property has arrived: definitions come later through
// newProperty, so a test goes on with WaitForProperty or one of the setters, which wait
// themselves.
bool IndiTestClient::Connect(int port) {
    setVerbose(false);
    setServer("127.0.0.1", static_cast<unsigned>(port));
    // Before connecting, so that the choice of device is already in place when the first
    // definitions come in.
    watchDevice(device_.c_str());
    if (!connectServer()) {
        return false;
    }
    // This is a message to the server and so needs the connection. An INDI server sends no BLOBs
    // to a client that has not asked for them; B_ALSO asks for them beside the ordinary reports,
    // and the null property name covers all of the device's BLOB properties.
    setBLOBMode(B_ALSO, device_.c_str(), nullptr);
    return true;
}

// Evaluates the condition in the calling thread, again after each wake-up by a callback, until it
// holds or the time is up. The caller must not hold mutex_.
bool IndiTestClient::WaitUntil(const std::function<bool()> &given, Seconds limit) {
    // An element not reported yet is a condition not met yet.
    const auto condition = [&given] {
        // Number, Text and LastBlob throw runtime_error for what has not come yet. An exception of
        // another type passes through to the test.
        try {
            return given();
        } catch (const std::runtime_error &) {
            return false;
        }
    };
    // One fixed deadline for the whole wait: reports that wake the loop without meeting the
    // condition do not extend it.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit);
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        // The condition runs unlocked because the accessors it calls lock mutex_ themselves, and a
        // std::mutex must not be locked twice by one thread.
        lock.unlock();
        const bool met = condition();
        lock.lock();
        if (met) {
            return true;
        }
        // A spurious wake-up only costs another evaluation. At the deadline the condition gets a
        // last chance, so a report that came just before it still counts; even with a limit of 0
        // the condition is evaluated.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            lock.unlock();
            return condition();
        }
    }
}

bool IndiTestClient::WaitForProperty(const std::string &property, Seconds limit) {
    return WaitUntil([&] { return Has(property); }, limit);
}

bool IndiTestClient::WaitForState(const std::string &property, IPState state, Seconds limit) {
    // Has is needed because State gives IPS_IDLE for an unknown property: a wait for IPS_IDLE
    // would otherwise end before the device defined anything. A state reported before the call
    // also ends the wait at once.
    return WaitUntil([&] { return Has(property) && State(property) == state; }, limit);
}

bool IndiTestClient::Has(const std::string &property) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return properties_.count(property) != 0;
}

IPState IndiTestClient::State(const std::string &property) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = properties_.find(property);
    return found == properties_.end() ? IPS_IDLE : found->second.state;
}

// Serves switches too, which Record stores as 1 or 0. The test for the element and the read happen
// under one lock, so a report cannot come between them.
double IndiTestClient::Number(const std::string &property, const std::string &element) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = properties_.find(property);
    if (found == properties_.end() || found->second.numbers.count(element) == 0) {
        throw std::runtime_error("no element " + property + "." + element);
    }
    return found->second.numbers.at(element);
}

bool IndiTestClient::SwitchOn(const std::string &property, const std::string &element) const {
    // Takes no lock of its own, since Number does. An unknown switch throws rather than reading as
    // off.
    return Number(property, element) != 0;
}

// For a BLOB property this gives the element's format, which Record stores as its text.
std::string IndiTestClient::Text(const std::string &property, const std::string &element) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = properties_.find(property);
    if (found == properties_.end() || found->second.texts.count(element) == 0) {
        throw std::runtime_error("no element " + property + "." + element);
    }
    return found->second.texts.at(element);
}

// The names come in the maps' sorted order, not the device's. Record fills only one of the two
// maps for a property, so no name appears twice; an unknown property gives an empty list.
std::vector<std::string> IndiTestClient::Elements(const std::string &property) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names;
    const auto found = properties_.find(property);
    if (found != properties_.end()) {
        for (const auto &[name, value] : found->second.numbers) {
            names.push_back(name);
        }
        for (const auto &[name, value] : found->second.texts) {
            names.push_back(name);
        }
    }
    return names;
}

std::vector<std::string> IndiTestClient::Messages() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

bool IndiTestClient::MessageContains(const std::string &part) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string &message : messages_) {
        if (message.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// BLOBs are kept for the client's whole life, so a test that waits for a new one compares with the
// count it took before.
size_t IndiTestClient::BlobCount() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return blobs_.size();
}

Blob IndiTestClient::LastBlob() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (blobs_.empty()) {
        // A runtime_error, so that inside WaitUntil it means "not yet".
        throw std::runtime_error("no BLOB has come");
    }
    return blobs_.back();
}

void IndiTestClient::Require(const std::string &property) {
    // A device defines its properties one after the other: after the connection, wait for them.
    if (!WaitForProperty(property, std::chrono::seconds(30))) {
        throw std::runtime_error("the device never defined " + property);
    }
}

// Require comes before the lock because it locks mutex_ itself through Has.
PropertyRecord IndiTestClient::Reported(const std::string &property) {
    Require(property);
    const std::lock_guard<std::mutex> lock(mutex_);
    return properties_.at(property);
}

// The new values are sent in a vector of their own, built from what the device reported:
// libindiclient's copy of the property belongs to its listener thread, which may be rewriting
// it with a report from the device at the same moment.

void IndiTestClient::SetSwitch(const std::string &property, const std::string &element) {
    const PropertyRecord reported = Reported(property);
    // Without this check a misspelt element would send a vector with all switches off. With A, B
    // and C reported, asking for B sends A off, B on, C off.
    if (reported.numbers.count(element) == 0) {
        throw std::runtime_error("no element " + property + "." + element);
    }
    // The whole vector with this one switch on, as a one-of-many vector wants it.
    INDI::PropertySwitch switches(reported.numbers.size());
    switches.setDeviceName(device_.c_str());
    switches.setName(property);
    size_t i = 0;
    for (const auto &[name, on] : reported.numbers) {
        switches[i].setName(name);
        switches[i].setState(name == element ? ISS_ON : ISS_OFF);
        ++i;
    }
    sendNewSwitch(switches);
}

void IndiTestClient::SetText(const std::string &property, const std::string &element,
                             const std::string &text) {
    // Waits for the property only; the element's name is not compared with the report.
    Require(property);
    sendNewText(device_.c_str(), property.c_str(), element.c_str(), text.c_str());
}

void IndiTestClient::SetNumbers(const std::string &property,
                                const std::map<std::string, double> &values) {
    // A local copy is changed, so properties_ keeps what the device last said until it reports the
    // new values. An unknown name throws before anything is sent. For example, X 0 and WIDTH 100
    // with WIDTH 50 given goes out as X 0, WIDTH 50.
    PropertyRecord reported = Reported(property);
    for (const auto &[name, value] : values) {
        if (reported.numbers.count(name) == 0) {
            throw std::runtime_error("no element " + property + "." + name);
        }
        reported.numbers[name] = value;
    }
    // Every element, the others as last reported: drivers take a frame or a binning whole.
    INDI::PropertyNumber numbers(reported.numbers.size());
    numbers.setDeviceName(device_.c_str());
    numbers.setName(property);
    size_t i = 0;
    for (const auto &[name, value] : reported.numbers) {
        numbers[i].setName(name);
        numbers[i].setValue(value);
        ++i;
    }
    sendNewNumber(numbers);
}

// Turns a definition or an update into a fresh record that replaces the former one whole. The
// library's data is read before mutex_ is taken, so waiting tests are held up only for the swap.
void IndiTestClient::Record(INDI::Property property) {
    if (device_ != property.getDeviceName()) {
        return;
    }
    PropertyRecord record;
    record.state = property.getState();
    Blob blob;
    switch (property.getType()) {
    case INDI_NUMBER: {
        const INumberVectorProperty *nvp = property.getNumber();
        for (int i = 0; i < nvp->nnp; ++i) {
            record.numbers[nvp->np[i].name] = nvp->np[i].value;
        }
        break;
    }
    case INDI_SWITCH: {
        const ISwitchVectorProperty *svp = property.getSwitch();
        for (int i = 0; i < svp->nsp; ++i) {
            record.numbers[svp->sp[i].name] = svp->sp[i].s == ISS_ON ? 1 : 0;
        }
        break;
    }
    case INDI_TEXT: {
        const ITextVectorProperty *tvp = property.getText();
        for (int i = 0; i < tvp->ntp; ++i) {
            record.texts[tvp->tp[i].name] = tvp->tp[i].text != nullptr ? tvp->tp[i].text : "";
        }
        break;
    }
    case INDI_BLOB: {
        const IBLOBVectorProperty *bvp = property.getBLOB();
        for (int i = 0; i < bvp->nbp; ++i) {
            record.texts[bvp->bp[i].name] = bvp->bp[i].format;
            // A definition carries no data, and data in a state other than IPS_OK is not kept. The
            // bytes are copied, since the buffer belongs to the library. One report yields at most
            // one Blob.
            if (bvp->bp[i].bloblen > 0 && property.getState() == IPS_OK) {
                const char *data = static_cast<const char *>(bvp->bp[i].blob);
                blob = Blob{property.getName(), bvp->bp[i].format,
                            std::vector<char>(data, data + bvp->bp[i].bloblen)};
            }
        }
        break;
    }
    default:
        // A property of another type, such as lights, is still recorded with its state, so Has and
        // State work for it.
        break;
    }
    {
        // Record and BLOB go in under one lock: a test that sees the new state also finds the BLOB
        // that came with it.
        const std::lock_guard<std::mutex> lock(mutex_);
        properties_[property.getName()] = std::move(record);
        if (!blob.data.empty()) {
            blobs_.push_back(std::move(blob));
        }
    }
    changed_.notify_all();
}

void IndiTestClient::newProperty(INDI::Property property) {
    Record(property);
}

void IndiTestClient::updateProperty(INDI::Property property) {
    Record(property);
}

// Afterwards Has is false and Number throws until the device defines the property again. Messages
// and BLOBs already received stay.
void IndiTestClient::removeProperty(INDI::Property property) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        properties_.erase(property.getName());
    }
    changed_.notify_all();
}

void IndiTestClient::newMessage(INDI::BaseDevice device, int messageId) {
    if (device_ != device.getDeviceName()) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The id is an index into the device's message queue; the text is stored here so that
        // tests need not touch the library's object.
        messages_.push_back(device.messageQueue(static_cast<size_t>(messageId)));
    }
    changed_.notify_all();
}

} // namespace inditest
