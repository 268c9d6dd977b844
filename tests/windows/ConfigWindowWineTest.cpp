// The Win32 configuration programs under Wine, driven from outside as a user would: started
// with no configuration, their pages and dialogs read back, buttons pressed, message boxes
// read and answered, and what OK saved read from the Windows registry and by the simulated
// camera's driver. The programs, kevra-wine-test.exe and KevraBrantisSim.dll are expected
// beside this test program; BRANTIS_SIM_STATE names the simulated card's state file.
// With BRANTIS_SCREENSHOTS set to a folder, the pages and dialogs are saved there as bitmaps.
#include "BrantisConfigBuiltInCCDs.h"
#include "BrantisConfigCCDFields.h"
#include "BrantisConfigCaptions.h"
#include "BrantisConfigElectronics.h"
#include "CardState.h"
#include "WideText.h"
#include "WinResourceIds.h"

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr DWORD PatienceMs = 60000; // for anything the program is to do; the machine is slow
const wchar_t *const ConfigurationKey = L"Software\\Corvane\\Brantis Configuration";

// A window's text, asked of its own thread (edits keep theirs there).
std::string Text(HWND window) {
    DWORD_PTR length = 0;
    SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, PatienceMs, &length);
    std::vector<wchar_t> text(length + 1);
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, PatienceMs, &copied);
    return Utf8(text.data());
}

void SetText(HWND window, const std::string &text) {
    const std::wstring wide = Wide(text);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()),
                        SMTO_ABORTIFHUNG, PatienceMs, &result);
}

std::string ClassOf(HWND window) {
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    return Utf8(name);
}

// A control of the window or of its pages, by number.
struct TControlSearch {
    int Id;
    HWND Found;
};

BOOL CALLBACK MatchControl(HWND child, LPARAM data) {
    auto *search = reinterpret_cast<TControlSearch *>(data);
    if (GetDlgCtrlID(child) != search->Id)
        return TRUE;
    search->Found = child;
    return FALSE;
}

HWND Control(HWND window, int id) {
    TControlSearch search{id, nullptr};
    EnumChildWindows(window, MatchControl, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

std::string ControlText(HWND window, int id) {
    HWND control = Control(window, id);
    EXPECT_NE(control, nullptr) << "control " << id;
    return control ? Text(control) : std::string();
}

// The numbers of the controls that Tab visits from `first`, once round.
std::vector<int> TabOrder(HWND dialog, int first) {
    std::vector<int> order;
    HWND start = Control(dialog, first);
    for (HWND control = start; control && order.size() < 64;) {
        order.push_back(GetDlgCtrlID(control));
        control = GetNextDlgTabItem(dialog, control, FALSE);
        if (control == start)
            break;
    }
    return order;
}

// Presses a button without waiting for what it opens.
void Press(HWND window, int id) {
    HWND button = Control(window, id);
    ASSERT_NE(button, nullptr) << "button " << id;
    PostMessageW(button, BM_CLICK, 0, 0);
}

// Picks a list entry as the user would: the list tells its page of the change.
void Pick(HWND window, int id, int index) {
    HWND combo = Control(window, id);
    ASSERT_NE(combo, nullptr) << "list " << id;
    DWORD_PTR result = 0;
    SendMessageTimeoutW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0, SMTO_ABORTIFHUNG,
                        PatienceMs, &result);
    SendMessageTimeoutW(GetParent(combo), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(combo), SMTO_ABORTIFHUNG, PatienceMs, &result);
}

// Polls until `find` gives a window (or true); null after the patience ran out.
HWND WaitFor(const std::function<HWND()> &find) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND found = find())
            return found;
        if (GetTickCount() - start > PatienceMs)
            return nullptr;
        Sleep(50);
    }
}

bool WaitUntil(const std::function<bool()> &condition) {
    return WaitFor([&] { return condition() ? GetDesktopWindow() : nullptr; }) != nullptr;
}

// Saves the window as it stands on the screen as a 24-bit bitmap, when asked to.
void Screenshot(HWND window, const char *name) {
    const char *folder = std::getenv("BRANTIS_SCREENSHOTS");
    if (!folder)
        return;
    Sleep(1500); // let it paint
    RECT area{};
    GetWindowRect(window, &area);
    const int width = area.right - area.left, height = area.bottom - area.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFOHEADER info{sizeof info, width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const DWORD stride = ((static_cast<DWORD>(width) * 3 + 3) / 4) * 4;
    std::vector<char> pixels(stride * static_cast<DWORD>(height));
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
              reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42; // "BM"
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
    const std::string path = std::string(folder) + "\\" + name + ".bmp";
    if (FILE *file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&header, sizeof header, 1, file);
        std::fwrite(&info, sizeof info, 1, file);
        std::fwrite(pixels.data(), 1, pixels.size(), file);
        std::fclose(file);
    }
}

