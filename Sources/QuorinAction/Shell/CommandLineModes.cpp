#include "QuorinAction/Shell/CommandLineModes.hpp"

#include <unistd.h>

#include <memory>

#include "Core/Extensions/ExtensionManager.hpp"
#include "Core/Integration/VelloqDeepLink.hpp"
#include "Core/Log.hpp"
#include "Core/Settings/SettingsSnapshotter.hpp"
#include "Core/System/MainQueue.hpp"
#include "Core/System/Overloaded.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/UserDefaults.hpp"
#include "Core/System/WaitingMainQueue.hpp"
#include "Core/System/Workers.hpp"
#include "QuorinAction/Catalogue/ActionCatalogue.hpp"
#include "QuorinAction/Extensions/DefaultActionFactory.hpp"
#include "QuorinAction/Logging/DebugLogStore.hpp"
#include "QuorinAction/Logging/JournalLogReader.hpp"
#include "QuorinAction/Logging/LogFileReader.hpp"
#include "QuorinAction/Logging/RotatingFileLogSink.hpp"
#include "QuorinAction/Settings/AppSettingKeys.hpp"

namespace app {

void CommandLineModes::startLogging(core::SettingsStore& settings, const core::SystemPaths& paths) {
    auto& sink = RotatingFileLogSink::shared();
    if (sink) return;
    // The copy runs before the sink exists, so the old "velloq.log" keeps its own name and
    // the new sink appends to it.
    RotatingFileLogSink::migrateLegacyLogDirectory(RotatingFileLogSink::legacyLogDirectory(paths),
                                                   RotatingFileLogSink::defaultLogDirectory(paths), settings);
    sink = std::make_shared<RotatingFileLogSink>(RotatingFileLogSink::defaultLogDirectory(paths), "velloq.log", RotatingFileLogSink::defaultMaxFileSize,
                                                 RotatingFileLogSink::defaultMaxBackups,
                                                 RotatingFileLogSink::defaultMinimumLevel);
    core::Log::addSink(sink);
    DebugLogStore::shared().start();
}

void CommandLineModes::loadActions(std::function<void(std::vector<std::string>)> completion) {
    auto& catalogue = ActionCatalogue::shared();
    catalogue.load([&catalogue, completion = std::move(completion)] {
        if (completion) completion(catalogue.hotkeyActionIDs());
    });
}

std::pair<std::string, std::string> CommandLineModes::runningVersion() {
    const std::string build = VELLOQ_APP_BUILD;
    return {VELLOQ_APP_VERSION, build.empty() ? "1" : build};
}

std::vector<std::string> CommandLineModes::linkArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> links;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const auto colon = arguments[i].find(':');
        if (colon == std::string::npos) continue;
        if (core::text::lowercasedRoot(arguments[i].substr(0, colon)) == core::VelloqDeepLink::scheme) {
            links.push_back(arguments[i]);
        }
    }
    return links;
}

std::optional<int> CommandLineModes::runCommandLine(const std::vector<std::string>& arguments, Environment& environment) {
    startLogging(environment.settings, environment.paths);
    if (environment.purgeStaleCalendarFiles) environment.purgeStaleCalendarFiles();
    const auto mode = DebugLogCommand::parse(arguments);
    return std::visit(
        core::Overloaded{
            [&](const DebugLogCommand::DumpLogs& dump) -> std::optional<int> {
                return runDumpLogsCommand(dump.options, environment);
            },
            [&](const DebugLogCommand::UsageError& error) -> std::optional<int> {
                environment.err << "error: " << error.message << "\n\n" << DebugLogCommand::usage() << "\n";
                environment.err.flush();
                return 2;
            },
            [&](const DebugLogCommand::None&) -> std::optional<int> { return std::nullopt; },
            [&](const DebugLogCommand::DumpSettings&) -> std::optional<int> {
                return runDumpSettingsCommand(environment);
            },
            [&](const DebugLogCommand::ShowHelp&) -> std::optional<int> {
                environment.out << DebugLogCommand::usage() << "\n";
                environment.out.flush();
                return 0;
            },
            [&](const DebugLogCommand::ShowVersion&) -> std::optional<int> {
                environment.out << DebugLogCommand::version() << "\n";
                environment.out.flush();
                return 0;
            },
        },
        mode);
}

