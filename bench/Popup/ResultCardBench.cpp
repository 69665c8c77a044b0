// The result card, on Qt's offscreen platform.
// 1. A 20,000-character streamed answer: the card taking its last piece (sizing, header, body
//    and footer) against two QTextLayout passes over the same text (unbounded, and wrapped at
//    the card's width), in the same run. Goal: at most 1.3 times the two passes.
// 2. The main thread's time to show a card for a 40-megapixel image against one for a 100 x 100
//    image, until its picture is in (the decoding runs on a worker and is left out; both pictures
//    come in after the same wait). Goal: at most 1.2 times.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTextLayout>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "Core/System/MainQueue.hpp"
#include "Core/System/Workers.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/FilePreviewBody.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/PreviewPresenter.hpp"
#include "QuorinAction/UI/Popup/Model/ResultCardSizing.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"
#include "QuorinAction/UI/Popup/Views/ResultCardView.hpp"
#include "Support/ManualWorkerLauncher.hpp"

namespace {

namespace fs = std::filesystem;

std::string streamedText() {
    static const std::string text = [] {
        const std::string sentence = "The model keeps writing a long answer, sentence after sentence, ";
        std::string result;
        while (result.size() < 20'000) {
            result += sentence;
            if (result.size() % 7 == 0) result += "\n";
        }
        result.resize(20'000);
        return result;
    }();
    return text;
}

app::ResultCardView::Inputs streamingInputs(std::string text) {
    app::ResultCardView::Inputs inputs;
    inputs.payload.text = std::move(text);
    inputs.payload.title = "Answer";
    inputs.payload.isStreaming = true;
    inputs.payload.canFollowUp = true;
    inputs.effectiveTheme = "dark";
    return inputs;
}

app::ResultCardView::Callbacks callbacks() {
    app::ResultCardView::Callbacks c;
    c.onExit = [] {};
    c.onPaste = [] {};
    c.onCopy = [] {};
    c.onFollowUp = [](const std::string&) {};
    return c;
}

void BM_CardTakesAStreamedPiece(benchmark::State& state) {
    core::ScopedMainQueue queue;
    app::PreviewPresenter presenter{app::PreviewPresenter::Policy{false, nullptr}};
    app::ResultCardView::Services services{app::DesktopAppearance::shared(), presenter, app::QtTextMeasurer::shared()};
    const std::string text = streamedText();
    app::ResultCardView card(streamingInputs(text.substr(0, text.size() - 1)), callbacks(), services);
    card.show();
    const std::string before = text.substr(0, text.size() - 12);
    for (auto _ : state) {
        // The card holds 19,988 characters; the timed step is the last piece of 12 arriving.
        state.PauseTiming();
        card.setInputs(streamingInputs(before));
        state.ResumeTiming();
        card.setInputs(streamingInputs(text));
        benchmark::DoNotOptimize(card.cardSize());
    }
}
BENCHMARK(BM_CardTakesAStreamedPiece)->Unit(benchmark::kMillisecond);

void BM_TwoTextLayoutPasses(benchmark::State& state) {
    const QString text = QString::fromStdString(streamedText()).replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFont font = app::QtTextMeasurer::font(app::ResultCardSizing::bodyFont());
    const double width = app::ResultCardSizing::followUpWidthCeiling - 2 * app::ResultCardSizing::textHorizontalPadding;
    for (auto _ : state) {
        for (const bool wrapped : {false, true}) {
            QTextLayout layout(text, font);
            QTextOption option;
            option.setWrapMode(wrapped ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            double height = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(wrapped ? width : 1.0e6);
                height += line.height();
            }
            layout.endLayout();
            benchmark::DoNotOptimize(height);
        }
    }
}
BENCHMARK(BM_TwoTextLayoutPasses)->Unit(benchmark::kMillisecond);

fs::path imageFile(int width, int height) {
    const auto folder = fs::temp_directory_path() / "velloq-card-bench";
    fs::create_directories(folder);
    const auto file = folder / ("image-" + std::to_string(width) + "x" + std::to_string(height) + ".jpg");
    if (!fs::exists(file)) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(40, 110, 190));
        image.save(QString::fromStdString(file.string()), "JPEG", 80);
    }
    return file;
}

void showImageCard(benchmark::State& state, const fs::path& file) {
    core::ScopedMainQueue queue;
    auto launcher = std::make_shared<testsupport::ManualWorkerLauncher>();
    app::PreviewPresenter presenter{app::PreviewPresenter::Policy{false, launcher}};
    app::ResultCardView::Services services{app::DesktopAppearance::shared(), presenter, app::QtTextMeasurer::shared()};
    // The preview loads on the card's own workers, as in the application: the decoding runs on
    // a thread of its own while this one waits, untimed (run here, even untimed, it left this
    // thread's caches and heap as no main thread finds them).
    app::ResultCardView::Inputs inputs;
    inputs.payload.title = "Image";
    inputs.payload.file = core::FileOutputPayload(file);
    inputs.effectiveTheme = "dark";
    // A main thread that has slept for tens of milliseconds runs its next work markedly slower
    // (the same instructions: a small card whose picture comes in after 30 ms costs as much as
    // the large one). The large decode alone would leave that cost to the large card, so both
    // wait for their picture at least this long, longer than the large decode takes: the large
    // card's case is the one it had, and the small card's is a picture from a slower disk.
    constexpr auto loadWait = std::chrono::milliseconds(50);
    for (auto _ : state) {
        auto card = std::make_unique<app::ResultCardView>(inputs, callbacks(), services);
        card->show();
        // Every main-thread job until the picture is in (the load's start and its result
        // applied); the waits for the worker are left out.
        while (card->fileBody()->shown() == app::FilePreviewBody::Shown::loading) {
            if (queue.queue().pending() == 0) {
                state.PauseTiming();
                const auto waitStart = std::chrono::steady_clock::now();
                while (queue.queue().pending() == 0 || std::chrono::steady_clock::now() - waitStart < loadWait)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                state.ResumeTiming();
            }
            queue.drain();
        }
        benchmark::DoNotOptimize(card->cardSize());
        state.PauseTiming();
        card.reset();  // closing the card is no part of showing it
        // Nor is the end of the load's thread: a user meets one card at a time.
        while (core::Workers::running() > 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
        state.ResumeTiming();
    }
}

void BM_ShowCardFor40MegapixelImage(benchmark::State& state) { showImageCard(state, imageFile(8000, 5000)); }
BENCHMARK(BM_ShowCardFor40MegapixelImage)->Unit(benchmark::kMillisecond);

void BM_ShowCardFor100By100Image(benchmark::State& state) { showImageCard(state, imageFile(100, 100)); }
BENCHMARK(BM_ShowCardFor100By100Image)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
