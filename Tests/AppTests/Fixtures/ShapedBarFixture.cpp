// Shows the drawn bar without a compositor (shaped to its rounded island) a few times at new
// places, as the application does, and prints what the screen shows of it, one fact a line:
//   shown <i> <x> <y> <island pixels still the backdrop> <pixels outside the island not the backdrop>
//         <corner is the bar's>
//         <the toolkit's place of the bar is the server's>
// The corners are the pixels of the island's bounding box outside its rounded shape: the window
// below shows through there, and the top-left one takes the pointer. Then a toast, placed as the
// application places it:
//   toast <x> <y> <pixels outside its rounded surface not the backdrop> <surface pixels still the backdrop>
// and, with VELLOQ_TEST_ARTIFACT_DIR set, a picture of it there ("shaped-toast.png"). Places and pixels are the
// screen's (device pixels, under Qt's scale factors too). Run inside a private desktop; the bar
// shows over a backdrop window of the fixture's own.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>
#include <QImage>
#include <QScreen>
#include <QTransform>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AppTests/UI/Popup/Support/BarActions.hpp"
#include "AppTests/UI/Popup/Support/LayerLook.hpp"
#include "Core/System/MainQueue.hpp"
#include "QuorinAction/Platform/Linux/Qt/QtMainQueue.hpp"
#include "QuorinAction/Platform/Linux/Input/X11WindowLayer.hpp"
#include "QuorinAction/UI/Popup/Model/PopupModeStore.hpp"
#include "QuorinAction/UI/Popup/Views/PopupPanelWindow.hpp"
#include "QuorinAction/UI/Popup/Views/PopupRootView.hpp"
#include "QuorinAction/UI/Popup/Views/PopupFloatingWindow.hpp"
#include "QuorinAction/UI/Popup/Views/QtTextMeasurer.hpp"
#include "QuorinAction/UI/Popup/Views/ToastView.hpp"

namespace {

using testsupport::LayerLook;

/// Notes the bar's paints.
class PaintWatch final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
    bool painted = false;
};

xcb_connection_t* connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root; }

/// The screen's pixels in `area`, 0xRRGGBB each, row by row.
std::vector<std::uint32_t> screen(const QRect& area) {
    auto* reply = xcb_get_image_reply(
        connection(),
        xcb_get_image(connection(), XCB_IMAGE_FORMAT_Z_PIXMAP, root(), static_cast<std::int16_t>(area.x()),
                      static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(area.width()),
                      static_cast<std::uint16_t>(area.height()), ~0u),
        nullptr);
    std::vector<std::uint32_t> pixels;
    if (!reply) return pixels;
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
    const int count = xcb_get_image_data_length(reply) / 4;
    for (int i = 0; i < count; ++i) pixels.push_back(data[i] & 0xFFFFFFu);
    std::free(reply);
    return pixels;
}

template <typename Done>
bool pumpUntil(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

/// The top-level window under the screen point, as the server's pointer would find it.
xcb_window_t windowAt(int x, int y) {
    auto* reply = xcb_translate_coordinates_reply(
        connection(),
        xcb_translate_coordinates(connection(), root(), root(), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)),
        nullptr);
    const xcb_window_t child = reply ? reply->child : XCB_NONE;
    std::free(reply);
    return child;
}

/// Where the server has the top-left corner of `window` on the screen.
QPoint placeOnScreen(xcb_window_t window) {
    auto* reply = xcb_translate_coordinates_reply(
        connection(), xcb_translate_coordinates(connection(), window, root(), 0, 0), nullptr);
    const QPoint place = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-1, -1);
    std::free(reply);
    return place;
}

