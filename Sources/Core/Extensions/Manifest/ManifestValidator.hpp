#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Core/Actions/ExtensionOutputKind.hpp"
#include "Core/Actions/ExtensionResultDelivery.hpp"
#include "Core/Extensions/Manifest/ExtensionMetadata.hpp"

namespace core {

/// A problem that keeps a manifest from loading, at a path such as "manifest", "options",
/// "actions[0]" or "actions[0].subActions[1]".
struct ManifestValidationIssue {
    struct UnknownActionKind {
        std::string type;  // as written
        bool operator==(const UnknownActionKind&) const = default;
    };
    struct MissingRequiredField {
        std::string field;
        bool operator==(const MissingRequiredField&) const = default;
    };
    struct UnknownCapability {
        std::string capability;  // trimmed and lower-cased
        bool operator==(const UnknownCapability&) const = default;
    };
    struct DuplicateOptionIdentifier {
        std::string identifier;  // trimmed
        bool operator==(const DuplicateOptionIdentifier&) const = default;
    };
    struct UnsafeScriptPath {
        std::string script;  // as written
        bool operator==(const UnsafeScriptPath&) const = default;
    };
    struct SecondaryOnJavaScriptAction {
        bool operator==(const SecondaryOnJavaScriptAction&) const = default;
    };
    struct InvalidInlineAction {
        bool operator==(const InvalidInlineAction&) const = default;
    };
    struct TitleTooLong {
        std::string field;  // "name" or "title"
        bool operator==(const TitleTooLong&) const = default;
    };
    using Kind =
        std::variant<UnknownActionKind, MissingRequiredField, UnknownCapability, DuplicateOptionIdentifier,
                     UnsafeScriptPath, SecondaryOnJavaScriptAction, InvalidInlineAction, TitleTooLong>;

    Kind kind;
    std::string path;

    /// The path followed by the finding's text, for log lines.
    std::string description() const;

    bool operator==(const ManifestValidationIssue&) const = default;
};

/// A problem that is only reported; the manifest still loads.
struct ManifestValidationWarning {
    struct IncompatibleOutputResult {
        ExtensionOutputKind output;
        ExtensionResultDelivery result;
        bool operator==(const IncompatibleOutputResult&) const = default;
    };
    using Kind = std::variant<IncompatibleOutputResult>;

    Kind kind;
    std::string path;

    std::string description() const;

    bool operator==(const ManifestValidationWarning&) const = default;
};

struct ManifestValidationRecord {
    std::string schemaVersion;
    std::optional<std::string> declaredVersion = std::nullopt;  // the manifest's `version`
    std::string fingerprint;  // SHA-256 of the manifest bytes in hex; empty when none were given
    std::vector<ManifestValidationIssue> issues;
    std::vector<ManifestValidationWarning> warnings;

    bool isValid() const { return issues.empty(); }

    bool operator==(const ManifestValidationRecord&) const = default;
};

/// The capabilities a manifest may declare.
struct ManifestCapabilityGate {
    std::set<std::string> knownCapabilities;

    /// An `unknownCapability` issue at "manifest" for every declared capability (trimmed,
    /// lower-cased, repeats counted once) that is not known, in ascending order.
    std::vector<ManifestValidationIssue> validate(const ExtensionMetadata& manifest) const;

    bool operator==(const ManifestCapabilityGate&) const = default;
};

/// Checks a decoded manifest beyond what decoding enforces. Works on values only: reads nothing
/// from disk, keeps no state, and may run on any thread.
class ManifestValidator {
  public:
    /// The longest name or title a manifest may give (in Unicode scalars). What is shown is cut
    /// far shorter (displaytext::maxShownCharacters); past this the manifest is refused.
    static constexpr std::size_t maxTitleCharacters = 1000;

    ManifestValidator(std::string schemaVersion, ManifestCapabilityGate capabilityGate);

    /// Schema version "2" and no known capabilities; created once, safely, on first use.
    static const ManifestValidator& shared();

    const std::string& schemaVersion() const { return schemaVersion_; }
    const ManifestCapabilityGate& capabilityGate() const { return capabilityGate_; }

    /// Issues, warnings, the declared version and the fingerprint of `data` when given.
    ManifestValidationRecord validate(const ExtensionMetadata& manifest,
                                      std::optional<std::string_view> data) const;
    /// Capabilities, the package's options, then each action (and its sub-actions, of every kind).
    std::vector<ManifestValidationIssue> validate(const ExtensionMetadata& manifest) const;
    /// Output and result pairs that do not fit, for the manifest and each action.
    std::vector<ManifestValidationWarning> validateWarnings(const ExtensionMetadata& manifest) const;

    /// `shared().validate(manifest)` and `shared().validateWarnings(manifest)`.
    static std::vector<ManifestValidationIssue> sharedIssues(const ExtensionMetadata& manifest);
    static std::vector<ManifestValidationWarning> sharedWarnings(const ExtensionMetadata& manifest);

  private:
    void validateAction(const ExtensionActionMetadata& action, const std::string& path,
                        std::vector<ManifestValidationIssue>& issues) const;
    void validateActionWarnings(const ExtensionActionMetadata& action, const std::string& path,
                                std::optional<ExtensionOutputKind> inheritedOutput,
                                std::vector<ManifestValidationWarning>& warnings) const;
    static void validateOptions(const std::vector<ExtensionOptionMetadata>& options, const std::string& path,
                                std::vector<ManifestValidationIssue>& issues);
    static bool hasExecutablePayload(std::initializer_list<const std::optional<std::string>*> texts);
    static bool isSafeScriptPath(std::string_view script);

    std::string schemaVersion_;
    ManifestCapabilityGate capabilityGate_;
};

}  // namespace core
