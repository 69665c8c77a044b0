#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace app {

/// One page the Settings window can show. Each case is a small struct carrying its fixed facts
/// (`number`, the discriminator hashing feeds in; `title`, the English key of its static title
/// or none when the payload names the page; `symbol`; `sidebar`), so a case added without them
/// breaks the build at every visit. Equality is structural.
struct SettingsPage {
    struct General {
        static constexpr std::size_t number = 0;
        static constexpr const char* title = "General";
        static constexpr const char* symbol = "gearshape.fill";
        static constexpr bool sidebar = true;
        bool operator==(const General&) const = default;
    };
    struct Appearance {  // titled "Customize"
        static constexpr std::size_t number = 1;
        static constexpr const char* title = "Customize";
        static constexpr const char* symbol = "slider.horizontal.3";
        static constexpr bool sidebar = true;
        bool operator==(const Appearance&) const = default;
    };
    struct Customize {  // the list of all actions, titled "Actions"
        static constexpr std::size_t number = 2;
        static constexpr const char* title = "Actions";
        static constexpr const char* symbol = "square.stack.3d.up.fill";
        static constexpr bool sidebar = true;
        bool operator==(const Customize&) const = default;
    };
    struct Shortcuts {
        static constexpr std::size_t number = 3;
        static constexpr const char* title = "Shortcuts";
        static constexpr const char* symbol = "command";
        static constexpr bool sidebar = true;
        bool operator==(const Shortcuts&) const = default;
    };
    struct AppRules {
        static constexpr std::size_t number = 4;
        static constexpr const char* title = "App Rules";
        static constexpr const char* symbol = "shield.checkered";
        static constexpr bool sidebar = true;
        bool operator==(const AppRules&) const = default;
    };
    struct About {
        static constexpr std::size_t number = 5;
        static constexpr const char* title = "About";
        static constexpr const char* symbol = "info.circle.fill";
        static constexpr bool sidebar = true;
        bool operator==(const About&) const = default;
    };
    struct AI {
        static constexpr std::size_t number = 6;
        static constexpr const char* title = "AI";
        static constexpr const char* symbol = "sparkle";
        static constexpr bool sidebar = true;
        bool operator==(const AI&) const = default;
    };
    struct ExtensionPackage {
        static constexpr std::size_t number = 7;
        static constexpr const char* title = nullptr;
        static constexpr const char* symbol = "puzzlepiece.extension.fill";
        static constexpr bool sidebar = true;
        std::string id;  // the package id
        bool operator==(const ExtensionPackage&) const = default;
    };
    struct BuiltinAction {
        static constexpr std::size_t number = 8;
        static constexpr const char* title = nullptr;
        static constexpr const char* symbol = "bolt.fill";
        static constexpr bool sidebar = true;
        std::string id;  // the action id
        bool operator==(const BuiltinAction&) const = default;
    };
    struct CustomActions {
        static constexpr std::size_t number = 9;
        static constexpr const char* title = "Custom Actions";
        static constexpr const char* symbol = "plus";
        static constexpr bool sidebar = true;
        bool operator==(const CustomActions&) const = default;
    };
    struct Action {  // one action's editor
        static constexpr std::size_t number = 10;
        static constexpr const char* title = nullptr;
        static constexpr const char* symbol = "slider.horizontal.3";
        static constexpr bool sidebar = false;
        std::string id;  // the action id
        bool operator==(const Action&) const = default;
    };
    struct NewCustomAction {
        static constexpr std::size_t number = 11;
        static constexpr const char* title = "New Custom Action";
        static constexpr const char* symbol = "plus.circle.fill";
        static constexpr bool sidebar = false;
        std::optional<std::string> kind;
        bool operator==(const NewCustomAction&) const = default;
    };
    struct NewGroup {
        static constexpr std::size_t number = 12;
        static constexpr const char* title = "New Group";
        static constexpr const char* symbol = "folder.fill.badge.plus";
        static constexpr bool sidebar = false;
        std::vector<std::string> memberIDs;  // not part of the page's id
        bool operator==(const NewGroup&) const = default;
    };
    struct IconPicker {
        static constexpr std::size_t number = 13;
        static constexpr const char* title = "Choose Icon";
        static constexpr const char* symbol = "photo.on.rectangle";
        static constexpr bool sidebar = false;
        std::int64_t token = 0;  // one per opening of the picker
        bool operator==(const IconPicker&) const = default;
    };
    struct AIPreset {
        static constexpr std::size_t number = 14;
        static constexpr const char* title = nullptr;
        static constexpr const char* symbol = "text.bubble.fill";
        static constexpr bool sidebar = false;
        std::string id;  // the preset id
        bool operator==(const AIPreset&) const = default;
    };
    struct AINewPreset {
        static constexpr std::size_t number = 15;
        static constexpr const char* title = "New AI Action";
        static constexpr const char* symbol = "text.bubble.fill";
        static constexpr bool sidebar = false;
        bool operator==(const AINewPreset&) const = default;
    };
    struct AddApplication {
        static constexpr std::size_t number = 16;
        static constexpr const char* title = "Add Application";
        static constexpr const char* symbol = "app.badge.checkmark";
        static constexpr bool sidebar = false;
        bool operator==(const AddApplication&) const = default;
    };

