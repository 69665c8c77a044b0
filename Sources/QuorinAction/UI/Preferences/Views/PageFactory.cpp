#include "QuorinAction/UI/Preferences/Views/PageFactory.hpp"

#include "Core/System/Overloaded.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/AI/AIPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/AI/AIPresetPages.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/IconPickerPage.hpp"
#include "QuorinAction/UI/Preferences/Views/SettingsPlaceholderPage.hpp"

namespace app {

QWidget* PageFactory::make(const SettingsPage& page) const {
    using P = SettingsPage;
    // Every page shows its placeholder until its own view lands here.
    const auto placeholder = [&page](const auto&) -> QWidget* { return new SettingsPlaceholderPage(page); };
    return std::visit(core::Overloaded{
                          [&](const P::General& c) { return placeholder(c); },
                          [&](const P::Appearance& c) { return placeholder(c); },
                          [&](const P::Customize& c) { return placeholder(c); },
                          [&](const P::Shortcuts& c) { return placeholder(c); },
                          [&](const P::AppRules& c) { return placeholder(c); },
                          [&](const P::About& c) { return placeholder(c); },
                          [&](const P::AI& c) -> QWidget* {
                              if (!services.ai) return placeholder(c);
                              return new AIPage(services, router, DesktopAppearance::shared());
                          },
                          [&](const P::ExtensionPackage& c) { return placeholder(c); },
                          [&](const P::BuiltinAction& c) { return placeholder(c); },
                          [&](const P::CustomActions& c) { return placeholder(c); },
                          [&](const P::Action& c) { return placeholder(c); },
                          [&](const P::NewCustomAction& c) { return placeholder(c); },
                          [&](const P::NewGroup& c) { return placeholder(c); },
                          [&](const P::IconPicker&) -> QWidget* { return IconPickerPage::make(services, router); },
                          [&](const P::AIPreset& c) -> QWidget* {
                              if (!services.ai) return placeholder(c);
                              return new AIPresetPage(*services.ai, router, c.id, DesktopAppearance::shared());
                          },
                          [&](const P::AINewPreset& c) -> QWidget* {
                              if (!services.ai) return placeholder(c);
                              return new AINewPresetPage(*services.ai, router, DesktopAppearance::shared());
                          },
                          [&](const P::AddApplication& c) { return placeholder(c); },
                      },
                      page.value);
}

}  // namespace app
