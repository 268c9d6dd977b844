// The driver's error table: names and messages of every code, the default row and EBrantis.
#include "BrantisExceptions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <set>
#include <string>

using namespace brantis;

namespace {

// A run of consecutive codes with both ends included, so {1000, 1000} is a group of one code.
struct CodeGroup {
    int32_t First;
    int32_t Last;
    const char *Tag; // every name of the group begins with it
};

// The code groups of the table; for 1..196 the tag is checked per code below.
const CodeGroup Groups[] = {
    {1, 196, ""},           {1000, 1000, "c01_"},   {2000, 2029, "c2_"},    {3000, 3052, "c3_"},
    {4000, 4014, "c04_"},   {14000, 14001, "c14_"}, {29000, 29008, "c29_"}, {30000, 30001, "c30_"},
    {31000, 31005, "c31_"}, {32000, 32009, "ccl_"}, {32010, 32010, "c32_"},
};

// compare() clips the range to the length of the text, so a text shorter than the prefix compares
// unequal and does not throw. An empty prefix matches any text.
bool StartsWith(const std::string &text, const std::string &prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// Walks the codes of all groups through the two lookups. A code without a row would get the
// default name "c0_unknown_error", which code 1 has already put into the set, so a gap in the
// table shows up as a repeated name.
TEST(ErrorTable, EveryRowHasAWellFormedDistinctNameAndMessage) {
    std::set<std::string> names;
    // Messages may repeat where names may not; this counts the rows that share one such message.
    int xmodemRows = 0;
    for (const CodeGroup &group : Groups) {
        for (int32_t code = group.First; code <= group.Last; ++code) {
            SCOPED_TRACE(code);
            const std::string name = ErrorCodeName(code);
            const std::string text = ErrorCodeText(code);
            // insert() reports false in second when the name is already in the set.
            EXPECT_TRUE(names.insert(name).second) << "name repeated: " << name;
            if (code == 1) {
                EXPECT_EQ(name, "c0_unknown_error");
            } else if (code <= 196) {
                EXPECT_TRUE(StartsWith(name, "c0_") || StartsWith(name, "ddi_")) << name;
            } else {
                EXPECT_TRUE(StartsWith(name, group.Tag)) << name;
            }
            EXPECT_LE(name.size(), 32u);
            // The cast to unsigned char is needed because the character functions are undefined
            // for negative values, which a plain char can hold.
            for (char c : name)
                EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) ||
                            std::isdigit(static_cast<unsigned char>(c)) || c == '_')
                    << name;
            // An assertion that ends the test, since back() below must not be called on an empty
            // string.
            ASSERT_FALSE(text.empty());
            EXPECT_LE(text.size(), 62u) << text;
            // The message of code 5 has no full stop; its exact text is checked after the loop.
            if (code != 5) {
                EXPECT_EQ(text.back(), '.') << text;
            }
            xmodemRows += text == "XMODEM: Error.";
        }
    }
    // The group sizes add up to this: 196 + 1 + 30 + 53 + 15 + 2 + 9 + 2 + 6 + 10 + 1 = 325. A row
    // added to the table changes this count, the one in PublishedRowsAreEveryCodeOfTheLookups, and
    // the bounds in Groups.
    EXPECT_EQ(names.size(), 325u);
    EXPECT_EQ(xmodemRows, 10);
    EXPECT_STREQ(ErrorCodeText(5), "Driver has already been opened");
}

// Picks codes where a run of names begins or ends, such as 115 and 116, where the prefix changes
// from ddi_ to c0_. A row inserted or lost inside a run would shift the names at its end.
TEST(ErrorTable, RunBoundariesCarryTheirNames) {
    const struct {
        int32_t Code;
        const char *Name;
    } rows[] = {
        {2, "ddi_not_kv_device"},
        {115, "ddi_xm_badcmd"},
        {116, "c0_invalid_handle"},
        {176, "c0_wrong_read_cmd"},
        {177, "ddi_drv_clos_get_pixtime"},
        {181, "ddi_cam_xoff"},
        {182, "c0_bad_controller"},
        {196, "c0_not_initialized"},
        {1000, "c01_start_error"},
        {2029, "c2_cant_set_gain_mult"},
        {3052, "c3_unknown_error"},
        {4014, "c04_invalid_region"},
        {14001, "c14_cant_read_ini_file"},
        {29008, "c29_img_num_differ"},
        {30001, "c30_cant_read_time"},
        {31005, "c31_memlock_failed"},
        {32009, "ccl_invalid_io_port_type"},
        {32010, "c32_not_initialized"},
    };
    for (const auto &row : rows)
        EXPECT_STREQ(ErrorCodeName(row.Code), row.Name) << row.Code;
}

