/*
 * Runs AT-SPI work on one thread that owns a GLib main context and loop. `post` queues a job with
 * its deadline, `runJob` makes that deadline current, and `beginMessage` turns the time left into
 * the time-out of the next bus call. The same loop delivers focus events, which keep `focused_`
 * pointing at the last object that gained focus.
 */
#include "QuorinAction/Platform/Linux/AtspiConnection.hpp"

#include <atspi/atspi.h>

#include <algorithm>
#include <cmath>

namespace app {
namespace {

// Each thread has its own copy, and `runJob` sets it only on the thread running the job; elsewhere
// it stays at "no deadline".
thread_local AtspiConnection::Clock::time_point currentDeadline = AtspiConnection::Clock::time_point::max();

struct Job {
    AtspiConnection::Clock::time_point deadline;
    std::function<void()> work;
};

gboolean runJob(gpointer data) {
    auto* job = static_cast<Job*>(data);
    // A job that waited past its deadline is still run: it sees the passed deadline at its first
    // message and answers nothing without touching the bus.
    currentDeadline = job->deadline;
    job->work();
    currentDeadline = AtspiConnection::Clock::time_point::max();
    return G_SOURCE_REMOVE;
}

// GLib calls this when it drops the source, whether the job ran or was discarded with the context,
// so a job is freed in both cases.
void deleteJob(gpointer data) {
    delete static_cast<Job*>(data);
}

}  // namespace

std::shared_ptr<AtspiConnection> AtspiConnection::shared() {
    static std::mutex mutex;
    static std::shared_ptr<AtspiConnection> connection;
    const std::scoped_lock lock(mutex);
    if (!connection) connection = std::make_shared<AtspiConnection>();
    return connection;
}

AtspiConnection::AtspiConnection() {
    std::promise<bool> started;
    auto ready = started.get_future();
    thread_ = std::thread([this, &started] { run(&started); });
    // Waits until `run` has created the context and loop and tried to connect. This keeps
    // `started` alive for the thread and lets `post` work as soon as the constructor returns.
    available_ = ready.get();
}

AtspiConnection::~AtspiConnection() {
    if (context_) {
        // Quitting is posted as a job, so it takes effect inside the running loop; the join then
        // waits for the clean-up at the end of `run`.
        post(Clock::time_point::max(), [this] { g_main_loop_quit(loop_); });
    }
    if (thread_.joinable()) thread_.join();
}

void AtspiConnection::run(std::promise<bool>* started) {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    const int status = atspi_init();
    // 0: connected now; 1: already connected in this process.
    const bool connected = status == 0 || status == 1;
    AtspiEventListener* focusListener = nullptr;
    if (connected) {
        atspi_set_main_context(context_);
        focusListener = atspi_event_listener_new(
            [](AtspiEvent* event, void* self) { onFocusEvent(event, self); }, this, nullptr);
        atspi_event_listener_register(focusListener, "object:state-changed:focused", nullptr);
    }
    started->set_value(connected);
    // Runs even without a connection, so posted jobs and the destructor's quit are still served.
    g_main_loop_run(loop_);
    // Jobs posted while quitting are dropped with the context.
    if (focusListener) {
        atspi_event_listener_deregister(focusListener, "object:state-changed:focused", nullptr);
        g_object_unref(focusListener);
    }
    if (focused_) g_object_unref(focused_);
    focused_ = nullptr;
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
    context_ = nullptr;
}

void AtspiConnection::onFocusEvent(void* eventData, void* selfData) {
    auto* event = static_cast<AtspiEvent*>(eventData);
    auto* self = static_cast<AtspiConnection*>(selfData);
    if (!event || !event->source) return;
    if (event->detail1 != 0) {
        // If the same object gains focus again, the event still holds a reference, so it survives
        // this release.
        if (self->focused_) g_object_unref(self->focused_);
        self->focused_ = static_cast<AtspiAccessible*>(g_object_ref(event->source));
    } else if (event->source == self->focused_) {
        // Only the tracked object's loss clears the focus. If B's gain arrives before A's loss, B
        // stays.
        g_object_unref(self->focused_);
        self->focused_ = nullptr;
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

bool AtspiConnection::post(Clock::time_point deadline, std::function<void()> work) {
    if (!context_) return false;
    g_main_context_invoke_full(context_, G_PRIORITY_DEFAULT, runJob, new Job{deadline, std::move(work)}, deleteJob);
    return true;
}

bool AtspiConnection::beginMessage(double messageTimeout) {
    const auto remaining = std::chrono::duration<double>(currentDeadline - Clock::now()).count();
    if (remaining <= 0) return false;
    // The shorter limit wins: with 0.25 s left and a `messageTimeout` of 0.1 the call gets 100 ms;
    // with 0 it gets the full 250 ms.
    const double seconds = std::min(remaining, messageTimeout > 0 ? messageTimeout : remaining);
    atspi_set_timeout(static_cast<gint>(std::max(1.0, std::ceil(seconds * 1000))), -1);
    return true;
}

AtspiConnection::Clock::time_point AtspiConnection::jobDeadline() {
    return currentDeadline;
}

void AtspiConnection::unrefLater(AtspiAccessible* object) {
    if (!object) return;
    // On the connection's own thread the release happens at once; other threads hand it over, so
    // the object is let go where the AT-SPI work runs.
    if (isConnectionThread()) {
        g_object_unref(object);
        return;
    }
    if (!post(Clock::time_point::max(), [object] { g_object_unref(object); })) {
        // The thread is gone with its caches; the reference is left.
    }
}

}  // namespace app
