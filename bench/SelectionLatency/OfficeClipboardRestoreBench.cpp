// The user's clipboard after the copy engine ran in a real LibreOffice: the user copies a Calc
// cell that holds a formula, a keyboard selection is read through the copy engine (a synthetic
// copy, then the saved clipboard put back), and the user pastes.
//   BM_RestoreCalcInCalc: the selection in the same Calc sheet, the paste there;
//   BM_RestoreCalcInWriter: the selection in a Writer document of the same LibreOffice process,
//     the paste there.
// The paste must bring the user's cell: B1 holds "=A1-1" and reads 4. Pasted from another
// program's clipboard (the restored one, as from a second LibreOffice process), Calc puts the
// cell's value 4 into B3 and Writer a table of one cell reading 4; pasted from LibreOffice's own
// memory it would bring what the engine made it copy last (the selection).
// LibreOffice runs with its GTK3 plugin and a fresh profile; when it is not installed the cases
// are skipped. Each counts the rounds whose paste brought another content ("wrong") and the
// rounds that could not be driven ("missed").
// VELLOQ_BENCH_TRACE=1 prints each round's steps and what was read.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GestureTiming.hpp"
#include "Gleaner/PasteboardCopyEngine.hpp"
#include "Gleaner/PasteboardTypes.hpp"
#include "Gleaner/SelectionConfiguration.hpp"
#include "OfficeSession.hpp"
#include "QuorinAction/Platform/Linux/Input/X11Clipboard.hpp"
#include "Support/DesktopSession.hpp"
#include "Support/TestEnvironment.hpp"
#undef Status
#undef Bool

