#pragma once

#include <exception>
#include <string>

namespace app {

/// The text of an error a completion reported, as the user is shown it.
inline std::string describeError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace app
