/*
 * Runs manifest saves as one queue per package, so packages do not wait for each other. `save`
 * adds or merges a job and starts the queue if it is idle; `runNext` then takes one job through
 * digest, write and re-trust, and is called again when that job ends, until the queue is empty and
 * erased. The `running` flag covers the whole job, including the wait for the re-trust. The file
 * work goes through a port, whose implementation over Core is at the end.
 */
#include "QuorinAction/UI/Preferences/Controllers/Editor/ManifestSaver.hpp"

#include <exception>

#include "Core/Extensions/ExtensionManager.hpp"
#include "Core/Extensions/Manifest/ExtensionManifestStore.hpp"
#include "Core/Extensions/Trust/ExtensionPackageHashResolver.hpp"
#include "Core/Log.hpp"
#include "Core/System/Error.hpp"

namespace app {

void ManifestSaver::save(core::ExtensionMetadata manifest, std::filesystem::path file, Completion done) {
    const auto packageID = manifest.identifier;
    auto& queue = queues_[packageID];
    std::vector<Completion> completions;
    if (done) completions.push_back(std::move(done));
    // A save still waiting holds an older text of the same file: the newer one replaces it, and
    // both callers hear how the write went.
    if (!queue.waiting.empty() && queue.waiting.back().file == file) {
        // Only the newest waiting job is compared: with files a and b waiting, another save of a
        // is appended as a third job, which keeps the write order. A job already running has left
        // the deque and is not altered.
        auto& last = queue.waiting.back();
        last.manifest = std::move(manifest);
        for (auto& completion : completions) last.completions.push_back(std::move(completion));
    } else {
        queue.waiting.push_back(Job{std::move(manifest), std::move(file), std::move(completions)});
    }
    // When a job is running, its end calls `runNext`, which picks this one up.
    if (!queue.running) runNext(packageID);
}

bool ManifestSaver::isBusy(const std::string& packageID) const {
    const auto it = queues_.find(packageID);
    return it != queues_.end() && (it->second.running || !it->second.waiting.empty());
}

void ManifestSaver::runNext(const std::string& packageID) {
    auto found = queues_.find(packageID);
    if (found == queues_.end()) return;
    if (found->second.waiting.empty()) {
        // An idle package keeps no entry, so `isBusy` turns false here and the next save starts
        // with a new queue.
        queues_.erase(found);
        return;
    }
    // The job is moved out of the deque first, because its completions may call `save` and change
    // the deque while the job is still in use.
    auto job = std::move(found->second.waiting.front());
    found->second.waiting.pop_front();
    found->second.running = true;

    const auto finish = [&job](const std::optional<std::string>& error) {
        for (const auto& completion : job.completions) {
            if (completion) completion(error);
        }
    };
    // Must be taken before the write, which changes the package's files: the re-trust compares
    // this digest with the recorded one to tell whether the package was still as trusted before
    // the edit.
    const auto before = files_->digest(packageID);
    try {
        files_->write(job.manifest, job.file);
    } catch (const std::exception& error) {
        core::Log::factory().error("Failed to save action manifest: {}", std::string(error.what()));
        // Still marked running while the callers hear of it, so a save they start waits its turn.
        finish(error.what());
        queues_[packageID].running = false;
        // A failed write skips the re-trust and does not stop the queue; the next waiting job
        // still gets its turn.
        return runNext(packageID);
    }
    // Callers hear of success once the file is written, before the re-trust has finished, so
    // `isBusy` is still true inside a completion.
    finish(std::nullopt);
    files_->retrust(packageID, before, [self = shared_from_this(), packageID] {
        if (auto it = self->queues_.find(packageID); it != self->queues_.end()) it->second.running = false;
        self->runNext(packageID);
    });
}

namespace {

// Digest and re-trust both use `folder_`, so they look at the same package, while the write goes
// to the path the job carries. The extension manager is borrowed and must outlive this object.
class CoreManifestFiles final : public ManifestFilesPort {
public:
    CoreManifestFiles(core::ExtensionManager& extensions, std::filesystem::path folder)
        : extensions_(extensions), folder_(std::move(folder)) {}

    std::optional<std::string> digest(const std::string& packageID) override {
        return core::ExtensionPackageHashResolver::packageHash(packageID, folder_);
    }
    void write(const core::ExtensionMetadata& manifest, const std::filesystem::path& file) override {
        core::ExtensionManifestStore::writeManifest(manifest, file);
    }
    void retrust(const std::string& packageID, const std::optional<std::string>& digestBeforeEdit,
                 std::function<void()> done) override {
        extensions_.retrustAfterAuthorizedEdit(packageID, folder_, digestBeforeEdit, std::move(done));
    }

private:
    core::ExtensionManager& extensions_;
    std::filesystem::path folder_;
};

}  // namespace

std::shared_ptr<ManifestFilesPort> makeCoreManifestFiles(core::ExtensionManager& extensions, std::filesystem::path folder) {
    return std::make_shared<CoreManifestFiles>(extensions, std::move(folder));
}

}  // namespace app
