// The default error display's text, shared by the windows of both toolkits.
#include "BrantisConfigView.h"

#include "BrantisConfigExceptions.h"

std::string ErrorDisplayText(const std::string &message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

std::optional<std::string> ErrorDisplayMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const EAbort &) {
        // A rejection without a message: whoever raised it has already shown the user where.
        return std::nullopt;
    } catch (const std::exception &e) {
        return ErrorDisplayText(e.what());
    } catch (...) {
        return std::string("An unexpected error occurred.");
    }
}
