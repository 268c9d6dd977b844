// The built-in CCD catalogue and its installation into a CCD list.
#include "BrantisConfigBuiltInCCDs.h"

#include <array>

namespace {
// The table is fixed at compile time and leaves this code in two ways: BuiltInCCDs lends a
// read-only view of it, and InstallBuiltInCCDs copies it row by row into a caller's list. The
// numbers in a row have no labels, so their order must match the CCD field table. The flags are
// integers because they share that row with the sizes.
constexpr int32_t no = 0;
constexpr int32_t yes = 1;

// clang-format off
constexpr std::array<TBuiltInCCD, 17> Catalogue = {{
    // Name            Cols  Rows  Pre Post  PDly PSt Flash Clr  MPPClk MPPExp FT
    {"EEV CCD05-10",   {298, 1152,  22,  22,  78,  6,  0,   5,   no,    no,    no}},
    {"EEV CCD15-11",  {1024,  280,   8,   8, 194,  8,  0,   5,   no,    no,    no}},
    {"KAF 1000",      {1024, 1032,   8,  10, 219,  8,  0,   5,   yes,   yes,   no}},
    {"KAF 1300L",     {1280, 1028,   4,  20, 219,  6,  0,   5,   no,    no,    no}},
    {"KAF 1400",      {1317, 1035,  26,   5,  42,  6,  0,   5,   no,    no,    no}},
    {"KAF 4200",      {2033, 2048,  25,   2, 219,  6,  0,   5,   no,    no,    no}},
    {"VX 512",         {516,  516,  20,   0, 219,  8,  0,   5,   no,    yes,   no}},
    {"SI 003",        {1024, 1024,  16,  16, 219,  8,  0,   5,   no,    no,    no}},
    {"SI 502",         {512,  513,  15,   0, 219,  8,  0,   5,   yes,   yes,   no}},
    {"TH 7863",        {384,  580,   7,  14,   9,  6, 70,   5,   no,    no,    yes}},
    {"TH 7882",        {384,  580,   7,  14,   9,  6,  0,   5,   no,    no,    yes}},
    {"TH 7883",        {384,  580,   8,  15,   9,  6,  0,   5,   no,    no,    yes}},
    {"TH 7895B",       {512,  516,  20,  20,  54,  8,  0,   5,   no,    yes,   no}},
    {"TH 7896A",      {1024, 1028,  18,  18, 219,  8,  0,   5,   no,    no,    yes}},
    {"THX 7885M",     {1024,  266,  18,  18, 219,  8,  0,   5,   no,    yes,   no}},
    {"TK 1024",       {1024, 1025,  50,  50, 219,  8,  0,   5,   no,    no,    no}},
    {"TK 512",         {512,  513,  50,   0, 219,  8,  0,   5,   no,    no,    no}},
}};
// clang-format on
} // namespace

// The view refers to static storage, so it stays valid after the call and nobody has to free it.
std::span<const TBuiltInCCD> BuiltInCCDs() {
    return Catalogue;
}

void InstallBuiltInCCDs(TCCDListInterface &list) {
    list.Clear();
    for (const TBuiltInCCD &entry : Catalogue) {
        // Add takes only the name, so the values follow in a second step: its result picks out the
        // new entry through GetItem, which must not return null here.
        SetCCDValues(*list.GetItem(list.Add(entry.Name)), entry.Values);
    }
}
