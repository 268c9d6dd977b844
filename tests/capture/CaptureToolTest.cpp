// The capture tool's own logic: the command line, exposure times, the header's keywords and
// the observer's own, sky positions, file names and sequence numbers, the output folder, the
// settings file and the progress line.
#include "CaptureOptions.h"
#include "Exposure.h"
#include "FileNaming.h"
#include "FitsHeader.h"
#include "OutputFolder.h"
#include "SequenceProgress.h"
#include "Settings.h"
#include "SkyCoordinates.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

using namespace capture;
namespace fs = std::filesystem;

namespace {
// True: link() fails as on a file system without hard links (FAT, exFAT).
bool linkFails = false;
} // namespace

// The output folder's hard links, made to fail on demand; this definition takes the place of
// the C library's in the test program.
extern "C" int link(const char *from, const char *to) {
    // The test raises this flag just around its writes, so other callers of link() in the program
    // get a real link.
    if (linkFails) {
        errno = EPERM;
        return -1;
    }
    // linkat() with both folders at AT_FDCWD and no flags does what link() does, and is not
    // replaced here, so the call cannot come back to this function.
    return ::linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

namespace {

// Takes the arguments alone, without the program's name in front.
CaptureOptions Parse(std::vector<std::string> arguments) {
    return ParseCommandLine(arguments);
}

// A folder of its own for a test, removed afterwards.
class TemporaryFolder {
public:
    // The process number keeps test programs running at the same time apart, and the counter keeps
    // folders within one process apart. The folder is not created: a test that needs it must make
    // it, or let the code under test do so.
    TemporaryFolder()
        : path_(fs::temp_directory_path() /
                ("capture-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count_))) {
        // A process number can come round again, so whatever an earlier run left under this name
        // goes first.
        fs::remove_all(path_);
    }
    ~TemporaryFolder() { fs::remove_all(path_); }
    const fs::path &path() const { return path_; }

private:
    static inline int count_ = 0;
    fs::path path_;
};

// A file that cannot be opened gives an empty string, so a comparison with expected content also
// fails when the file is missing.
std::string Slurp(const fs::path &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(CaptureOptions, ReadsExposuresAsSecondsOrWithTheirUnits) {
    // A bare number means seconds. The last three large values sit on the timing steps: 65.536 s
    // is a multiple of 2 ms, 131.072 s of 4 ms, and 2147450880 ms is 65535 steps of 32768 ms.
    const std::vector<std::pair<std::string, uint32_t>> cases = {
        {"30", 30000},     {"0.5", 500},
        {"0.001", 1},      {"2.3", 2300},
        {"1.5 s", 1500},   {"200 ms", 200},
        {"2 min", 120000}, {"1 h", 3600000},
        {"0", 0},          {"65.536", 65536},
        {"100", 100000},   {"131.072", 131072},
        {" 12 ", 12000},   {"2147450.88", 2147450880u},
    };
    for (const auto &[text, ms] : cases)
        EXPECT_EQ(Parse({"-e", text}).exposureMs, ms) << text;
}

TEST(CaptureOptions, RefusesExposuresTheCameraCannotTime) {
    // The expected texts include the nearest times that would work. For 1 h 30 min, 5400000 ms /
    // 128 is 42187.5 steps, so the neighbours are 42187 steps (5399.936 s) and 42188 steps
    // (5400.064 s). 25 days are 2160000000 ms, beyond the 2147450880 ms accepted above.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"soon", "is not a duration"},
        {"-5", "cannot be negative"},
        {"1.5 ms", "whole milliseconds"},
        {"0.0005", "whole milliseconds"},
        {"1 min 30", "give every number its unit"},
        // Beyond 65.535 s the camera times in steps of 2 ms, beyond 131.071 s of 4 ms.
        {"65.537", "65.536 s and longer in steps of 2 ms, so 65.537 s cannot be timed; use "
                   "65.536 s or 65.538 s"},
        {"131.074", "in steps of 4 ms, so 131.074 s cannot be timed; use 131.072 s or 131.076 s"},
        {"1 h 30 min",
         "in steps of 128 ms, so 5400 s cannot be timed; use 5399.936 s or 5400.064 s"},
        {"25 d", "longer than the camera can time"},
    };
    for (const auto &[text, expected] : cases) {
        // ADD_FAILURE records the failure without throwing, so the loop goes on to the remaining
        // cases. An exception of another type is not caught here and fails the test.
        try {
            Parse({"-e", text});
            ADD_FAILURE() << "accepted " << text;
        } catch (const UsageError &error) {
            // The message has to give the long option name although the short -e was typed.
            EXPECT_NE(std::string(error.what()).find("--exposure"), std::string::npos);
            EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
        }
    }
    // Pins both sides of the first change of step: 65535 ms is the last time counted in single
    // milliseconds, 65536 ms the first in pairs.
    EXPECT_EQ(ExposureStepMs(65535), 1u);
    EXPECT_EQ(ExposureStepMs(65536), 2u);
    EXPECT_EQ(ExposureStepMs(LongestExposureMs), 32768u);
}

TEST(CaptureOptions, ReadsRegionsBinningTypesAndObservingOptions) {
    // Mixes the two ways of giving a value, "--mode=gated" and a separate argument, in one command
    // line.
    const CaptureOptions o = Parse({"-n",
                                    "3",
                                    "--region",
                                    "10:19,20:39",
                                    "--bin",
                                    "2x4",
                                    "--mode=gated",
                                    "--clear-mode",
                                    "4",
                                    "--type",
                                    "FLAT",
                                    "--telescope",
                                    "C8",
                                    "--observer",
                                    "Ann O'Neil",
                                    "--filter",
                                    "Ha",
                                    "--focal-length",
                                    "2032",
                                    "--aperture",
                                    "203.2",
                                    "--ra",
                                    "5:35:17.3",
                                    "--dec",
                                    "-5 23 28",
                                    "--header",
                                    "airmass=1.5",
                                    "--header",
                                    "COMMENT=first",
                                    "--header",
                                    "COMMENT=second",
                                    "--pixel-size",
                                    "9x6.8"});
    EXPECT_EQ(o.frames, 3u);
    ASSERT_TRUE(o.region);
    EXPECT_EQ(o.region->serialStart, 10);
    EXPECT_EQ(o.region->parallelEnd, 39);
    EXPECT_EQ(o.serialBin, 2);
    EXPECT_EQ(o.parallelBin, 4);
    EXPECT_TRUE(o.gated);
    EXPECT_EQ(o.clearMode, 4);
    EXPECT_EQ(o.type, FrameType::Flat);
    EXPECT_EQ(o.observing.observer, "Ann O'Neil");
    EXPECT_EQ(o.observing.focalLengthMm, 2032.0);
    EXPECT_EQ(o.observing.apertureMm, 203.2);
    // Positions are stored in one normal form whatever was typed: fields separated by blanks, two
    // digits each, hundredths of a second for right ascension and tenths of an arcsecond for
    // declination.
    EXPECT_EQ(o.observing.objectRa, "05 35 17.30");
    EXPECT_EQ(o.observing.objectDec, "-05 23 28.0");
    // COMMENT may be repeated, so both are kept beside AIRMASS; an ordinary keyword given twice is
    // refused, as the next test shows.
    ASSERT_EQ(o.observing.extraCards.size(), 3u);
    EXPECT_EQ(o.observing.extraCards[0].keyword, "AIRMASS");
    // An optional within an optional: the outer one says whether the option was given, the inner
    // one whether it named a size. Both must be filled before the double dereference below.
    ASSERT_TRUE(o.pixelSize && *o.pixelSize);
    EXPECT_EQ((*o.pixelSize)->widthUm, 9.0);
    EXPECT_EQ((*o.pixelSize)->heightUm, 6.8);
    EXPECT_EQ(o.nameTemplate, DefaultNameTemplate);
    // "none" fills the outer optional and leaves the inner one empty, which differs from not
    // giving the option at all.
    EXPECT_FALSE(Parse({"--pixel-size", "none"}).pixelSize->has_value());

    for (const auto &[typed, type] : {std::pair{"light", FrameType::Light},
                                      {"Dark", FrameType::Dark},
                                      {"BIAS", FrameType::Bias},
                                      {"fLaT", FrameType::Flat}})
        EXPECT_EQ(Parse({"--type", typed}).type, type) << typed;
    // A bias frame gets exposure 0 without -e; the next test refuses a bias frame with an exposure
    // of 1 s.
    EXPECT_EQ(Parse({"--type", "bias"}).exposureMs, 0u);
    const CaptureOptions loop = Parse({"--loop", "-e", "0.2"});
    EXPECT_TRUE(loop.loop);
    // Looping has its own default name, as a loop's name may hold neither {seq} nor {utc}.
    EXPECT_EQ(loop.nameTemplate, LoopNameTemplate);
}

TEST(CaptureOptions, RefusesBadInputWithTheOptionNamed) {
    // One character over the limit. A FITS card has 80 columns; the keyword with "= " takes 10 and
    // the two quotes 2, which leaves 68.
    const std::string tooLong(69, 'x');
    // Each case pairs a command line with a piece of the message it must cause. The 35 apostrophes
    // are within 68 characters as typed, but each is doubled in a FITS string, which makes 70.
    // "A=1" and "a=2" collide because keywords are put into capitals before they are compared.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-n", "0"}, "--frames"},
        {{"-n"}, "needs a value"},
        {{"--bin", "0"}, "--bin"},
        {{"--region", "5:4,0:1"}, "--region"},
        {{"--region", "0:4"}, "--region"},
        {{"--clear-mode", "6"}, "--clear-mode"},
        {{"--type", "sky"}, "light, dark, bias or flat"},
        {{"--type", "bias", "-e", "1"}, "bias"},
        {{"--type", "dark", "--shutter-mode", "1"}, "shutter"},
        {{"--type", "dark", "--gated"}, "gated"},
        {{"--frobnicate"}, "unknown option"},
        // File names: no other folder, no hidden files, no unknown fields.
        {{"--name", "a/b"}, "holds a '/'"},
        {{"--name", "../up"}, "holds a '/'"},
        {{"--name", ".hidden_{seq}"}, "begins with '.'"},
        {{"--name", ""}, "empty"},
        {{"--name", "{object}_{date}"},
         "unknown field {date} in '{object}_{date}'; the fields are {object}"},
        {{"--name", "{Object}"}, "unknown field {Object}"},
        {{"--name", "{seq"}, "'{' without its '}'"},
        {{"--name", "seq}"}, "'}' without its '{'"},
        {{"--name", "{filter}_{seq}"}, "no --filter"},
        {{"--loop", "-n", "3"}, "leave out --frames"},
        {{"--loop", "--name", "f_{seq}"}, "leave {seq} and {utc} out"},
        // Header texts: ASCII, whole, within a card.
        {{"--object", ""}, "--object must not be empty"},
        {{"--object", "M\xc3\xb6rk"}, "outside ASCII"},
        {{"--object", "a\tb"}, "control character"},
        {{"--object", tooLong}, "69 characters long; a FITS header value holds at most 68"},
        {{"--telescope", std::string(35, '\'')}, "each ' counts twice"},
        {{"--focal-length", "-3"}, "--focal-length expects millimetres"},
        {{"--ra", "25 0 0"}, "0 to 24 hours"},
        {{"--dec", "95"}, "-90 to +90"},
        {{"--pixel-size", "0"}, "--pixel-size"},
        {{"--header", "EXPTIME=3"},
         "EXPTIME is written by brantis-capture itself (give it with "
         "--exposure)"},
        {{"--header", "A=1", "--header", "a=2"}, "A is given twice"},
    };
    for (const auto &[arguments, expected] : cases) {
        try {
            Parse(arguments);
            ADD_FAILURE() << "accepted " << arguments[0] << " " << arguments.back();
        } catch (const UsageError &error) {
            EXPECT_NE(std::string(error.what()).find(expected), std::string::npos)
                << error.what() << "\n(wanted: " << expected << ")";
        }
    }
}

TEST(FitsHeader, TheTableGivesEveryKeywordOnceWithItsKind) {
    // Fills the optional fields so that each row of the keyword table yields a card; a new
    // optional keyword needs its field set here, or the count below no longer matches.
    FrameHeader full;
    full.dateObs = full.dateEnd = "2026-01-02T03:04:05.678";
    full.dateWritten = "2026-01-02T03:04:06";
    full.imageType = "Light Frame";
    full.object = "M 42";
    full.objectRa = "05 35 17.30";
    full.objectDec = "-05 23 28.0";
    full.telescope = "C8";
    full.observer = "Ann";
    full.filter = "L";
    full.focalLengthMm = 2032;
    full.apertureMm = 203;
    full.ccdName = "KAF 1400";
    full.pixelWidthUm = 9;
    full.pixelHeightUm = 6.8;
    full.serialBin = 2;
    full.parallelBin = 3;
    full.frameCount = 5;
    full.extraCards = {{"AIRMASS", 1.5, ""}};

    const std::vector<HeaderCard> cards = HeaderCards(full);
    const auto table = HeaderKeywords();
    // One more than the table, for the observer's own card. This is an ASSERT because the loop
    // below indexes the cards by the table's size.
    ASSERT_EQ(cards.size(), table.size() + 1);
    std::set<std::string> seen;
    for (size_t i = 0; i < table.size(); ++i) {
        // Cards must come out in the table's order, not merely be present.
        EXPECT_EQ(cards[i].keyword, table[i].keyword);
        // Compares the variant's alternative number with the kind's enumerator value, so the order
        // of the alternatives in CardValue and of the kinds must stay the same; reordering one
        // alone breaks this.
        EXPECT_EQ(cards[i].value.index(), static_cast<size_t>(table[i].kind)) << table[i].keyword;
        // insert() reports false in second when the keyword is already in the set, which reveals a
        // duplicate row.
        EXPECT_TRUE(seen.insert(table[i].keyword).second) << table[i].keyword << " twice";
        // Eight characters is the longest keyword FITS allows.
        EXPECT_LE(std::string(table[i].keyword).size(), 8u);
    }
    // The observer's own cards follow those of the table.
    EXPECT_EQ(cards.back().keyword, "AIRMASS");
    const auto value = [&](const std::string &keyword) {
        for (const HeaderCard &card : cards)
            if (card.keyword == keyword)
                return card.value;
        return CardValue();
    };
    // The pixel size written is that of the binned pixel: 9 um times a serial bin of 2 is 18
    // exactly. The next line multiplies 6.8 by 3, which is rounded in binary, so it allows a few
    // units in the last place.
    EXPECT_EQ(std::get<double>(value("XPIXSZ")), 18.0); // binned
    EXPECT_DOUBLE_EQ(std::get<double>(value("YPIXSZ")), 6.8 * 3);
    EXPECT_EQ(std::get<std::string>(value("TIMESYS")), "UTC");

    // What is not known is not written; the rest always is.
    FrameHeader bare;
    // Goes from cards to table: a header with nothing filled in may hold no card whose row is not
    // marked Always. The count at the end covers the other direction, that no such row is left
    // out.
    for (const HeaderCard &card : HeaderCards(bare)) {
        const auto row = std::find_if(table.begin(), table.end(),
                                      [&](const auto &k) { return card.keyword == k.keyword; });
        // Must stop the test here, since row is dereferenced next.
        ASSERT_NE(row, table.end());
        EXPECT_EQ(row->presence, Presence::Always) << card.keyword;
    }
    size_t always = 0;
    for (const auto &k : table)
        always += k.presence == Presence::Always;
    EXPECT_EQ(HeaderCards(bare).size(), always);
}

TEST(FitsHeader, ReadsTheObserversKeywordsByTheFitsRules) {
    // The type follows from how the value is written: T and F are logical, digits alone an
    // integer, a point or exponent a real number, the rest text. Quotes force text, which keeps
    // the zeros of '0042'. The expected texts are spelled as std::string so that a literal cannot
    // turn into the variant's bool.
    const std::vector<std::pair<std::string, CardValue>> accepted = {
        {"AIRMASS=1.23", 1.23},
        {"airmass=1.23", 1.23},
        {"NCOMBINE=-4", int64_t{-4}},
        {"GUIDED=T", true},
        {"DITHERED=F", false},
        {"SITE=Mount Lemmon", std::string("Mount Lemmon")},
        {"SITEID='0042'", std::string("0042")},
        {"QUOTE=it's", std::string("it's")},
        {"SCALE=1e-3", 0.001},
        {"RUN_ID-2 = 7", int64_t{7}},
    };
    for (const auto &[text, value] : accepted) {
        const HeaderCard card = ParseHeaderOption(text);
        // Comparing variants checks the alternative as well as the value, so an integer 7 read as
        // 7.0 would fail.
        EXPECT_EQ(card.value, value) << text;
    }
    EXPECT_EQ(ParseHeaderOption("history=flat from 2026-01-02").keyword, "HISTORY");

    // The refusals fall into malformed keywords, keywords that describe the stored data, keywords
    // the program writes itself, and values that do not fit. TOOLONGKEY has ten characters against
    // the eight allowed, and BIG exceeds 9223372036854775807, the largest int64_t.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"AIRMASS", "KEYWORD=VALUE"},
        {"=1", "no FITS keyword"},
        {"TOOLONGKEY=1", "no FITS keyword"},
        {"BAD KEY=1", "no FITS keyword"},
        {"NAXIS1=5", "describes the file's data"},
        {"BZERO=0", "describes the file's data"},
        {"DATE-OBS=2026", "written by brantis-capture itself"},
        {"OBJECT=x", "give it with --object"},
        {"EMPTY=", "needs a value"},
        {"BIG=99999999999999999999", "too large for a FITS integer"},
        {"NOTE=" + std::string(69, 'a'), "at most 68"},
        {"NOTE=caf\xc3\xa9", "outside ASCII"},
    };
    for (const auto &[text, expected] : refused) {
        try {
            // Called directly, the parser throws std::invalid_argument; there is no command line
            // here to turn it into a UsageError.
            ParseHeaderOption(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::invalid_argument &error) {
            EXPECT_NE(std::string(error.what()).find(expected), std::string::npos)
                << text << ": " << error.what();
        }
    }
}

TEST(SkyCoordinates, ReadsSexagesimalAndDecimalPositions) {
    // A decimal number is in hours, not degrees: 5.5 becomes 05 30. The last field given may carry
    // a fraction, so 35.5m is 35 minutes 30 seconds. 23 59 59.999 rounds up to 24 hours at two
    // decimals and has to wrap round to 00 00 00.00.
    const std::vector<std::pair<std::string, std::string>> ra = {
        {"5 35 17.3", "05 35 17.30"},    {"05:35:17.3", "05 35 17.30"},
        {"5h35m17.3s", "05 35 17.30"},   {"5h35.5m", "05 35 30.00"},
        {"5.5", "05 30 00.00"},          {"0", "00 00 00.00"},
        {"23 59 59.999", "00 00 00.00"},
    };
    for (const auto &[text, expected] : ra)
        EXPECT_EQ(ParseRightAscension(text), expected) << text;
    // "-0 30 0" shows that the sign must be kept apart from the degrees, because an integer zero
    // cannot carry it. The degree sign is given as its UTF-8 bytes, and the literal is split after
    // it because the escape \xb0 would otherwise swallow the digits 23.
    const std::vector<std::pair<std::string, std::string>> dec = {
        {"-5 23 28", "-05 23 28.0"},
        {"+05:23:28.04", "+05 23 28.0"},
        {"-5d23m28s", "-05 23 28.0"},
        {"-5\xc2\xb0"
         "23'28\"",
         "-05 23 28.0"},
        {"-0 30 0", "-00 30 00.0"},
        {"90", "+90 00 00.0"},
        {"-5.5", "-05 30 00.0"},
    };
    for (const auto &[text, expected] : dec)
        EXPECT_EQ(ParseDeclination(text), expected) << text;
    // 24 itself is out of range when typed, though rounding may reach it above. A fraction is
    // refused in a field that is not the last, as in 5:35.5:10, and so is a fourth field.
    for (const char *text : {"24", "-1", "5 60 0", "5:35.5:10", "abc", "", "1 2 3 4"})
        EXPECT_THROW(ParseRightAscension(text), std::invalid_argument) << text;
    // 90 0 1 is one arcsecond past the pole, so the limit has to be checked on the whole angle and
    // not on the degrees alone.
    for (const char *text : {"90 0 1", "-91", "5 23 60"})
        EXPECT_THROW(ParseDeclination(text), std::invalid_argument) << text;
}

TEST(FileNaming, FillsTheFieldsAndKeepsNamesInsideTheFolderAndVisible) {
    // The time 0 is the Unix epoch, which gives the fixed text 19700101T000000 below, and 7 is the
    // sequence number, padded to four digits.
    const NameFields fields{"NGC 1976/../x", "light", 1500, 2, 3, "H-alpha", 0, 7};
    EXPECT_EQ(ExpandNameTemplate(DefaultNameTemplate, fields),
              "NGC_1976_.._x_light_1500ms_2x3_19700101T000000_0007");
    // Exposures of whole seconds are written in seconds, 2000 ms as 2s; 1500 ms above stays in
    // milliseconds.
    EXPECT_EQ(ExpandNameTemplate("{filter}-{exposure}", NameFields{"", "", 2000, 1, 1, "L", 0, 1}),
              "L-2s");
    // Slashes and blanks become '_' wherever they stand, dots only at the start of the name. So
    // "../../etc" gives "__" for the leading dots, "_" for the slash, then ".." kept, "_" and
    // "etc".
    for (const auto &[object, name] : {std::pair{".hidden", "_hidden_0007"},
                                       {"..", "___0007"},
                                       {"../../etc", "___.._etc_0007"},
                                       {"a b", "a_b_0007"}}) {
        NameFields f = fields;
        f.object = object;
        EXPECT_EQ(ExpandNameTemplate("{object}_{seq}", f), name) << object;
    }
}

TEST(FileNaming, TheSequenceContinuesAfterTheHighestFileOfTheSameTemplate) {
    // The sequence number 1 in these fields plays no part in the results; the numbers come from
    // the folder's names.
    const NameFields m42{"M 42", "light", 1000, 1, 1, "", 0, 1};
    // For the first template the names that count are 0003, 0012-2 (number 12, with the suffix of
    // a repeated name) and 12345, which shows that a number may outgrow four digits. The others
    // differ in type, object or ending, or have no number.
    const std::vector<std::string> folder = {
        "M_42_light_0003.fits",  "M_42_light_0012-2.fits",
        "M_42_dark_0040.fits",   "M_42_light_0077.png",
        "M_42_light_x.fits",     "M_42_light_0005.fits.part",
        "M_43_light_0099.fits",  "other_0050.fits",
        "M_42_light_12345.fits", "M_42_20260102T030405_0008.fits",
    };
    EXPECT_EQ(NextSequenceNumber(folder, "{object}_{type}_{seq}", m42), 12346u);
    EXPECT_EQ(NextSequenceNumber({"M_42_light_0003.fits"}, "{object}_{type}_{seq}", m42), 4u);
    // {utc} has to match whatever time a file bears, not the time in the fields, since that
    // differs from frame to frame. The file numbered 0008 therefore counts and 9 follows.
    EXPECT_EQ(NextSequenceNumber(folder, "{object}_{utc}_{seq}", m42), 9u);
    // The exposure is part of the name here and no file has it, so the numbering starts at 1.
    EXPECT_EQ(NextSequenceNumber(folder, "{object}_{type}_{exposure}_{seq}", m42), 1u);
    EXPECT_EQ(NextSequenceNumber(folder, "{object}_{type}", m42), 1u); // no {seq}
    EXPECT_EQ(NextSequenceNumber({}, "{seq}", m42), 1u);
    // Characters that mean something to a pattern are only characters of the name.
    EXPECT_EQ(NextSequenceNumber({"a+b.c_0004.fits", "aab.c_0009.fits", "a+bxc_0010.fits"},
                                 "a+b.c_{seq}", m42),
              5u);
    // A number followed by digits of the name: the number is as long as the rest allows.
    NameFields numbered = m42;
    numbered.object = "42";
    // With the object "42" at the end, 001242 holds number 12 and 0012342-3 holds number 123,
    // while 123.fits does not end in 42 and is left out. The highest is 123, so 124 follows.
    EXPECT_EQ(NextSequenceNumber({"001242.fits", "0012342-3.fits", "123.fits"}, "{seq}{object}",
                                 numbered),
              124u);
}

TEST(OutputFolder, MakesTheFolderAndNeverReplacesAFile) {
    const TemporaryFolder temporary;
    // Neither level exists yet, nor does the temporary folder itself, so the constructor has to
    // make the whole path.
    const fs::path nested = temporary.path() / "night" / "m42";
    const OutputFolder folder(nested.string());
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_TRUE(fs::is_empty(nested)); // the test write leaves nothing behind
    // With hard links, and as on a FAT memory card, which has none.
    for (const bool hardLinks : {true, false}) {
        SCOPED_TRACE(hardLinks ? "hard links" : "no hard links");
        // The second round must start from an empty folder, or its first file would already be
        // named frame-4.fits.
        fs::remove_all(nested);
        fs::create_directories(nested);
        linkFails = !hardLinks;
        // Asks for the same name three times. The range content to content + 1 is the single
        // character without its terminating null.
        for (const char *content : {"0", "1", "2"})
            folder.WriteNew("frame", ".fits", std::vector<uint8_t>(content, content + 1));
        linkFails = false;
        // The content shows which call made which file: the first keeps the plain name, later ones
        // get -2 and -3, and none has overwritten another.
        for (const auto &[name, content] :
             {std::pair{"frame.fits", "0"}, {"frame-2.fits", "1"}, {"frame-3.fits", "2"}})
            EXPECT_EQ(Slurp(nested / name), content) << name;
        EXPECT_EQ(folder.Names().size(), 3u); // no temporary file left
    }
    const std::vector<uint8_t> a{'a'}, b{'b'};
    // Unlike WriteNew, Replace puts the second content under the same name.
    folder.Replace("focus.fits", a);
    folder.Replace("focus.fits", b);
    EXPECT_EQ(Slurp(nested / "focus.fits"), "b");
    // Three frames from the last round and focus.fits.
    EXPECT_EQ(folder.Names().size(), 4u); // no temporary file left

    try {
        // 2 to the power 62 bytes is more than a disk offers, so the check must fail on whatever
        // machine runs the test. The shift needs the 64-bit operand, as an int is too narrow for
        // it.
        folder.CheckRoom(uint64_t{1} << 62, "the 3 frames");
        ADD_FAILURE() << "room for 4 EB";
    } catch (const FileError &error) {
        const std::string text = error.what();
        EXPECT_NE(text.find(nested.string() + ": No space left on device (the 3 frames need"),
                  std::string::npos)
            << text;
    }
}

TEST(OutputFolder, NamesTheFolderAndTheSystemsReasonWhenItCannotBeMade) {
    const TemporaryFolder temporary;
    // The temporary folder is not made by its own constructor, and without it the next line could
    // not create its file.
    fs::create_directories(temporary.path());
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before it is used as a parent folder.
    std::ofstream(temporary.path() / "file") << "x";
    try {
        OutputFolder((temporary.path() / "file" / "frames").string());
        ADD_FAILURE() << "made a folder inside a file";
    } catch (const FileError &error) {
        EXPECT_NE(std::string(error.what())
                      .find("cannot create the output folder " +
                            (temporary.path() / "file" / "frames").string() + ": Not a directory"),
                  std::string::npos)
            << error.what();
    }
}

TEST(Settings, RemembersThePixelSizeOfEachCcdAndKeepsOtherLines) {
    const TemporaryFolder temporary;
    // The folder "brantis" does not exist, so Save must create it before it can write the file.
    const std::string path = (temporary.path() / "brantis" / "capture.conf").string();
    {
        // The block ends the first object's life, so the values read later can only have come from
        // the file. A file that does not exist yet is no error; the size is simply unknown.
        Settings settings(path);
        EXPECT_FALSE(settings.PixelSizeOf("KAF 1400"));
        settings.SetPixelSize("KAF 1400", PixelSize{6.8, 6.8});
        settings.SetPixelSize("EEV CCD05-10", PixelSize{22.5, 22.5});
        settings.Save();
    }
    std::ofstream(path, std::ios::app) << "future-setting = 1\npixel-size[SI 003] = huge\n";
    Settings settings(path);
    // Only the unreadable size is a problem; the unknown setting is passed over without one. The
    // size check must stop the test, because the first problem is read next.
    ASSERT_EQ(settings.Problems().size(), 1u);
    EXPECT_NE(settings.Problems()[0].find("line 5"), std::string::npos) << settings.Problems()[0];
    EXPECT_FALSE(settings.PixelSizeOf("SI 003"));
    ASSERT_TRUE(settings.PixelSizeOf("KAF 1400"));
    EXPECT_EQ(settings.PixelSizeOf("KAF 1400")->widthUm, 6.8);
    EXPECT_EQ(settings.PixelSizeOf("EEV CCD05-10")->heightUm, 22.5);
    // An empty optional removes the CCD's line instead of storing an empty size.
    settings.SetPixelSize("KAF 1400", std::nullopt);
    settings.Save();
    const std::string text = Slurp(path);
    // This would also hold for a file that could not be read; the two checks after it show that
    // the rewritten file is there and kept its other lines.
    EXPECT_EQ(text.find("KAF 1400"), std::string::npos);
    EXPECT_NE(text.find("future-setting = 1"), std::string::npos);
    EXPECT_NE(text.find("pixel-size[EEV CCD05-10] = 22.5x22.5"), std::string::npos);
}

TEST(SequenceProgress, GivesThePhaseItsPercentageAndTheTimeLeft) {
    SequenceProgress progress;
    // Clearing 1 s, exposing 10 s and reading out 4 s make 15 s a frame, the basis of the times
    // below.
    progress.Configure(3, FrameTiming{1.0, 10.0, 4.0});
    const auto start = SequenceProgress::Clock::now();
    // No frame has started, so there is no line to show.
    EXPECT_FALSE(progress.Line(start));
    progress.FrameStarted(2, start);
    // The time is passed in, so the test need not wait. The cast is needed because seconds held as
    // a double do not convert implicitly to the clock's whole ticks.
    const auto at = [&](double seconds) {
        return *progress.Line(start + std::chrono::duration_cast<SequenceProgress::Clock::duration>(
                                          std::chrono::duration<double>(seconds)));
    };
    // 14.5 s of this frame and 15 s of the third make 29.5 s, shown as 30.
    EXPECT_EQ(at(0.5), "frame 2 of 3: clearing the CCD; sequence 30 s left");
    // Three of the ten seconds are exposed after the 1 s of clearing; 11 s of this frame and 15 s
    // of the next remain.
    EXPECT_EQ(at(4.0), "frame 2 of 3: exposing 30%, 7 s left; sequence 26 s left");
    // Reading out begins at 11 s, so 2 of its 4 s have passed; 2 s and the next frame's 15 s make
    // 17.
    EXPECT_EQ(at(13.0), "frame 2 of 3: reading out 50%, 2 s left; sequence 17 s left");
    // The frame is 5 s over its 15 s, so the percentage gives way to "finishing". The sequence
    // time keeps falling: 30 s for the two frames less 20 s gone.
    EXPECT_EQ(at(20.0), "frame 2 of 3: reading out, finishing; sequence 10 s left");
    EXPECT_EQ(progress.StartLine(2), "frame 2 of 3: exposing 10 s, reading out about 4 s");
    progress.FrameEnded();
    // Once the frame has ended there is again no line, even for a time at which it was running.
    EXPECT_FALSE(progress.Line(start));
}
