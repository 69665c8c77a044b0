#pragma once

#include <memory>
#include <vector>

#include "Core/System/Subject.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/SystemPageFrame.hpp"

class QTextBrowser;

namespace app {

class LogExportFlow;
class QtFileDialogs;
class QuorinAboutView;
class QuorinButton;
class SettingsRouter;
struct PreferencesServices;

/// The About page: the kit's About view with the update rows (an update found, its release
/// notes, automatic downloads, notices, the channel with the last check) and the log rows
/// (export, reveal). It follows the updater live: the view is built again whenever its state
/// changes.
class AboutPage final : public SystemPageFrame {
    Q_OBJECT

public:
    AboutPage(PreferencesServices& services, SettingsRouter& router, QWidget* parent = nullptr);
    ~AboutPage() override;

    QuorinAboutView& aboutView() const { return *about_; }
    QuorinButton& exportButton() const { return *export_; }
    /// The release notes' text; null without notes.
    QTextBrowser* releaseNotes() const { return notes_; }
    /// Exports the logs as "Export…" does (the dialog is the services' one).
    void exportLogs();

private:
    void build();
    void rebuildSoon();
    std::vector<QWidget*> updateRows();
    QWidget* logsRow();

    PreferencesServices& services_;
    SettingsRouter& router_;
    QuorinAboutView* about_ = nullptr;
    QuorinButton* export_ = nullptr;
    QTextBrowser* notes_ = nullptr;
    std::unique_ptr<LogExportFlow> exportFlow_;
    std::unique_ptr<QtFileDialogs> dialogs_;
    std::vector<core::Subscription> subscriptions_;
    bool rebuildPending_ = false;
};

}  // namespace app
