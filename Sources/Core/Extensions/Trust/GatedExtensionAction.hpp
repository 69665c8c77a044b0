#pragma once

#include <string>
#include <variant>

#include "Core/Actions/Action.hpp"

namespace core {

/// Why a package may not run.
struct ExtensionGateReason {
    /// Trusted and intact, but it needs a newer application.
    struct NeedsNewerApp {
        std::string required;  // the manifest's minimum version
        bool operator==(const NeedsNewerApp&) const = default;
    };
    struct NotEnabled {  // not approved yet
        bool operator==(const NotEnabled&) const = default;
    };
    struct FilesChanged {  // changed since approval, or its digest cannot be computed
        bool operator==(const FilesChanged&) const = default;
    };
    struct Revoked {  // switched off by the user
        bool operator==(const Revoked&) const = default;
    };

    std::variant<NeedsNewerApp, NotEnabled, FilesChanged, Revoked> value;

    bool operator==(const ExtensionGateReason&) const = default;
};

/// The one placeholder that stands in the bar for all actions of a package that may not run;
/// its id is the package id. Always enabled; a click tells the user why and where to enable it.
class GatedExtensionAction final : public Action {
  public:
    GatedExtensionAction(std::string packageID, std::string title, ActionIcon icon, ActionChrome chrome,
                         ExtensionGateReason reason);

    static std::string reviewMessage(const ExtensionGateReason& reason);
    /// The few words a list row shows beside the package's title: "Needs approval", ...
    static std::string rowReason(const ExtensionGateReason& reason);

    const std::string& packageID() const { return packageID_; }
    const ExtensionGateReason& reason() const { return reason_; }

    std::string id() const override { return packageID_; }
    std::string title() const override { return title_; }
    ActionIcon icon() const override { return icon_; }
    ActionChrome chrome() const override { return chrome_; }
    bool isEnabled(const ActionContext&) const override { return true; }
    /// An info toast with `reviewMessage`; never fails.
    ActionResult perform(const ActionContext& context) const override;

  private:
    std::string packageID_;
    std::string title_;
    ActionIcon icon_;
    ActionChrome chrome_;
    ExtensionGateReason reason_;
};

}  // namespace core
