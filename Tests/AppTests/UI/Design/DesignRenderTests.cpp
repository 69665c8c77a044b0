// The kit's Qt side on the offscreen platform: what the glass, the buttons and the icons paint,
// checked by pixels.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <fstream>
#include <thread>

#include "Core/Settings/DefaultSettingsStore.hpp"
#include "Core/Settings/InMemorySettingsBackend.hpp"
#include "Core/Settings/SettingKey.hpp"
#include "QuorinAction/QuorinKit/QuorinMotion.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/GlassSurface.hpp"
#include "QuorinAction/UI/Design/KitButton.hpp"
#include "QuorinAction/UI/Design/KitSearchField.hpp"
#include "QuorinAction/UI/Design/SettingBinding.hpp"
#include "QuorinAction/UI/Icons/ActionIconView.hpp"
#include "QuorinAction/UI/Icons/SymbolIcons.hpp"
#include "QuorinAction/Icons/SymbolTable.hpp"
#include "AppTests/Support/QtApplication.hpp"
#include "Support/TestEnvironment.hpp"

namespace {

using namespace app;
using Plan = ActionIconView::Plan;

// Passes only DrawChildren, leaving out the DrawWindowBackground flag that render has by default.
// Otherwise Qt would fill the widget's background first, and pixels the widget leaves unpainted
// would no longer read as alpha 0, which the corner and bounds checks depend on.
QImage render(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

/// The smallest rectangle holding every pixel at least `alpha` opaque.
QRect opaqueBounds(const QImage& image, int alpha = 128) {
    // Starts as a null rectangle, and uniting that with a pixel gives just the pixel. An image
    // with no pixel at the threshold therefore returns a null rectangle, so isEmpty() on the
    // result means nothing visible was drawn.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) >= alpha) bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// Paints at scale 1 into the middle of a 120 by 120 canvas, larger than any size the tests ask
// for, so bounds measured on it are not cut off by the edge. Callers can sample (60, 60) as the
// icon's centre.
QImage paintIcon(const core::ActionIcon& icon, double size, const QColor& foreground = Qt::black,
                 const std::filesystem::path& custom = {}) {
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ActionIconView::paint(painter, QRectF(image.rect()), icon, size, 1, foreground, custom);
    return image;
}

// The yardstick for paintIcon: it goes straight to the theme icon, past ActionIconView and its
// size factors. At 60 pixels the square starts at (120 - 60) / 2 = 30, so it is centred on the
// same canvas.
QImage paintRawSymbol(const std::string& symbol, int pixels) {
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SymbolIcons::icon(symbol).paint(&painter, QRect((120 - pixels) / 2, (120 - pixels) / 2, pixels, pixels));
    return image;
}

// Tests the condition before the first wait, so one that already holds returns true without
// running any events. Animations and timers advance only while processEvents runs, and the short
// sleep keeps the loop from spinning when the queue is empty. False means the time ran out.
bool pumpRenderUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Every test gets a fresh fixture and so its own appearance object, but apply also changes the
// application palette, which is shared by the whole process. A test that depends on the scheme
// sets it first instead of counting on what an earlier test left.
class DesignRenderTest : public testing::Test {
protected:
    void SetUp() override { testsupport::qtApplication(); }
    // Asks no portal: the palette and the calls below decide.
    DesktopAppearance appearance{QDBusConnection(QStringLiteral("velloq-no-bus"))};
};

TEST_F(DesignRenderTest, GlassFollowsTheSchemeAndTurnsOpaqueWhenTransparencyIsReduced) {
    GlassSurface glass(appearance, 16);
    glass.resize(80, 60);
    // Has to come before the first render: the translucency expected below holds only while a
    // compositor is reported.
    appearance.setCompositorPresent(true);

    // One widget is rendered under both schemes with no event loop in between, so any difference
    // comes from the appearance alone and must show at the very next paint.
    appearance.apply(QuorinAppearance::dark);
    const QImage dark = render(glass);
    appearance.apply(QuorinAppearance::light);
    const QImage light = render(glass);
    const QPoint centre(40, 30);
    EXPECT_LT(qAlpha(dark.pixel(centre)), 255) << "glass is translucent while a compositor runs";
    EXPECT_LT(qAlpha(light.pixel(centre)), 255);
    EXPECT_NE(dark.pixel(centre), light.pixel(centre)) << "dark and light glass differ";
    // (40, 1) lies at the top edge, halfway along the 80 pixel width and so away from the rounded
    // corners.
    EXPECT_NE(dark.pixel(40, 1), light.pixel(40, 1)) << "so do their rims";
    // The rounded corner stays clear.
    EXPECT_EQ(qAlpha(dark.pixel(0, 0)), 0);

    // Losing the compositor is enough to turn reduceTransparency on. The scheme is still light
    // here, so windowColor below is the light one.
    appearance.setCompositorPresent(false);
    EXPECT_TRUE(appearance.reduceTransparency());
    const QImage opaque = render(glass);
    EXPECT_EQ(qAlpha(opaque.pixel(centre)), 255);
    // QColor built from a pixel value drops its alpha, which is why the opacity has its own check
    // above.
    EXPECT_EQ(QColor(opaque.pixel(centre)), appearance.windowColor());
}

TEST_F(DesignRenderTest, ForcedSchemeWinsOverTheDesktop) {
    appearance.apply(QuorinAppearance::dark);
    EXPECT_EQ(appearance.effectiveScheme(), ColorScheme::dark);
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), appearance.palette(ColorScheme::dark).color(QPalette::Window));
    appearance.apply(QuorinAppearance::light);
    EXPECT_EQ(appearance.effectiveScheme(), ColorScheme::light);
    // What the desktop prefers is not fixed by the test, so the result is compared with
    // desktopScheme() and not with a constant.
    appearance.apply(QuorinAppearance::system);
    EXPECT_EQ(appearance.effectiveScheme(), appearance.desktopScheme());
}

TEST_F(DesignRenderTest, PressedButtonShrinksToNinetySevenPercent) {
    KitButton button(KitButton::Kind::primary, QStringLiteral("A rather long button title"), appearance);
    button.resize(button.sizeHint());
    // The threshold of 250 leaves out partly transparent pixels, such as smoothed edges, so both
    // measurements cover only the solid body of the button.
    const QRect rest = opaqueBounds(render(button), 250);
    // Keeps the width comparison meaningful: at 97 percent, 150 pixels lose 4.5, well beyond the
    // 1.5 tolerance used below. A button 50 pixels wide would lose only 1.5 and could pass without
    // shrinking.
    ASSERT_GT(rest.width(), 150);

    const QPointF inside(button.width() / 2.0, button.height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, inside, button.mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &press);
    ASSERT_TRUE(button.isDown());
    // On the spring it settles at the pressed scale.
    ASSERT_TRUE(
        pumpRenderUntil([&] { return std::abs(button.currentScale() - KitButton::pressedScale) < 1e-6; }));
    const QRect pressed = opaqueBounds(render(button), 250);
    EXPECT_NEAR(pressed.width(), rest.width() * KitButton::pressedScale, 1.5);
    EXPECT_NEAR(pressed.center().x(), rest.center().x(), 1.0) << "it shrinks about its centre";

    // The buttons argument is the state after the event, so the release carries NoButton where the
    // press carried LeftButton.
    QMouseEvent release(QEvent::MouseButtonRelease, inside, button.mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // Set before the release is sent, because the scale is read straight afterwards without
    // pumping events. The flag is global, so it is put back at the end; the check between is an
    // EXPECT, which lets that line run even on failure.
    QuorinMotion::setReduceMotion(true);
    QCoreApplication::sendEvent(&button, &release);
    EXPECT_EQ(button.currentScale(), 1.0) << "with reduced motion the change is immediate";
    QuorinMotion::setReduceMotion(false);
}

TEST_F(DesignRenderTest, SymbolsAreSizedByTheirOpticalCategory) {
    struct Case {
        const char* symbol;
        double factor;
        FontWeight weight;
    };
    const Case cases[] = {{"doc.on.doc", 0.92, FontWeight::medium},
                          {"gearshape.fill", 0.88, FontWeight::regular},
                          {"sparkles", 1.1, FontWeight::medium},
                          {"trash", 1.0, FontWeight::medium}};
    // Expected plan sizes are this times the factor: 60 × 0.92 = 55.2 for doc.on.doc, 60 × 1.1 =
    // 66 for sparkles.
    const double size = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        const auto plan = ActionIconView::plan(core::ActionIcon::symbol(c.symbol), size, 1, {});
        EXPECT_EQ(plan.kind, Plan::Kind::symbol);
        EXPECT_DOUBLE_EQ(plan.pixelSize, size * c.factor);
        EXPECT_EQ(plan.weight, c.weight);
        // Without a theme icon the painted result would be a fallback with different ink, so only
        // the plan is checked for that symbol.
        if (!SymbolIcons::find(c.symbol)) continue;
        // Painted, the symbol's ink is the theme icon's ink scaled by the factor.
        const QRect drawn = opaqueBounds(paintIcon(core::ActionIcon::symbol(c.symbol), size), 64);
        const QRect raw = opaqueBounds(paintRawSymbol(c.symbol, static_cast<int>(size)), 64);
        // Also guards the division below against a zero width.
        ASSERT_FALSE(raw.isEmpty());
        // The tolerance absorbs whole-pixel rounding yet stays below the 0.08 between 0.92 and 1,
        // so an unscaled doc.on.doc would still fail.
        EXPECT_NEAR(static_cast<double>(drawn.width()) / raw.width(), c.factor, 0.06);
    }
}

TEST_F(DesignRenderTest, IconCasesDrawTheDesignsStandIns) {
    const auto dir = testsupport::home() / "icons";
    std::filesystem::create_directories(dir);
    struct Case {
        const char* name;
        core::ActionIcon icon;
        std::string symbol;
        double pixelSize;
    };
    const Case cases[] = {
        {"empty name", core::ActionIcon::symbol(""), "star", 40},
        {"name with a colon", core::ActionIcon::symbol("com.example:thing"), "puzzlepiece.extension", 36},
        {"remote image", core::ActionIcon::url(*core::URL::parse("https://example.com/i.png")), "puzzlepiece.extension", 36},
        {"missing file", core::ActionIcon::local(dir / "missing.png"), "questionmark.square", 40},
        {"missing custom icon", core::ActionIcon::symbol("custom:nothing.png"), "questionmark.square", 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = ActionIconView::plan(c.icon, 40, 1, dir);
        EXPECT_EQ(plan.kind, Plan::Kind::symbol);
        EXPECT_EQ(plan.symbol, c.symbol);
        EXPECT_DOUBLE_EQ(plan.pixelSize, c.pixelSize);
        EXPECT_FALSE(opaqueBounds(paintIcon(c.icon, 40, Qt::black, dir), 32).isEmpty()) << "never draws nothing";
    }
    // A failed load is remembered: the file appearing later is not read while the entry lives.
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((dir / "missing.png").string())));
    // Depends on the loop above having already asked for this same path while the file was absent;
    // that failed attempt is what is remembered.
    EXPECT_EQ(ActionIconView::plan(core::ActionIcon::local(dir / "missing.png"), 40, 1, dir).symbol,
              "questionmark.square");

