/*
 * Builds the About view from the updater's present state and replaces it whole when that state
 * changes, instead of patching widgets in place. The constructor subscribes to the updater's
 * values; their callbacks go through rebuildSoon(), which joins a burst into one build() on a
 * later turn of the event loop. build() collects the widgets of updateRows() and logsRow() and
 * hands them to a new view. The export flow belongs to the page, not to the view, so it outlives a
 * rebuild and logsRow() can read its state back.
 */
#include "QuorinAction/UI/Preferences/Views/Pages/About/AboutPage.hpp"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "Core/System/Localization.hpp"
#include "QuorinAction/Logging/LogExporter.hpp"
#include "QuorinAction/Platform/URLOpening.hpp"
#include "QuorinAction/UI/Design/DesktopAppearance.hpp"
#include "QuorinAction/UI/Preferences/Controllers/Pages/LogExportFlow.hpp"
#include "QuorinAction/UI/Preferences/Controllers/SettingsRouter.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinAboutView.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinButton.hpp"
#include "QuorinAction/UI/Preferences/Kit/QuorinRowWithControl.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsDesignTokens.hpp"
#include "QuorinAction/UI/Preferences/Kit/SettingsSegmentedPicker.hpp"
#include "QuorinAction/UI/Preferences/Model/AboutPageModel.hpp"
#include "QuorinAction/UI/Preferences/Views/Pages/QtFileDialogs.hpp"
#include "QuorinAction/Shell/CommandLineModes.hpp"
#include "QuorinAction/Updates/AppUpdateManager.hpp"

namespace app {

namespace {

QString aboutText(std::string_view english) { return QString::fromStdString(core::L(english)); }

// Given to AboutPageModel::channelSubtitle as its date formatter. The time is shown in the local
// time zone with the default locale's month names, so 5 March reads "Mar 5" in English; the month
// comes first in every language.
std::string monthAndDay(std::chrono::system_clock::time_point date) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    return QLocale().toString(QDateTime::fromSecsSinceEpoch(seconds), QStringLiteral("MMM d")).toStdString();
}

/// Release notes as rich text: escaped, with only their https links as links.
QString notesHTML(const std::string& notes) {
    // Keeps the line breaks and runs of spaces of the notes, which HTML would otherwise fold into
    // single spaces.
    QString html = QStringLiteral("<div style=\"white-space: pre-wrap\">");
    for (const auto& run : ReleaseNotesSanitizer::attributedNotes(notes)) {
        // The text is escaped before any tag goes around it. Done the other way round, the tags
        // added below would be escaped too and show up as plain text.
        QString text = QString::fromUtf8(run.text.data(), static_cast<qsizetype>(run.text.size())).toHtmlEscaped();
        if (run.code) text = QStringLiteral("<code>") + text + QStringLiteral("</code>");
        if (run.strong) text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
        if (run.emphasis) text = QStringLiteral("<i>") + text + QStringLiteral("</i>");
        // The link wraps the styled text, so a bold run stays bold inside it. The address is
        // escaped as well, since a quote in it would otherwise end the attribute early.
        if (run.link) {
            text = QStringLiteral("<a href=\"") + QString::fromStdString(*run.link).toHtmlEscaped() + QStringLiteral("\">") +
                   text + QStringLiteral("</a>");
        }
        html += text;
    }
    return html + QStringLiteral("</div>");
}

/// Hands what the log exporter shows to the desktop.
class ForwardingOpener final : public URLOpening {
public:
    explicit ForwardingOpener(std::function<void(const core::URL&)> open) : open_(std::move(open)) {}
    void open(const core::URL& url) override {
        // An empty function is accepted: the request is then dropped without an error.
        if (open_) open_(url);
    }

private:
    std::function<void(const core::URL&)> open_;
};

// Puts the controls side by side for the right end of a row. The layout makes them children of the
// box; the box itself has no parent until the row takes it.
QWidget* aboutControls(std::initializer_list<QWidget*> parts) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (auto* part : parts) layout->addWidget(part, 0, Qt::AlignVCenter);
    return box;
}

}  // namespace

