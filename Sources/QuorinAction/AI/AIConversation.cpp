/*
 * Keeps the steps of a refinement session and turns them into the prompt for the next one. The new
 * instruction goes in whole, while the quoted history is clipped and limited to the latest steps,
 * which bounds its size. The prompt refers to a <text> block that is not added here, so the caller
 * has to supply it with the current text.
 */
#include "QuorinAction/AI/AIConversation.hpp"

#include "Core/System/Text.hpp"

namespace app {

namespace {

std::string tripleQuoted(std::string_view text) { return "\"\"\"\n" + std::string(text) + "\n\"\"\""; }

}  // namespace

std::string AIConversation::clipped(std::string_view text, std::size_t limit) {
    auto trimmed = core::text::trim(text);
    // Counting graphemes keeps an accented letter or a joined emoji from being cut in half.
    const auto characters = core::text::graphemes(trimmed);
    if (characters.size() <= limit) return trimmed;
    std::string head;
    for (std::size_t i = 0; i < limit; ++i) head += characters[i];
    // The second trim drops a space left at the cut: "hello world" with limit 6 gives "hello…".
    // The ellipsis comes on top of the limit.
    return core::text::trim(head) + "…";
}

AIConversation AIConversation::appending(std::string instruction, std::string result) const {
    auto copy = *this;
    copy.steps.push_back(Step{std::move(instruction), std::move(result)});
    return copy;
}

std::string AIConversation::followUpTask(std::string_view current) const {
    std::vector<std::string> lines;
    lines.emplace_back("CURRENT TASK (apply this to the text in the <text> block):");
    lines.emplace_back(current);
    lines.emplace_back();
    lines.emplace_back(
        "HISTORY — context only. These are the earlier steps of this session and they are ALREADY applied: do not "
        "redo them. Use them only to understand the user's intent and to keep the tone, language and formatting "
        "consistent with what they asked for before.");
    lines.emplace_back("Original selection:");
    lines.push_back(tripleQuoted(clipped(original, originalLimit)));
    if (steps.size() > historySteps) {
        const auto omitted = steps.size() - historySteps;
        lines.push_back("(" + std::to_string(omitted) + (omitted == 1 ? " earlier step omitted)" : " earlier steps omitted)"));
    }
    if (steps.empty()) {
        lines.emplace_back(
            "No earlier steps: the <text> block below is the original selection (or the text the card currently "
            "shows).");
    } else {
        // With 7 steps and a limit of 5, 2 are reported as omitted and first is 2, so the loop
        // prints steps 3 to 7 under their original numbers.
        const auto first = steps.size() > historySteps ? steps.size() - historySteps : 0;
        for (std::size_t i = first; i < steps.size(); ++i) {
            lines.push_back("Step " + std::to_string(i + 1) + " — the user asked: \"" +
                            clipped(steps[i].instruction, instructionLimit) + "\"");
            // The last result is not quoted, since it is the text being refined; repeating it
            // would only lengthen the prompt.
            if (i + 1 == steps.size()) {
                lines.emplace_back("Result: the current text — it is the <text> block below.");
            } else {
                lines.emplace_back("Result:");
                lines.push_back(tripleQuoted(clipped(steps[i].result, originalLimit)));
            }
        }
    }
    lines.emplace_back("END OF HISTORY.");
    return core::text::join(lines, "\n");
}

}  // namespace app
