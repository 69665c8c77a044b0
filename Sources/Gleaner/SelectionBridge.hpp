#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "Core/Selection/SelectionContext.hpp"
#include "Gleaner/RetrievalServices.hpp"
#include "Gleaner/SelectionConfiguration.hpp"
#include "Gleaner/SelectionPolicy.hpp"
#include "Gleaner/SelectionResult.hpp"
#include "Gleaner/SelectionRetrievalCoordinator.hpp"

namespace gleaner {

/// Where the application meets the library in Core's terms: Core's policy and result types
/// converted to and from the library's, and retrievals that take and answer Core types. The
/// identity, cursor class, gate policy and flavor are the same types on both sides.
class SelectionBridge {
public:
    struct Details {
        std::optional<core::TextResult> result;
        bool isEditable = false;
        /// The strategy that read `result`; absent without a result.
        std::optional<SelectionStrategy> strategy;
    };

    SelectionBridge() = delete;

    /// `menuCopy` when the rule uses the Copy menu item, else the strategy of the same raw value
    /// as the retrieval mode: the converted policy always names a strategy.
    static SelectionPolicy policy(const core::AppPolicyContext& context);
    /// The text is the result's `formattedText()`; the strategy, editability and source
    /// application have no Core counterpart.
    static core::TextResult textResult(const SelectionResult& result);

    static Details retrieveDetails(const SelectionRetrievalCoordinator& coordinator, const core::AppIdentity& app,
                                   const core::AppPolicyContext& policy, core::CursorClass cursor, bool isSelectAll,
                                   bool allowCopyFallback, bool requireCopyEvidence,
                                   std::optional<std::uint32_t> gestureTime = std::nullopt,
                                   SelectionRetrievalCoordinator::Gesture gesture =
                                       SelectionRetrievalCoordinator::Gesture::unknown,
                                   std::optional<std::uint32_t> lastInputTime = std::nullopt);
    static std::optional<core::TextResult> retrieve(const SelectionRetrievalCoordinator& coordinator,
                                                    const core::AppIdentity& app, const core::AppPolicyContext& policy,
                                                    core::CursorClass cursor, bool isSelectAll, bool allowCopyFallback,
                                                    bool requireCopyEvidence);

    using CoreCopyCapture = std::function<std::optional<core::TextResult>(const std::function<void()>& trigger)>;
    /// A coordinator (over the default configuration unless given) whose copy capture answers in
    /// Core terms; a copied `TextResult` becomes a keyboard-copy result without flavors.
    static SelectionRetrievalCoordinator coordinator(
        RetrievalServices services, CoreCopyCapture copyCapture,
        const SelectionConfiguration& configuration = SelectionConfiguration::defaultConfiguration());

    /// The configuration a replacement runs with: the fixed defaults, the given delivery restore
    /// delay, no rich capture.
    static SelectionConfiguration replacementConfiguration(double restoreDelay);
};

}  // namespace gleaner
