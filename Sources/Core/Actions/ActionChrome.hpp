#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Core/Actions/ExtensionOutputKind.hpp"
#include "Core/Actions/ExtensionResultDelivery.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/RawEnum.hpp"

namespace core {

/// How an action's row looks and behaves in the bar. Not changed after construction; the
/// default value is the chrome of an action that supplies none.
class ActionChrome {
  public:
    /// The badge drawn on the row.
    struct Badge {
        struct None {
            bool operator==(const None&) const = default;
        };
        struct Script {
            bool operator==(const Script&) const = default;
        };
        struct Url {
            bool operator==(const Url&) const = default;
        };
        struct Custom {
            bool operator==(const Custom&) const = default;
        };
        /// Names the extension package.
        struct ExtensionPkg {
            std::string label;
            bool operator==(const ExtensionPkg&) const = default;
        };

        std::variant<None, Script, Url, Custom, ExtensionPkg> value;

        static Badge none() { return {None{}}; }
        static Badge script() { return {Script{}}; }
        static Badge url() { return {Url{}}; }
        static Badge custom() { return {Custom{}}; }
        static Badge extensionPkg(std::string label) { return {ExtensionPkg{std::move(label)}}; }

        bool operator==(const Badge&) const = default;
    };

    enum class RowStyle { standard, actionGroup };

    /// What a click on the action does.
    enum class PopupBehavior {
        perform,             // runs the action
        showSubActions,      // opens the group's sub-bar
        provideCompletions,  // offers word completions
    };

    /// Where the action comes from.
    struct Source {
        struct Builtin {
            bool operator==(const Builtin&) const = default;
        };
        struct Custom {
            bool operator==(const Custom&) const = default;
        };
        struct ExtensionPkg {
            std::string packageID;
            bool operator==(const ExtensionPkg&) const = default;
        };
        struct AI {
            bool operator==(const AI&) const = default;
        };

        std::variant<Builtin, Custom, ExtensionPkg, AI> value;

        static Source builtin() { return {Builtin{}}; }
        static Source custom() { return {Custom{}}; }
        static Source extensionPkg(std::string packageID) { return {ExtensionPkg{std::move(packageID)}}; }
        static Source ai() { return {AI{}}; }

        bool operator==(const Source&) const = default;
    };

    /// The eleven values a chrome is built from; `ActionChrome({.source = ..., .outputKind = ...})`.
    struct Fields {
        Badge badge = Badge::none();
        RowStyle rowStyle = RowStyle::standard;
        PopupBehavior popupBehavior = PopupBehavior::perform;
        Source source = Source::builtin();
        bool requiresLiveSelection = false;  // needs a live selection in the source application
        bool launchesAI = false;
        bool showsLoading = false;
        std::optional<std::string> loadingMessage = std::nullopt;
        bool isInlineResult = false;  // the result is computed ahead and shown inline in the bar
        ExtensionOutputKind outputKind = ExtensionOutputKind::none;
        std::optional<ExtensionResultDelivery> recommendedResult =
            std::nullopt;  // the author's recommendation

        bool operator==(const Fields&) const = default;
    };

    ActionChrome() = default;
    /// Stores the fields as given, except that an inline result with output kind `none` is
    /// stored as output kind `text`.
    explicit ActionChrome(Fields fields);

    const Badge& badge() const { return fields_.badge; }
    RowStyle rowStyle() const { return fields_.rowStyle; }
    PopupBehavior popupBehavior() const { return fields_.popupBehavior; }
    const Source& source() const { return fields_.source; }
    bool requiresLiveSelection() const { return fields_.requiresLiveSelection; }
    bool launchesAI() const { return fields_.launchesAI; }
    bool showsLoading() const { return fields_.showsLoading; }
    const std::optional<std::string>& loadingMessage() const { return fields_.loadingMessage; }
    bool isInlineResult() const { return fields_.isInlineResult; }
    ExtensionOutputKind outputKind() const { return fields_.outputKind; }
    std::optional<ExtensionResultDelivery> recommendedResult() const { return fields_.recommendedResult; }
    const Fields& fields() const { return fields_; }

    /// The stored form: every field by name; "loadingMessage" and "recommendedResult" only when
    /// present, "outputKind" only when it is not `none`.
    json::Json toJson() const;
    /// Reads the stored form leniently where older and hand-written forms differ (badge and
    /// source as strings or objects, unknown output kinds and recommendations). Throws
    /// core::Error when a required member is missing or mistyped, a row style or popup
    /// behaviour is unknown, or a badge names an extension package without a label.
    static ActionChrome fromJson(const json::Json& object);

    bool operator==(const ActionChrome&) const = default;

  private:
    Fields fields_;
};

std::string_view toRaw(ActionChrome::RowStyle style);
template <>
std::optional<ActionChrome::RowStyle> fromRaw<ActionChrome::RowStyle>(std::string_view raw);
std::string_view toRaw(ActionChrome::PopupBehavior behavior);
template <>
std::optional<ActionChrome::PopupBehavior> fromRaw<ActionChrome::PopupBehavior>(std::string_view raw);

}  // namespace core
