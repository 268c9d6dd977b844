// TBrantisConfig: loading with a fallback for every value, saving as one whole key, and the
// card operations over the port helpers.
#include "BrantisConfigSystem.h"

#include "BrantisConfigBuiltInCCDs.h"
#include "BrantisConfigCCDFields.h"
#include "BrantisConfigElectronics.h"
#include "BrantisConfigExceptions.h"
#include "BrantisConfigUtils.h"

#include <cstdio>
#include <limits>
#include <optional>

namespace {
// Loading and saving share this text: both refuse to run while Key is empty.
const char *const NoKeyMessage = "Cannot save information to Registry. No key has been set.";

// With this as the upper bound, ReadInRange rejects nothing but negative numbers.
constexpr int32_t NoUpperBound = std::numeric_limits<int32_t>::max();

// A 32-bit integer value read as signed; empty when missing or of another type.
std::optional<int32_t> ReadInteger(platform::RegistryKey &key, const char *name) {
    std::optional<uint32_t> raw = key.ReadDword(name);
    if (!raw)
        return std::nullopt;
    // A stored value above 0x7FFFFFFF turns negative here: 0xFFFFFFFF becomes -1, which a range
    // starting at 0 then rejects.
    return static_cast<int32_t>(*raw);
}

// An unusable value is replaced, not clamped: with a range of 0 to 100 and a fallback of 20, a
// stored 250 gives 20, not 100.
int32_t ReadInRange(platform::RegistryKey &key, const char *name, int32_t min, int32_t max,
                    int32_t fallback) {
    std::optional<int32_t> value = ReadInteger(key, name);
    return (value && *value >= min && *value <= max) ? *value : fallback;
}

// The name must hold no backslash, or the path would lead to a deeper key; loading and saving
// check the names first.
std::string SubkeyPath(const std::string &keyPath, const std::string &name) {
    return keyPath + "\\" + name;
}
} // namespace

TBrantisConfig::TBrantisConfig()
    : TBrantisConfig(platform::OpenCurrentUserRegistry, DefaultRegistryWriteMode()) {}

// The opener is kept rather than a registry: each load and each save calls it for a session of its
// own.
TBrantisConfig::TBrantisConfig(TRegistryOpener openRegistry, TRegistryWriteMode writeMode)
    : OpenRegistry(std::move(openRegistry)), WriteMode(writeMode) {}

// A text of blanks alone leaves Key empty, and loading and saving then throw.
void TBrantisConfig::SetKey(const std::string &key) {
    Key = TrimBlanks(key);
}

void TBrantisConfig::SetActiveCCD(const std::string &name) {
    std::string trimmed = TrimBlanks(name);
    if (CCDs.IndexOf(trimmed) < 0)
        throw EBrantisConfig("A CCD with that name does not exist.");
    // Reached only when the list knows the name, so a refused name leaves the previous choice in
    // place. The caller's spelling is stored, not the list's.
    ActiveCCD = trimmed;
}

void TBrantisConfig::SetDefaults() {
    Address = DefaultCardAddress;
    ADCOption = DefaultADCOption;
    // Each table entry holds member pointers to a delay's getter and setter, so defaults, loading
    // and saving run over the same table.
    for (const TElectronicsDelay &delay : ElectronicsDelays())
        (this->*delay.Set)(delay.Default);
    InstallBuiltInCCDs();
    // Set directly, without the test in SetActiveCCD, so the built-in list has to contain this
    // name.
    ActiveCCD = DefaultActiveCCD;
}

// The leading :: is needed: inside the class the plain name finds this member, which takes no
// argument.
void TBrantisConfig::InstallBuiltInCCDs() {
    ::InstallBuiltInCCDs(CCDs);
}

void TBrantisConfig::LoadFromRegistry() {
    if (Key.empty())
        throw EBrantisConfig(NoKeyMessage);
    std::unique_ptr<platform::Registry> registry = OpenRegistry();
    // Taken before the key is opened, so the problem is also kept when the early return below
    // falls back to defaults.
    LoadProblem = registry->LoadProblem();
    // False asks for an existing key only; WriteTree passes true to have it created.
    std::unique_ptr<platform::RegistryKey> key = registry->OpenKey(Key, false);
    if (!key) {
        SetDefaults();
        return;
    }
    LoadMainValues(*key);
    LoadCCDs(*registry, *key);
    // LoadActiveCCD falls back to the first CCD, so the list must not be empty by then.
    if (CCDs.GetCount() == 0)
        InstallBuiltInCCDs();
    // This second opening may yield null, which LoadActiveCCD treats like a missing value.
    key = registry->OpenKey(Key, false);
    LoadActiveCCD(key.get());
}

void TBrantisConfig::LoadMainValues(platform::RegistryKey &key) {
    Address = ReadInteger(key, "Address").value_or(DefaultCardAddress);
    if (!IsValidCardAddress(Address))
        Address = DefaultCardAddress;
    // The highest option follows from the number of texts: six texts allow 0 to 5.
    const auto lastADCOption = static_cast<int32_t>(ConverterOptionTexts().size()) - 1;
    ADCOption =
        static_cast<uint8_t>(ReadInRange(key, "ADCOption", 0, lastADCOption, DefaultADCOption));
    for (const TElectronicsDelay &delay : ElectronicsDelays())
        (this->*delay.Set)(ReadInRange(key, delay.Name, 0, delay.Max, delay.Default));
}

