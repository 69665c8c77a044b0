#pragma once

#include "QuorinAction/AI/AIProvider.hpp"

namespace app {

/// The on-device language model. This platform has none, so after the input check every
/// request fails with `AIError::providerUnavailable` and the availability's explanation.
class AppleIntelligenceProvider final : public AIProvider {
public:
    AIProviderType type() const override { return AIProviderType::apple; }
    void processStream(const std::string& prompt, const std::string& text, const PieceHandler& onPiece) const override;
};

}  // namespace app
