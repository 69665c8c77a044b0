#pragma once

#include <string>
#include <string_view>

#include "Core/Actions/Action.hpp"
#include "Core/Actions/ActionBindingStore.hpp"
#include "Core/Actions/ActionCustomizationManager.hpp"

namespace app {

/// The Actions page's search: a lower-cased substring of an action's shown title, its alias or
/// one of its keywords. The outline and the page's no-match test both ask it, so they agree.
class OutlineSearch final {
  public:
    /// `query` as typed; trimmed of white space and line breaks, then lower-cased.
    OutlineSearch(std::string_view query, const core::ActionCustomizationManager& customizations,
                  const core::ActionBindingStore& bindings);

    /// A blank query searches nothing: every row shows.
    bool isFiltering() const { return !query_.empty(); }
    const std::string& query() const { return query_; }
    /// Every action while not filtering.
    bool matches(const core::Action& action) const;
    /// Whether `text`, lower-cased, contains the query (a group's title).
    bool matchesText(std::string_view text) const;

    static std::string prepared(std::string_view query);

  private:
    std::string query_;
    const core::ActionCustomizationManager& customizations_;
    const core::ActionBindingStore& bindings_;
};

}  // namespace app
