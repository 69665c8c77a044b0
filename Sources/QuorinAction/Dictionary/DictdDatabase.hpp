#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "QuorinAction/Dictionary/DictdIndex.hpp"
#include "QuorinAction/Dictionary/DictionaryBody.hpp"

namespace app {

/// One dictd database: its index and its definitions text. Immutable once open: safe to share.
class DictdDatabase final {
public:
    /// Reads and sorts the index and opens the text. Throws `core::Error` when either cannot be
    /// read or is damaged, or when the index points past the end of the text.
    static DictdDatabase open(std::string name, const std::filesystem::path& indexFile,
                              const std::filesystem::path& bodyFile);

    const std::string& name() const { return name_; }
    const DictdIndex& index() const { return index_; }

    /// Every definition of `word` (exact matches, else those ignoring case), in the index's
    /// order, each trimmed, separated by a blank line; nothing when the database lacks it.
    /// Throws `core::Error` when the text cannot be read.
    std::optional<std::string> define(std::string_view word) const;

private:
    DictdDatabase(std::string name, DictdIndex index, DictionaryBody body)
        : name_(std::move(name)), index_(std::move(index)), body_(std::move(body)) {}

    std::string name_;
    DictdIndex index_;
    DictionaryBody body_;
};

}  // namespace app
