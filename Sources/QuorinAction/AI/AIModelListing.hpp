#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/System/Workers.hpp"

namespace app {

/// One answer of a model listing: the server's model ids, or the user-readable text of why
/// there are none.
struct AIModelListingAnswer {
    std::vector<std::string> models;
    std::optional<std::string> error;
};

/// Asks a local model server which models it offers. Main thread.
class AIModelListing {
public:
    using Done = std::function<void(AIModelListingAnswer)>;
    virtual ~AIModelListing() = default;
    /// Starts one listing of the server at `baseURL`; `done` runs later on the main queue,
    /// never inside this call, and not at all once the listing's owner is gone.
    virtual void list(const std::string& baseURL, Done done) = 0;
};

/// The listing over `LocalLLMProvider::fetchAvailableModels` (each request limited to 5 s), on
/// a worker of its own per listing; destroying it drops the answers still on their way.
class WorkerModelListing final : public AIModelListing {
public:
    explicit WorkerModelListing(std::shared_ptr<core::Workers::Launcher> launcher = nullptr);

    void list(const std::string& baseURL, Done done) override;

private:
    core::Workers workers_;
};

}  // namespace app
