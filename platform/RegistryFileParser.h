// Reading of registry export files ("REGEDIT4" and "Windows Registry Editor Version 5.00")
// into the tree below HKEY_CURRENT_USER: a pure function over the file's bytes.
#pragma once

#include "RegistryTree.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The root whose keys the store keeps, and the format line that a save writes (the reader
// takes "REGEDIT4" too).
inline constexpr std::string_view kRegistryRootName = "HKEY_CURRENT_USER";
inline constexpr std::string_view kRegistryFormatLine = "Windows Registry Editor Version 5.00";

// The largest file the store reads or writes: some two hundred times a configuration with
// the built-in CCDs, and small enough that every program loading it, each application at
// pl_kevra_init among them, stays small and quick (the tree takes up to some 25 bytes of
// memory per byte of file).
inline constexpr size_t kMaxRegistryFileBytes = size_t{4} << 20;

// A section of another root, or one whose header cannot be read, kept as the file had it
// (blank lines aside) so that a save writes it back unchanged.
struct RegistryForeignSection {
    std::string header;
    std::vector<std::string> lines;

    bool operator==(const RegistryForeignSection &) const = default;
};

// What a registry file holds: the tree below HKEY_CURRENT_USER, and verbatim what else a save
// must write back. Lines of a key's section that the reader did not take stay with that key
// in the tree (RegistryNode::KeptLines).
struct RegistryFile {
    RegistryNode root;
    std::vector<std::string> preamble; // lines before the first section, the format line aside
    std::vector<RegistryForeignSection> foreignSections;
    // Lines no save can write back where they stood: those after a key deletion
    // ("[-HKEY_CURRENT_USER\...]", which regedit ignores) or in a key the file deletes later.
    bool dropsLines = false;
    // Why nothing of the file was taken, as a clause ("it is larger than ..."); empty when
    // it was read.
    std::string problem;

    // The same tree, preamble and foreign sections.
    bool SameContent(const RegistryFile &other) const {
        return root == other.root && preamble == other.preamble &&
               foreignSections == other.foreignSections;
    }
};

// Never fails: a damaged file gives whatever of it can be read, with the rest kept verbatim.
// A file larger than kMaxRegistryFileBytes, one that nests keys deeper than
// kMaxRegistryKeyDepth and one that is no registry file (its first line, comments aside, is
// neither format line) give an empty file and their `problem`. Texts in UTF-16 (either byte
// order, with or without a byte order mark), UTF-8 and Windows-1252 are read.
RegistryFile ParseRegistryFile(std::string_view fileBytes);

// The problem of a file larger than kMaxRegistryFileBytes, for readers that stop early.
std::string TooLargeRegistryFileProblem();

} // namespace platform
