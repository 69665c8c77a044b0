/*
 * Builds error toasts from exceptions and converts toast styles to and from raw names. The
 * exception_ptr overload rethrows to get at the object and passes it to the reference overload,
 * which chooses between the error's own description and generic wording.
 */
#include "Core/Actions/StatusFeedback.hpp"

#include "Core/System/Error.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Numbers.hpp"

namespace core {
namespace {

StatusFeedback errorToast(std::string message) {
    return StatusFeedback{std::move(message), StatusFeedback::Style::error, std::nullopt, false, false};
}

// What the user sees for an error that carries no description of its own. A `core::Error`
// still names its domain and code so a report can be traced.
std::string genericDescription(const std::exception& error) {
    std::string text = L("The operation couldn’t be completed.");
    // A core::Error gets here only when its description is empty, since fromError uses any other
    // as the message.
    if (const auto* known = dynamic_cast<const Error*>(&error)) {
        text += " (" + known->domain() + " error " + numbers::formatInt(known->code()) + ".)";
    }
    return text;
}

}  // namespace

StatusFeedback StatusFeedback::fromError(const std::exception& error) {
    // The pointer cast gives null for other exception types, whose what() text is not shown to the
    // user.
    if (const auto* known = dynamic_cast<const Error*>(&error); known && !known->description().empty()) {
        return errorToast(known->description());
    }
    return errorToast(genericDescription(error));
}

StatusFeedback StatusFeedback::fromError(const std::exception_ptr& error) {
    try {
        // Rethrowing a null pointer is undefined behaviour, hence the test. Null, like a thrown
        // object that is no std::exception, ends at the generic text below.
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return fromError(caught);
    } catch (...) {
    }
    return errorToast(L("The operation couldn’t be completed."));
}

std::string_view toRaw(StatusFeedback::Style style) {
    switch (style) {
        case StatusFeedback::Style::success:
            return "success";
        case StatusFeedback::Style::error:
            return "error";
        case StatusFeedback::Style::info:
            return "info";
    }
    return "info";
}

template <>
std::optional<StatusFeedback::Style> fromRaw<StatusFeedback::Style>(std::string_view raw) {
    return findRaw(kAllStatusFeedbackStyles, raw);
}

}  // namespace core
