#pragma once

#include <QLineEdit>

#include <functional>
#include <string>

namespace app {

/// A two-way binding of a text: read and written by the view that shows it.
struct TextBinding {
    std::function<std::string()> get;
    std::function<void(const std::string&)> set;
};

/// The kit's search field: a line edit with a leading search symbol and a clear button. Every
/// keystroke (and the clear button) writes the text into the binding; Return writes it too and
/// then calls `onSubmit` with it, when one is given. Main thread.
class KitSearchField final : public QLineEdit {
    Q_OBJECT

public:
    using Submit = std::function<void(const std::string&)>;

    KitSearchField(TextBinding binding, const QString& placeholder, Submit onSubmit = {}, QWidget* parent = nullptr);

    /// The newest binding and submit handler; later edits write into them.
    void setBinding(TextBinding binding, Submit onSubmit = {});
    /// Shows the binding's text when it differs from the field's; an equal text leaves the
    /// field (and its cursor) alone.
    void refresh();

private:
    void write();

    TextBinding binding_;
    Submit onSubmit_;
};

}  // namespace app