AboutPage::AboutPage(PreferencesServices& services, SettingsRouter& router, QWidget* parent)
    : SystemPageFrame(parent), services_(services), router_(router) {
    setObjectName(QStringLiteral("aboutPage"));
    // These ports run during an export, not here. That is why window() is called inside the
    // lambda: the dialog gets the window the page sits in at that time, and the page may not have
    // one yet during construction.
    exportFlow_ = std::make_unique<LogExportFlow>(LogExportFlow::Ports{
        .makeArchive =
            [this] {
                return LogExporter::exportLogs(services_.logDirectory, services_.clock->now(), services_.temporaryDirectory);
            },
        .chooseDestination =
            [this](const std::string& proposedName) {
                return QtFileDialogs::of(services_, window(), dialogs_)
                    .chooseSaveFile({.title = core::L("Export Logs"), .proposedName = proposedName, .extension = "zip"});
            },
        .copy = {},
    });
    subscriptions_.push_back(exportFlow_->isExporting().subscribe([this](bool exporting) {
        // The button is missing until logsRow() has run, and again for a moment inside build(). A
        // report in that time can be skipped, because logsRow() reads the export state itself.
        if (!export_) return;
        export_->setText(aboutText(exporting ? "Exporting…" : "Export…"));
        export_->setEnabled(!exporting);
    }));
    // Without an updater nothing is subscribed, and updateRows() leaves out its rows. The callback
    // takes its argument as auto because the seven values have different types; it ignores the
    // value, since build() reads the present ones again.
    if (auto* updates = services_.updates ? services_.updates() : nullptr) {
        const auto rebuild = [this](const auto&) { rebuildSoon(); };
        subscriptions_.push_back(updates->availableUpdateVersion().subscribe(rebuild));
        subscriptions_.push_back(updates->availableUpdateReleaseNotes().subscribe(rebuild));
        subscriptions_.push_back(updates->isUpdateStagedForQuitInstall().subscribe(rebuild));
        subscriptions_.push_back(updates->canCheckForUpdates().subscribe(rebuild));
        subscriptions_.push_back(updates->automaticallyDownloadsUpdates().subscribe(rebuild));
        subscriptions_.push_back(updates->notifyOnUpdate().subscribe(rebuild));
        subscriptions_.push_back(updates->updateChannel().subscribe(rebuild));
    }
    build();
}

// Defined here because the header only declares LogExportFlow and QtFileDialogs, and the
// unique_ptr members need the full types to delete them.
AboutPage::~AboutPage() = default;

void AboutPage::rebuildSoon() {
    // A control's own signal may have caused the change: the view it sits in goes afterwards.
    if (rebuildPending_) return;
    rebuildPending_ = true;
    // The page is the timer's context object, so a rebuild still waiting when the page is
    // destroyed is dropped.
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so a change reported while build() runs asks for another rebuild.
        rebuildPending_ = false;
        build();
    });
}

void AboutPage::build() {
    auto* updates = services_.updates ? services_.updates() : nullptr;
    // Hiding and unparenting take the old view off the page at once, while deleteLater() leaves
    // the object alive until control is back in the event loop.
    if (about_) {
        about_->hide();
        about_->setParent(nullptr);
        about_->deleteLater();
    }
    // Both pointers lead into the view just discarded. logsRow() sets export_ again, but notes_
    // stays null when there are no notes to show, which is what releaseNotes() promises.
    export_ = nullptr;
    notes_ = nullptr;
    auto rows = updateRows();
    rows.push_back(logsRow());
    std::function<void()> check;
    if (updates) {
        check = [updates] {
            // Asked again at the click, because the value passed to the view below dates from the
            // last build.
            if (updates->canCheckForUpdates().get()) updates->checkForUpdates();
        };
    }
    const auto version = CommandLineModes::runningVersion().first;
    about_ = new QuorinAboutView(
        QuorinAboutInfo{.appName = "Quorin Action",
                        .tagline = core::L("Select. Act. Continue."),
                        .version = version.empty() ? "—" : version,
                        .slug = "action",
                        .upstreamName = "Marwen Hale",
                        .upstreamYear = "2026",
                        .upstreamAuthor = "Marwen Hale"},
        QuorinLanguages::current(), std::move(check), updates && updates->canCheckForUpdates().get(), std::move(rows),
        QuorinAboutEnvironment{.appearance = *services_.appearance,
                               .clock = *services_.clock,
                               .defaults = services_.defaults,
                               .locate = services_.locateApplication,
                               .open = services_.openURL});
    addPart(about_);
}

