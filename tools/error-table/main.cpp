// brantis-error-table: writes the driver's error table as a text file for the programs that
// load the driver library at run time and report its codes by name and message.
#include "BrantisExceptions.h"

#include <cstdio>
#include <fstream>
#include <string_view>

namespace {

// Tabs and line ends separate the fields and rows of the file: no field may hold one.
bool FitsInAField(std::string_view text) {
    return !text.empty() && text.find_first_of("\t\r\n") == std::string_view::npos;
}

int WriteTable(const char *path) {
    // Written beside and renamed over, so that a build that stops half way leaves no short table.
    const std::string temporary = std::string(path) + ".part";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << "# The KevraBrantis driver library's error table: code, name and message, separated by\n"
           "# tabs. The row \"default\" answers for every code the table does not hold.\n";
    // Code 0 is success, never a row of the table: the lookups answer it with the default row.
    out << "default\t" << brantis::ErrorCodeName(0) << '\t' << brantis::ErrorCodeText(0) << '\n';
    for (const brantis::ErrorRow &row : brantis::ErrorTable()) {
        if (row.Code == 0 || !FitsInAField(row.Name) || !FitsInAField(row.Text)) {
            std::fprintf(stderr, "brantis-error-table: code %d cannot be written as a row\n",
                         static_cast<int>(row.Code));
            return 1;
        }
        out << row.Code << '\t' << row.Name << '\t' << row.Text << '\n';
    }
    out.close();
    if (!out || std::rename(temporary.c_str(), path) != 0) {
        std::perror(path);
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brantis-error-table FILE\n");
        return 2;
    }
    return WriteTable(argv[1]);
}
