#pragma once

#include <array>
#include <chrono>
#include <concepts>
#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Core/System/RawEnum.hpp"

namespace core {

/// Severity levels, in severity order.
enum class LogLevel { debug, info, notice, warning, error, fault };

inline constexpr std::array<LogLevel, 6> kAllLogLevels = {LogLevel::debug,   LogLevel::info,  LogLevel::notice,
                                                          LogLevel::warning, LogLevel::error, LogLevel::fault};
std::string_view toRaw(LogLevel level);
template <>
std::optional<LogLevel> fromRaw<LogLevel>(std::string_view raw);
/// The same as the raw value.
inline std::string_view displayName(LogLevel level) { return toRaw(level); }

/// The unified-log type a level is written with.
enum class OSLogType { debug, info, defaultType, error, fault };
OSLogType osLogType(LogLevel level);

enum class LogPrivacy { publicValue, privateValue, automatic };

/// A value marked for writing in clear: `core::pub(fileName)`.
template <typename T>
struct PublicValue {
    const T& value;
};
template <typename T>
PublicValue<T> pub(const T& value) {
    return PublicValue<T>{value};
}

namespace logdetail {

template <typename T>
concept HasDescription = requires(const T& v) {
    { v.description() } -> std::convertible_to<std::string>;
};
template <typename T>
concept HasToRaw = requires(const T& v) {
    { toRaw(v) } -> std::convertible_to<std::string_view>;
};

/// The default textual description of a value, independent of the process locale.
template <typename T>
std::string describe(const T& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_arithmetic_v<V>) {
        char buffer[64];
        auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, ptr);
    } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
        return std::string(std::string_view(value));
    } else if constexpr (std::is_same_v<V, std::filesystem::path>) {
        return value.string();
    } else if constexpr (HasToRaw<V>) {
        return std::string(toRaw(value));
    } else if constexpr (HasDescription<V>) {
        return value.description();
    } else {
        static_assert(sizeof(V) == 0, "no textual description for this type");
    }
}

template <typename T>
struct IsPublic : std::false_type {};
template <typename T>
struct IsPublic<PublicValue<T>> : std::true_type {};

// Counts "{}" placeholders at compile time.
consteval std::size_t countPlaceholders(std::string_view format) {
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < format.size(); ++i) {
        if (format[i] == '{' && format[i + 1] == '}') {
            ++count;
            ++i;
        }
    }
    return count;
}

}  // namespace logdetail

/// A message format: a string literal whose "{}" placeholders take the arguments in order.
/// The count of placeholders is checked at compile time.
template <typename... Args>
struct LogFormat {
    template <std::size_t N>
    consteval LogFormat(const char (&literal)[N]) : text(literal, N - 1) {
        if (logdetail::countPlaceholders(text) != sizeof...(Args)) {
            throw "log format: the number of {} placeholders differs from the number of arguments";
        }
    }
    std::string_view text;
};

/// A finished log message. Values are redacted while the message is built: a value is written
/// in clear only when passed as `core::pub(value)`; any other value is written "<private>".
class LogMessage {
public:
    /// The piecewise builder of a message.
    class StringInterpolation {
    public:
        StringInterpolation(std::size_t literalCapacity, std::size_t interpolationCount) {
            buffer.reserve(literalCapacity + 16 * interpolationCount);
        }
        void appendLiteral(std::string_view literal) { buffer += literal; }
        /// Without a privacy a value is never converted: "<private>".
        template <typename T>
        void appendInterpolation(const T&) {
            buffer += "<private>";
        }
        template <typename T>
        void appendInterpolation(const T& value, LogPrivacy privacy) {
            buffer += privacy == LogPrivacy::publicValue ? logdetail::describe(value) : std::string("<private>");
        }

        std::string buffer;
    };

