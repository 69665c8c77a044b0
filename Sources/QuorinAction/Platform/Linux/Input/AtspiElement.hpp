#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Gleaner/AXElementInspector.hpp"
#include "QuorinAction/Platform/Linux/Input/AtspiConnection.hpp"

namespace app {

/// One object of another application's accessibility tree, read over the process's AT-SPI
/// connection. Every read runs on the connection's thread and answers nothing when the
/// application does not answer within the element's messaging time-out. Any thread.
class AtspiElement : public gleaner::AXElement {
public:
    /// Takes one reference of `object`, dropped on the connection's thread.
    AtspiElement(std::shared_ptr<AtspiConnection> connection, AtspiAccessible* object);
    ~AtspiElement() override;

    /// Wraps an object on the connection's thread (adds a reference); null for null.
    static std::shared_ptr<AtspiElement> wrap(const std::shared_ptr<AtspiConnection>& connection,
                                              AtspiAccessible* object);

    AtspiAccessible* object() const { return object_; }
    const std::shared_ptr<AtspiConnection>& connection() const { return connection_; }

    std::optional<std::string> selectedText() override;
    std::optional<gleaner::TextMarkerRange> selectedTextMarkerRange() override { return std::nullopt; }
    std::optional<std::string> string(const gleaner::TextMarkerRange&) override { return std::nullopt; }
    std::optional<core::Rect> bounds(const gleaner::TextMarkerRange&) override { return std::nullopt; }

    gleaner::AXElementRef menuBar() override;
    std::optional<std::vector<gleaner::AXElementRef>> children() override;
    std::optional<std::string> title() override;
    std::optional<std::string> identifier() override;
    std::optional<std::string> menuItemCmdChar() override;
    std::optional<std::uint64_t> menuItemCmdModifiers() override;
    std::optional<bool> isEnabled() override;
    bool press() override;
    void setMessagingTimeout(double seconds) override { timeout_ = seconds; }

    /// A menu item's shortcut from an AT-SPI key binding ("mnemonic;path;shortcut" with
    /// "<Control>c", or "Ctrl+C"): its key, and 0 when it is exactly Control (the copy modifier)
    /// or a mask of the other modifiers (Shift 1, Alt 2, Super 4, no Control 8).
    struct Shortcut {
        std::string key;
        std::uint64_t modifiers = 0;
    };
    static std::optional<Shortcut> parseKeyBinding(const std::string& binding);

    // Reads on the connection's thread inside a job; each checks the job's deadline first.
    static std::optional<std::string> readName(AtspiAccessible* object, double timeout);
    static std::optional<std::string> readRoleName(AtspiAccessible* object, double timeout);
    /// The role in the rules' vocabulary ("AXTextField", ...; "AXUnknown" when it has none).
    static std::optional<std::string> readRole(AtspiAccessible* object, double timeout);
    static std::optional<pid_t> readProcessId(AtspiAccessible* object, double timeout);
    /// The accessible application of a process, with a reference for the caller; null when none.
    static AtspiAccessible* readApplicationOfProcess(pid_t pid, double timeout);
    static std::optional<std::string> readKeyBinding(AtspiAccessible* object, double timeout);
    static bool hasState(AtspiAccessible* object, int state, double timeout);
    static std::vector<AtspiAccessible*> readChildren(AtspiAccessible* object, double timeout, int limit = 256);

private:
    std::optional<Shortcut> shortcut();
    template <class T>
    std::optional<T> read(std::function<std::optional<T>(AtspiAccessible*, double)> reader);

    std::shared_ptr<AtspiConnection> connection_;
    AtspiAccessible* object_;
    std::atomic<double> timeout_{0.5};
};

}  // namespace app