namespace {

using benchsupport::Keys;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int rounds = 5;
const std::string writerLine = "Gamma velloq delta";

void trace(const std::string& line) {
    static const bool enabled = [] {
        const char* value = ::getenv("VELLOQ_BENCH_TRACE");
        return value && *value == '1';
    }();
    if (enabled) std::fprintf(stderr, "  %s\n", line.c_str());
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string visible(std::string text) {
    for (auto& c : text) {
        if (c == '\t') c = '|';
        if (c == '\n') c = '/';
    }
    return text;
}

/// One LibreOffice process with a Calc sheet and a Writer document, in a private desktop.
struct Office {
    testsupport::IsolatedHome isolated;
    const fs::path home = testsupport::home();
    std::unique_ptr<testsupport::DesktopSession> session;
    std::shared_ptr<app::X11Clipboard> clipboard;
    std::unique_ptr<Keys> keys;
    std::vector<std::string> argv;
    std::vector<std::string> environment = benchsupport::libreOfficeEnvironment();
    std::string error;

    Office() {
        if (!benchsupport::installed("soffice")) {
            error = "soffice is not installed; case skipped";
            return;
        }
        session =
            std::make_unique<testsupport::DesktopSession>(testsupport::DesktopOptions{.windowManager = true});
        if (!session->ready()) {
            error = session->error();
            return;
        }
        clipboard = app::X11Clipboard::open();
        keys = std::make_unique<Keys>();
        argv = benchsupport::libreOfficeArguments(home, "clipboard");
        if (!start("calc", "LibreOffice Calc") || !start("writer", "LibreOffice Writer")) return;
        // The sheet: A1 5, B1 =A1-1 (4), A2:C2 the selection's text.
        activate("LibreOffice Calc");
        // Return typed as a key: xdotool's newline leaves the cell in its edit mode.
        type("5\t=a1-1");
        taps({XK_Return});
        type("Gamma\tvelloq\tdelta");
        taps({XK_Return});
    }
    ~Office() {
        clipboard.reset();
        keys.reset();
        session.reset();
    }
    static Office& shared() {
        static Office office;
        return office;
    }

    bool start(const std::string& module, const std::string& title) {
        auto arguments = argv;
        arguments.insert(arguments.begin() + 1, "--" + module);
        session->spawn(arguments, environment);
        if (!testsupport::DesktopSession::waitFor(
                [&] { return session->activeWindowTitle().find(title) != std::string::npos; }, std::chrono::seconds(40))) {
            error = "the window \"" + title + "\" did not become active; active: " + session->activeWindowTitle();
            return false;
        }
        // Let the document settle (still loading, the first paint).
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return true;
    }

    bool activate(const std::string& title) {
        session->run({"xdotool", "search", "--name", title, "windowactivate", "--sync"});
        const bool active = testsupport::DesktopSession::waitFor(
            [&] { return session->activeWindowTitle().find(title) != std::string::npos; }, std::chrono::seconds(10));
        // The window takes the keyboard focus a moment after it becomes active.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return active;
    }

    void type(const std::string& text) {
        session->run({"xdotool", "type", "--delay", "40", text});
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }

    void chord(KeySym modifier, KeySym key) {
        keys->press(modifier, true);
        keys->tap(key);
        keys->press(modifier, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    /// Taps keys and gives LibreOffice time to handle them.
    void taps(std::initializer_list<KeySym> list) {
        for (const KeySym key : list) keys->tap(key);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    /// The text of what LibreOffice copies on Ctrl+C now; nothing when it did not take the
    /// clipboard.
    std::optional<std::string> copied() {
        const auto before = clipboard->changeCount();
        chord(XK_Control_L, XK_c);
        std::optional<std::string> text;
        testsupport::DesktopSession::waitFor(
            [&] {
                if (clipboard->changeCount() == before) return false;
                const auto owner = clipboard->owner();
                if (!owner || owner->isSelf) return false;
                text = gleaner::PasteboardTypes::text(*clipboard);
                return text.has_value();
            },
            std::chrono::seconds(5));
        return text;
    }

    /// The keyboard selection read as the copy fallback reads it: saved clipboard, Ctrl+C, read,
    /// saved clipboard put back.
    std::optional<std::string> readThroughCopyEngine() {
        const gleaner::PasteboardCopyEngine engine(gleaner::SelectionConfiguration::defaultConfiguration());
        const auto result =
            engine.capture(*clipboard, 3.0, std::nullopt, [this] { chord(XK_Control_L, XK_c); });
        // LibreOffice asks the restored clipboard for its formats in a nested loop, where keys
        // typed meanwhile can be handled out of order; a user's next key comes later.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        if (!result) return std::nullopt;
        return result->text;
    }

    /// The user's clipboard: B1 of the sheet.
    bool copyUsersCell() {
        if (!activate("LibreOffice Calc")) return false;
        chord(XK_Control_L, XK_Home);
        taps({XK_Right});
        const auto text = copied();
        trace("user copied B1: \"" + visible(text.value_or("<none>")) + "\"");
        if (!text || trimmed(*text) != "4") return false;
        return true;
    }
};

enum class Outcome { right, wrong, missed };

Outcome calcRound(Office& office) {
    if (!office.copyUsersCell()) return Outcome::missed;
    // The selection A2:C2, read through the copy engine.
    office.chord(XK_Control_L, XK_Home);
    office.taps({XK_Down});
    office.keys->press(XK_Shift_L, true);
    office.taps({XK_Right, XK_Right});
    office.keys->press(XK_Shift_L, false);
    const auto read = office.readThroughCopyEngine();
    trace("copy engine read: \"" + visible(read.value_or("<none>")) + "\"");
    if (!read || trimmed(*read) != "Gamma\tvelloq\tdelta") return Outcome::missed;
    // The paste into B3, then what arrived.
    office.chord(XK_Control_L, XK_Home);
    office.taps({XK_Right, XK_Down, XK_Down});
    office.chord(XK_Control_L, XK_v);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const auto pasted = office.copied();
    trace("pasted into B3: \"" + visible(pasted.value_or("<none>")) + "\"");
    // Cleared for the next round: the pasted range is still selected.
    office.taps({XK_Delete});
    if (!pasted) return Outcome::missed;
    return trimmed(*pasted) == "4" ? Outcome::right : Outcome::wrong;
}

Outcome writerRound(Office& office) {
    if (!office.copyUsersCell()) return Outcome::missed;
    if (!office.activate("LibreOffice Writer")) return Outcome::missed;
    // The document back to its one line (twice: the first selects a table's cell only).
    office.chord(XK_Control_L, XK_a);
    office.chord(XK_Control_L, XK_a);
    office.type(writerLine);
    // "Gamma" of the line, read through the copy engine.
    office.taps({XK_Home});
    office.keys->press(XK_Shift_L, true);
    office.taps({XK_Right, XK_Right, XK_Right, XK_Right, XK_Right});
    office.keys->press(XK_Shift_L, false);
    const auto read = office.readThroughCopyEngine();
    trace("copy engine read: \"" + visible(read.value_or("<none>")) + "\"");
    if (!read || trimmed(*read) != "Gamma") return Outcome::missed;
    // The paste into a new paragraph after the line, then the whole document.
    office.taps({XK_End});
    office.taps({XK_Return});
    office.chord(XK_Control_L, XK_v);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    office.chord(XK_Control_L, XK_a);
    office.chord(XK_Control_L, XK_a);
    const auto document = office.copied();
    trace("the document: \"" + visible(document.value_or("<none>")) + "\"");
    if (!document || document->rfind(writerLine, 0) != 0) return Outcome::missed;
    const auto pasted = trimmed(document->substr(writerLine.size()));
    // A cell pasted into Writer is a table of one cell: its text, 4.
    return pasted == "4" ? Outcome::right : Outcome::wrong;
}

void run(benchmark::State& state, Outcome (*round)(Office&)) {
    Office& office = Office::shared();
    if (!office.error.empty()) {
        state.SkipWithError(office.error.c_str());
        return;
    }
    int wrong = 0, missed = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        const Outcome outcome = round(office);
        if (outcome == Outcome::wrong) ++wrong;
        if (outcome == Outcome::missed) ++missed;
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    }
    state.counters["wrong"] = wrong;
    state.counters["missed"] = missed;
}

void BM_RestoreCalcInCalc(benchmark::State& state) { run(state, calcRound); }
void BM_RestoreCalcInWriter(benchmark::State& state) { run(state, writerRound); }

}  // namespace

BENCHMARK(BM_RestoreCalcInCalc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(rounds);
BENCHMARK(BM_RestoreCalcInWriter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(rounds);
BENCHMARK_MAIN();
