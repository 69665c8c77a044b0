/*
 * Turns a settings page value into the widget that shows it, by visiting the value's variant with
 * one lambda per kind of page. A lambda whose view depends on an optional service tests that
 * service first and falls back to a placeholder page when it is absent. Some kinds are passed to
 * helper functions that may decline with null, which leads to the next candidate or to the
 * placeholder. The pages constructed here get no parent, so the caller has to adopt the result.
 */
#include "QuorinAction/UI/Preferences/Views/PageFactory.hpp"

#include "Core/System/Overloaded.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesRoot.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/AI/AIPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/AI/AIPresetPages.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/ActionEditor/ActionEditorPageAssembly.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Actions/ActionsPageAssembly.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/About/AboutPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/AddApplication/AddApplicationPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/AppRules/AppRulesPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Appearance/AppearancePage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/CustomActions/AICustomActionBuilderCard.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/CustomActions/CustomActionsPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/IconPickerPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/ExtensionPackage/ExtensionPackagePage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/General/GeneralPage.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/GroupEditor/GroupPagesAssembly.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/NewCustomAction/NewCustomActionPage.hpp"
#include "QuorinAction/UI/Preferences/Views/SettingsPlaceholderPage.hpp"

namespace app {

// Dispatches on the kind held in page.value and returns a newly made widget on each call, with no
// cache. std::visit needs one common return type, so the lambdas that create a concrete page class
// declare QWidget* explicitly. The placeholder helper captures the page by reference, which is
// enough because it runs only during this call.
QWidget* PageFactory::make(const SettingsPage& page) const {
    using P = SettingsPage;
    // Every page shows its placeholder until its own view lands here.
    const auto placeholder = [&page](const auto&) -> QWidget* { return new SettingsPlaceholderPage(page); };
    return std::visit(core::Overloaded{
                          [&](const P::General&) -> QWidget* { return new GeneralPage(services, router); },
                          [&](const P::Appearance&) -> QWidget* { return new AppearancePage(services); },
                          [&](const P::Customize& c) { return services.catalogue ? makeActionsPage(services, router, root) : placeholder(c); },
                          [&](const P::Shortcuts& c) { return placeholder(c); },
                          [&](const P::AppRules& c) -> QWidget* {
                              // The page takes this service by reference, so the pointer must be
                              // tested before it is dereferenced on the next line.
                              if (!services.packagesAndRules) return placeholder(c);
                              return new AppRulesPage(*services.packagesAndRules, router, DesktopAppearance::shared());
                          },
                          [&](const P::About&) -> QWidget* { return new AboutPage(services, router); },
                          [&](const P::AI& c) -> QWidget* {
                              // The AI page receives the whole services bundle, yet it is built
                              // only when the AI service is present.
                              if (!services.ai) return placeholder(c);
                              return new AIPage(services, router, DesktopAppearance::shared());
                          },
                          [&](const P::ExtensionPackage& c) -> QWidget* {
                              // Both services are required: the first is dereferenced below, while
                              // the catalogue is only passed on inside the services bundle.
                              if (!services.packagesAndRules || !services.catalogue) return placeholder(c);
                              // Bundles what the page needs for its switches: bindings to the
                              // root's disabled actions and disabled packages, and a way to hear
                              // of changes. Since the state stays in the root, it does not end
                              // with the page.
                              ExtensionPackagePage::Switches switches{
                                  root.disabledActionIDsBinding(),
                                  root.disabledPackagesBinding(),
                                  [&root = root](std::function<void()> changed) {
                                      // The root is captured by its own reference instead of
                                      // through this factory, so the callback needs the root to
                                      // live on but not the factory. The wrapper drops the
                                      // argument the subscription delivers, because the page's
                                      // callback takes none, and hands back what subscribe
                                      // returns.
                                      return root.enablement().subscribe([changed = std::move(changed)](const auto&) { changed(); });
                                  }};
                              return new ExtensionPackagePage(c.id, root.packageDetails(), std::move(switches), services,
                                                              *services.packagesAndRules, router, DesktopAppearance::shared());
                          },
                          [&](const P::BuiltinAction& c) -> QWidget* {
                              // A null editor means that no editor page was made for this id, and
                              // the placeholder takes its place.
                              auto* editor = makeActionEditorPage(services, router, root, c.id);
                              return editor ? editor : placeholder(c);
                          },
                          [&](const P::CustomActions&) -> QWidget* {
                              auto& appearance = DesktopAppearance::shared();
                              // The builder card is made first and handed to the page as an
                              // argument, so the page itself needs no access to the services here.
                              return new CustomActionsPage(router, appearance,
                                                           AICustomActionBuilderCard::make(services, router, appearance));
                          },
                          [&](const P::Action& c) -> QWidget* {
                              // The order matters: an id for which a group page is made never
                              // reaches the action editor. Only when the group helper returns null
                              // is the editor tried, and after that the placeholder.
                              if (auto* group = makeGroupEditorPage(c.id, services, router)) return group;
                              auto* editor = makeActionEditorPage(services, router, root, c.id);
                              return editor ? editor : placeholder(c);
                          },
                          [&](const P::NewCustomAction& c) -> QWidget* {
                              // Two tests are needed for each icon source: the provider may be
                              // unset, and a provider that is set may still return null. Either
                              // case ends in the placeholder below, before anything is
                              // dereferenced.
                              auto* icons = services.iconCatalogue ? services.iconCatalogue() : nullptr;
                              auto* customIcons = services.customIcons ? services.customIcons() : nullptr;
                              if (!services.packagesAndRules || !icons || !customIcons) return placeholder(c);
                              return new NewCustomActionPage(c.kind, services, *services.packagesAndRules, router, *icons,
                                                             *customIcons, DesktopAppearance::shared());
                          },
                          [&](const P::NewGroup& c) -> QWidget* {
                              // The member ids come from the page value, so the new group can
                              // start from actions chosen before the page was opened.
                              if (auto* newGroup = makeNewGroupPage(c.memberIDs, services, router)) return newGroup;
                              return placeholder(c);
                          },
                          [&](const P::IconPicker&) -> QWidget* { return IconPickerPage::make(services, router); },
                          [&](const P::AIPreset& c) -> QWidget* {
                              // An existing preset is passed by id only; the page gets the service
                              // to look it up with.
                              if (!services.ai) return placeholder(c);
                              return new AIPresetPage(*services.ai, router, c.id, DesktopAppearance::shared());
                          },
                          [&](const P::AINewPreset& c) -> QWidget* {
                              if (!services.ai) return placeholder(c);
                              return new AINewPresetPage(*services.ai, router, DesktopAppearance::shared());
                          },
                          [&](const P::AddApplication& c) -> QWidget* {
                              // Same condition as the application rules page, which depends on the
                              // same service.
                              if (!services.packagesAndRules) return placeholder(c);
                              return new AddApplicationPage(*services.packagesAndRules, router, DesktopAppearance::shared());
                          },
                      },
                      page.value);
}

}  // namespace app
