// The configuration object's registry store: defaults, every loading fallback, the built-in
// catalogue, the saved layout, and saves that fail without losing what was stored.
#include "BrantisConfigBuiltInCCDs.h"
#include "BrantisConfigExceptions.h"
#include "BrantisConfigSystem.h"
#include "ConfigurationKey.h"
#include "MemoryRegistry.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::RegistryValueType;

const std::string KeyPath = platform::ConfigurationKeyPath;

// The name is joined as given, without trimming or checking, so tests can store names with blanks
// or control characters and reach deeper keys with "Gone\\Deeper".
std::string Sub(const std::string &name) {
    return KeyPath + "\\" + name;
}

// The order counts. The first entry is the active CCD when a stored key names no usable one, and
// the tests compare the list entry by entry.
const char *const CatalogueNames[] = {
    "EEV CCD05-10", "EEV CCD15-11", "KAF 1000",  "KAF 1300L", "KAF 1400", "KAF 4200",
    "VX 512",       "SI 003",       "SI 502",    "TH 7863",   "TH 7882",  "TH 7883",
    "TH 7895B",     "TH 7896A",     "THX 7885M", "TK 1024",   "TK 512",
};

// Names come in list order, so comparing the result checks the order as well as the content.
std::vector<std::string> ListNames(TBrantisConfigInterface &config) {
    std::vector<std::string> names;
    TCCDListInterface *list = config.GetCCDList();
    for (int32_t i = 0; i < list->GetCount(); ++i)
        names.push_back(list->GetItem(i)->GetName());
    return names;
}

// Config works on the in-memory Store with its key already set. Tests prepare Store or change
// Config, load or save, and then look at the other side.
class ConfigStore : public ::testing::Test {
protected:
    explicit ConfigStore(TRegistryWriteMode mode = TRegistryWriteMode::Transactional)
        : Mode(mode), Config(Store.Opener(), mode) {
        Config.SetKey(KeyPath);
    }

    // A fresh object over the same store, as the next program start would see it.
    std::unique_ptr<TBrantisConfig> Reloaded() {
        // Shares nothing with Config but the store, so a value that was never saved can't show up
        // in it.
        auto config = std::make_unique<TBrantisConfig>(Store.Opener(), Mode);
        config->SetKey(KeyPath);
        config->LoadFromRegistry();
        return config;
    }

    // Members are initialised in declaration order, so Store has to stand before Config, whose
    // constructor takes an opener from it.
    MemoryRegistryStore Store;
    TRegistryWriteMode Mode;
    TBrantisConfig Config;
};

// The values used when nothing usable is stored. Most differ from zero, so they can be told from
// those of an object that was never loaded.
void ExpectDefaultMainValues(const TBrantisConfigInterface &config) {
    EXPECT_EQ(config.GetAddress(), 0x220);
    EXPECT_EQ(config.GetADCOption(), 3);
    EXPECT_EQ(config.GetShutterOpenDelay(), 10);
    EXPECT_EQ(config.GetShutterCloseDelay(), 10);
    EXPECT_EQ(config.GetPreampOnDelay(), 0);
    EXPECT_EQ(config.GetPreampOffDelay(), 5000);
}

// The defaults come only with SetDefaults() or LoadFromRegistry(); until then numbers are zero and
// the CCD list is empty.
TEST_F(ConfigStore, NewObjectHoldsNoDefaults) {
    TBrantisConfig config(Store.Opener(), Mode);
    EXPECT_EQ(config.GetKey(), "");
    EXPECT_FALSE(config.GetFlag());
    EXPECT_EQ(config.GetAddress(), 0);
    EXPECT_EQ(config.GetADCOption(), 0);
    EXPECT_EQ(config.GetPreampOffDelay(), 0);
    EXPECT_EQ(config.GetActiveCCD(), "");
    EXPECT_EQ(config.GetCCDList()->GetCount(), 0);
}

