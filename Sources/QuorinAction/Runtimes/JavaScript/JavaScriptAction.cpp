/*
 * Turns an action's definition and the run services into one script run on a host made for that
 * run. Performing keeps a fixed order: required options are checked, the script text is obtained,
 * the request is filled, and then the host runs it, so an unset option ends the call before a
 * script file is read. Whether the action is enabled, and what it matched, is left to the rules
 * when there are some. The const methods only read members set at construction.
 */
#include "QuorinAction/Runtimes/JavaScript/JavaScriptAction.hpp"

#include "Core/Actions/ActionVisibility.hpp"
#include "Core/System/Localization.hpp"
#include "Core/System/Text.hpp"
#include "Gleaner/Platform/Clipboard.hpp"
#include "QuorinAction/Runtimes/JavaScript/VelloqModuleLoader.hpp"

namespace app {

namespace {

/// Every option at its default.
class DefaultOptionValues final : public core::ActionOptionReading {
  public:
    // An option that declares no default reads as the empty string.
    std::string stringValue(const std::string&, const core::ExtensionOption& option) const override {
        return option.defaultValue.value_or("");
    }
};

}  // namespace

// `chrome_` is worked out from `d_`, not from the moved-from parameter, so `d_` must stay declared
// before `chrome_` in the class: members are initialised in declaration order.
JavaScriptAction::JavaScriptAction(JavaScriptRunServices services, Definition definition)
    : services_(std::move(services)),
      d_(std::move(definition)),
      chrome_(d_.chrome ? *d_.chrome : defaultChrome(d_.id)) {}

core::ActionChrome JavaScriptAction::defaultChrome(const std::string& id) {
    core::ActionChrome::Fields fields;
    fields.badge = core::ActionChrome::Badge::script();
    fields.source = core::ActionChrome::Source::extensionPkg(id);
    return core::ActionChrome(std::move(fields));
}

bool JavaScriptAction::isEnabled(const core::ActionContext& context) const {
    if (!d_.rules) return !context.selection.text.empty();
    return d_.rules->isEnabled(context);
}

std::optional<core::ActionMatchInfo> JavaScriptAction::matchInfo(const core::ActionContext& context) const {
    if (!d_.rules) return std::nullopt;
    return d_.rules->resolveVisibility(context).match;
}

core::ActionResult JavaScriptAction::perform(const core::ActionContext& context) const {
    return perform(context, std::nullopt);
}

core::ActionResult JavaScriptAction::perform(const core::ActionContext& context, std::optional<double> timeout) const {
    static const DefaultOptionValues defaults;
    const core::ActionOptionReading& store = d_.optionStore ? *d_.optionStore : defaults;
    const auto missing = core::ActionVisibility::missingRequiredOptions(
        d_.rules ? d_.rules->requirements : std::nullopt, d_.options, store, d_.id);
    if (!missing.empty()) {
        const auto* reason = missing.size() == 1 ? "Required option not set." : "Required options not set.";
        return core::result::OpenConfiguration{core::ConfigurationRequest{d_.id, core::L(reason), missing}};
    }

    VelloqJSHost::Request request;
    request.actionID = d_.id;
    // The verified read needs both the file and the package root; with either absent the inline
    // `scriptCode` is used, which is empty unless the definition set it. Nothing is caught here,
    // so a refused read reaches the caller and no host is made.
    if (d_.scriptFileURL && d_.packageDirectory) {
        request.scriptCode = core::text::decodeUTF8Lossy(
            core::ExtensionIntegrity::readVerified(*d_.scriptFileURL, *d_.packageDirectory, *services_.integrity));
    } else {
        request.scriptCode = d_.scriptCode;
    }
    request.context = context;
    request.options = d_.options;
    // The request borrows the store by pointer. It is either the static defaults or the store `d_`
    // shares ownership of, so it stays valid for the whole call to `run`.
    request.optionStore = &store;
    request.rules = d_.rules ? *d_.rules : core::ExtensionActionRules{};
    request.isAsync = d_.isAsync;
    request.timeout = timeout;
    request.packageDirectory = d_.packageDirectory;
    request.entryDirectory = d_.entryDirectory;
    const auto clipboard = services_.clipboard ? services_.clipboard() : nullptr;
    request.pasteboardContent = clipboard ? VelloqJSHost::PasteboardContent::read(*clipboard)
                                          : VelloqJSHost::PasteboardContent{};
    request.dataDirectory = dataDirectory();
    return VelloqJSHost(hostEnvironment(services_)).run(request);
}

std::optional<JavaScriptAction::Path> JavaScriptAction::dataDirectory() const {
    if (!d_.packageDirectory) return std::nullopt;
    // The folder is keyed by the package named in the chrome, not by the action's id, so actions
    // whose chromes name the same package share one folder.
    const auto* package = std::get_if<core::ActionChrome::Source::ExtensionPkg>(&chrome_.source().value);
    if (!package) return std::nullopt;
    return services_.paths.extensionDataDirectory(package->packageID, true);
}

VelloqJSHost::Environment JavaScriptAction::hostEnvironment(const JavaScriptRunServices& services) {
    VelloqJSHost::Environment environment{services.paths.outputsDirectory};
    // The pointer is copied out so that the resolver does not hold a reference to `services`,
    // which may be gone by the time a script calls `require`.
    const auto* integrity = services.integrity;
    environment.resolveModule = [integrity](const std::filesystem::path& packageDirectory, const std::string& dir,
                                            const std::string& specifier) {
        VelloqJSHost::ModuleResolution resolution;
        try {
            auto module = VelloqModuleLoader::load(specifier, dir, packageDirectory, *integrity);
            resolution.ok = true;
            resolution.path = std::move(module.url);
            resolution.dir = std::move(module.directoryURL);
            resolution.source = std::move(module.source);
        } catch (const ModuleResolutionError& error) {
            resolution.message = error.message();
        }
        return resolution;
    };
    environment.fetchPolicy = services.fetchPolicy;
    return environment;
}

}  // namespace app
