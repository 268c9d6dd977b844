// The configuration program's errors: EBrantisConfig for every broken rule, EAbort for a
// silent rejection, EConvertError for text that is not a number.
#pragma once

#include <stdexcept>
#include <string>

class EBrantisConfig : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Rejection without a message: the default error display shows nothing for it.
class EAbort : public std::runtime_error {
public:
    EAbort() : std::runtime_error("Operation aborted") {}
};

class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