std::wstring FolderOfThisProgram() {
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring text = path;
    return text.substr(0, text.find_last_of(L'\\') + 1);
}

// Runs a console program that lies beside this one to its end; its exit status.
DWORD RunBeside(const wchar_t *name, const std::wstring &arguments) {
    const std::wstring path = FolderOfThisProgram() + name;
    std::wstring command = L"\"" + path + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        ADD_FAILURE() << "cannot start " << Utf8(path);
        return 1000;
    }
    DWORD status = 1001;
    if (WaitForSingleObject(process.hProcess, 3 * PatienceMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &status);
    else
        TerminateProcess(process.hProcess, status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

struct TWindowSearch {
    DWORD ProcessId;
    std::vector<HWND> Found;
};

BOOL CALLBACK MatchProcessWindow(HWND window, LPARAM data) {
    auto *search = reinterpret_cast<TWindowSearch *>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->ProcessId && IsWindowVisible(window))
        search->Found.push_back(window);
    return TRUE;
}

// One run of a configuration program, ended at the latest when the test ends.
class TProgram {
public:
    explicit TProgram(const wchar_t *name) {
        const std::wstring path = FolderOfThisProgram() + name;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring command = L"\"" + path + L"\"";
        Started = CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &startup, &Process);
    }
    ~TProgram() {
        if (!Started)
            return;
        if (WaitForSingleObject(Process.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(Process.hProcess, 99);
        CloseHandle(Process.hThread);
        CloseHandle(Process.hProcess);
    }

    bool Started = false;

    // The visible top-level windows of the program.
    std::vector<HWND> Windows() const {
        TWindowSearch search{Process.dwProcessId, {}};
        EnumWindows(MatchProcessWindow, reinterpret_cast<LPARAM>(&search));
        return search.Found;
    }

    HWND WindowTitled(const std::string &title, bool withPages) const {
        for (HWND window : Windows())
            if (ClassOf(window) == "#32770" && Text(window) == title &&
                (Control(window, IDC_PAGECONTROL) != nullptr) == withPages)
                return window;
        return nullptr;
    }

    HWND WaitForMainWindow() const {
        return WaitFor([this] { return WindowTitled(CAPTION_APPLICATION, true); });
    }
    HWND WaitForDialog(const char *title) const {
        return WaitFor([this, title] { return WindowTitled(title, false); });
    }
    HWND MessageBox() const { return WindowTitled(CAPTION_APPLICATION, false); }

    // Waits for a message box, answers it with `button` and gives its text.
    std::string TakeMessage(int button = IDOK) const {
        HWND box = WaitFor([this] { return MessageBox(); });
        if (!box) {
            ADD_FAILURE() << "no message box";
            return {};
        }
        // The message is the box's longest static text (the icon is a static too).
        std::string text;
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (ClassOf(child) == "Static" && Text(child).size() > text.size())
                text = Text(child);
        PostMessageW(GetDlgItem(box, button), BM_CLICK, 0, 0);
        EXPECT_TRUE(WaitUntil([box] { return !IsWindow(box) || !IsWindowVisible(box); }));
        return text;
    }

    // True when the program ended by itself with status 0.
    bool EndsWell() const {
        DWORD status = 1;
        return WaitForSingleObject(Process.hProcess, PatienceMs) == WAIT_OBJECT_0 &&
               GetExitCodeProcess(Process.hProcess, &status) && status == 0;
    }

    PROCESS_INFORMATION Process{};
};

std::optional<std::wstring> RegistryString(const wchar_t *name) {
    wchar_t value[256] = L"";
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, ConfigurationKey, name, RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(value);
}

std::optional<DWORD> RegistryDword(const std::wstring &key, const wchar_t *name) {
    DWORD value = 0, size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

bool ConfigurationStored() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, ConfigurationKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::filesystem::path CardStateFile() {
    const char *file = std::getenv("BRANTIS_SIM_STATE");
    return file ? std::filesystem::path(file) : std::filesystem::path();
}

const TBuiltInCCD &BuiltIn(const std::string &name) {
    for (const TBuiltInCCD &ccd : BuiltInCCDs())
        if (ccd.Name == name)
            return ccd;
    throw std::runtime_error("no built-in CCD " + name);
}

int BuiltInIndex(const std::string &name) {
    return static_cast<int>(&BuiltIn(name) - BuiltInCCDs().data());
}

// The camera page's eleven values as the window shows them.
void ExpectShownCCD(HWND window, const TBuiltInCCD &ccd) {
    SCOPED_TRACE(ccd.Name);
    EXPECT_EQ(ControlText(window, IDC_CCDCOMBO), ccd.Name);
    for (const TCCDField &field : CCDFields())
        EXPECT_EQ(ControlText(window, IDC_CCDFIELDVALUE + IndexOf(field)),
                  FormatCCDValue(field, ccd.Values[static_cast<size_t>(IndexOf(field))]))
            << field.Name;
}

// Cancel: the program ends as it should and stores nothing.
void CancelStoresNothing(const TProgram &program, HWND window) {
    Press(window, IDCANCEL);
    EXPECT_TRUE(program.EndsWell());
    EXPECT_FALSE(ConfigurationStored());
}

class ConfigWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // No configuration: the programs start from the defaults.
        RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Corvane");
        ASSERT_FALSE(ConfigurationStored());
    }
};

// On the NT family the hardware build tells at once that it cannot reach the card, with the
// warning for that family, and says so on the address page; its buttons give the reason.
TEST_F(ConfigWindowTest, HardwareBuildOnTheNtFamily) {
    TProgram program(L"BrantisConfiguration.exe");
    ASSERT_TRUE(program.Started);
    HWND window = program.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(program.TakeMessage(),
              "This configuration program should only be run on Windows 95/98/ME platforms.\n"
              "It is not intended for systems running Windows NT/2000/XP.");
    EXPECT_EQ(ControlText(window, IDC_ADDRESSLABEL),
              "The Pellix card cannot be reached from this system.");
    for (int button : {IDC_AUTOTESTBTN, IDC_METHOD1SETBTN, IDC_METHOD2SETBTN}) {
        SCOPED_TRACE(button);
        Press(window, button);
        EXPECT_EQ(program.TakeMessage().rfind("The Pellix card cannot be reached: Windows NT, "
                                              "2000 and XP keep programs from its I/O ports.",
                                              0),
                  0u);
    }
    CancelStoresNothing(program, window);
}

// Every caption comes from the configuration model's tables and caption list.
TEST_F(ConfigWindowTest, PagesShowTheModelsCaptionsAndDefaults) {
    TProgram program(L"BrantisConfigurationSim.exe");
    ASSERT_TRUE(program.Started);
    HWND window = program.WaitForMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SendMessageW(Control(window, IDC_PAGECONTROL), TCM_GETITEMCOUNT, 0, 0), 2);
    const struct {
        int Id;
        const char *Caption;
    } fixed[] = {
        {IDC_ADDRESSINFOLABEL, CAPTION_ADDRESS_INFO},
        {IDC_ADDRESSWARNLABEL, CAPTION_ADDRESS_WARN},
        {IDC_AUTOTESTBTN, CAPTION_AUTO_TEST},
        {IDC_METHOD1GRP, CAPTION_METHOD1_GROUP},
        {IDC_METHOD2SETBTN, CAPTION_METHOD2_SET},
        {IDC_CCDGRP, CAPTION_CCD_GROUP},
        {IDC_NEWCCDBTN, CAPTION_NEW_CCD},
        {IDC_ADCINFOLABEL, CAPTION_ADC_INFO},
        {IDC_LABEL2, CAPTION_APPLICATION},
        {IDOK, CAPTION_OK},
        {IDC_ADDRESSLABEL, ""},
        {IDC_ADDRESSCOMBO, "0x0220"},
    };
    for (const auto &control : fixed)
        EXPECT_EQ(ControlText(window, control.Id), control.Caption) << control.Id;
    for (const TCCDField &field : CCDFields())
        EXPECT_EQ(ControlText(window, IDC_CCDFIELDLABEL + IndexOf(field)), field.Caption);
    ExpectShownCCD(window, BuiltIn(DefaultActiveCCD));
    EXPECT_EQ(ControlText(window, IDC_ADCCOMBO), ConverterOptionTexts()[DefaultADCOption]);
    for (const TElectronicsDelay &delay : ElectronicsDelays()) {
        EXPECT_EQ(ControlText(window, IDC_DELAYLABEL + IndexOf(delay)), delay.Caption);
        EXPECT_EQ(ControlText(window, IDC_DELAYEDIT + IndexOf(delay)), FormatDelay(delay.Default));
    }
    // The simulated card is within reach: no warning.
    Sleep(2000);
    EXPECT_EQ(program.MessageBox(), nullptr);
    EXPECT_EQ(TabOrder(window, IDC_PAGECONTROL),
              (std::vector<int>{IDC_PAGECONTROL, IDC_AUTOTESTBTN, IDC_METHOD1SETBTN,
                                IDC_ADDRESSCOMBO, IDC_METHOD2SETBTN, IDOK, IDCANCEL}));
    Screenshot(window, "win32-address-page");
    // The arrow key on the page control turns to the camera page.
    PostMessageW(Control(window, IDC_PAGECONTROL), WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(Control(window, IDC_CCDCOMBO)) != 0; }));
    std::vector<int> cameraOrder = {IDC_PAGECONTROL, IDC_CCDCOMBO, IDC_EDITBTN, IDC_NEWCCDBTN,
                                    IDC_ADCCOMBO};
    for (const TElectronicsDelay &delay : ElectronicsDelays())
        cameraOrder.push_back(IDC_DELAYEDIT + IndexOf(delay));
    cameraOrder.insert(cameraOrder.end(), {IDOK, IDCANCEL});
    EXPECT_EQ(TabOrder(window, IDC_PAGECONTROL), cameraOrder);
    Screenshot(window, "win32-camera-page");
    CancelStoresNothing(program, window);
}