    const auto two = ActionIconView::plan(core::ActionIcon::text("Ab"), 40, 1, {});
    EXPECT_EQ(two.kind, Plan::Kind::text);
    EXPECT_DOUBLE_EQ(two.pixelSize, 36);
    EXPECT_EQ(two.weight, FontWeight::semibold);
    const auto word = ActionIconView::plan(core::ActionIcon::text("Proofread"), 40, 2, {});
    // The scale is 2 here, so 13 × 2 = 26 and the width limit is 118 × 2 = 236. The last check
    // repeats the limit at scale 1 with a text far too long for it.
    EXPECT_DOUBLE_EQ(word.pixelSize, 26) << "13 × scale, whatever the size";
    EXPECT_DOUBLE_EQ(word.maximumWidth, 236);
    EXPECT_LE(ActionIconView::contentSize(core::ActionIcon::text(std::string(200, 'w')), 40, 1, {}).width(), 118);
}

TEST_F(DesignRenderTest, SvgFilesAreTintedOtherImagesKeepTheirColours) {
    const auto dir = testsupport::home() / "tint";
    std::filesystem::create_directories(dir);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything reads it. The rectangle is red so that blue at the centre can only come from
    // tinting.
    std::ofstream(dir / "icon.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                                       R"(<rect width="16" height="16" fill="#ff0000"/></svg>)";
    QImage png(16, 16, QImage::Format_ARGB32);
    png.fill(Qt::red);
    ASSERT_TRUE(png.save(QString::fromStdString((dir / "icon.png").string())));

    const QColor blue(0, 0, 255);
    const QImage svg = paintIcon(core::ActionIcon::local(dir / "icon.svg"), 40, blue);
    const QImage plain = paintIcon(core::ActionIcon::local(dir / "icon.png"), 40, blue);
    EXPECT_EQ(QColor(svg.pixel(60, 60)), blue);
    EXPECT_EQ(QColor(plain.pixel(60, 60)), QColor(Qt::red));
    // Fitted at 1.18 × the size at most.
    EXPECT_LE(opaqueBounds(plain).width(), static_cast<int>(40 * 1.18) + 1);
    // Together with the check above this pins the width to 46 to 48 pixels, as 40 × 1.18 = 47.2.
    // The 16 pixel image must therefore be enlarged, not merely kept under the limit.
    EXPECT_GE(opaqueBounds(plain).width(), static_cast<int>(40 * 1.18) - 1);
}

TEST_F(DesignRenderTest, EverySymbolOfTheTableDraws) {
    // Core's built-ins, the application's built-ins and AI actions, then the rest of the table.
    std::vector<std::string> symbols = {"equal.circle", "calendar.badge.plus", "character.book.closed",
                                        "magnifyingglass", "textformat", "number", "doc.on.doc", "doc.on.clipboard",
                                        "scissors", "link", "folder", "translate", "text.badge.plus", "sparkle",
                                        "sparkles", "plus"};
    // The names listed above turn up again here, since each must be in the table too; checking
    // them twice does no harm.
    for (const auto& symbol : SymbolTable::symbols()) symbols.push_back(symbol);
    for (const auto& symbol : symbols) {
        SCOPED_TRACE(symbol);
        EXPECT_TRUE(SymbolTable::contains(symbol));
        // Needed besides the painting check, because a symbol missing from the theme still paints
        // a fallback and would go unnoticed.
        EXPECT_TRUE(SymbolIcons::find(symbol).has_value());
        EXPECT_FALSE(opaqueBounds(paintIcon(core::ActionIcon::symbol(symbol), 24), 32).isEmpty());
    }
    // A symbol the theme lacks draws the table's fallback.
    EXPECT_FALSE(SymbolIcons::find("no.such.symbol.anywhere"));
    EXPECT_FALSE(opaqueBounds(paintIcon(core::ActionIcon::symbol("no.such.symbol.anywhere"), 24), 32).isEmpty());
}

TEST_F(DesignRenderTest, SearchFieldWritesTheBindingAndSubmitsOnReturn) {
    std::string bound = "start";
    std::vector<std::string> submitted;
    // Both callbacks hold references to bound and submitted, so these are declared before the
    // field and outlive it.
    KitSearchField field({[&] { return bound; }, [&](const std::string& text) { bound = text; }},
                         QStringLiteral("Search"), [&](const std::string& text) { submitted.push_back(text); });
    EXPECT_EQ(field.text(), QStringLiteral("start"));
    EXPECT_TRUE(field.isClearButtonEnabled());

    // With everything selected the first letter replaces "start"; otherwise the result would
    // contain the old text as well.
    field.selectAll();
    for (const QChar letter : QStringLiteral("ab")) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(letter));
        QCoreApplication::sendEvent(&field, &key);
    }
    EXPECT_EQ(bound, "ab") << "every keystroke reaches the binding";
    EXPECT_TRUE(submitted.empty());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&field, &enter);
    EXPECT_EQ(submitted, std::vector<std::string>{"ab"});

    bound = "";
    // Changing the bound value from outside does not reach the field by itself; refresh() pulls it
    // in.
    field.refresh();
    EXPECT_EQ(field.text(), QString());
    field.setText(QStringLiteral("same"));
    // setText leaves the cursor at the end, position 4. Moving it to 2 makes a needless rewrite by
    // refresh() visible, since that would send it back to 4.
    field.setCursorPosition(2);
    bound = "same";
    field.refresh();
    EXPECT_EQ(field.cursorPosition(), 2) << "an equal text leaves the field alone";
}

