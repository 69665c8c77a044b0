/*
 * Holds the chrome rules and converts a chrome to and from its stored JSON. Enum values travel as
 * raw strings, and badge and source as either a bare string or an object with one telling key.
 * Writing produces a single form, while reading accepts several and finishes in the constructor,
 * so a chrome read from JSON obeys the same inline-result rule as one built in code. Required
 * members raise an error when absent; the optional ones fall back to defaults.
 */
#include "Core/Actions/ActionChrome.hpp"

namespace core {

ActionChrome::ActionChrome(Fields fields) : fields_(std::move(fields)) {
    // An inline result needs some output to show. Stored JSON with "isInlineResult" true and no
    // "outputKind" therefore becomes `text` here, and is written back with "outputKind" present.
    if (fields_.isInlineResult && fields_.outputKind == ExtensionOutputKind::none) {
        fields_.outputKind = ExtensionOutputKind::text;
    }
}

std::string_view toRaw(ActionChrome::RowStyle style) {
    switch (style) {
        case ActionChrome::RowStyle::standard:
            return "standard";
        case ActionChrome::RowStyle::actionGroup:
            return "actionGroup";
    }
    // Reached only for a value outside the enumerators; the switch has no default case, which lets
    // a compiler warn when a new style is not handled.
    return "standard";
}

template <>
std::optional<ActionChrome::RowStyle> fromRaw<ActionChrome::RowStyle>(std::string_view raw) {
    if (raw == "standard") return ActionChrome::RowStyle::standard;
    if (raw == "actionGroup") return ActionChrome::RowStyle::actionGroup;
    // The comparison is exact and case-sensitive; requiredRaw turns this empty answer into an
    // error.
    return std::nullopt;
}

std::string_view toRaw(ActionChrome::PopupBehavior behavior) {
    switch (behavior) {
        case ActionChrome::PopupBehavior::perform:
            return "perform";
        case ActionChrome::PopupBehavior::showSubActions:
            return "showSubActions";
        case ActionChrome::PopupBehavior::provideCompletions:
            return "provideCompletions";
    }
    return "perform";
}

template <>
std::optional<ActionChrome::PopupBehavior> fromRaw<ActionChrome::PopupBehavior>(std::string_view raw) {
    // Matching against toRaw keeps both directions in step, but a new behaviour must be added to
    // this list as well, or its stored name will not be read back.
    for (auto behavior : {ActionChrome::PopupBehavior::perform, ActionChrome::PopupBehavior::showSubActions,
                          ActionChrome::PopupBehavior::provideCompletions}) {
        if (toRaw(behavior) == raw) return behavior;
    }
    return std::nullopt;
}

}  // namespace core

namespace core {
namespace {

// Marks a package in the plain string form: "extensionPkg:tools" names the package "tools". Badges
// and sources share it.
constexpr std::string_view kExtensionPrefix = "extensionPkg:";

Error decodingError(const std::string& description) { return Error(json::kErrorDomain, 4, description); }

json::Json badgeJson(const ActionChrome::Badge& badge) {
    struct Visitor {
        json::Json operator()(const ActionChrome::Badge::None&) const { return "none"; }
        json::Json operator()(const ActionChrome::Badge::Script&) const { return "script"; }
        json::Json operator()(const ActionChrome::Badge::Url&) const { return "url"; }
        json::Json operator()(const ActionChrome::Badge::Custom&) const { return "custom"; }
        json::Json operator()(const ActionChrome::Badge::ExtensionPkg& pkg) const {
            // The label sits one level down, as in {"extensionPkg": {"_0": "Tools"}};
            // badgeFromJson looks for exactly these keys.
            return {{"extensionPkg", {{"_0", pkg.label}}}};
        }
    };
    return std::visit(Visitor{}, badge.value);
}

ActionChrome::Badge badgeFromJson(const json::Json& value) {
    using Badge = ActionChrome::Badge;
    // The fixed words are tested first, so a package whose label is "url" can only be told apart
    // in the prefixed or the object form.
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text == "none") return Badge::none();
        if (text == "script") return Badge::script();
        if (text == "url") return Badge::url();
        if (text == "custom") return Badge::custom();
        if (text.starts_with(kExtensionPrefix))
            return Badge::extensionPkg(text.substr(kExtensionPrefix.size()));
        // Any other string is taken as a package label, so "Tools" and "extensionPkg:Tools" give
        // the same badge.
        return Badge::extensionPkg(text);
    }
    if (!value.is_object()) throw json::typeMismatch("badge", "a string or an object");
    // Only the presence of a key counts, not its value, and the first one found in this order
    // wins: an object with both "none" and "url" gives no badge.
    if (value.contains("none")) return Badge::none();
    if (value.contains("script")) return Badge::script();
    if (value.contains("url")) return Badge::url();
    if (value.contains("custom")) return Badge::custom();
    if (value.contains("extensionPkg")) {
        const json::Json& payload = value.at("extensionPkg");
        if (payload.is_object()) {
            // An object payload must carry a string label. Otherwise reading fails, unlike an
            // unknown key, which ends in the empty badge below.
            if (payload.contains("_0") && payload.at("_0").is_string())
                return Badge::extensionPkg(payload.at("_0").get<std::string>());
            throw decodingError("The extension badge has no label.");
        }
        if (payload.is_string()) return Badge::extensionPkg(payload.get<std::string>());
    }
    // Objects with no known key end here, as does a package payload that is neither an object nor
    // a string.
    return Badge::none();
}