/// Of a window's pixels, as the screen shows them now and before it was shown: how many inside
/// `shape` still show what was below, and how many outside it show anything else.
struct ShapeCount {
    int shapeBackground = 0;
    int outsidePainted = 0;
};
ShapeCount countAgainst(const std::vector<std::uint32_t>& shown, const std::vector<std::uint32_t>& background,
                        QSize size, const QRegion& shape) {
    ShapeCount count;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const auto at = static_cast<std::size_t>(y * size.width() + x);
            const bool same = shown[at] == background[at];
            if (shape.contains(QPoint(x, y))) {
                count.shapeBackground += same ? 1 : 0;
            } else {
                count.outsidePainted += same ? 0 : 1;
            }
        }
    }
    return count;
}

int ratioOf() { return static_cast<int>(QGuiApplication::primaryScreen()->devicePixelRatio()); }

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    core::MainQueue::install(std::make_shared<app::QtMainQueue>());
    testsupport::TitlePresenter presenter;
    app::X11WindowLayer layer;
    auto look = std::make_shared<LayerLook>(layer);
    app::PopupModeStore store;
    app::PopupShowing showing;
    const char* symbols[] = {"doc.on.doc", "scissors", "magnifyingglass", "book", "calendar", "textformat"};
    for (const char* symbol : symbols) {
        showing.actions.push_back(
            std::make_shared<bartest::BarAction>(bartest::Spec{symbol, core::ActionIcon::symbol(symbol)}));
    }
    showing.callbacks = std::make_shared<app::PopupBarCallbacks>();
    app::PopupPanelWindow panel(&layer);
    auto* root = new app::PopupRootView({&presenter, std::make_shared<app::QtTextMeasurer>(), look, {}, {}}, nullptr);
    panel.setContentWidget(root);
    PaintWatch watch;
    root->bar().installEventFilter(&watch);

    // A plain backdrop under the bar, so that what shows through its corners is known. With
    // --client-backdrop it is a toolkit window that paints itself when exposed, as an
    // application's is, rather than one the server fills with its background.
    const bool clientBackdrop = argc > 1 && std::string(argv[1]) == "--client-backdrop";
    std::unique_ptr<QWidget> painted;
    if (clientBackdrop) {
        painted = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        painted->setAutoFillBackground(true);
        QPalette palette = painted->palette();
        palette.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
        painted->setPalette(palette);
        painted->setGeometry(0, 0, 1000 / ratioOf(), 900 / ratioOf());
        painted->show();
    } else {
        const xcb_window_t backdrop = xcb_generate_id(connection());
        const std::uint32_t backdropValues[] = {0x123456u, 1};
        xcb_create_window(connection(), XCB_COPY_FROM_PARENT, backdrop, ::root(), 0, 0, 1000, 900, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, backdropValues);
        xcb_map_window(connection(), backdrop);
        xcb_flush(connection());
    }
    if (!pumpUntil([&] { return screen(QRect(0, 0, 1, 1)) == std::vector<std::uint32_t>{0x123456u}; })) {
        std::printf("no backdrop\n");
        return 1;
    }

    int failures = 0;
    // Whole device pixels per logical one.
    const int ratio = static_cast<int>(QGuiApplication::primaryScreen()->devicePixelRatio());
    const QTransform toScreen = QTransform::fromScale(ratio, ratio);
    const QPoint places[] = {{100, 300}, {260, 420}, {140, 180}};
    for (int i = 0; i < 3; ++i) {
        root->bind(panel, store, showing);
        const auto size = root->fittingSize().value_or(core::Size{300, 85});
        panel.setFrame({{double(places[i].x() / ratio), double(places[i].y() / ratio)}, size}, true);
        const QRect frame = toScreen.mapRect(panel.window().geometry());
        const auto background = screen(frame);
        watch.painted = false;
        panel.orderFrontWithoutActivation();
        const QRegion shape = toScreen.map(panel.window().mask());
        const QRect island = shape.boundingRect();
        // Inside the island's bounding box, outside its shape: the rounded-off corners.
        const QRegion corners = QRegion(island) - shape;
        std::vector<std::uint32_t> shown;
        int islandBackground = -1, cornerPainted = -1;  // not counted yet
        // Outside the shape: the corners and the shadow's margin.
        const auto count = [&] {
            const auto counted = countAgainst(shown, background, frame.size(), shape);
            islandBackground = counted.shapeBackground;
            cornerPainted = counted.outsidePainted;
        };
        // Painted once the whole island left the background (the edge's antialiased pixels too).
        pumpUntil([&] {
            if (!watch.painted || !panel.window().windowHandle()->isExposed()) return false;
            shown = screen(frame);
            if (shown.size() != background.size()) return false;
            count();
            return islandBackground == 0;
        });
        const auto id = static_cast<xcb_window_t>(panel.window().winId());
        const QPoint corner = frame.topLeft() + island.topLeft();
        const bool cornerIsBar = windowAt(corner.x(), corner.y()) == id;
        const QPoint place = placeOnScreen(id);
        const bool placeKnown =
            place == frame.topLeft() && toScreen.map(panel.window().mapToGlobal(QPoint(0, 0))) == place;
        std::printf("shown %d %d %d %d %d %d %d\n", i, frame.x(), frame.y(), islandBackground, cornerPainted,
                    cornerIsBar ? 1 : 0, placeKnown ? 1 : 0);
        failures +=
            islandBackground != 0 || cornerPainted != 0 || cornerIsBar || corners.isEmpty() || !placeKnown;

        panel.orderOut();
        QCoreApplication::processEvents();
    }

    // The toast, as the popup places it: a floating window whose view sits inside it by the
    // shadow's inset, shaped to the view's rounded surface.
    app::PopupFloatingWindow toastWindow(QStringLiteral("Velloq Toast"), &layer);
    auto* toast = new app::ToastView(look, [] { return QColor(0x34, 0x99, 0xFF); });
    toastWindow.setContent(toast);
    toast->setToast(core::StatusFeedback{.message = "Copied", .symbolName = "checkmark.circle.fill"});
    const double inset = 8;
    const auto surface = toast->surfaceSize();
    toast->setInset(inset);
    toastWindow.setFrame({{double(300 / ratio), double(600 / ratio)},
                          {surface.width() + 2 * inset, surface.height() + 2 * inset}});
    toastWindow.setSurfaceShape(toast->surfaceRegion());
    const QRect toastFrame = toScreen.mapRect(toastWindow.geometry());
    const auto toastBackground = screen(toastFrame);
    toastWindow.orderFront();
    const QRegion toastShape = toScreen.map(toast->surfaceRegion());
    std::vector<std::uint32_t> toastShown;
    int outsidePainted = -1, surfaceBackground = -1;
    pumpUntil([&] {
        if (!toastWindow.windowHandle() || !toastWindow.windowHandle()->isExposed()) return false;
        toastShown = screen(toastFrame);
        if (toastShown.size() != toastBackground.size()) return false;
        const auto counted = countAgainst(toastShown, toastBackground, toastFrame.size(), toastShape);
        outsidePainted = counted.outsidePainted;
        surfaceBackground = counted.shapeBackground;
        return surfaceBackground == 0;
    });
    std::printf("toast %d %d %d %d\n", toastFrame.x(), toastFrame.y(), outsidePainted, surfaceBackground);
    failures += outsidePainted != 0 || surfaceBackground != 0;
    if (const char* folder = std::getenv("VELLOQ_TEST_ARTIFACT_DIR"); folder && !toastShown.empty()) {
        QImage picture(toastFrame.width(), toastFrame.height(), QImage::Format_RGB32);
        for (int y = 0; y < toastFrame.height(); ++y) {
            for (int x = 0; x < toastFrame.width(); ++x) {
                picture.setPixel(x, y, 0xFF000000u | toastShown[static_cast<std::size_t>(y * toastFrame.width() + x)]);
            }
        }
        picture.scaled(picture.size() * 4).save(QString::fromLocal8Bit(folder) + QStringLiteral("/shaped-toast.png"));
    }
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}
