/*
 * Lets the user choose an icon from the native symbols or the saved custom images, inside a page
 * or a popup. Clicks, typing and uploads go to the view's IconPickerController; its change notice
 * runs refresh(), which copies the whole state into the widgets. The grids hold lists of icon ids,
 * and their cells ask for the selected id each time they paint, so a new choice needs a repaint
 * but no change to the grid. IconPickerPopover wraps the view in a popup of fixed size that closes
 * after a choice.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/IconPickerView.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "Core/System/Localization.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Design/KitSearchField.hpp"
#include "QuorinAction/UI/Icons/ActionIconView.hpp"
#include "QuorinAction/UI/Icons/SymbolIcons.hpp"
#include "QuorinAction/UI/Preferences/ItemModels/IconGridModel.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDivider.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/EditorViewSupport.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/Editor/InsetGroupCard.hpp"

namespace app {

namespace {

using EditorPalette = SettingsDesignRules::Palette;
// The smallest gap between cells. resizeEvent() and contentHeight() both add it to the cell's side
// for the row height and must go on agreeing.
constexpr int kGridSpacing = 4;
constexpr int kGridPadding = 2;

/// One cell: the icon at 16 in a 32-pixel rounded tile, accent-tinted and outlined when it is
/// the chosen one.
class IconCellDelegate final : public QStyledItemDelegate {
public:
    // Takes the selection as a function, not a value, so a cell compares itself with the choice in
    // force when it paints.
    IconCellDelegate(std::function<std::string()> selected, std::filesystem::path customIconsDirectory,
                     DesktopAppearance& appearance, QObject* parent)
        : QStyledItemDelegate(parent),
          selected_(std::move(selected)),
          customIconsDirectory_(std::move(customIconsDirectory)),
          appearance_(appearance) {}

    // The same side that resizeEvent() and contentHeight() reckon with.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(static_cast<int>(IconPickerModel::cellSide), static_cast<int>(IconPickerModel::cellSide));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const SettingsDesignTokens tokens(appearance_);
        const auto id = index.data(Qt::DisplayRole).toString().toStdString();
        // An empty id never counts as chosen; otherwise a cell without an id would be highlighted
        // whenever nothing is selected.
        const bool isSelected = !id.empty() && id == selected_();
        // Inset by half the 1.5-pixel pen so the outline isn't clipped. A cell from 0 to 32 gets a
        // path from 0.75 to 31.25, and its stroke reaches exactly 0 and 32.
        const QRectF cell = QRectF(option.rect).adjusted(0.75, 0.75, -0.75, -0.75);
        // The view paints its cells with one painter, so the pen, brush and hints set here must be
        // undone before the next cell.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(isSelected ? QPen(tokens.accent(), 1.5) : Qt::NoPen);
        painter->setBrush(isSelected ? editorview::withAlpha(tokens.accent(), 0.35) : editorview::withAlpha(appearance_.textColor(), 0.06));
        painter->drawRoundedRect(cell, 6, 6);
        // Marks the cell the keyboard is on, which need not be the chosen one.
        if (option.state & QStyle::State_HasFocus) {
            QPainterPath ring;
            ring.addRoundedRect(cell, 6, 6);
            tokens.paintFocusRing(*painter, ring);
        }
        ActionIconView::paint(*painter, cell, core::ActionIcon::resolve(id, customIconsDirectory_), 16, 1,
                              tokens.color(EditorPalette::primaryText), customIconsDirectory_);
        painter->restore();
    }

private:
    std::function<std::string()> selected_;
    std::filesystem::path customIconsDirectory_;
    DesktopAppearance& appearance_;
};

/// The chosen string's icon at 16 in a 20-pixel box.
class IconPreview final : public QWidget {
public:
    IconPreview(std::filesystem::path customIconsDirectory, DesktopAppearance& appearance, QWidget* parent)
        : QWidget(parent), customIconsDirectory_(std::move(customIconsDirectory)), appearance_(appearance) {
        setFixedSize(20, 20);
    }
    void setIconString(std::string icon) {
        icon_ = std::move(icon);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ActionIconView::paint(painter, rect(), core::ActionIcon::resolve(icon_, customIconsDirectory_), 16, 1,
                              SettingsDesignTokens(appearance_).color(EditorPalette::primaryText), customIconsDirectory_);
    }

private:
    std::filesystem::path customIconsDirectory_;
    DesktopAppearance& appearance_;
    std::string icon_;
};

// Opens the dialog without blocking: the function returns at once and the callback runs later, or
// not at all if the user cancels. Whatever the callback captures must therefore cope with that
// delay. The dialog deletes itself on closing.
void openImageDialog(QWidget* parent, std::function<void(const std::filesystem::path&)> chosen) {
    auto* dialog = new QFileDialog(parent, core::L("Choose an Icon Image").c_str());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters({QStringLiteral("%1 (*.png *.jpg *.jpeg *.svg *.icns)").arg(editorview::qs(core::L("Images")))});
    // The callback is moved into the handler, because the parameter is gone by the time a file is
    // picked.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen = std::move(chosen)](const QString& file) {
        if (!file.isEmpty()) chosen(std::filesystem::path(file.toStdString()));
    });
    dialog->open();
}

}  // namespace

// Shows the model's icons as a wrapping grid and reports a choice by id through iconChosen, for
// the mouse here and for the keyboard in keyPressEvent().
IconGridView::IconGridView(IconGridModel& model, std::function<std::string()> selected,
                           std::filesystem::path customIconsDirectory, DesktopAppearance& appearance, QWidget* parent)
    : QListView(parent), model_(model) {
    setModel(&model_);
    setItemDelegate(new IconCellDelegate(std::move(selected), std::move(customIconsDirectory), appearance, this));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    // Lets the view measure one cell for the whole grid, which matters with a long list of
    // symbols.
    setUniformItemSizes(true);
    setSpacing(kGridSpacing / 2);
    // The list view's own selection is off because the delegate draws the choice itself. The
    // current index still moves with the arrow keys.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContentsMargins(kGridPadding, kGridPadding, kGridPadding, kGridPadding);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(this, &QListView::clicked, this,
            [this](const QModelIndex& index) { emit iconChosen(model_.iconAt(index)); });
}

// The height that shows every row at eight icons each, with the row count rounded up. For 20
// icons, (20 + 7) / 8 gives 3 rows, and 3 * (32 + 4) + 4 makes 112. An empty grid comes to just
// the padding, 4.
int IconGridView::contentHeight() const {
    const int rows = (model_.rowCount() + IconPickerModel::columns - 1) / IconPickerModel::columns;
    return rows * (static_cast<int>(IconPickerModel::cellSide) + kGridSpacing) + 2 * kGridPadding;
}

void IconGridView::keyPressEvent(QKeyEvent* event) {
    const bool activates = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                           event->key() == Qt::Key_Space;
    // Without a valid current cell the key goes on to the list view's usual handling.
    if (activates && currentIndex().isValid()) {
        emit iconChosen(model_.iconAt(currentIndex()));
        return;
    }
    QListView::keyPressEvent(event);
}

void IconGridView::resizeEvent(QResizeEvent* event) {
    // Eight flexible columns: the cells keep their side, the gaps take what is left over.
    const int width = viewport()->width() - 2 * kGridPadding;
    const int cell = static_cast<int>(IconPickerModel::cellSide);
    // Whole-number division rounds the gap down, so eight columns never exceed the width once the
    // gap is above its minimum. With 396 pixels, 396 - 256 leaves 140, and 140 / 8 gives a gap of
    // 17: eight steps of 49 take 392.
    const int gap = std::max(kGridSpacing, (width - IconPickerModel::columns * cell) / IconPickerModel::columns);
    // Only the column step stretches; the row step stays fixed, as contentHeight() expects.
    setGridSize(QSize(cell + gap, cell + kGridSpacing));
    QListView::resizeEvent(event);
}

// Builds the controller first, then the tabs, both pages and the footer. The order matters at the
// end: refresh() uses the widgets of every part without testing them, so it may run only when all
// are in place.
IconPickerView::IconPickerView(UnifiedIconProvider& catalogue, CustomIconManager& customIcons,
                               SettingsRouter::StringBinding selectedSymbol, bool fillsAvailableHeight,
                               std::function<void()> onSelect, DesktopAppearance& appearance, QWidget* parent)
    : QWidget(parent),
      appearance_(appearance),
      customIcons_(customIcons),
      fills_(fillsAvailableHeight),
      controller_(std::make_unique<IconPickerController>(catalogue, customIcons, std::move(selectedSymbol),
                                                         std::move(onSelect))),
      filePicker_(&openImageDialog) {
    setAccessibleName(editorview::qs(core::L("Choose Icon")));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    tabs_ = new SegmentedControl({editorview::qs(core::L("Native Icons")), editorview::qs(core::L("Custom"))}, 0, editorview::qs(core::L("Icon source")),
                                 appearance_, this);
    connect(tabs_, &SegmentedControl::chosen, this, [this](int index) {
        controller_->selectTab(index == 0 ? IconPickerModel::Tab::native : IconPickerModel::Tab::custom);
    });
    column->addWidget(tabs_, 0, Qt::AlignLeft);
    column->addWidget(new SettingsDivider(appearance_, editorview::fullWidthDivider(), this));
    pages_ = new QStackedWidget(this);
    // The pages must be added in the order of the tabs, native at 0 and custom at 1, since
    // refresh() uses the same numbers for both.
    pages_->addWidget(makeNativeTab());
    pages_->addWidget(makeCustomTab());
    column->addWidget(pages_, 1);
    footer_ = makeFooter();
    column->addWidget(footer_);
    // Subscribed only after the widgets exist, because a notice runs refresh(). The direct call
    // below shows the starting state, for which no notice is awaited.
    changes_ = controller_->changed().subscribe([this](const auto&) { refresh(); });
    refresh();
}

IconPickerView::~IconPickerView() = default;

// Holds the loading line as well as the search field and grid. refresh() shows one or the other,
// depending on whether the catalogue is loaded.
QWidget* IconPickerView::makeNativeTab() {
    auto* tab = new QWidget(this);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    loading_ = editorview::caption(editorview::qs(core::L("Loading symbols…")), 10.5, EditorPalette::secondaryText, appearance_, tab);
    loading_->setContentsMargins(0, 8, 0, 8);
    column->addWidget(loading_);
    // The search text lives in the controller; the field reads and writes it through these two
    // functions.
    search_ = new KitSearchField(
        TextBinding{[this] { return controller_->searchText(); },
                    [this](const std::string& text) { controller_->setSearchText(text); }},
        editorview::qs(core::L("Search symbols…")), {}, tab);
    search_->setAccessibleName(editorview::qs(core::L("Search symbols")));
    search_->setFixedHeight(22);
    column->addWidget(search_);
    symbolModel_ = new IconGridModel(this);
    symbolGrid_ = new IconGridView(*symbolModel_, [this] { return controller_->selectedSymbol(); },
                                   customIcons_.directoryURL(), appearance_, tab);
    symbolGrid_->setAccessibleName(editorview::qs(core::L("Symbols")));
    connect(symbolGrid_, &IconGridView::iconChosen, this, [this](const std::string& id) { controller_->chooseSymbol(id); });
    // A view that fills its space gives the spare height to the grid. Otherwise the grid keeps the
    // height from capHeight() and the stretch below takes the rest.
    column->addWidget(symbolGrid_, fills_ ? 1 : 0);
    if (!fills_) column->addStretch(1);
    return tab;
}

// Stacks the upload button, the import error and the saved icons. The saved grid and the hint for
// an empty list share one place, and refresh() shows whichever fits.
QWidget* IconPickerView::makeCustomTab() {
    auto* tab = new QWidget(this);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* upload = new QHBoxLayout;
    upload->setSpacing(8);
    auto* button = new QuorinButton(editorview::qs(core::L("Upload from Files…")), QuorinButton::ControlSize::small, appearance_, tab);
    button->setAccessibleName(button->text());
    connect(button, &QAbstractButton::clicked, this, &IconPickerView::chooseFile);
    upload->addWidget(button);
    upload->addWidget(editorview::caption(QStringLiteral("PNG, SVG, JPG, ICNS"), 9.5, EditorPalette::secondaryText, appearance_, tab));
    upload->addStretch(1);
    column->addLayout(upload);
    importError_ = editorview::caption({}, 10, EditorPalette::warningOrange, appearance_, tab);
    importError_->setWordWrap(true);
    importError_->setAccessibleName(editorview::qs(core::L("Import error")));
    column->addWidget(importError_);
    column->addWidget(new SettingsDivider(appearance_, editorview::fullWidthDivider(), tab));

    auto* header = new QHBoxLayout;
    header->addWidget(editorview::caption(editorview::qs(core::L("Saved Icons")), 10.5, EditorPalette::secondaryText, appearance_, tab, FontWeight::medium));
    header->addStretch(1);
    savedCount_ = editorview::caption({}, 9.5, EditorPalette::secondaryText, appearance_, tab);
    header->addWidget(savedCount_);
    column->addLayout(header);

    savedModel_ = new IconGridModel(this);
    savedGrid_ = new IconGridView(*savedModel_, [this] { return controller_->selectedSymbol(); },
                                  customIcons_.directoryURL(), appearance_, tab);
    savedGrid_->setAccessibleName(editorview::qs(core::L("Saved Icons")));
    savedGrid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(savedGrid_, &IconGridView::iconChosen, this,
            [this](const std::string& id) { controller_->chooseCustomIcon(id); });
    connect(savedGrid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A scroll area reports the menu position in viewport coordinates, which is what indexAt()
        // takes. That is also why the menu is placed through the viewport below and not through
        // the grid.
        const auto id = savedModel_->iconAt(savedGrid_->indexAt(at));
        // No id means there is no icon to delete, so no menu opens.
        if (id.empty()) return;
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(SymbolIcons::icon("trash"), editorview::qs(core::L("Delete Icon")), this,
                        [this, id] { deleteSavedIcon(id); });
        menu->popup(savedGrid_->viewport()->mapToGlobal(at));
    });
    column->addWidget(savedGrid_, fills_ ? 1 : 0);

    savedEmpty_ = new QWidget(tab);
    auto* empty = new QVBoxLayout(savedEmpty_);
    empty->setSpacing(4);
    for (auto* label : {editorview::caption(editorview::qs(core::L("No custom icons yet")), 10.5, EditorPalette::secondaryText, appearance_, savedEmpty_),
                        editorview::caption(editorview::qs(core::L("Upload an image or enter a URL above")), 9.5, EditorPalette::tertiaryText,
                                appearance_, savedEmpty_)}) {
        label->setAlignment(Qt::AlignCenter);
        empty->addWidget(label);
    }
    // Keeps the hint from growing taller than the saved grid's own limit.
    savedEmpty_->setMaximumHeight(static_cast<int>(IconPickerModel::savedGridMaxHeight));
    column->addWidget(savedEmpty_);
    if (!fills_) column->addStretch(1);
    return tab;
}

QWidget* IconPickerView::makeFooter() {
    auto* footer = new QWidget(this);
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new SettingsDivider(appearance_, editorview::fullWidthDivider(), footer));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* preview = new IconPreview(customIcons_.directoryURL(), appearance_, footer);
    footerIcon_ = preview;
    row->addWidget(preview);
    footerText_ = editorview::caption({}, 10.5, EditorPalette::primaryText, appearance_, footer);
    // Icon strings are shown literally. By default a label would render text that looks like
    // markup.
    footerText_->setTextFormat(Qt::PlainText);
    row->addWidget(footerText_, 1);
    reset_ = new QuorinButton(editorview::qs(core::L("Reset")), QuorinButton::ControlSize::mini, appearance_, footer);
    reset_->setAccessibleName(editorview::qs(core::L("Reset")));
    connect(reset_, &QAbstractButton::clicked, this, [this] { controller_->reset(); });
    row->addWidget(reset_);
    column->addLayout(row);
    return footer;
}

// With a cap, minimum and maximum both become the smaller of content and cap, which fixes the
// height: content of 112 under a cap of 200 gives 112, and content of 400 gives 200 with the grid
// scrolling. Without a cap the grid is at least as tall as its content and may grow. Call it after
// the icons are set, as the content height comes from the row count.
void IconPickerView::capHeight(IconGridView& grid, std::optional<double> cap) {
    const int natural = grid.contentHeight();
    grid.setMinimumHeight(std::min(natural, cap ? static_cast<int>(*cap) : natural));
    grid.setMaximumHeight(cap ? std::min(natural, static_cast<int>(*cap)) : QWIDGETSIZE_MAX);
}

void IconPickerView::chooseFile() {
    if (!filePicker_) return;
    // The answer may come after the view is gone; the guarded pointer then drops it.
    QPointer<IconPickerView> self(this);
    filePicker_(this, [self](const std::filesystem::path& file) {
        if (self) self->controller_->importFile(file);
    });
}

// Rebuilds what is shown from the controller alone, so it can run after a change of any kind and
// needs no record of what changed.
void IconPickerView::refresh() {
    const bool native = controller_->tab() == IconPickerModel::Tab::native;
    tabs_->setCurrent(native ? 0 : 1);
    pages_->setCurrentIndex(native ? 0 : 1);
    const bool loaded = controller_->isCatalogueLoaded();
    loading_->setVisible(!loaded);
    search_->setVisible(loaded);
    symbolGrid_->setVisible(loaded);
    search_->refresh();
    std::vector<std::string> ids;
    for (const auto& entry : controller_->visibleSymbols()) ids.push_back(entry.id);
    // The new ids go in before capHeight(), which would otherwise measure the old rows.
    symbolModel_->setIcons(std::move(ids));
    capHeight(*symbolGrid_, IconPickerModel::symbolGridCap(fills_));

    const auto& saved = controller_->customIcons();
    savedModel_->setIcons(saved);
    savedGrid_->setVisible(!saved.empty());
    savedEmpty_->setVisible(saved.empty());
    // With no saved icons the count is left blank instead of showing 0.
    savedCount_->setText(saved.empty() ? QString() : QString::number(saved.size()));
    capHeight(*savedGrid_, IconPickerModel::savedGridCap(fills_));
    const auto& error = controller_->importErrorMessage();
    importError_->setText(error ? editorview::qs(*error) : QString());
    importError_->setVisible(error.has_value());

    const auto selected = controller_->selectedSymbol();
    // The footer, with its Reset button, is there only while an icon is selected.
    footer_->setVisible(!selected.empty());
    // The cast holds because makeFooter() stores an IconPreview in footerIcon_. That class is
    // local to this file.
    static_cast<IconPreview*>(footerIcon_)->setIconString(selected);
    footerText_->setText(editorview::qs(selected));
    // A new choice can leave both id lists as they were, so the grids are told to repaint; the
    // cells then ask for the selection again.
    symbolGrid_->viewport()->update();
    savedGrid_->viewport()->update();
}

IconPickerPopover::IconPickerPopover(UnifiedIconProvider& catalogue, CustomIconManager& customIcons,
                                     SettingsRouter::StringBinding selectedSymbol, std::function<void()> onSelect,
                                     DesktopAppearance& appearance, QWidget* parent)
    : QFrame(parent, Qt::Popup) {
    // Closing deletes the popover, so code that keeps a pointer to it should use a guarded one.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(320, 320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    QPointer<IconPickerPopover> self(this);
    // Passes false for filling the height, so the grids get the caps meant for a small space and
    // leave room for the rest of the view.
    picker_ = new IconPickerView(catalogue, customIcons, std::move(selectedSymbol), false,
                                 [self, onSelect = std::move(onSelect)] {
                                     // The host's callback runs first and might itself get rid of
                                     // the popover, so the pointer is tested again before closing.
                                     if (onSelect) onSelect();
                                     if (self) self->close();
                                 },
                                 appearance, this);
    layout->addWidget(picker_);
}

void IconPickerPopover::showBelow(QWidget* anchor) { editorview::showBelow(*this, *anchor); }

// Tied to hiding, so closed is emitted whether the popup goes away after a choice, by a click
// outside it or by the Escape key.
void IconPickerPopover::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    emit closed();
}

}  // namespace app
