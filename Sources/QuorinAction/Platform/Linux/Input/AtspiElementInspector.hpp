#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Gleaner/AXElementInspector.hpp"
#include "QuorinAction/Platform/Linux/Input/AtspiConnection.hpp"
#include "QuorinAction/Platform/Linux/Input/AtspiTextlessProcesses.hpp"

namespace app {

/// The focused element and its selection, over AT-SPI. AT-SPI has no "focused element" query, so
/// the object that last reported gaining the focus is used while it still says it is focused and
/// belongs to the active window's process; otherwise the active window's process is looked up
/// among the accessible applications and its focused descendant searched. Selection offsets are
/// code points in AT-SPI and become UTF-16 offsets of the value here. Every inspection answers
/// within `timeout`; unreadable fields stay empty. A process whose searched tree showed no text
/// twice in a row is not searched again while it runs (`AtspiTextlessProcesses`). The active
/// window is searched for a web area when nothing gave a selection and the focus is no text
/// field; for `inspectFocus` only when the focus's ancestors could not all be read. A focused
/// table that is a spreadsheet's grid gives its selected cells as its selected text (up to a
/// few hundred cells), as the spreadsheet's copy gives them.
class AtspiElementInspector : public gleaner::AXElementInspector {
public:
    /// The process of the active window, when there is one.
    using ActiveProcess = std::function<std::optional<pid_t>()>;

    AtspiElementInspector(std::shared_ptr<AtspiConnection> connection, ActiveProcess activeProcess,
                          double timeout = 0.5, int ancestorDepth = 25,
                          std::shared_ptr<AtspiTextlessProcesses> textless = nullptr);

    Target inspect() override;
    Target inspectFocus() override;

    /// The accessible application of a process; null when it has none (or did not answer).
    gleaner::AXElementRef applicationElement(pid_t pid) const;

    /// Whether the focused element of `pid` (found as `inspect` finds it) is an editable text;
    /// false when unknown. Answers within the inspector's time-out.
    bool focusIsEditableText(pid_t pid) const;

    /// A code-point offset into UTF-8 text as a UTF-16 offset; offsets past the end count the end.
    static std::int64_t utf16Offset(std::string_view utf8, std::int64_t codePoints);

    /// A selected cell of a table: its row, its column and its text.
    struct Cell {
        std::int64_t row = 0;
        std::int64_t column = 0;
        std::string text;
    };
    /// Selected cells in reading order as text: a row's cells joined by tabs, the rows by line
    /// feeds, a line break inside a cell of a range as a space (one cell as it stands). Nothing
    /// for no cells, or cells out of reading order.
    static std::optional<std::string> cellsText(const std::vector<Cell>& cells);

    /// The text roles after which no web area is searched in the focused window.
    static bool isTextEvidenceRole(const std::optional<std::string>& role);

private:
    Target inspect(bool searchWindowPastKnownFocus);

    std::shared_ptr<AtspiConnection> connection_;
    ActiveProcess activeProcess_;
    double timeout_;
    int ancestorDepth_;
    std::shared_ptr<AtspiTextlessProcesses> textless_;
};

}  // namespace app
