#include "QuorinAction/Platform/Linux/Input/AtspiConnection.hpp"

#include <atspi/atspi.h>
#include <dbus/dbus.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>

#include "Core/Log.hpp"
#include "QuorinAction/Platform/Linux/Input/ThreadSanitizerHandOff.hpp"

namespace app {
namespace {

thread_local AtspiConnection::Clock::time_point currentDeadline = AtspiConnection::Clock::time_point::max();
// Whether the job running now on the connection's thread yields to the others.
thread_local bool currentYields = false;
// The connection whose thread this is; null on every other thread.
thread_local AtspiConnection* currentConnection = nullptr;
// Whether this thread's calls yield (a `Yielding` scope is open).
thread_local bool callerYielding = false;

// A source of the connection's context that is never dispatched: it adopts the connections that
// opened before the thread waits.
struct AdoptingSource {
    GSource base;
    AtspiConnection* connection;
};

gboolean adoptBeforePolling(GSource* source, gint* timeout) {
    *timeout = -1;
    reinterpret_cast<AdoptingSource*>(source)->connection->adoptConnections();
    return FALSE;
}

}  // namespace

void AtspiConnection::setUpOnThreadContext(DBusConnection* bus, GMainContext* context) {
    using SetUp = void (*)(DBusConnection*, GMainContext*);
    static const auto library =
        reinterpret_cast<SetUp>(::dlsym(RTLD_NEXT, "atspi_dbus_connection_setup_with_g_main"));
    if (!library) return;
    AtspiConnection* self = currentConnection;
    if (self && self->context_ && (!context || context == g_main_context_default())) {
        context = self->context_;
        self->keepsConnectionsOnThread_ = true;
    }
    library(bus, context);
}

std::shared_ptr<AtspiConnection> AtspiConnection::shared() {
    static std::mutex mutex;
    static std::shared_ptr<AtspiConnection> connection;
    const std::scoped_lock lock(mutex);
    if (!connection) connection = std::make_shared<AtspiConnection>();
    return connection;
}

AtspiConnection::Yielding::Yielding() : outer_(callerYielding) { callerYielding = true; }

AtspiConnection::Yielding::~Yielding() { callerYielding = outer_; }

bool AtspiConnection::callerYields() { return callerYielding; }

AtspiConnection::AtspiConnection() {
    std::promise<bool> started;
    auto ready = started.get_future();
    thread_ = std::thread([this, &started] { run(&started); });
    available_ = ready.get();
}

AtspiConnection::~AtspiConnection() {
    if (context_) {
        post(Clock::time_point::max(), [this] { g_main_loop_quit(loop_); });
    }
    if (thread_.joinable()) thread_.join();
}

void AtspiConnection::run(std::promise<bool>* started) {
    currentConnection = this;
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    const int status = atspi_init();
    // 0: connected now; 1: already connected in this process.
    const bool connected = status == 0 || status == 1;
    if (connected && !keepsConnectionsOnThread_) {
        // libatspi resolved its set-up call inside itself: each application's connection then
        // spends a moment on the default context until adoptConnections moves it.
        core::Log::selection().warning("libatspi's connections start on the main loop");
    }
    AtspiEventListener* focusListener = nullptr;
    AtspiEventListener* selectionListener = nullptr;
    GSource* adoptingSource = nullptr;
    if (connected) {
        // The bus connection libatspi opened is attached to the default context; from here on
        // only this thread dispatches it.
        atspi_set_main_context(context_);
        focusListener = atspi_event_listener_new(
            [](AtspiEvent* event, void* self) { onFocusEvent(event, self); }, this, nullptr);
        atspi_event_listener_register(focusListener, "object:state-changed:focused", nullptr);
        selectionListener = atspi_event_listener_new(
            [](AtspiEvent* event, void* self) { onSelectionEvent(event, self); }, this, nullptr);
        atspi_event_listener_register(selectionListener, "object:text-selection-changed", nullptr);
        // After every round of dispatching, before the thread waits again: a direct connection
        // that opened during the round (libatspi opens it when the application's address comes
        // in, between two jobs) leaves the default context at once.
        static GSourceFuncs adopting{adoptBeforePolling, nullptr, nullptr, nullptr, nullptr, nullptr};
        adoptingSource = g_source_new(&adopting, sizeof(AdoptingSource));
        reinterpret_cast<AdoptingSource*>(adoptingSource)->connection = this;
        g_source_attach(adoptingSource, context_);
    }
    started->set_value(connected);
    g_main_loop_run(loop_);
    // Jobs posted while quitting are dropped with the context.
    if (adoptingSource) {
        g_source_destroy(adoptingSource);
        g_source_unref(adoptingSource);
    }
    if (focusListener) {
        atspi_event_listener_deregister(focusListener, "object:state-changed:focused", nullptr);
        g_object_unref(focusListener);
    }
    if (selectionListener) {
        atspi_event_listener_deregister(selectionListener, "object:text-selection-changed", nullptr);
        g_object_unref(selectionListener);
    }
    if (focused_) g_object_unref(focused_);
    focused_ = nullptr;
    if (selectionSource_) g_object_unref(selectionSource_);
    selectionSource_ = nullptr;
    for (const auto& known : applications_) {
        g_object_unref(known.application);
        if (known.adopted) dbus_connection_unref(known.adopted);
    }
    applications_.clear();
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
    context_ = nullptr;
}

void AtspiConnection::onFocusEvent(void* eventData, void* selfData) {
    auto* event = static_cast<AtspiEvent*>(eventData);
    auto* self = static_cast<AtspiConnection*>(selfData);
    if (!event || !event->source) return;
    self->noteApplication(event->source);
    if (event->detail1 != 0) {
        if (self->focused_) g_object_unref(self->focused_);
        self->focused_ = static_cast<AtspiAccessible*>(g_object_ref(event->source));
    } else if (event->source == self->focused_) {
        g_object_unref(self->focused_);
        self->focused_ = nullptr;
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void AtspiConnection::onSelectionEvent(void* eventData, void* selfData) {
    auto* event = static_cast<AtspiEvent*>(eventData);
    auto* self = static_cast<AtspiConnection*>(selfData);
    if (!event || !event->source) return;
    self->noteApplication(event->source);
    if (event->source != self->selectionSource_) {
        if (self->selectionSource_) g_object_unref(self->selectionSource_);
        self->selectionSource_ = static_cast<AtspiAccessible*>(g_object_ref(event->source));
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void AtspiConnection::noteApplication(AtspiAccessible* object) {
    if (!object) return;
    AtspiApplication* application = ATSPI_OBJECT(object)->app;
    if (application && std::none_of(applications_.begin(), applications_.end(),
                                     [&](const KnownApplication& known) { return known.application == application; })) {
        applications_.push_back({static_cast<AtspiApplication*>(g_object_ref(application)), nullptr});
    }
    // Also for an application seen before: its direct connection may have opened since.
    adoptConnections();
}

bool AtspiConnection::isGone(AtspiAccessible* object) {
    // libatspi lets go of the application of every object of an application that left the
    // bus, and of the application's own connection.
    AtspiApplication* application = ATSPI_OBJECT(object)->app;
    return !application || !application->bus;
}

void AtspiConnection::forgetTracked(AtspiApplication* gone) {
    for (AtspiAccessible** tracked : {&focused_, &selectionSource_}) {
        if (*tracked && (isGone(*tracked) || ATSPI_OBJECT(*tracked)->app == gone)) {
            g_object_unref(*tracked);
            *tracked = nullptr;
        }
    }
}

void AtspiConnection::adoptConnections() {
    // Never asks libatspi for the accessibility bus, which would connect anew to a bus that went.
    for (auto it = applications_.begin(); it != applications_.end();) {
        DBusConnection* bus = it->application->bus;
        if (!bus || !dbus_connection_get_is_connected(bus)) {
            // The application has gone: nothing of it is kept.
            forgetTracked(it->application);
            g_object_unref(it->application);
            if (it->adopted) dbus_connection_unref(it->adopted);
            it = applications_.erase(it);
            continue;
        }
        // An application's own connection is a peer one, with no name on a bus.
        if (bus != it->adopted && !dbus_bus_get_unique_name(bus)) {
            // A direct connection the application handed out since the last look: libatspi
            // attached it to the default context. The references keep the pointer from being
            // reused by another connection while it is remembered here.
            atspi_dbus_connection_setup_with_g_main(bus, context_);
            if (it->adopted) dbus_connection_unref(it->adopted);
            it->adopted = dbus_connection_ref(bus);
        }
        ++it;
    }
    // The objects the events named, once their application has gone, name nothing any more.
    forgetTracked(nullptr);
}


bool AtspiConnection::post(Clock::time_point deadline, std::function<void()> work, bool yields) {
    if (!context_) return false;
    if (yields) {
        // Runs when no other source of the context is ready: after every job that waits.
        auto* job = new Job{deadline, std::move(work), true};
        handOffSent(job);
        g_main_context_invoke_full(context_, G_PRIORITY_LOW, runYieldingSource, job, deleteJob);
        return true;
    }
    {
        const std::scoped_lock lock(waitingMutex_);
        waiting_.push_back(Job{deadline, std::move(work), false});
        hasWaiting_.store(true, std::memory_order_release);
    }
    g_main_context_invoke_full(context_, G_PRIORITY_DEFAULT, runWaitingSource, this, nullptr);
    return true;
}

void AtspiConnection::runJob(Job& job) {
    // A job that waited past its deadline is still run: it sees the passed deadline at its first
    // message and answers nothing without touching the bus.
    const auto outerDeadline = currentDeadline;
    const bool outerYields = currentYields;
    currentDeadline = job.deadline;
    currentYields = job.yields;
    adoptConnections();
    job.work();
    currentDeadline = outerDeadline;
    currentYields = outerYields;
}

void AtspiConnection::runWaitingJobs() {
    for (;;) {
        std::optional<Job> job;
        {
            const std::scoped_lock lock(waitingMutex_);
            if (waiting_.empty()) return;
            job.emplace(std::move(waiting_.front()));
            waiting_.pop_front();
            hasWaiting_.store(!waiting_.empty(), std::memory_order_release);
        }
        runJob(*job);
    }
}

int AtspiConnection::runWaitingSource(void* data) {
    auto* self = static_cast<AtspiConnection*>(data);
    std::optional<Job> job;
    {
        const std::scoped_lock lock(self->waitingMutex_);
        // None when a yielding job let it run already.
        if (self->waiting_.empty()) return G_SOURCE_REMOVE;
        job.emplace(std::move(self->waiting_.front()));
        self->waiting_.pop_front();
        self->hasWaiting_.store(!self->waiting_.empty(), std::memory_order_release);
    }
    self->runJob(*job);
    return G_SOURCE_REMOVE;
}

int AtspiConnection::runYieldingSource(void* data) {
    handOffReceived(data);
    if (currentConnection) currentConnection->runJob(*static_cast<Job*>(data));
    return G_SOURCE_REMOVE;
}

void AtspiConnection::deleteJob(void* data) {
    // Also for a job that never ran: its context went first.
    handOffReceived(data);
    delete static_cast<Job*>(data);
}

bool AtspiConnection::beginMessage(double messageTimeout, AtspiAccessible* object) {
    if (currentConnection) currentConnection->noteApplication(object);
    return beginMessage(messageTimeout);
}

bool AtspiConnection::beginMessage(double messageTimeout) {
    if (currentConnection) {
        // An application's direct connection may have opened during the last message.
        currentConnection->adoptConnections();
        // No message is under way: the jobs waiting for the thread (a selection read) go first.
        if (currentYields && currentConnection->hasWaiting_.load(std::memory_order_acquire)) {
            currentConnection->runWaitingJobs();
        }
    }
    const auto remaining = std::chrono::duration<double>(currentDeadline - Clock::now()).count();
    if (remaining <= 0) return false;
    const double seconds = std::min(remaining, messageTimeout > 0 ? messageTimeout : remaining);
    atspi_set_timeout(static_cast<gint>(std::max(1.0, std::ceil(seconds * 1000))), -1);
    return true;
}

AtspiConnection::Clock::time_point AtspiConnection::jobDeadline() {
    return currentDeadline;
}

void AtspiConnection::unrefLater(AtspiAccessible* object) {
    if (!object) return;
    if (isConnectionThread()) {
        g_object_unref(object);
        return;
    }
    // After the job in hand and every waiting one, never inside a job that yields: a job that
    // lets others run before its next message may still use the object.
    if (!post(Clock::time_point::max(), [object] { g_object_unref(object); }, true)) {
        // The thread is gone with its caches; the reference is left.
    }
}

}  // namespace app

// libatspi sets up every D-Bus connection it opens through this exported function, and the
// direct connection an application hands out always on GLib's default context, whatever
// atspi_set_main_context asked. Qt's event loop dispatches that context on the main thread, which
// would read that connection at the same time as the accessibility thread, and free its watches
// under it when the thread moves the connection. Defined here, ahead of libatspi in the lookup
// order, the call made on the accessibility thread sets the connection up on that thread's
// context from the start.
extern "C" __attribute__((visibility("default"))) void atspi_dbus_connection_setup_with_g_main(
    DBusConnection* connection, GMainContext* context) {
    app::AtspiConnection::setUpOnThreadContext(connection, context);
}
