/*
 * Keeps a line edit and a TextBinding in step: edits go out through write(), and outside changes
 * come in when refresh() is called.
 */
#include "QuorinAction/UI/Design/KitSearchField.hpp"

#include "QuorinAction/UI/Icons/SymbolIcons.hpp"

namespace app {

KitSearchField::KitSearchField(TextBinding binding, const QString& placeholder, Submit onSubmit, QWidget* parent)
    : QLineEdit(parent), binding_(std::move(binding)), onSubmit_(std::move(onSubmit)) {
    setPlaceholderText(placeholder);
    setClearButtonEnabled(true);
    addAction(SymbolIcons::icon("magnifyingglass"), QLineEdit::LeadingPosition);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // textEdited is not emitted for setText(), so refresh() does not write its text back into the
    // binding.
    connect(this, &QLineEdit::textEdited, this, [this] { write(); });
    connect(this, &QLineEdit::returnPressed, this, [this] {
        // Written first, so a submit handler that reads the binding finds the submitted text.
        write();
        if (onSubmit_) onSubmit_(text().toStdString());
    });
    refresh();
}

void KitSearchField::setBinding(TextBinding binding, Submit onSubmit) {
    binding_ = std::move(binding);
    onSubmit_ = std::move(onSubmit);
    refresh();
}

void KitSearchField::refresh() {
    // Without a getter the field keeps the text it shows.
    if (!binding_.get) return;
    const auto wanted = QString::fromStdString(binding_.get());
    if (wanted != text()) setText(wanted);
}

void KitSearchField::write() {
    if (binding_.set) binding_.set(text().toStdString());
}

}  // namespace app