// Subkeys skipped here are lost at the next save, because that replaces the whole key with what is
// in memory.
void TBrantisConfig::LoadCCDs(platform::Registry &registry, platform::RegistryKey &key) {
    const std::vector<std::string> names = key.SubkeyNames();
    CCDs.Clear();
    for (const std::string &name : names) {
        // A name that could not come back from a save as the same single key is not ours.
        if (!IsValidCCDName(name))
            continue;
        std::unique_ptr<platform::RegistryKey> subkey =
            registry.OpenKey(SubkeyPath(Key, name), false);
        if (!subkey)
            continue;
        TCCDInterface *ccd = CCDs.GetItem(CCDs.Add(name));
        // Numbers below 0 load as 0; a flag is set by any value but 0.
        for (const TCCDField &field : CCDFields())
            SetCCDValue(*ccd, field,
                        field.Kind == TCCDFieldKind::Flag
                            ? ReadInteger(*subkey, field.Name).value_or(0)
                            : ReadInRange(*subkey, field.Name, 0, NoUpperBound, 0));
    }
}

// Needs at least one CCD in the list. A missing, blank or unknown name selects the first one.
void TBrantisConfig::LoadActiveCCD(platform::RegistryKey *key) {
    std::optional<std::string> stored = key ? key->ReadString("ActiveCCD") : std::nullopt;
    std::string name = TrimBlanks(stored.value_or(std::string()));
    // The stored spelling is kept even when it matches a CCD only without regard to case.
    ActiveCCD = (!name.empty() && CCDs.IndexOf(name) >= 0) ? name : CCDs.GetItem(0)->GetName();
}

void TBrantisConfig::SaveToRegistry() {
    if (Key.empty())
        throw EBrantisConfig(NoKeyMessage);
    // A name that is no single key name would write outside its subkey: refuse the save
    // before anything changes.
    for (int32_t i = 0; i < CCDs.GetCount(); ++i)
        CheckCCDName(CCDs.GetItem(i)->GetName());
    std::unique_ptr<platform::Registry> registry = OpenRegistry();
    // Cleared first, so that a save that throws does not leave the notice of an earlier one.
    SaveNotice.clear();
    // In write-through mode the callback runs twice, first for the staging key and then for the
    // real one, so WriteTree must write only below the path it is given and leave the
    // configuration unchanged.
    ReplaceKeyTree(
        *registry, Key, [&](const std::string &path) { WriteTree(*registry, path); }, WriteMode);
    SaveNotice = registry->CommitNotice();
}

void TBrantisConfig::WriteTree(platform::Registry &registry, const std::string &path) {
    std::unique_ptr<platform::RegistryKey> key = registry.OpenKey(path, true);
    // The cast keeps the bit pattern, which ReadInteger turns back into the same signed number.
    key->WriteDword("Address", static_cast<uint32_t>(Address));
    key->WriteDword("ADCOption", ADCOption);
    for (const TElectronicsDelay &delay : ElectronicsDelays())
        key->WriteDword(delay.Name, static_cast<uint32_t>((this->*delay.Get)()));
    key->WriteString("ActiveCCD", ActiveCCD);
    for (int32_t i = 0; i < CCDs.GetCount(); ++i) {
        const TCCDInterface *ccd = CCDs.GetItem(i);
        std::unique_ptr<platform::RegistryKey> subkey =
            registry.OpenKey(SubkeyPath(path, ccd->GetName()), true);
        // Flags as 0 or 1.
        for (const TCCDField &field : CCDFields())
            subkey->WriteDword(field.Name, static_cast<uint32_t>(GetCCDValue(*ccd, field)));
    }
}

// Changes the address in memory only; it reaches the store with the next SaveToRegistry. When no
// card is found, the old address stays.
bool TBrantisConfig::DetectCard() {
    uint16_t base = FindAutoAddressedCard();
    if (base == 0)
        return false;
    Address = base;
    return true;
}

void TBrantisConfig::FixAddressAuto() {
    uint16_t base = FindAutoAddressedCard();
    if (base == 0)
        throw EBrantisConfig(CardNotFoundMessage);
    // Fixing the card at a base that loading would replace by the default address would
    // leave the driver looking for it in the wrong place.
    if (!IsValidCardAddress(base)) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "The Pellix card was found at port address 0x%.4X, which is not a valid "
                      "card address. Use Method 2 to choose a valid address.",
                      static_cast<unsigned>(base));
        throw EBrantisConfig(message);
    }
    // Address is set only after the port sequence, so an exception on the way leaves the old
    // value.
    FixCardAddress(base);
    Address = base;
}

// The new address must already be valid, since it is not tested here; CheckAddress is the separate
// test for that. The card has to answer in auto-address mode, or nothing is written.
void TBrantisConfig::FixAddressManual(int32_t newAddress) {
    uint16_t base = FindAutoAddressedCard();
    if (base == 0)
        throw EBrantisConfig(CardNotFoundMessage);
    ChangeCardAddress(base, static_cast<uint16_t>(newAddress));
    Address = newAddress;
}

// Does no search of its own: foundBase must be the base at which the card answers now.
void TBrantisConfig::FixAddressAt(int32_t foundBase, int32_t newAddress) {
    ChangeCardAddress(static_cast<uint16_t>(foundBase), static_cast<uint16_t>(newAddress));
    Address = newAddress;
}

void TBrantisConfig::CheckAddress(int32_t address) {
    if (!IsValidCardAddress(address))
        throw EBrantisConfig("The Pellix card address is invalid.");
}
