/*
 * Supplies the default expansion of a manifest entry: the single action wrapped in a list, with a
 * null action giving an empty list, not a null element.
 */
#include "Core/Extensions/ActionFactory.hpp"

namespace core {

ActionList ActionFactory::createActions(const ExtensionActionMetadata& metadata, const ExtensionMetadata& manifest,
                                        const std::filesystem::path& directory, std::size_t index) const {
    auto action = createAction(metadata, manifest, directory, index);
    if (!action) return {};
    return {std::move(action)};
}

}  // namespace core