// Without the key, loading acts like a first start: "KAF 1400" becomes active, not the first
// catalogue entry as with a key that exists but names no CCD. Key and flag survive the load, and
// the store is not touched.
TEST_F(ConfigStore, MissingKeyGivesTheDefaultsAndWritesNothing) {
    Config.SetFlag(true);
    Config.LoadFromRegistry();
    ExpectDefaultMainValues(Config);
    EXPECT_EQ(ListNames(Config),
              std::vector<std::string>(std::begin(CatalogueNames), std::end(CatalogueNames)));
    EXPECT_EQ(Config.GetActiveCCD(), "KAF 1400");
    EXPECT_EQ(Config.GetKey(), KeyPath);
    EXPECT_TRUE(Config.GetFlag());
    EXPECT_FALSE(Store.HasKey(KeyPath));
}

// The blanks are trimmed away, so this key counts as not set. Both operations give the same
// message, and they fail before changing anything: ADCOption is still 4 and the store is empty.
TEST_F(ConfigStore, EmptyKeyRefusesLoadAndSave) {
    TBrantisConfig config(Store.Opener(), Mode);
    config.SetKey("   ");
    config.SetADCOption(4);
    for (auto operation : {&TBrantisConfig::LoadFromRegistry, &TBrantisConfig::SaveToRegistry}) {
        try {
            (config.*operation)();
            ADD_FAILURE() << "no error";
        } catch (const EBrantisConfig &error) {
            EXPECT_STREQ(error.what(), "Cannot save information to Registry. No key has been set.");
        }
    }
    EXPECT_EQ(config.GetADCOption(), 4);
    EXPECT_TRUE(Store.Subkeys("").empty());
}

// One main value stored in some way, and what loading makes of it.
struct MainValueCase {
    const char *Name;
    std::optional<uint32_t> Dword; // else stored as the string "12"
    // A plain function instead of a member, so that one test body can read whichever value the row
    // is about.
    int32_t (*Read)(const TBrantisConfigInterface &);
    int32_t Expected;
};
// GoogleTest finds this function by the argument's type and uses it to show the parameter. Without
// it, a failure would print the struct as raw bytes.
void PrintTo(const MainValueCase &c, std::ostream *out) {
    *out << c.Name << ' ' << (c.Dword ? std::to_string(*c.Dword) : "as text");
}

// This and the next five functions give the getters the one signature that MainValueCase::Read
// holds.
int32_t AddressOf(const TBrantisConfigInterface &c) {
    return c.GetAddress();
}
int32_t ADCOptionOf(const TBrantisConfigInterface &c) {
    return c.GetADCOption();
}
int32_t ShutterOpenOf(const TBrantisConfigInterface &c) {
    return c.GetShutterOpenDelay();
}
int32_t ShutterCloseOf(const TBrantisConfigInterface &c) {
    return c.GetShutterCloseDelay();
}
int32_t PreampOnOf(const TBrantisConfigInterface &c) {
    return c.GetPreampOnDelay();
}
int32_t PreampOffOf(const TBrantisConfigInterface &c) {
    return c.GetPreampOffDelay();
}

