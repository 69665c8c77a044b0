/*
 * Draws whole result cards without a visible window and judges each picture by how many of its
 * pixels fall within a colour range. The fixture's render() builds a card from its inputs, carries
 * a file's load through the main queue and the held worker jobs, and returns the finished picture.
 * The test feeds it a plain answer, a changed one, an error and an image, and passes each result
 * to count() with a colour predicate. The limits are loose, so small differences in font rendering
 * do not matter.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include <cstdlib>
#include <functional>

#include "AppTests/Support/QtApplication.hpp"
#include "AppTests/UI/Popup/FilePreviews/FilePreviewSupport.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"
#include "QuorinAction/UI/Popup/FilePreviews/PreviewPresenter.hpp"
#include "QuorinAction/UI/Popup/Views/ResultCardView.hpp"
#include "Support/ManualWorkerLauncher.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

using app::ResultCardView;

/// Renders cards offscreen and looks for the colours each kind must show. With
/// VELLOQ_TEST_ARTIFACTS set, the pictures are saved there for people to look at.
class ResultCardRenderTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::qtApplication(); }

    // The picture is a copy, so it stays valid after the card dies at the end of the call.
    QImage render(const char* name, ResultCardView::Inputs inputs) {
        ResultCardView::Services services{app::DesktopAppearance::shared(), presenter_, app::QtTextMeasurer::shared()};
        services.previewLauncher = launcher_;
        ResultCardView::Callbacks callbacks;
        callbacks.onExit = [] {};
        callbacks.onFollowUp = [](const std::string&) {};
        ResultCardView card(std::move(inputs), callbacks, services);
        card.show();
        queue_.drain();  // the turn after showing starts the file's load
        // The load's result comes back through the main queue, so the drain after this is needed
        // too; without it an image card would be grabbed in its loading state.
        launcher_->runAll();
        queue_.drain();
        const QImage image = card.grab().toImage();
        if (const char* folder = std::getenv("VELLOQ_TEST_ARTIFACTS")) {
            image.save(QString::fromUtf8(folder) + "/result-card-" + name + ".png");
        }
        return image;
    }

    static int count(const QImage& image, const std::function<bool(QColor)>& matches) {
        int found = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (matches(image.pixelColor(x, y))) ++found;
            }
        }
        return found;
    }

    // Both theme fields are set to dark, which the search for light text (lightness above 200)
    // depends on.
    static ResultCardView::Inputs inputs(app::ResultCardPayload payload) {
        ResultCardView::Inputs in;
        in.payload = std::move(payload);
        in.effectiveTheme = "dark";
        in.colorScheme = app::PopupColorScheme::dark;
        return in;
    }

    testsupport::IsolatedHome home_;
    core::ScopedMainQueue queue_;
    std::shared_ptr<testsupport::ManualWorkerLauncher> launcher_ = std::make_shared<testsupport::ManualWorkerLauncher>();
    app::PreviewPresenter presenter_{app::PreviewPresenter::Policy{false, launcher_}};
};

// No colour counts as both: reddish needs green below 140 and greenish needs it above 150. The
// photo's fill (30, 120, 200) is neither.
bool reddish(QColor c) { return c.red() > 180 && c.green() < 140 && c.blue() < 140; }
bool greenish(QColor c) { return c.green() > 150 && c.red() < 140 && c.blue() < 170; }

TEST_F(ResultCardRenderTest, TextChangesErrorAndImageCardsDrawTheirColours) {
    app::ResultCardPayload plain;
    plain.text = "A calm answer in the card's own colour.";
    plain.title = "Answer";
    plain.canFollowUp = true;
    const QImage text = render("text", inputs(plain));
    EXPECT_EQ(text.size(), QSize(340, 200));
    // With no red on a plain card, red pixels in the cards below must come from the changes or the
    // error.
    EXPECT_EQ(count(text, reddish), 0);
    EXPECT_GT(count(text, [](QColor c) { return c.lightness() > 200 && c.alpha() == 255; }), 20);

    auto changed = plain;
    // The texts differ in one word, "quiet" against "calm", so that single replacement has to
    // yield both colours.
    changed.original = "A quiet answer in the card's own colour.";
    const QImage changes = render("changes", inputs(changed));
    EXPECT_GT(count(changes, greenish), 20);
    EXPECT_GT(count(changes, reddish), 20);

    auto failed = plain;
    failed.text = "The request timed out.";
    failed.isError = true;
    const QImage error = render("error", inputs(failed));
    EXPECT_GT(count(error, reddish), 20);

    const auto file = home_.root() / "photo.png";
    testsupport::writePng(file, 900, 600);  // filled with (30, 120, 200)
    app::ResultCardPayload picture;
    picture.title = "Photo";
    picture.file = core::FileOutputPayload(file);
    const QImage image = render("image", inputs(picture));
    EXPECT_EQ(image.size(), QSize(370, 275));
    // Each channel may be off by up to 7 to allow for scaling. The card has 370 x 275 = 101,750
    // pixels, so 5000 is about a twentieth of it: a stray line in this blue is not enough.
    EXPECT_GT(count(image, [](QColor c) { return std::abs(c.red() - 30) < 8 && std::abs(c.green() - 120) < 8 && std::abs(c.blue() - 200) < 8; }),
              5000);
}

}  // namespace
