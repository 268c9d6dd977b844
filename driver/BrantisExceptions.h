// The driver's error numbering (325 codes with names and messages) and EBrantis, the error
// with which the controller link carries a code up to the exports.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace brantis {

// One code of the table with its symbolic name and its message.
struct ErrorRow {
    int32_t Code;
    const char *Name;
    const char *Text;
};

// Every row of the table in ascending order of code, for the programs that publish it.
std::span<const ErrorRow> ErrorTable();

// The code's symbolic name, or "c0_unknown_error" for a code outside the table.
const char *ErrorCodeName(int32_t code);
// The code's message, or "Unexpected, unanticipated, or undocumented error.".
const char *ErrorCodeText(int32_t code);

// Raised by the controller link for every failure; only the exports catch it.
class EBrantis : public std::runtime_error {
public:
    explicit EBrantis(int32_t code);
    int32_t ErrorCode;
};

} // namespace brantis
