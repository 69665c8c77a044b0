/*
 * Wraps the preferences view in a top-level window that the controller drives through the port
 * methods. The constructor creates the root, then the view that refers to it, and the destructor
 * takes them down in the opposite order. Moves and resizes restart a short timer, and saveFrame()
 * writes the geometry as text that savedFrame() parses when the next window is built. Shortcuts
 * and an application-wide event filter turn keys and mouse buttons into router history steps.
 * Closing asks the controller first and reports back to it afterwards.
 */
#include "QuorinAction/UI/Preferences/Views/PreferencesWindow.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <charconv>

#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Controllers/PreferencesRoot.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsWindowController.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsWindowGeometry.hpp"
#include "QuorinAction/UI/Preferences/Views/NavigationStackView.hpp"
#include "QuorinAction/UI/Preferences/Views/PreferencesView.hpp"

namespace app {

namespace {

using WindowGeometry = SettingsWindowGeometry;

QSize windowSize(core::Size size) { return {static_cast<int>(size.width), static_cast<int>(size.height)}; }

// Accepts a token only if all of it is one int. "-20" gives -20, while an empty token, "12a", "+5"
// and a number too large for int give none. The parse does not depend on the locale.
std::optional<int> frameNumber(std::string_view text) {
    int value = 0;
    const auto end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end) return std::nullopt;
    return value;
}

}  // namespace

PreferencesWindow::PreferencesWindow(SettingsWindowController& controller, core::SettingsStore& settings, Root root,
                                     PageBuilder buildPage, std::function<void(QWidget&)> bringToFront, QWidget* parent)
    : QWidget(parent, Qt::Window), controller_(controller), settings_(settings), bringToFront_(std::move(bringToFront)) {
    setObjectName("VelloqSettingsWindow");
    // The object survives closing, so the same window can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(windowSize(WindowGeometry::minimumSize));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto& router = controller_.router();
    root_ = std::make_unique<PreferencesRoot>(
        PreferencesRoot::Collaborators{settings_, root.hub, router, toolbar_, root.port});
    // The page builder needs the root as a second argument, while the view calls it with the page
    // alone; the lambda supplies this pointer. It stays valid because the destructor deletes the
    // view before root_ goes.
    auto* ownRoot = root_.get();
    view_ = new PreferencesView(
        {router, toolbar_, *root_, root.hub, DesktopAppearance::shared(), root.customIconsDirectory,
         [ownRoot, build = std::move(buildPage)](const SettingsPage& page) { return build(page, *ownRoot); }},
        this);
    layout->addWidget(view_, 1);
    pathSubscription_ = router.path().subscribeWithCurrent([this](const SettingsPath&) { updateTitle(); });

    // One shortcut per direction: the same keys on two shortcuts would make both ambiguous.
    const auto keys = [](QKeySequence::StandardKey standard, std::initializer_list<QKeySequence> own) {
        // Starts from the platform's own bindings and adds just the missing ones, so Alt+Left is
        // not listed twice where it already means Back.
        auto list = QKeySequence::keyBindings(standard);
        for (const auto& sequence : own) {
            if (!list.contains(sequence)) list.append(sequence);
        }
        return list;
    };
    auto* back = new QShortcut(this);
    back->setKeys(keys(QKeySequence::Back, {QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), QKeySequence(Qt::ALT | Qt::Key_Left)}));
    connect(back, &QShortcut::activated, this, [this] { controller_.router().goBack(); });
    auto* forward = new QShortcut(this);
    forward->setKeys(
        keys(QKeySequence::Forward, {QKeySequence(Qt::CTRL | Qt::Key_BracketRight), QKeySequence(Qt::ALT | Qt::Key_Right)}));
    connect(forward, &QShortcut::activated, this, [this] { controller_.router().goForward(); });
    // Mouse presses of the back and forward buttons land on whatever child is under the pointer.
    qApp->installEventFilter(this);

    saveTimer_.setSingleShot(true);
    // Each move or resize restarts the 300 ms wait, so a drag ends in one write instead of one per
    // event.
    saveTimer_.setInterval(300);
    connect(&saveTimer_, &QTimer::timeout, this, [this] { saveFrame(); });

    // Only the size of the saved frame is used, raised to the minimum in each direction: with a
    // minimum of 760 x 560, a saved 500 x 900 opens as 760 x 900. The saved position is ignored in
    // favour of centring below.
    resize(savedFrame(settings_).value_or(QRect({}, windowSize(WindowGeometry::defaultSize))).size().expandedTo(minimumSize()));
    if (auto* screen = QGuiApplication::primaryScreen()) {
        const auto area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

// Members are destroyed before the QWidget base deletes its children, so without the explicit
// delete root_ would be gone while the view still existed. qApp is null if the application object
// was destroyed first.
PreferencesWindow::~PreferencesWindow() {
    if (qApp) qApp->removeEventFilter(this);
    // The pages and views read the root: they go first.
    delete view_;
}

NavigationStackView& PreferencesWindow::navigationStack() const { return view_->navigationStack(); }

void PreferencesWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs on each show event, not just the first, so start() is called again when a closed window
    // is reopened.
    root_->start();
}