// Makes the rows from one reading of the updater's values; nothing here is updated in place later.
// The handlers keep the plain updater pointer, so the updater has to outlive the view.
std::vector<QWidget*> AboutPage::updateRows() {
    auto& appearance = *services_.appearance;
    std::vector<QWidget*> rows;
    auto* updates = services_.updates ? services_.updates() : nullptr;
    if (!updates) return rows;
    if (const auto& version = updates->availableUpdateVersion().get()) {
        auto* onQuit = new QuorinButton(aboutText("On Quit"), QuorinButton::ControlSize::small, appearance);
        connect(onQuit, &QAbstractButton::clicked, this, [updates] { updates->installUpdateOnQuit(); });
        auto* now = new QuorinButton(aboutText("Update Now"), QuorinButton::ControlSize::regular, appearance);
        connect(now, &QAbstractButton::clicked, this, [updates] { updates->installUpdateNow(); });
        // The title depends on whether the update is already staged for quitting. Once "On Quit"
        // makes the updater report that, the subscription rebuilds the page and "Update Available"
        // becomes "Update Ready".
        rows.push_back(new QuorinRowWithControl(
            core::L(updates->isUpdateStagedForQuitInstall().get() ? "Update Ready" : "Update Available"),
            core::L("Version ") + *version, aboutControls({onQuit, now}), appearance));
        if (const auto& notes = updates->availableUpdateReleaseNotes().get(); notes && !notes->empty()) {
            auto* group = new QWidget;
            auto* column = new QVBoxLayout(group);
            column->setContentsMargins(0, 0, 0, 0);
            auto* disclosure = new QToolButton;
            disclosure->setText(aboutText("Release Notes"));
            disclosure->setCheckable(true);
            disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            disclosure->setArrowType(Qt::RightArrow);
            disclosure->setAutoRaise(true);
            notes_ = new QTextBrowser;
            // The browser must not follow links by itself. With this off a click only emits
            // anchorClicked, and the handler below decides what is opened.
            notes_->setOpenLinks(false);
            notes_->setFrameShape(QFrame::NoFrame);
            notes_->setMaximumHeight(140);
            notes_->setFont(SettingsDesignTokens::calloutFont());
            notes_->setHtml(notesHTML(*notes));
            notes_->setAccessibleName(aboutText("Release Notes"));
            // Starts closed, to match the unchecked arrow button. As each build makes a new
            // browser, a rebuild also closes notes the user had opened.
            notes_->hide();
            connect(notes_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
                const auto text = url.toString().toStdString();
                // Only https ever becomes a link; a click on anything else is dropped.
                if (!ReleaseNotesSanitizer::isAllowed(text) || !services_.openURL) return;
                if (const auto parsed = core::URL::parse(url.toEncoded().toStdString())) services_.openURL(*parsed);
            });
            connect(disclosure, &QToolButton::toggled, this, [this, disclosure](bool open) {
                disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
                if (notes_) notes_->setVisible(open);
            });
            column->addWidget(disclosure, 0, Qt::AlignLeft);
            column->addWidget(notes_);
            rows.push_back(group);
        }
    }
    auto* downloads = new QuorinToggleRow(core::L("Automatically Download Updates"), std::nullopt,
                                          updates->automaticallyDownloadsUpdates().get(), appearance);
    // The switch only passes the choice on. When the updater reports the new value, the page is
    // rebuilt from it.
    connect(downloads, &QuorinToggleRow::toggled, this, [updates](bool on) { updates->setAutomaticallyDownloadsUpdates(on); });
    rows.push_back(downloads);
    auto* notify = new QuorinToggleRow(core::L("Notify on Update"), std::nullopt, updates->notifyOnUpdate().get(), appearance);
    connect(notify, &QuorinToggleRow::toggled, this, [updates](bool on) { updates->setNotifyOnUpdate(on); });
    rows.push_back(notify);
    auto* channel = new SettingsSegmentedPicker({{"stable", aboutText("Stable"), std::nullopt}, {"beta", aboutText("Beta"), std::nullopt}},
                                                aboutText("Update Channel"), 150, appearance);
    // Set before the signal is connected, so showing the stored channel does not write it back.
    // toRaw() has to give one of the two segment ids above for a segment to appear chosen.
    channel->setSelection(std::string(toRaw(updates->updateChannel().get())));
    connect(channel, &SettingsSegmentedPicker::selectionChanged, this, [updates](const std::string& value) {
        // Any value other than "beta" selects the stable channel.
        updates->setUpdateChannel(value == "beta" ? core::UpdateChannel::beta : core::UpdateChannel::stable);
    });
    // The subtitle is worked out once per build from the channel, the last check and the clock's
    // present time.
    rows.push_back(new QuorinRowWithControl(core::L("Update Channel"),
                                            AboutPageModel::channelSubtitle(updates->updateChannel().get(),
                                                                            updates->lastUpdateCheckDate(),
                                                                            services_.clock->now(), &monthAndDay),
                                            channel, appearance));
    return rows;
}

QWidget* AboutPage::logsRow() {
    auto& appearance = *services_.appearance;
    // Read from the flow because a rebuild may come while an export runs; the new button then
    // starts out disabled with the "Exporting…" text.
    const bool exporting = exportFlow_->isExporting().get();
    export_ = new QuorinButton(aboutText(exporting ? "Exporting…" : "Export…"), QuorinButton::ControlSize::small, appearance);
    export_->setEnabled(!exporting);
    connect(export_, &QAbstractButton::clicked, this, &AboutPage::exportLogs);
    auto* reveal = new QuorinButton(aboutText("Reveal"), QuorinButton::ControlSize::small, appearance);
    connect(reveal, &QAbstractButton::clicked, this, [this] {
        // Lives on the stack, so the exporter may use it only until the call below returns.
        ForwardingOpener opener(services_.openURL);
        try {
            LogExporter::showLogsInFileManager(services_.logDirectory, opener);
        } catch (const std::exception& error) {
            // The exception is turned into a message here, since Qt does not support exceptions
            // leaving a slot.
            router_.notifyError(core::L("Reveal Logs Failed"), error.what());
        }
    });
    return new QuorinRowWithControl(core::L("Logs"), core::L("Attach these when reporting a problem."),
                                    aboutControls({export_, reveal}), appearance);
}

void AboutPage::exportLogs() {
    // Runs the flow through the ports set in the constructor; the button's text and state follow
    // from the isExporting() subscription. Only a failure is reported, and other outcomes end
    // without a message.
    const auto outcome = exportFlow_->run();
    if (outcome.kind == LogExportFlow::Outcome::Kind::failed) {
        router_.notifyError(core::L(LogExportFlow::failureTitle), outcome.message);
    }
}

}  // namespace app
