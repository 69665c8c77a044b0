/*
 * Fetches the models a local server offers on a worker and hands the answer to `done`. Failures
 * travel inside the answer as a message beside an empty list.
 */
#include "QuorinAction/AI/AIModelListing.hpp"

#include "QuorinAction/AI/AIProvider.hpp"
#include "QuorinAction/AI/Providers/LocalLLMProvider.hpp"

namespace app {

WorkerModelListing::WorkerModelListing(std::shared_ptr<core::Workers::Launcher> launcher)
    : workers_("AI model listing", std::move(launcher)) {}

void WorkerModelListing::list(const std::string& baseURL, Done done) {
    // The task captures its own copy of the URL, because the caller's string may be gone when it
    // runs.
    workers_.start<AIModelListingAnswer>(
        "AI models",
        [baseURL]() -> AIModelListingAnswer {
            try {
                return {LocalLLMProvider::fetchAvailableModels(baseURL), std::nullopt};
            } catch (const core::Error& error) {
                // The error becomes text here, so a standard exception does not leave the task.
                return {{}, error.description()};
            } catch (const std::exception&) {
                // The listing reports its own failures as AIError; anything else is told the same way.
                return {{}, AIError::invalidResponse().description()};
            }
        },
        std::move(done));
}

}  // namespace app