// Invalid input in the window and its two dialogs gets the program's messages and changes
// nothing.
TEST_F(ConfigWindowTest, InvalidInputIsRefused) {
    TProgram program(L"BrantisConfigurationSim.exe");
    ASSERT_TRUE(program.Started);
    HWND window = program.WaitForMainWindow();
    ASSERT_NE(window, nullptr);

    SetText(Control(window, IDC_DELAYEDIT + 1), "70000 ms");
    Press(window, IDOK);
    EXPECT_EQ(program.TakeMessage(), ElectronicsDelays()[1].InvalidText);
    EXPECT_TRUE(IsWindowVisible(Control(window, IDC_DELAYEDIT + 1)));

    Press(window, IDC_EDITBTN);
    HWND edit = program.WaitForDialog(CAPTION_EDIT_DIALOG);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(ControlText(edit, IDC_CCDNAMELABEL), DefaultActiveCCD);
    const TBuiltInCCD &active = BuiltIn(DefaultActiveCCD);
    for (const TCCDField &field : CCDFields()) {
        if (field.Kind == TCCDFieldKind::Flag)
            EXPECT_EQ(SendMessageW(Control(edit, IDC_EDITFIELD + IndexOf(field)), BM_GETCHECK, 0,
                                   0) == BST_CHECKED,
                      active.Values[static_cast<size_t>(IndexOf(field))] != 0);
        else
            EXPECT_EQ(ControlText(edit, IDC_EDITFIELD + IndexOf(field)),
                      FormatCCDValue(field, active.Values[static_cast<size_t>(IndexOf(field))]));
    }
    // OK and Cancel, then the groups' fields: geometry, clocking, features, other.
    std::vector<int> editOrder = {IDOK, IDCANCEL};
    for (TCCDFieldGroup group : {TCCDFieldGroup::Geometry, TCCDFieldGroup::Clocking,
                                 TCCDFieldGroup::Features, TCCDFieldGroup::Other})
        for (const TCCDField &field : CCDFields())
            if (field.Group == group)
                editOrder.push_back(IDC_EDITFIELD + IndexOf(field));
    EXPECT_EQ(TabOrder(edit, IDOK), editOrder);
    Screenshot(edit, "win32-edit-ccd-dialog");
    const TCCDField &columns = CCDFields()[0];
    SetText(Control(edit, IDC_EDITFIELD + 0), "65536");
    Press(edit, IDOK);
    EXPECT_EQ(program.TakeMessage(), columns.InvalidText);
    Press(edit, IDCANCEL);
    EXPECT_TRUE(WaitUntil([edit] { return !IsWindowVisible(edit); }));
    ExpectShownCCD(window, active);

    Press(window, IDC_NEWCCDBTN);
    HWND created = program.WaitForDialog(CAPTION_NEW_DIALOG);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(ControlText(created, IDC_NEWNAMEEDIT), CAPTION_FIRST_NEW_NAME);
    EXPECT_EQ(ControlText(created, IDC_NEWCCDCOMBO), DefaultActiveCCD);
    // Tab stops at the chosen one of the two radio buttons, as everywhere in Windows; the
    // other one is reached by its access key.
    EXPECT_EQ(
        TabOrder(created, IDC_NEWNAMEEDIT),
        (std::vector<int>{IDC_NEWNAMEEDIT, IDC_TEMPLATERADIO, IDC_NEWCCDCOMBO, IDOK, IDCANCEL}));
    Screenshot(created, "win32-new-ccd-dialog");
    const struct {
        const char *Name;
        const char *Message;
    } names[] = {{"   ", "The CCD name is invalid."},
                 {" kaf 1400 ", "A CCD of that name already exists."}};
    for (const auto &name : names) {
        SetText(Control(created, IDC_NEWNAMEEDIT), name.Name);
        Press(created, IDOK);
        EXPECT_EQ(program.TakeMessage(), name.Message);
    }
    Press(created, IDCANCEL);
    EXPECT_TRUE(WaitUntil([created] { return !IsWindowVisible(created); }));

    CancelStoresNothing(program, window);
}

