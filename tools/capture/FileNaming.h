// File names of captured frames: the name template's fields filled in, and the sequence
// number that continues after the files already in the folder.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace capture {

struct NameFields {
    std::string object;
    std::string type; // "light", "dark", "bias", "flat"
    uint32_t exposureMs = 0;
    uint16_t serialBin = 1, parallelBin = 1;
    std::string filter;  // empty when none was given
    std::time_t utc = 0; // start of the exposure
    uint32_t sequence = 1;
};

// The fields a template may use, as written in it: "{object}", "{type}" ...
const std::vector<std::string> &NameTemplateFields();

// Refuses a template that cannot name files in the output folder: empty, with '/', beginning
// with '.', with a field not in NameTemplateFields() or a brace without its partner, or with
// {filter} when no filter is given. Throws std::invalid_argument with the reason.
void CheckNameTemplate(const std::string &nameTemplate, bool filterGiven);

// The template with its fields filled in; characters that do not belong in a file name become
// '_' (the header keeps the object's name as typed), and a name never begins with '.'.
std::string ExpandNameTemplate(const std::string &nameTemplate, const NameFields &fields);

// The sequence number for the first frame: one more than the highest of the files in
// `existing` (names in the output folder) that this template, with these fields, could have
// named (any {utc}, any {seq}, a "-2" that kept a name free, ".fits"); 1 when there is none.
// `fields.sequence` and `fields.utc` are not used.
uint32_t NextSequenceNumber(const std::vector<std::string> &existing,
                            const std::string &nameTemplate, const NameFields &fields);

} // namespace capture