    template <typename... Args>
    LogMessage(LogFormat<std::type_identity_t<Args>...> format, const Args&... args) {
        StringInterpolation builder(format.text.size(), sizeof...(Args));
        std::string_view rest = format.text;
        auto appendNext = [&](const auto& arg) {
            const auto at = rest.find("{}");
            builder.appendLiteral(rest.substr(0, at));
            rest.remove_prefix(at + 2);
            using A = std::remove_cvref_t<decltype(arg)>;
            if constexpr (logdetail::IsPublic<A>::value) {
                builder.appendInterpolation(arg.value, LogPrivacy::publicValue);
            } else {
                builder.appendInterpolation(arg);
            }
        };
        (appendNext(args), ...);
        (void)appendNext;
        builder.appendLiteral(rest);
        stringValue_ = std::move(builder.buffer);
    }
    explicit LogMessage(StringInterpolation built) : stringValue_(std::move(built.buffer)) {}

    /// A message from text that is already safe to write (for forwarding finished records).
    static LogMessage withStringValue(std::string value) { return LogMessage(std::move(value), 0); }

    const std::string& stringValue() const { return stringValue_; }
    const std::string& description() const { return stringValue_; }

private:
    LogMessage(std::string value, int) : stringValue_(std::move(value)) {}
    std::string stringValue_;
};

/// A receiver of log records. Called synchronously on the logging thread, outside any lock of
/// the log, so implementations must be safe to call from any thread.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void record(std::chrono::system_clock::time_point date, const std::string& category, LogLevel level,
                        const std::string& message) = 0;
};

/// One named channel. Writes to the journal (when one runs) and hands every message, whatever
/// its level, to every registered sink.
class LogChannel {
public:
    explicit LogChannel(std::string category) : category_(std::move(category)) {}

    const std::string& category() const { return category_; }

    void log(LogLevel level, const LogMessage& message) const;

    template <typename... Args>
    void debug(LogFormat<std::type_identity_t<Args>...> format, const Args&... args) const {
        log(LogLevel::debug, LogMessage(format, args...));
    }
    template <typename... Args>
    void info(LogFormat<std::type_identity_t<Args>...> format, const Args&... args) const {
        log(LogLevel::info, LogMessage(format, args...));
    }
    template <typename... Args>
    void notice(LogFormat<std::type_identity_t<Args>...> format, const Args&... args) const {
        log(LogLevel::notice, LogMessage(format, args...));
    }
    template <typename... Args>
    void warning(LogFormat<std::type_identity_t<Args>...> format, const Args&... args) const {
        log(LogLevel::warning, LogMessage(format, args...));
    }
    template <typename... Args>
    void error(LogFormat<std::type_identity_t<Args>...> format, const Args&... args) const {
        log(LogLevel::error, LogMessage(format, args...));
    }
    template <typename... Args>
    void fault(LogFormat<std::type_identity_t<Args>...> format, const Args&... args) const {
        log(LogLevel::fault, LogMessage(format, args...));
    }

private:
    std::string category_;
};

/// The fixed channels and the registry of sinks.
class Log {
public:
    Log() = delete;

    static constexpr const char* subsystem = "com.marwenhale.quorin.action";

    static const LogChannel& settings();
    static const LogChannel& presentation();
    static const LogChannel& chrome();
    static const LogChannel& factory();
    static const LogChannel& coordinator();
    static const LogChannel& resultHandler();
    static const LogChannel& shell();
    static const LogChannel& js();
    static const LogChannel& selection();
    static const LogChannel& extensions();
    static const LogChannel& ai();
    static const LogChannel& permissions();
    static const LogChannel& icons();
    static const LogChannel& updates();

    /// Sinks stay registered until `removeAllSinks`; no duplicate check.
    static void addSink(std::shared_ptr<LogSink> sink);
    static void removeAllSinks();
    /// Passes one record to every sink without writing to the journal.
    static void record(std::chrono::system_clock::time_point date, const std::string& category, LogLevel level,
                       const std::string& message);
    /// Writes one journal record made of `fields` ("NAME=value"); nothing where no journal runs.
    /// The journal's library is loaded with the process's first record.
    static void writeToJournal(const std::vector<std::string>& fields);
};

}  // namespace core
