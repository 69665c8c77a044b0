#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

#include "Core/Actions/Action.hpp"
#include "Core/Extensions/Manifest/ExtensionActionMetadata.hpp"
#include "Core/Extensions/Manifest/ExtensionMetadata.hpp"

namespace core {

/// How the application turns one manifest action entry into runnable actions: Core decodes
/// manifests but cannot itself run most kinds of action. Called on worker threads (the folder
/// scan), one entry after another and never under a lock, so implementations must be safe off
/// the main thread. Every action built for a package should name that package's identifier in
/// its chrome.
class ActionFactory {
  public:
    virtual ~ActionFactory() = default;

    /// One action for the entry, or nothing when the entry cannot or will not be built.
    /// `directory` is the package folder (for a loose script, the folder that holds it);
    /// `index` is the entry's position in the manifest's actions (0 for loose files).
    virtual ActionPtr createAction(const ExtensionActionMetadata& metadata, const ExtensionMetadata& manifest,
                                   const std::filesystem::path& directory, std::size_t index) const = 0;

    /// Every action the entry expands to, in order; by default `createAction`'s one action or
    /// none.
    virtual ActionList createActions(const ExtensionActionMetadata& metadata, const ExtensionMetadata& manifest,
                                     const std::filesystem::path& directory, std::size_t index) const;
};

using ActionFactoryPtr = std::shared_ptr<const ActionFactory>;

}  // namespace core