// The simulator build finds the card in auto-address mode and fixes its address; a CCD is
// picked and a delay changed, and OK writes them to the registry. The card's power is then
// cycled, so that the driver (run next by the test script) finds it at its new address.
TEST_F(ConfigWindowTest, SimulatedCardIsAddressedAndTheChoiceSaved) {
    const std::filesystem::path stateFile = CardStateFile();
    ASSERT_FALSE(stateFile.empty()) << "BRANTIS_SIM_STATE is not set";
    sim::SaveCardState(stateFile, {sim::AddressMode::Auto, 0x300, std::nullopt});

    TProgram program(L"BrantisConfigurationSim.exe");
    ASSERT_TRUE(program.Started);
    HWND window = program.WaitForMainWindow();
    ASSERT_NE(window, nullptr);

    Press(window, IDC_AUTOTESTBTN);
    EXPECT_EQ(program.TakeMessage(), "Pellix successfully detected at port address 0x0300 (0768).");
    EXPECT_EQ(ControlText(window, IDC_ADDRESSLABEL), "Current Pellix address: 0x0300 (0768)");
    Pick(window, IDC_ADDRESSCOMBO, 0);
    Press(window, IDC_METHOD2SETBTN);
    EXPECT_EQ(program.TakeMessage(),
              "Pellix was successfully fixed at port address 0x0220 (0544).\nCycle power to "
              "the computer for the change to take effect.");

    const std::string picked = "TH 7863";
    Pick(window, IDC_CCDCOMBO, BuiltInIndex(picked));
    ExpectShownCCD(window, BuiltIn(picked));
    SetText(Control(window, IDC_DELAYEDIT + 0), "25 ms");
    Press(window, IDOK);
    EXPECT_TRUE(program.EndsWell());

    EXPECT_EQ(RegistryString(L"ActiveCCD"), Wide(picked));
    EXPECT_EQ(RegistryDword(ConfigurationKey, L"Address"), 0x220u);
    EXPECT_EQ(RegistryDword(ConfigurationKey, L"ADCOption"), DWORD{DefaultADCOption});
    EXPECT_EQ(RegistryDword(ConfigurationKey, Wide(ElectronicsDelays()[0].Name).c_str()), 25u);
    const std::wstring ccdKey = std::wstring(ConfigurationKey) + L"\\" + Wide(picked);
    for (const TCCDField &field : CCDFields())
        EXPECT_EQ(RegistryDword(ccdKey, Wide(field.Name).c_str()),
                  static_cast<DWORD>(BuiltIn(picked).Values[static_cast<size_t>(IndexOf(field))]))
            << field.Name;

    sim::CardState card = sim::LoadCardState(stateFile);
    card.PowerCycle();
    sim::SaveCardState(stateFile, card);
    EXPECT_EQ(card.mode, sim::AddressMode::Fixed);
    EXPECT_EQ(card.address, 0x220);

    // The driver's own configuration loading reads what OK wrote.
    const TBuiltInCCD &ccd = BuiltIn(picked);
    const std::wstring arguments = L"configured \"" + Wide(picked) + L"\" " +
                                   std::to_wstring(ccd.Values[0]) + L" " +
                                   std::to_wstring(ccd.Values[1]);
    EXPECT_EQ(RunBeside(L"kevra-wine-test.exe", arguments), 0u);
}

} // namespace
