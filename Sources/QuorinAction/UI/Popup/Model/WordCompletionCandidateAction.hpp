#pragma once

#include <string>

#include "Core/Actions/Action.hpp"

namespace app {

/// The action that stands for a completion word under the pointer: performing it pastes the
/// word, the same as a click on it.
class WordCompletionCandidateAction final : public core::Action {
public:
    explicit WordCompletionCandidateAction(std::string word) : word_(std::move(word)) {}

    const std::string& word() const { return word_; }

    std::string id() const override { return "builtin.completion." + word_; }
    std::string title() const override { return word_; }
    core::ActionIcon icon() const override { return core::ActionIcon::text(word_); }
    core::ActionChrome chrome() const override { return core::ActionChrome({.requiresLiveSelection = true}); }
    bool isEnabled(const core::ActionContext&) const override { return true; }
    core::ActionResult perform(const core::ActionContext&) const override { return core::result::Paste{word_}; }

private:
    std::string word_;
};

}  // namespace app
