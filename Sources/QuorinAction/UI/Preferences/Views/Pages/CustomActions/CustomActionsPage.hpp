#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <vector>

namespace app {

class DesktopAppearance;
class SettingsRouter;

/// "Custom Actions": where the user starts an action of their own, described in words to the AI
/// builder card or as one of four kinds, each row opening the new-action page with its kind
/// fixed. It lists no saved actions (they show in the bar, the palette and the action list).
class CustomActionsPage final : public QWidget {
    Q_OBJECT

  public:
    struct QuickCreate {
        const char* kind;
        const char* title;
        const char* subtitle;
        const char* symbol;
    };
    static const std::vector<QuickCreate>& quickCreateRows();

    /// `builderCard` (owned by the page) goes in the "Create with AI" section; none leaves the
    /// section out.
    CustomActionsPage(SettingsRouter& router, DesktopAppearance& appearance, QWidget* builderCard = nullptr,
                      QWidget* parent = nullptr);
};

/// One quick-create row: the whole row is the button, its "Create" pill only shows it.
class QuickCreateRow final : public QAbstractButton {
    Q_OBJECT

  public:
    QuickCreateRow(const CustomActionsPage::QuickCreate& row, DesktopAppearance& appearance, QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    DesktopAppearance& appearance_;
};

}  // namespace app