// Rows sit on both sides of each limit: ADCOption keeps 5 but not 6, the shutter delays keep 65535
// but not 65536, and PreampOffDelay goes up to 0x7FFFFFFF. Address 0x10220 must fall back although
// its low 16 bits are 0x220, and the text "12" must not be read as a number: ShutterOpenDelay
// gives 10, not 12.
const MainValueCase MainValueCases[] = {
    {"Address", 0x2A0, AddressOf, 0x2A0},
    {"Address", 0x350, AddressOf, 0x350},
    {"Address", 0x270, AddressOf, 0x220},
    {"Address", 0x10220, AddressOf, 0x220},
    {"Address", std::nullopt, AddressOf, 0x220},
    {"ADCOption", 0, ADCOptionOf, 0},
    {"ADCOption", 5, ADCOptionOf, 5},
    {"ADCOption", 6, ADCOptionOf, 3},
    {"ADCOption", 0xFFFFFFFF, ADCOptionOf, 3},
    {"ADCOption", 0x103, ADCOptionOf, 3},
    {"ADCOption", std::nullopt, ADCOptionOf, 3},
    {"ShutterOpenDelay", 65535, ShutterOpenOf, 65535},
    {"ShutterOpenDelay", 65536, ShutterOpenOf, 10},
    {"ShutterOpenDelay", std::nullopt, ShutterOpenOf, 10},
    {"ShutterCloseDelay", 0, ShutterCloseOf, 0},
    {"ShutterCloseDelay", 0xFFFFFFFF, ShutterCloseOf, 10},
    {"PreampOnDelay", 250, PreampOnOf, 250},
    {"PreampOnDelay", 65536, PreampOnOf, 0},
    {"PreampOffDelay", 100000, PreampOffOf, 100000},
    {"PreampOffDelay", 0x7FFFFFFF, PreampOffOf, 0x7FFFFFFF},
    {"PreampOffDelay", 0xFFFFFFFF, PreampOffOf, 5000},
    {"PreampOffDelay", std::nullopt, PreampOffOf, 5000},
};

class MainValueLoading : public ConfigStore, public ::testing::WithParamInterface<MainValueCase> {};