json::Json sourceJson(const ActionChrome::Source& source) {
    struct Visitor {
        json::Json operator()(const ActionChrome::Source::Builtin&) const { return "builtin"; }
        json::Json operator()(const ActionChrome::Source::Custom&) const { return "custom"; }
        json::Json operator()(const ActionChrome::Source::ExtensionPkg& pkg) const {
            // The key is "packageID" here, where a badge uses "_0"; sourceFromJson accepts both.
            return {{"extensionPkg", {{"packageID", pkg.packageID}}}};
        }
        json::Json operator()(const ActionChrome::Source::AI&) const { return "ai"; }
    };
    return std::visit(Visitor{}, source.value);
}

ActionChrome::Source sourceFromJson(const json::Json& value) {
    using Source = ActionChrome::Source;
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text == "builtin") return Source::builtin();
        if (text == "custom") return Source::custom();
        if (text == "ai") return Source::ai();
        if (text.starts_with(kExtensionPrefix))
            return Source::extensionPkg(text.substr(kExtensionPrefix.size()));
        // An unknown word is read as a package id, not as an error, so a misspelt "builtin"
        // becomes an extension source.
        return Source::extensionPkg(text);
    }
    if (!value.is_object()) throw json::typeMismatch("source", "a string or an object");
    if (value.contains("builtin")) return Source::builtin();
    if (value.contains("custom")) return Source::custom();
    if (value.contains("ai")) return Source::ai();
    if (value.contains("extensionPkg")) {
        const json::Json& payload = value.at("extensionPkg");
        if (payload.is_object()) {
            // "packageID" is tried before "_0", so it wins when both hold strings. With neither,
            // the source falls back to built-in, where a badge would throw.
            for (const char* key : {"packageID", "_0"}) {
                if (payload.contains(key) && payload.at(key).is_string())
                    return Source::extensionPkg(payload.at(key).get<std::string>());
            }
            return Source::builtin();
        }
        if (payload.is_string()) return Source::extensionPkg(payload.get<std::string>());
    }
    return Source::builtin();
}

template <typename E>
E requiredRaw(const json::Json& object, std::string_view key) {
    // Two checks in turn: the member must be a string, then the string must name a value of E. The
    // error quotes both the value and the key.
    const auto raw = json::required<std::string>(object, key);
    const auto value = fromRaw<E>(raw);
    if (!value) throw decodingError("Unknown value \"" + raw + "\" for \"" + std::string(key) + "\".");
    return *value;
}

// Returns the member untyped, because badge and source may be a string or an object. The reference
// points into `object` and lives no longer than it does.
const json::Json& requiredMember(const json::Json& object, const char* key) {
    if (!json::has(object, key))
        throw Error(json::kErrorDomain, 2, "Missing value for key \"" + std::string(key) + "\".");
    return object.at(key);
}

}  // namespace

json::Json ActionChrome::toJson() const {
    json::Json object = json::Json::object();
    object["badge"] = badgeJson(fields_.badge);
    object["rowStyle"] = std::string(toRaw(fields_.rowStyle));
    object["popupBehavior"] = std::string(toRaw(fields_.popupBehavior));
    object["source"] = sourceJson(fields_.source);
    object["requiresLiveSelection"] = fields_.requiresLiveSelection;
    object["launchesAI"] = fields_.launchesAI;
    object["showsLoading"] = fields_.showsLoading;
    json::setOptional(object, "loadingMessage", fields_.loadingMessage);
    object["isInlineResult"] = fields_.isInlineResult;
    // Left out for `none`, which is also what fromJson assumes when the key is absent, so the
    // value survives a round trip.
    if (fields_.outputKind != ExtensionOutputKind::none)
        object["outputKind"] = std::string(toRaw(fields_.outputKind));
    if (fields_.recommendedResult)
        object["recommendedResult"] = std::string(toRaw(*fields_.recommendedResult));
    return object;
}

ActionChrome ActionChrome::fromJson(const json::Json& object) {
    // Called for its check alone; the members are read from `object` itself.
    json::asObject(object, "chrome");
    Fields fields;
    fields.badge = badgeFromJson(requiredMember(object, "badge"));
    fields.rowStyle = requiredRaw<RowStyle>(object, "rowStyle");
    fields.popupBehavior = requiredRaw<PopupBehavior>(object, "popupBehavior");
    fields.source = sourceFromJson(requiredMember(object, "source"));
    fields.requiresLiveSelection = json::required<bool>(object, "requiresLiveSelection");
    fields.launchesAI = json::required<bool>(object, "launchesAI");
    fields.showsLoading = json::required<bool>(object, "showsLoading");
    fields.loadingMessage = json::optional<std::string>(object, "loadingMessage");
    fields.isInlineResult = json::optional<bool>(object, "isInlineResult").value_or(false);
    // An unknown kind becomes `none` instead of failing the whole chrome, and the constructor may
    // still raise it to `text` for an inline result.
    if (const auto kind = json::lenient<std::string>(object, "outputKind")) {
        fields.outputKind = fromRaw<ExtensionOutputKind>(*kind).value_or(ExtensionOutputKind::none);
    }
    if (const auto recommended = json::lenient<std::string>(object, "recommendedResult")) {
        // fromRaw already returns an optional, so an unknown recommendation simply leaves the
        // field empty.
        fields.recommendedResult = fromRaw<ExtensionResultDelivery>(*recommended);
    }
    return ActionChrome(std::move(fields));
}

}  // namespace core