namespace {

// The dumps are main-thread work: on the command line the process's own thread is the main
// thread.
using CommandLineMainQueue = core::WaitingMainQueue;

// Runs `work` as main-thread work once the catalogue has loaded and answers when it is done.
template <typename Work>
void afterLoadingActions(Work work) {
    auto queue = std::make_shared<CommandLineMainQueue>();
    const auto previous = core::MainQueue::installed();
    core::MainQueue::install(queue);
    // The loads' jobs (the rules file, the packages' scan) run here too: this thread only
    // waits for them.
    const core::Workers::RunsOnMainQueue loadsHere;
    bool done = false;
    // Packages' actions come from the one factory, as in the tray; it runs nothing here.
    auto& catalogue = ActionCatalogue::shared();
    core::ExtensionManager::shared().setActionFactory(std::make_shared<DefaultActionFactory>(DefaultActionFactory::Services{
        .optionStore = catalogue.optionStore(),
        .javaScript = {.paths = core::SystemPaths::forCurrentUser()},
        .customActions = catalogue.customActionServices(),
    }));
    core::MainQueue::post([&] {
        CommandLineModes::loadActions([&](std::vector<std::string> actionIDs) {
            work(std::move(actionIDs));
            done = true;
        });
    });
    queue->runUntil([&] { return done; });
    core::MainQueue::install(previous);
}

}  // namespace

std::vector<DebugLogEntry> CommandLineModes::recentLogEntries(const DebugLogFilter& filter, const core::SystemPaths& paths) {
    if (auto fromJournal = JournalLogReader::entries(filter, static_cast<int>(::getpid()))) return std::move(*fromJournal);
    // Without a journal the file holds the records, this process's own among them once written.
    if (const auto& sink = RotatingFileLogSink::shared()) sink->flush();
    return LogFileReader::entries(RotatingFileLogSink::defaultLogDirectory(paths), filter);
}

int CommandLineModes::runDumpLogsCommand(const DebugLogCommand::DumpOptions& options, Environment& environment) {
    afterLoadingActions([&](const std::vector<std::string>&) {
        if (options.collectSeconds > 0 && environment.wait) environment.wait(options.collectSeconds);
        const auto entries = recentLogEntries(options.filter(), environment.paths);
        environment.out << DebugLogCommand::dumpHeader(entries.size()) << "\n";
        for (const auto& entry : entries) environment.out << DebugLogCommand::formattedLine(entry) << "\n";
        environment.out.flush();
    });
    return 0;
}

int CommandLineModes::runDumpSettingsCommand(Environment& environment) {
    // The dump only reports: what loading the catalogue records (the packages' trust records
    // and digests) stays in this process's memory, so the dump shows it without writing it.
    core::UserDefaults::standard()->keepChangesInMemory();
    afterLoadingActions([&](const std::vector<std::string>& actionIDs) {
        // The catalogue holds plain settings only: secret action options live in the keyring
        // and are never among these keys.
        const auto keys = AppSettingsCatalog::all(actionIDs);
        const auto snapshot =
            core::SettingsSnapshotter::capture(environment.settings, keys, DebugLogCommand::version(), environment.clock->now());
        try {
            const auto text = snapshot.encoded();
            if (core::text::isValidUTF8(text)) environment.out << text << "\n";
        } catch (const std::exception& failure) {
            core::Log::settings().error("Could not encode the settings snapshot: {}", core::pub(std::string(failure.what())));
        }
        environment.out.flush();
    });
    return 0;
}

}  // namespace app