// One unusable value must not drag the others back to their defaults, so each case spoils or
// changes a single value and then checks all six.
TEST_P(MainValueLoading, KeepsOrFallsBackAlone) {
    const MainValueCase &c = GetParam();
    // Every other value is stored usable and different from its default.
    Store.SetDword(KeyPath, "Address", 0x330);
    Store.SetDword(KeyPath, "ADCOption", 1);
    Store.SetDword(KeyPath, "ShutterOpenDelay", 11);
    Store.SetDword(KeyPath, "ShutterCloseDelay", 12);
    Store.SetDword(KeyPath, "PreampOnDelay", 13);
    Store.SetDword(KeyPath, "PreampOffDelay", 14);
    // Written last, so that it overwrites the usable value stored above under the same name.
    if (c.Dword)
        Store.SetDword(KeyPath, c.Name, *c.Dword);
    else
        Store.SetString(KeyPath, c.Name, "12");
    Config.LoadFromRegistry();
    EXPECT_EQ(c.Read(Config), c.Expected);

    // Reuses the case type for its name, getter and expected value. The zero in the second place
    // is not read.
    const MainValueCase others[] = {
        {"Address", 0, AddressOf, 0x330},           {"ADCOption", 0, ADCOptionOf, 1},
        {"ShutterOpenDelay", 0, ShutterOpenOf, 11}, {"ShutterCloseDelay", 0, ShutterCloseOf, 12},
        {"PreampOnDelay", 0, PreampOnOf, 13},       {"PreampOffDelay", 0, PreampOffOf, 14},
    };
    for (const auto &other : others) {
        // Compared as std::string so that the text counts and not the pointers. The value under
        // test is skipped, since it was checked above.
        if (std::string(other.Name) != c.Name) {
            EXPECT_EQ(other.Read(Config), other.Expected) << other.Name;
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Fallbacks, MainValueLoading, ::testing::ValuesIn(MainValueCases));

// The key exists but holds no CCDs, so the catalogue fills the list while the main values still
// come from the store. The active name is trimmed and matched without regard to case, and a
// missing, blank or unknown one gives way to the first entry.
TEST_F(ConfigStore, KeyWithoutCCDSubkeysGetsTheCatalogue) {
    const struct {
        std::optional<std::string> Stored;
        RegistryValueType Type;
        const char *Active;
    } cases[] = {
        {std::nullopt, RegistryValueType::String, "EEV CCD05-10"},
        {" KAF 1400 ", RegistryValueType::String, "KAF 1400"},
        {"kaf 1400", RegistryValueType::String, "kaf 1400"}, // stored spelling kept
        {"TK 512", RegistryValueType::ExpandString, "TK 512"},
        {"No such CCD", RegistryValueType::String, "EEV CCD05-10"},
        {"   ", RegistryValueType::String, "EEV CCD05-10"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Stored.value_or("(missing)"));
        // Otherwise the ActiveCCD of one row would still be stored in the next, and the row
        // without one would not test a missing value.
        Store.Clear();
        Store.SetDword(KeyPath, "ADCOption", 2);
        if (c.Stored)
            Store.SetString(KeyPath, "ActiveCCD", *c.Stored, c.Type);
        Config.LoadFromRegistry();
        EXPECT_EQ(Config.GetCCDList()->GetCount(), 17);
        EXPECT_EQ(Config.GetActiveCCD(), c.Active);
        EXPECT_EQ(Config.GetADCOption(), 2);
    }
}

// A value of the wrong type counts as missing; the number is not turned into a name or used as an
// index.
TEST_F(ConfigStore, ActiveCCDStoredAsNumberFallsBackToTheFirst) {
    Store.SetDword(KeyPath, "ActiveCCD", 5);
    Config.LoadFromRegistry();
    EXPECT_EQ(Config.GetActiveCCD(), "EEV CCD05-10");
}

// Checks what is common to all 17 entries, then three whole rows. Only TH 7863 has a preflash
// delay.
TEST_F(ConfigStore, CatalogueEntriesCarryTheirProperties) {
    Config.SetDefaults();
    TCCDListInterface *list = Config.GetCCDList();
    ASSERT_EQ(list->GetCount(), 17);
    for (int32_t i = 0; i < 17; ++i) {
        const TCCDInterface *ccd = list->GetItem(i);
        SCOPED_TRACE(ccd->GetName());
        EXPECT_EQ(ccd->GetName(), CatalogueNames[i]);
        EXPECT_EQ(ccd->GetClearCount(), 5);
        EXPECT_EQ(ccd->GetPreflashDelay(), ccd->GetName() == "TH 7863" ? 70 : 0);
    }
    // A few whole rows: the default CCD, one with every feature choice, the preflash one.
    const TCCDInterface *kaf1400 = list->GetItem(list->IndexOf("KAF 1400"));
    EXPECT_EQ(std::make_tuple(kaf1400->GetSerialSize(), kaf1400->GetParallelSize(),
                              kaf1400->GetPreScan(), kaf1400->GetPostScan(),
                              kaf1400->GetParallelDelay(), kaf1400->GetParallelStates()),
              std::make_tuple(1317, 1035, 26, 5, 42, 6));
    const TCCDInterface *si502 = list->GetItem(list->IndexOf("SI 502"));
    EXPECT_EQ(std::make_tuple(si502->GetSerialSize(), si502->GetParallelSize(), si502->GetPreScan(),
                              si502->GetPostScan(), si502->GetParallelDelay(),
                              si502->GetParallelStates(), si502->GetMPPClocking(),
                              si502->GetMPPExposure(), si502->GetFrameTransfer()),
              std::make_tuple(512, 513, 15, 0, 219, 8, true, true, false));
    const TCCDInterface *th7863 = list->GetItem(list->IndexOf("TH 7863"));
    EXPECT_EQ(std::make_tuple(
                  th7863->GetSerialSize(), th7863->GetParallelSize(), th7863->GetPreScan(),
                  th7863->GetPostScan(), th7863->GetParallelDelay(), th7863->GetParallelStates(),
                  th7863->GetMPPClocking(), th7863->GetMPPExposure(), th7863->GetFrameTransfer()),
              std::make_tuple(384, 580, 7, 14, 9, 6, false, false, true));
}

// The list is replaced but the active name is not, so afterwards it can name a CCD that is no
// longer listed. Code that installs the catalogue has to choose an active CCD itself.
TEST_F(ConfigStore, InstallingTheCatalogueReplacesUserDefinitions) {
    Config.SetDefaults();
    Config.GetCCDList()->Add("My CCD");
    Config.SetActiveCCD("My CCD");
    Config.InstallBuiltInCCDs();
    EXPECT_EQ(Config.GetCCDList()->GetCount(), 17);
    EXPECT_EQ(Config.GetCCDList()->IndexOf("My CCD"), -1);
    EXPECT_EQ(Config.GetActiveCCD(), "My CCD"); // unchanged: the caller chooses it
}

// A single subkey is enough to keep the catalogue out. Values it lacks become zero or false and
// are not filled in from a catalogue entry.
TEST_F(ConfigStore, OneSubkeyWithOneValueReplacesTheCatalogue) {
    Store.SetDword(Sub("My CCD"), "SerialSize", 512);
    Config.LoadFromRegistry();
    ASSERT_EQ(ListNames(Config), std::vector<std::string>{"My CCD"});
    const TCCDInterface *ccd = Config.GetCCDList()->GetItem(0);
    EXPECT_EQ(ccd->GetSerialSize(), 512);
    // The bitwise OR is zero only if every one of these values is zero.
    EXPECT_EQ(ccd->GetParallelSize() | ccd->GetPreScan() | ccd->GetPostScan() |
                  ccd->GetParallelDelay() | ccd->GetParallelStates() | ccd->GetPreflashDelay() |
                  ccd->GetClearCount(),
              0);
    EXPECT_FALSE(ccd->GetMPPClocking() || ccd->GetMPPExposure() || ccd->GetFrameTransfer());
    EXPECT_EQ(Config.GetActiveCCD(), "My CCD");
    ExpectDefaultMainValues(Config);
}

// Each value is judged alone, so the unusable ones become zero or false while PreScan and
// ClearCount beside them are kept. 0xFFFFFFFF is -1 as a signed 32-bit number, which is why
// ParallelSize falls back to 0.
TEST_F(ConfigStore, CCDValuesFallBackOneByOne) {
    Store.SetString(Sub("A"), "SerialSize", "512");       // wrong type
    Store.SetDword(Sub("A"), "ParallelSize", 0xFFFFFFFF); // negative
    Store.SetDword(Sub("A"), "PreScan", 100000);          // no upper limit here
    Store.SetDword(Sub("A"), "ClearCount", 7);
    Store.SetDword(Sub("A"), "MPPClocking", 2);    // non-zero is true
    Store.SetString(Sub("A"), "MPPExposure", "1"); // unreadable is false
    Store.SetDword(Sub("A"), "FrameTransfer", 0);
    Config.LoadFromRegistry();
    const TCCDInterface *ccd = Config.GetCCDList()->GetItem(0);
    EXPECT_EQ(ccd->GetSerialSize(), 0);
    EXPECT_EQ(ccd->GetParallelSize(), 0);
    EXPECT_EQ(ccd->GetPreScan(), 100000);
    EXPECT_EQ(ccd->GetClearCount(), 7);
    EXPECT_TRUE(ccd->GetMPPClocking());
    EXPECT_FALSE(ccd->GetMPPExposure());
    EXPECT_FALSE(ccd->GetFrameTransfer());

    // The flag was stored as 2 but is held as true, so saving writes it back as 1.
    Config.SaveToRegistry();
    EXPECT_EQ(Store.Dword(Sub("A"), "MPPClocking"), 1u);
}

// The list follows the order in which the store names its subkeys and is not sorted: "Zeta" stays
// before "alpha".
TEST_F(ConfigStore, SubkeysLoadInEnumerationOrderAndMergeByName) {
    Store.SetDword(Sub("Zeta"), "SerialSize", 1);
    Store.SetDword(Sub("alpha"), "SerialSize", 2);
    Store.SetDword(Sub("Mid"), "SerialSize", 3);
    Config.LoadFromRegistry();
    EXPECT_EQ(ListNames(Config), (std::vector<std::string>{"Zeta", "alpha", "Mid"}));

    // Two subkeys whose names match after trimming: the second one's values win.
    Store.SetDword(Sub(" mid "), "SerialSize", 4);
    Config.LoadFromRegistry();
    EXPECT_EQ(ListNames(Config), (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
    // " mid " is trimmed and matches "Mid" without regard to case, so it adds no fourth entry. The
    // existing one keeps its place and spelling, and its SerialSize goes from 3 to 4.
    EXPECT_EQ(Config.GetCCDList()->GetItem(2)->GetSerialSize(), 4);
}

// The names hold a control character, 256 characters, a byte that can't occur in UTF-8, and
// nothing but blanks. Loading passes over them without an error.
TEST_F(ConfigStore, SubkeysWithNamesNoKeyCanHoldAreSkipped) {
    for (const std::string &name :
         {std::string("tab\tname"), std::string(256, 'n'), std::string("\xFF"), std::string("   ")})
        Store.SetDword(Sub(name), "SerialSize", 9);
    Config.LoadFromRegistry();
    EXPECT_EQ(Config.GetCCDList()->GetCount(), 17); // none usable: the catalogue

    Store.SetDword(Sub("Good"), "SerialSize", 8);
    // The four bad subkeys are still stored, yet one usable name is enough to get a list without
    // the catalogue.
    Config.LoadFromRegistry();
    EXPECT_EQ(ListNames(Config), std::vector<std::string>{"Good"});
}

// Loading rebuilds the list instead of adding to it, so "Unsaved" is dropped and "A" and "B" do
// not appear twice.
TEST_F(ConfigStore, LoadingTwiceGivesTheSameList) {
    Store.SetDword(Sub("A"), "SerialSize", 1);
    Store.SetDword(Sub("B"), "SerialSize", 2);
    Config.LoadFromRegistry();
    Config.GetCCDList()->Add("Unsaved");
    Config.LoadFromRegistry();
    EXPECT_EQ(ListNames(Config), (std::vector<std::string>{"A", "B"}));
}

// A save replaces everything below its own key: the stray value, the old CCD and the subkey inside
// it all go, while the neighbouring key stays. Anything another program puts under this key is
// therefore lost at the next save.
TEST_F(ConfigStore, SaveWritesExactlyTheLayout) {
    Store.SetDword(KeyPath, "Stray", 1);
    Store.SetDword(Sub("Gone"), "SerialSize", 1);
    Store.SetDword(Sub("Gone\\Deeper"), "X", 1);
    Store.SetDword("\\Software\\Corvane\\Neighbour", "Kept", 1);
    Config.SetDefaults();
    // Clearing leaves the catalogue's CCD as the active name although it is no longer listed,
    // until SetActiveCCD() below picks one of the new entries.
    Config.GetCCDList()->Clear();
    TCCDInterface *ccd = Config.GetCCDList()->GetItem(Config.GetCCDList()->Add("Mine"));
    ccd->SetSerialSize(-1); // written as held
    ccd->SetFrameTransfer(true);
    Config.GetCCDList()->Add("Second");
    // Matches "Mine" without regard to case, but the spelling given here is the one held and
    // saved.
    Config.SetActiveCCD("mine");
    // Neither the setter nor the save limits the value; the range checks belong to loading.
    Config.SetADCOption(200);
    Config.SaveToRegistry();

    // Comparing vectors makes the order of the values part of the expected layout, not only their
    // names.
    EXPECT_EQ(
        Store.ValueNames(KeyPath),
        (std::vector<std::string>{"Address", "ADCOption", "ShutterOpenDelay", "ShutterCloseDelay",
                                  "PreampOnDelay", "PreampOffDelay", "ActiveCCD"}));
    EXPECT_EQ(Store.Dword(KeyPath, "Address"), 0x220u);
    EXPECT_EQ(Store.Dword(KeyPath, "ADCOption"), 200u);
    EXPECT_EQ(Store.Dword(KeyPath, "PreampOffDelay"), 5000u);
    EXPECT_EQ(Store.TypeOf(KeyPath, "ActiveCCD"), RegistryValueType::String);
    EXPECT_EQ(Store.String(KeyPath, "ActiveCCD"), "mine");
    EXPECT_EQ(Store.Subkeys(KeyPath), (std::vector<std::string>{"Mine", "Second"}));
    EXPECT_EQ(
        Store.ValueNames(Sub("Mine")),
        (std::vector<std::string>{"SerialSize", "ParallelSize", "PreScan", "PostScan",
                                  "ParallelDelay", "ParallelStates", "PreflashDelay", "ClearCount",
                                  "MPPClocking", "MPPExposure", "FrameTransfer"}));
    EXPECT_EQ(Store.Dword(Sub("Mine"), "SerialSize"), 0xFFFFFFFFu);
    EXPECT_EQ(Store.Dword(Sub("Mine"), "FrameTransfer"), 1u);
    EXPECT_EQ(Store.Dword(Sub("Mine"), "MPPClocking"), 0u);
    // The flags are checked here as well: they are stored as numbers 0 and 1, like the sizes and
    // delays.
    for (const std::string &name : Store.ValueNames(Sub("Mine")))
        EXPECT_EQ(Store.TypeOf(Sub("Mine"), name), RegistryValueType::Dword) << name;
    EXPECT_TRUE(Store.HasKey("\\Software\\Corvane\\Neighbour"));
}

// The changed values differ from their defaults, so a value that was not saved would come back as
// its default and be noticed.
TEST_F(ConfigStore, SavedConfigurationLoadsBackUnchanged) {
    Config.LoadFromRegistry();
    Config.SetADCOption(5);
    Config.SetShutterOpenDelay(65535);
    Config.SetPreampOffDelay(123456);
    TCCDListInterface *list = Config.GetCCDList();
    TCCDInterface *mine = list->GetItem(list->Add("My CCD"));
    // Copies the properties but not the name: SetActiveCCD("My CCD") below would throw if the
    // entry had taken over "TH 7863".
    mine->Assign(list->GetItem(list->IndexOf("TH 7863")));
    Config.SetActiveCCD("My CCD");
    Config.SaveToRegistry();

    auto loaded = Reloaded();
    EXPECT_EQ(ListNames(*loaded), ListNames(Config));
    EXPECT_EQ(loaded->GetActiveCCD(), "My CCD");
    EXPECT_EQ(loaded->GetADCOption(), 5);
    EXPECT_EQ(loaded->GetShutterOpenDelay(), 65535);
    EXPECT_EQ(loaded->GetPreampOffDelay(), 123456);
    // The catalogue fills positions 0 to 16, so the CCD added after it is at 17.
    const TCCDInterface *copy = loaded->GetCCDList()->GetItem(17);
    EXPECT_EQ(copy->GetPreflashDelay(), 70);
    EXPECT_TRUE(copy->GetFrameTransfer());
    EXPECT_EQ(copy->GetParallelSize(), 580);
}

// Runs the same test in both write modes, passing the mode on to the base fixture.
class FailingSave : public ConfigStore, public ::testing::WithParamInterface<TRegistryWriteMode> {
protected:
    FailingSave() : ConfigStore(GetParam()) {
        // The store has to work the same way as the mode Config was given, so both are set from
        // the one parameter.
        Store.WriteThrough = GetParam() == TRegistryWriteMode::WriteThrough;
    }
};

// Whatever breaks during a save, the configuration saved before is still there, whole.
TEST_P(FailingSave, KeepsTheStoredConfiguration) {
    // This first save is the state that has to survive: ADCOption 1 and 17 CCDs. The changes after
    // it, ADCOption 4 and an 18th CCD, tell old from new.
    Config.SetDefaults();
    Config.SetADCOption(1);
    Config.SaveToRegistry();

    Config.SetADCOption(4);
    Config.GetCCDList()->Add("New");
    // ParallelSize comes after SerialSize in a CCD's layout, so the save breaks off part way and
    // not at its first write.
    Store.FailWritesOf = "ParallelSize";
    try {
        Config.SaveToRegistry();
        ADD_FAILURE() << "no error";
    } catch (const platform::RegistryError &error) {
        EXPECT_STREQ(error.what(), "Failed to set data for 'ParallelSize'");
    }
    Store.FailWritesOf.clear();
    auto loaded = Reloaded();
    EXPECT_EQ(loaded->GetADCOption(), 1);
    EXPECT_EQ(loaded->GetCCDList()->GetCount(), 17);
    // A failed save has to clear away its staging key too.
    EXPECT_FALSE(Store.HasKey(StagingKeyPath(KeyPath)));

    // A store that cannot be written at all.
    if (GetParam() == TRegistryWriteMode::Transactional) {
        // Here the individual writes succeed and only the final commit is refused. Config still
        // holds the unsaved changes, yet a fresh load must give the old value 1.
        Store.RefuseCommit = true;
        EXPECT_THROW(Config.SaveToRegistry(), platform::RegistryError);
        Store.RefuseCommit = false;
        EXPECT_EQ(Reloaded()->GetADCOption(), 1);
    }

    // And once the store works again, the save goes through and leaves nothing beside it.
    Config.SaveToRegistry();
    // The failed saves did not disturb Config, so saving again needs no new input and now stores
    // the 4.
    EXPECT_EQ(Reloaded()->GetADCOption(), 4);
    EXPECT_EQ(Store.Subkeys("\\Software\\Corvane"),
              std::vector<std::string>{"Brantis Configuration"});
}
INSTANTIATE_TEST_SUITE_P(BothBackends, FailingSave,
                         ::testing::Values(TRegistryWriteMode::Transactional,
                                           TRegistryWriteMode::WriteThrough));

// A backslash would split the name into two keys, and an empty name or one with a line break is no
// key name either. The check must come before the first write, because a save replaces the stored
// CCDs.
TEST_F(ConfigStore, SaveRefusesANameThatIsNoKeyNameAndWritesNothing) {
    Config.SetDefaults();
    Config.SaveToRegistry();
    for (const char *bad : {"a\\b", "", "x\ny"}) {
        SCOPED_TRACE(bad);
        // SetName() takes any text; it is the save that refuses it. Item 3 is "KAF 1300L", which
        // must still be stored under its old name afterwards.
        Config.GetCCDList()->GetItem(3)->SetName(bad);
        try {
            Config.SaveToRegistry();
            ADD_FAILURE() << "saved";
        } catch (const EBrantisConfig &error) {
            EXPECT_STREQ(error.what(), "The CCD name is invalid.");
        }
        EXPECT_EQ(Store.Subkeys(KeyPath).size(), 17u);
        EXPECT_TRUE(Store.HasKey(Sub("KAF 1300L")));
    }
}

// The name is trimmed and matched without regard to case, and kept as typed. A refused name leaves
// the previous choice in place.
TEST_F(ConfigStore, SetActiveCCDAcceptsOnlyListedNames) {
    Config.SetDefaults();
    Config.SetActiveCCD("  tk 512 ");
    EXPECT_EQ(Config.GetActiveCCD(), "tk 512");
    try {
        Config.SetActiveCCD("TK 513");
        ADD_FAILURE() << "accepted";
    } catch (const EBrantisConfig &error) {
        EXPECT_STREQ(error.what(), "A CCD with that name does not exist.");
    }
    EXPECT_EQ(Config.GetActiveCCD(), "tk 512");
}

// Only the settings are reset. The key must survive, or the next load or save would fail for lack
// of one.
TEST_F(ConfigStore, SetDefaultsKeepsKeyAndFlag) {
    Config.SetFlag(true);
    Config.SetDefaults();
    ExpectDefaultMainValues(Config);
    EXPECT_EQ(Config.GetActiveCCD(), "KAF 1400");
    EXPECT_EQ(Config.GetKey(), KeyPath);
    EXPECT_TRUE(Config.GetFlag());
}

// Only the blanks around the path go; the leading backslash stays.
TEST_F(ConfigStore, SetKeyStoresTheTrimmedPath) {
    Config.SetKey("  \\Software\\X  ");
    EXPECT_EQ(Config.GetKey(), "\\Software\\X");
}

} // namespace