void PreferencesWindow::updateTitle() {
    const auto& page = controller_.router().sidebarPage();
    setWindowTitle(QString::fromStdString(page.staticTitle().value_or(core::L("Settings"))));
}

core::Rect PreferencesWindow::frame() const {
    // geometry() leaves out the window manager's decoration, as setGeometry() does, so a frame
    // read here can go back through setFrame() unchanged.
    const auto r = geometry();
    return {{static_cast<double>(r.x()), static_cast<double>(r.y())},
            {static_cast<double>(r.width()), static_cast<double>(r.height())}};
}

std::optional<core::Rect> PreferencesWindow::screenVisibleArea() const {
    const auto* screen = this->screen();
    if (!screen) return std::nullopt;
    const auto r = screen->availableGeometry();
    return core::Rect{{static_cast<double>(r.x()), static_cast<double>(r.y())},
                      {static_cast<double>(r.width()), static_cast<double>(r.height())}};
}

void PreferencesWindow::setFrame(const core::Rect& frame) {
    // Fractions are cut off, not rounded: 100.9 becomes 100.
    setGeometry(static_cast<int>(frame.origin.x), static_cast<int>(frame.origin.y), static_cast<int>(frame.size.width),
                static_cast<int>(frame.size.height));
}

// Clears only the minimized flag, so a maximized window comes back maximized.
void PreferencesWindow::restoreFromMinimized() { setWindowState(windowState() & ~Qt::WindowMinimized); }

void PreferencesWindow::showInFront() {
    show();
    raise();
    activateWindow();
    // Called last, when the window has already been shown, raised and activated through Qt.
    if (bringToFront_) bringToFront_(*this);
}

// Reads "100 50 860 640" as x 100, y 50, width 860, height 640. One bad token rejects the whole
// text, and so does a doubled or leading space, which yields an empty token. Negative positions
// are valid, since a screen may lie left of or above the origin; a width or height of zero or less
// is not.
std::optional<QRect> PreferencesWindow::savedFrame(const core::SettingsStore& settings) {
    const auto object = settings.rawObject(WindowGeometry::frameKey);
    const auto* text = object ? object->getIf<std::string>() : nullptr;
    if (!text) return std::nullopt;
    std::vector<int> values;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto space = rest.find(' ');
        const auto value = frameNumber(rest.substr(0, space));
        if (!value) return std::nullopt;
        values.push_back(*value);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    if (values.size() != 4 || values[2] <= 0 || values[3] <= 0) return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

void PreferencesWindow::saveFrame() {
    // A save still waiting on the timer would only repeat this one, for instance after closing
    // straight after a move.
    saveTimer_.stop();
    const auto r = geometry();
    settings_.setRawObject(core::PropertyList(std::to_string(r.x()) + " " + std::to_string(r.y()) + " " +
                                              std::to_string(r.width()) + " " + std::to_string(r.height())),
                           WindowGeometry::frameKey);
}

void PreferencesWindow::closeEvent(QCloseEvent* event) {
    // The controller may refuse; the window then stays open and nothing is saved.
    if (!controller_.windowShouldClose()) {
        event->ignore();
        return;
    }
    saveFrame();
    event->accept();
    // Comes after the save, so the stored frame is current when the controller hears of the
    // closing. Qt hides the window only once this handler has returned.
    controller_.windowWillClose();
}

void PreferencesWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Geometry set while the window is hidden, such as the constructor's default size, does not
    // start a save.
    if (QWidget::isVisible()) saveTimer_.start();
}

void PreferencesWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (QWidget::isVisible()) saveTimer_.start();
}

bool PreferencesWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const auto button = static_cast<QMouseEvent*>(event)->button();
        // The filter sees presses in the entire application. Comparing window() limits it to this
        // window's own children; a menu or dialog is a window of its own and is left alone. For
        // objects that are not widgets the cast gives null.
        if (widget && widget->window() == this && (button == Qt::BackButton || button == Qt::ForwardButton)) {
            if (button == Qt::BackButton) {
                controller_.router().goBack();
            } else {
                controller_.router().goForward();
            }
            // Consuming the press keeps the child under the pointer from acting on it, and stops
            // it from travelling up the parents and stepping the history again.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace app
