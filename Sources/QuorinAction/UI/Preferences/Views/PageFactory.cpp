#include "QuorinAction/UI/Preferences/Views/PageFactory.hpp"

#include "Core/System/Overloaded.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/About/AboutPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Appearance/AppearancePage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/IconPickerPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/General/GeneralPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ActionsPageAssembly.hpp"
#include "QuorinAction/UI/Preferences/Views/SettingsPlaceholderPage.hpp"

namespace app {

QWidget* PageFactory::make(const SettingsPage& page) const {
    using P = SettingsPage;
    // Every page shows its placeholder until its own view lands here.
    const auto placeholder = [&page](const auto&) -> QWidget* { return new SettingsPlaceholderPage(page); };
    return std::visit(core::Overloaded{
                          [&](const P::General&) -> QWidget* { return new GeneralPage(services, router); },
                          [&](const P::Appearance&) -> QWidget* { return new AppearancePage(services); },
                          [&](const P::Customize& c) { return services.catalogue ? makeActionsPage(services, router, root) : placeholder(c); },
                          [&](const P::Shortcuts& c) { return placeholder(c); },
                          [&](const P::AppRules& c) { return placeholder(c); },
                          [&](const P::About&) -> QWidget* { return new AboutPage(services, router); },
                          [&](const P::AI& c) { return placeholder(c); },
                          [&](const P::ExtensionPackage& c) { return placeholder(c); },
                          [&](const P::BuiltinAction& c) { return placeholder(c); },
                          [&](const P::CustomActions& c) { return placeholder(c); },
                          [&](const P::Action& c) { return placeholder(c); },
                          [&](const P::NewCustomAction& c) { return placeholder(c); },
                          [&](const P::NewGroup& c) { return placeholder(c); },
                          [&](const P::IconPicker&) -> QWidget* { return IconPickerPage::make(services, router); },
                          [&](const P::AIPreset& c) { return placeholder(c); },
                          [&](const P::AINewPreset& c) { return placeholder(c); },
                          [&](const P::AddApplication& c) { return placeholder(c); },
                      },
                      page.value);
}

}  // namespace app
