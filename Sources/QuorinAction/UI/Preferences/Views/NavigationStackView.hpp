#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "QuorinAction/UI/Preferences/Model/SettingsPage.hpp"

class QParallelAnimationGroup;

namespace app {

/// The detail area's stack of pages: one live widget per page of the path, keyed by the page's
/// id, so a page that stays in the path keeps its widget and state. Only the top page shows;
/// the pages below stay alive but hidden, so they take no clicks, no keyboard focus and are not
/// offered to accessibility. A page opened on top slides in from the trailing edge while it
/// fades in, and the page beneath moves 40 points to the leading side as it fades out (the
/// reverse on closing); a bottom page that is replaced fades. No scroll area of a page paints
/// a background of its own: the window's background shows through. Main thread.
class NavigationStackView final : public QWidget {
    Q_OBJECT

public:
    /// Builds a page's widget; the stack takes it as a child.
    using PageBuilder = std::function<QWidget*(const SettingsPage&)>;

    static constexpr int transitionMilliseconds = 220;
    static constexpr int lowerPageOffset = 40;

    explicit NavigationStackView(PageBuilder build, QWidget* parent = nullptr);
    ~NavigationStackView() override;

    /// Shows `path`; `animated` runs the transition unless `reducedMotion` answers yes.
    void setPath(const SettingsPath& path, bool animated);
    void setReducedMotion(std::function<bool()> reducedMotion) { reducedMotion_ = std::move(reducedMotion); }

    /// The held pages' keys, bottom first, and a page by key.
    std::vector<std::string> keys() const { return order_; }
    QWidget* page(const std::string& key) const;
    QWidget* topPage() const;
    bool isAnimating() const;

    /// Makes every scroll area under `root` leave its background unpainted.
    static void clearScrollBackgrounds(QWidget* root);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void settle();
    void focusTop();

    PageBuilder build_;
    std::function<bool()> reducedMotion_;
    std::map<std::string, QPointer<QWidget>> pages_;
    std::vector<std::string> order_;
    std::vector<QPointer<QWidget>> leaving_;
    QPointer<QParallelAnimationGroup> animation_;
};

}  // namespace app
