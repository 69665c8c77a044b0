#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace core {

/// The system's error: a domain, a code and a user-readable description (also `what()`).
class Error : public std::exception {
public:
    Error(std::string domain, std::int64_t code, std::string description)
        : domain_(std::move(domain)), code_(code), description_(std::move(description)) {}

    const std::string& domain() const noexcept { return domain_; }
    std::int64_t code() const noexcept { return code_; }
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const Error& other) const {
        return domain_ == other.domain_ && code_ == other.code_ && description_ == other.description_;
    }

private:
    std::string domain_;
    std::int64_t code_;
    std::string description_;
};

/// Thrown by work that stops because its task was cancelled.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

}  // namespace core