TEST(SettingBinding, EveryWriteReachesEveryLiveBindingOnceOnTheMainQueue) {
    testsupport::qtApplication();
    core::ScopedMainQueue mainQueue;
    core::DefaultSettingsStore store{std::make_shared<core::InMemorySettingsBackend>()};
    const core::SettingKey<bool> key{"kit.test.flag", false, 1};
    const core::SettingKey<bool> other{"kit.test.other", false, 1};

    SettingBinding<bool> first(store, key);
    // Held by pointer so that it can be destroyed in mid-test, while first lives on.
    auto second = std::make_unique<SettingBinding<bool>>(store, key);
    EXPECT_FALSE(first.value()) << "nothing stored reads the default";

    first.setValue(false);  // the default value, stored and still announced
    EXPECT_EQ(first.revision(), 0u) << "notices wait for the main queue";
    mainQueue.drain();
    EXPECT_EQ(first.revision(), 1u);
    EXPECT_EQ(second->revision(), 1u);

    // The join guarantees that the write from the other thread is finished before the queue is
    // drained, so its notices are already waiting.
    std::thread([&] { store.set(key, true); }).join();
    mainQueue.drain();
    EXPECT_EQ(first.revision(), 2u);
    EXPECT_TRUE(second->value());

    store.set(other, true);
    mainQueue.drain();
    EXPECT_EQ(first.revision(), 2u) << "other keys are not heard";

    int heard = 0;
    QObject::connect(second.get(), &SettingBindingBase::changed, [&] { ++heard; });
    store.set(key, false);
    // The order matters: the write queues notices while second is alive, and second is destroyed
    // before the drain. The queue was empty beforehand, so both counted entries stem from this one
    // write; they still run, but nothing is emitted for second, and only first moves on, from
    // revision 2 to 3.
    second.reset();  // gone before its notice runs
    EXPECT_EQ(mainQueue.drain(), 2u);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(first.revision(), 3u);
}

}  // namespace