    using Value = std::variant<General, Appearance, Customize, Shortcuts, AppRules, About, AI, ExtensionPackage,
                               BuiltinAction, CustomActions, Action, NewCustomAction, NewGroup, IconPicker, AIPreset,
                               AINewPreset, AddApplication>;
    Value value;

    static SettingsPage general() { return {General{}}; }
    static SettingsPage appearance() { return {Appearance{}}; }
    static SettingsPage customize() { return {Customize{}}; }
    static SettingsPage shortcuts() { return {Shortcuts{}}; }
    static SettingsPage appRules() { return {AppRules{}}; }
    static SettingsPage about() { return {About{}}; }
    static SettingsPage ai() { return {AI{}}; }
    static SettingsPage extensionPackage(std::string id) { return {ExtensionPackage{std::move(id)}}; }
    static SettingsPage builtinAction(std::string id) { return {BuiltinAction{std::move(id)}}; }
    static SettingsPage customActions() { return {CustomActions{}}; }
    static SettingsPage action(std::string id) { return {Action{std::move(id)}}; }
    static SettingsPage newCustomAction(std::optional<std::string> kind) { return {NewCustomAction{std::move(kind)}}; }
    static SettingsPage newGroup(std::vector<std::string> memberIDs) { return {NewGroup{std::move(memberIDs)}}; }
    static SettingsPage iconPicker(std::int64_t token) { return {IconPicker{token}}; }
    static SettingsPage aiPreset(std::string id) { return {AIPreset{std::move(id)}}; }
    static SettingsPage aiNewPreset() { return {AINewPreset{}}; }
    static SettingsPage addApplication() { return {AddApplication{}}; }

    /// The top-level pages of the sidebar's system group, in order: general, appearance,
    /// customize, appRules, about.
    static const std::vector<SettingsPage>& systemPages();

    /// The page's declaration number (0 for general ... 16 for addApplication).
    std::size_t caseNumber() const;
    /// The page's identity among the pages of one path: "builtin:" + id, "newGroup" (members
    /// left out), "iconPicker:" + token, ...
    std::string id() const;
    /// The localized title of a page whose title does not depend on its payload.
    std::optional<std::string> staticTitle() const;
    std::string_view systemImage() const;
    bool isSidebarPage() const;
    /// The words the sidebar search matches, built anew on each call; the AI page lists
    /// "apple intelligence" only while the on-device model can be used.
    std::vector<std::string> searchKeywords() const;
    std::vector<std::string> searchKeywords(bool onDeviceModelSupported) const;

    template <typename Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }

    bool operator==(const SettingsPage&) const = default;
};

using SettingsPath = std::vector<SettingsPage>;

}  // namespace app

/// Feeds the case number, then the payload: a string as a string, the optional kind as a
/// presence flag followed by the string, the member list as its count followed by each id, the
/// token as an integer.
template <>
struct std::hash<app::SettingsPage> {
    std::size_t operator()(const app::SettingsPage& page) const noexcept;
};
