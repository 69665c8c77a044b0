/*
 * Turns a custom action into an extension manifest and stores it on disk. The conversion only maps
 * fields and touches no files; the write first settles that the identifier can be a folder name,
 * then makes and checks the folder, and converts and saves the action last. No state is kept
 * between calls.
 */
#include "QuorinAction/Extensions/CustomActionManifestWriter.hpp"

#include "Core/Selection/Constants.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Files.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/Overloaded.hpp"

namespace app {

namespace fs = std::filesystem;

core::ExtensionMetadata CustomActionManifestWriter::metadata(const core::CustomAction& action) {
    core::ExtensionActionMetadata entry{.id = action.id(), .title = action.title(), .icon = action.iconName()};
    // The payload field follows the kind: a URL goes into url, the other three kinds share
    // scriptCode and differ by type. The lambdas name each kind without a catch-all, so a newly
    // added kind does not compile until it is mapped here.
    std::visit(core::Overloaded{
                   [&](const core::CustomActionType::OpenURL& open) {
                       entry.type = "url";
                       entry.url = open.urlTemplate;
                   },
                   [&](const core::CustomActionType::TextSnippet& snippet) {
                       entry.type = "textsnippet";
                       entry.scriptCode = snippet.templateText;
                   },
                   [&](const core::CustomActionType::ShellScript& shell) {
                       entry.type = "shell";
                       entry.scriptCode = shell.script;
                   },
                   [&](const core::CustomActionType::JavaScript& script) {
                       entry.type = "javascript";
                       entry.scriptCode = script.script;
                       entry.isAsync = script.isAsync;
                   },
               },
               action.type().value);
    return core::ExtensionMetadata::make({
        .identifier = action.id(),
        .name = action.title(),
        .actions = {core::ExtensionActionMetadata::make(std::move(entry))},
    });
}

fs::path CustomActionManifestWriter::write(const core::CustomAction& action, const fs::path& folder) {
    // Checked before anything is created, so a refused identifier leaves the disk untouched.
    const auto id = action.id();
    // The identifier names a folder inside the extensions folder, never a path out of it.
    if (id.empty() || id == "." || id == ".." || id.find('/') != std::string::npos ||
        id.find('\0') != std::string::npos) {
        throw core::Error(errorDomain, 1, "The action identifier cannot name a package folder: " + id);
    }
    const auto package = folder / id;
    core::files::createDirectories(package, 0700);
    std::error_code error;
    // The status is taken without following links, so a link to a folder is refused as well. A
    // failed query yields a status that is not a directory, which is why the error code needs no
    // test of its own.
    if (!fs::is_directory(fs::symlink_status(package, error))) {
        throw core::Error(errorDomain, 1, "The package folder of " + id + " is not a folder");
    }
    const auto manifest = package / std::string(core::Constants::manifestFileName);
    core::files::atomicWrite(manifest, core::json::dumpPretty(metadata(action).toJson()), 0600);
    return manifest;
}

}  // namespace app
