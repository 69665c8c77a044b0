#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace app {

/// What a secret backend answers for one account.
struct SecretKeychainRead {
    struct Value {
        std::string text;
        bool operator==(const Value&) const = default;
    };
    /// A status in the Keychain's numbering (see the constants below).
    struct Failure {
        std::int32_t status;
        bool operator==(const Failure&) const = default;
    };
    struct NotFound {
        bool operator==(const NotFound&) const = default;
    };

    std::variant<Value, Failure, NotFound> result;

    static SecretKeychainRead value(std::string text) { return {Value{std::move(text)}}; }
    static SecretKeychainRead failure(std::int32_t status) { return {Failure{status}}; }
    static SecretKeychainRead notFound() { return {NotFound{}}; }

    bool operator==(const SecretKeychainRead&) const = default;
};

/// Status numbers of secret backends. They keep the Keychain's values, so log lines read the
/// same whichever backend wrote them.
struct SecretStatus {
    SecretStatus() = delete;
    static constexpr std::int32_t notAvailable = -25291;
    static constexpr std::int32_t noDefaultKeyring = -25307;
    static constexpr std::int32_t locked = -25308;
    static constexpr std::int32_t itemNotFound = -25300;
    static constexpr std::int32_t decode = -26275;
};

/// A place that keeps secret texts by account. Implementations serialise their own calls.
class SecretKeychain {
  public:
    virtual ~SecretKeychain() = default;

    virtual SecretKeychainRead read(const std::string& account) = 0;
    /// Whether the value is stored.
    virtual bool write(const std::string& value, const std::string& account) = 0;
    /// Whether the account is gone afterwards (also when it never existed).
    virtual bool remove(const std::string& account) = 0;
};

}  // namespace app