// The rows this driver produces, whose names and messages applications see.
TEST(ErrorTable, ProducedCodesHaveTheirFixedNamesAndMessages) {
    // Near-identical messages must stay distinct: code 1 says "or undocumented error", while 2000
    // and 3052 have the same sentence without "or".
    const struct {
        int32_t Code;
        const char *Name;
        const char *Text;
    } rows[] = {
        {1, "c0_unknown_error", "Unexpected, unanticipated, or undocumented error."},
        {15, "ddi_mem_alloc_failed", "Device driver could not allocate needed memory."},
        {116, "c0_invalid_handle", "Invalid camera handle."},
        {118, "c0_cam_never_opened",
         "Camera is not open. Requested operation cannot be performed."},
        {125, "c0_cam_timeout", "No response from the camera."},
        {128, "c0_cam_name_out_of_rng", "Camera index is out of range."},
        {129, "c0_cam_name_not_found", "Camera name not found."},
        {165, "c0_exp_fifo_overflow", "AIA input buffer has overflowed."},
        {170, "c0_open_mode_unavail", "Camera may not be opened in the mode specified."},
        {2000, "c2_unknown_error", "Unexpected, unanticipated, undocumented error."},
        {2003, "c2_failed_to_set_value", "Camera did not accept the new setting."},
        {3010, "c3_rgn_max_exceeded", "Maximum number of regions exceeded."},
        {3013, "c3_rgn_outside_ccd_dimens", "Region definition extends beyond CCD dimensions."},
        {3026, "c3_exp_mode_not_supported", "Exposure mode not supported by this camera."},
        {3052, "c3_unknown_error", "Unexpected, unanticipated, undocumented error."},
        {4002, "c04_no_free_buffer_handles", "No free buffer handles."},
        {4008, "c04_invalid_image_handle", "Invalid image handle."},
        {4009, "c04_invalid_buffer_handle", "Invalid buffer handle."},
        {32002, "ccl_script_is_not_valid", "Script is invalid."},
        {32004, "ccl_invalid_serial_binning",
         "Serial binning is zero or greater than region size."},
    };
    for (const auto &row : rows) {
        EXPECT_STREQ(ErrorCodeName(row.Code), row.Name) << row.Code;
        EXPECT_STREQ(ErrorCodeText(row.Code), row.Text) << row.Code;
    }
}

TEST(ErrorTable, CodesOutsideTheTableGetTheDefaultRow) {
    // The values lie just outside the groups, such as 197 and 999 around the gap before 1000, or
    // far from them. INT_MIN and INT_MAX show that the lookup copes with the ends of the integer
    // range.
    for (int32_t code : {0, -1, -1000, -1012, 197, 999, 1001, 1999, 2030, 3053, 4015, 13999, 32011,
                         INT_MIN, INT_MAX}) {
        EXPECT_STREQ(ErrorCodeName(code), "c0_unknown_error") << code;
        EXPECT_STREQ(ErrorCodeText(code), "Unexpected, unanticipated, or undocumented error.")
            << code;
    }
}

// The published table (written beside the libraries at build time) is the lookups' table.
TEST(ErrorTable, PublishedRowsAreEveryCodeOfTheLookups) {
    const auto table = ErrorTable();
    // Stops here on a wrong count, before the rows are compared one by one.
    ASSERT_EQ(table.size(), 325u);
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].Code);
        // The first row has no predecessor. The strict comparison rejects a repeated code as well
        // as one out of order.
        if (i > 0) {
            EXPECT_LT(table[i - 1].Code, table[i].Code);
        }
        EXPECT_STREQ(ErrorCodeName(table[i].Code), table[i].Name);
        EXPECT_STREQ(ErrorCodeText(table[i].Code), table[i].Text);
    }
}

// The message is the code, a colon and the name, then the quoted text on a second line. For -7 the
// name and text come from the default row, but the number stays -7 in both ErrorCode and the
// message.
TEST(EBrantisError, CarriesTheCodeAndFormatsNameAndQuotedMessage) {
    const struct {
        int32_t Code;
        const char *Message;
    } rows[] = {
        {125, "KEVRA(Brantis) Error 125: c0_cam_timeout\n\"No response from the camera.\""},
        {32004, "KEVRA(Brantis) Error 32004: ccl_invalid_serial_binning\n"
                "\"Serial binning is zero or greater than region size.\""},
        {-7, "KEVRA(Brantis) Error -7: c0_unknown_error\n"
             "\"Unexpected, unanticipated, or undocumented error.\""},
    };
    for (const auto &row : rows) {
        try {
            // Thrown and caught rather than just constructed, so the checks see the exception as a
            // handler receives it.
            throw EBrantis(row.Code);
        } catch (const EBrantis &error) {
            EXPECT_EQ(error.ErrorCode, row.Code);
            EXPECT_STREQ(error.what(), row.Message);
        }
    }
}
