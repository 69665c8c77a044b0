#include "QuorinAction/AI/Providers/AppleIntelligenceProvider.hpp"

#include "QuorinAction/AI/AIRequestSupport.hpp"
#include "QuorinAction/AI/AppleIntelligenceAvailability.hpp"

namespace app {

void AppleIntelligenceProvider::processStream(const std::string& prompt, const std::string& text,
                                              const PieceHandler&) const {
    AIRequestSupport::validateInput(prompt, text);
    if (!AppleIntelligenceAvailability::isAvailable()) {
        throw AIError::providerUnavailable(AppleIntelligenceAvailability::unavailableExplanation());
    }
    // Reached only on a platform with an on-device model, which this build has none of.
    throw AIError::providerUnavailable(AppleIntelligenceAvailability::unavailableExplanation());
}

}  // namespace app
