/*
 * Builds a notice under a fresh UUID, so two notices with equal text remain distinct. Without
 * onConfirm it is no confirmation, whatever its style says.
 */
#include "QuorinAction/UI/Preferences/Model/SettingsNotice.hpp"

#include "Core/System/UUID.hpp"

namespace app {

SettingsNotice::SettingsNotice(std::string title_, std::string message_, Style style_,
                               std::optional<std::string> confirmTitle_, std::function<void()> onConfirm_)
    : id(core::makeUUID()),
      title(std::move(title_)),
      message(std::move(message_)),
      style(style_),
      confirmTitle(std::move(confirmTitle_)),
      onConfirm(std::move(onConfirm_)) {}

}  // namespace app
