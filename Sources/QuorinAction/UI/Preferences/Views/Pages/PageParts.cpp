/*
 * Supplies the building blocks that settings pages put together: labels, a form footer, tinted
 * symbols, application icons, clickable rows and cards. The functions keep no state between calls;
 * what they return is configured and, where it reacts to input, already connected to the caller's
 * callbacks. Widgets follow Qt's parent ownership, while pixmaps and icons are returned by value.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/PageParts.hpp"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

#include "QuorinAction/Apps/DesktopEntry.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitCardSurface.hpp"
#include "QuorinAction/UI/Preferences/Kit/KitLabel.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsRow.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsRowLabel.hpp"
#include "QuorinAction/UI/Preferences/Model/SettingsDesignRules.hpp"

namespace app::PageParts {

namespace {

// Turns a whole settings row into one button by laying the row inside it. The button supplies
// focus, clicks and the accessible texts, the row supplies the look.
class DisclosureButton final : public QAbstractButton {
  public:
    DisclosureButton(const SettingsRowContent& content, DesktopAppearance& appearance, QWidget* parent)
        : QAbstractButton(parent), appearance_(appearance) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* row = new SettingsRow(content, nullptr, true, appearance, this);
        // Without this the row would be the widget under the pointer and could take the clicks
        // meant for the button around it.
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(row);
        setAccessibleName(row->label().title());
        setAccessibleDescription(row->label().subtitle());
    }
    // The button has no text or icon of its own to measure, so its size comes from the layout that
    // holds the row.
    QSize sizeHint() const override { return layout()->sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The ring is pulled in by 2 on each side so that it is not clipped at the widget's edge:
        // a row of 400 by 44 gets a path of 396 by 40.
        shape.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
        SettingsDesignTokens(appearance_).paintFocusRing(painter, shape);
    }

  private:
    DesktopAppearance& appearance_;
};

}  // namespace

KitLabel* text(const QString& text, const QFont& font, SettingsColor color, DesktopAppearance& appearance,
               QWidget* parent) {
    auto* label = new KitLabel(text, font, color, appearance, parent);
    label->setWordWrap(true);
    // The string is always read as markup, so a caller that wants a literal < or & has to escape
    // it first.
    label->setTextFormat(Qt::RichText);
    return label;
}

FormFooter formFooter(const QString& confirmTitle, DesktopAppearance& appearance, std::function<void()> cancel,
                      std::function<void()> confirm, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The stretch takes the spare width and pushes both buttons to the trailing end.
    layout->addStretch(1);
    auto* cancelButton = new QuorinButton(QObject::tr("Cancel"), QuorinButton::ControlSize::regular, appearance, row);
    cancelButton->setAccessibleName(QObject::tr("Cancel"));
    cancelButton->setProminent(false);
    auto* confirmButton = new QuorinButton(confirmTitle, QuorinButton::ControlSize::regular, appearance, row);
    confirmButton->setAccessibleName(confirmTitle);
    confirmButton->setProminent(true);
    layout->addWidget(cancelButton);
    layout->addWidget(confirmButton);
    // The callbacks are copied into the closures because cancel is needed again for the Escape
    // shortcut. Both must hold a function, as they are called without a check. With row as the
    // context, the connections end when the footer is deleted.
    QObject::connect(cancelButton, &QAbstractButton::clicked, row, [cancel] { cancel(); });
    QObject::connect(confirmButton, &QAbstractButton::clicked, row, [confirm] { confirm(); });
    // Escape cancels and Return confirms anywhere on the page (`parent`), as the form's keys.
    QWidget* scope = parent ? parent : row;
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), scope, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, row, [cancel] { cancel(); });
    // Return is the main key and Enter the one on the keypad; Qt tells them apart, so each needs
    // its own shortcut. Both go through the button's click, so a disabled confirm button also
    // blocks the keys.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), scope, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        QObject::connect(enter, &QShortcut::activated, confirmButton, [confirmButton] {
            if (confirmButton->isEnabled()) confirmButton->click();
        });
    }
    return {row, cancelButton, confirmButton};
}

QPixmap tintedSymbol(std::string_view symbol, int size, SettingsColor color, DesktopAppearance& appearance) {
    const qreal scale = qApp ? qApp->devicePixelRatio() : 1.0;
    // The pixmap is allocated in device pixels and drawn in logical ones: size 16 at a ratio of 2
    // gives 32 by 32 pixels, while the painter still works in a 16 by 16 square. The colour is
    // fixed at this moment, so a changed appearance needs a new pixmap.
    QPixmap pixmap(QSize(size, size) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintTintedSymbol(painter, QRectF(0, 0, size, size), symbol, SettingsDesignTokens(appearance).color(color));
    return pixmap;
}

QIcon applicationIcon(const std::string& desktopEntryPath) {
    if (desktopEntryPath.empty()) return {};
    const auto entry = DesktopEntry::read(desktopEntryPath);
    const auto name = entry ? entry->value("Icon") : std::nullopt;
    if (!name || name->empty()) return {};
    const auto text = QString::fromStdString(*name);
    // An absolute path such as /usr/share/pixmaps/tool.png is loaded as a file, while a bare name
    // such as text-editor is looked up in the icon theme.
    if (text.startsWith('/')) return QIcon(text);
    return QIcon::fromTheme(text);
}

QAbstractButton* disclosureRow(const SettingsRowContent& content, DesktopAppearance& appearance,
                               std::function<void()> open, QWidget* parent) {
    auto* button = new DisclosureButton(content, appearance, parent);
    QObject::connect(button, &QAbstractButton::clicked, button, [open = std::move(open)] { open(); });
    return button;
}

QWidget* insetCard(QWidget* content, DesktopAppearance& appearance, QWidget* parent) {
    auto* card = new KitCardSurface({.radius = 10,
                                     .fill = SettingsDesignRules::Palette::sectionCardBackground,
                                     .border = SettingsDesignRules::Palette::sectionCardBorder},
                                    appearance, parent);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the content to the layout makes the card its parent, so it is deleted with the card.
    layout->addWidget(content);
    return card;
}

}  // namespace app::PageParts
