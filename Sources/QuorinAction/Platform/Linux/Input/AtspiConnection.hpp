#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using AtspiAccessible = struct _AtspiAccessible;
using AtspiApplication = struct _AtspiApplication;
using DBusConnection = struct DBusConnection;
using GMainContext = struct _GMainContext;
using GMainLoop = struct _GMainLoop;

namespace app {

/// The process's one connection to the accessibility bus. libatspi is not thread-safe, so the
/// connection lives on a thread of its own and every call on it runs there: `call` posts a job
/// and waits for it at most until the job's deadline. A job checks its deadline before each
/// accessibility message (`beginMessage`), and each message's own time-out never reaches past
/// it, so a hung application holds the thread no longer than the deadline of the job that
/// asked. The thread also keeps track of the focused object from focus events, and of the object
/// that last reported a change of its text selection.
///
/// Calls made inside a `Yielding` scope (the paste-availability check, which may walk a large
/// tree) give way to every other call: they run only when no other job waits, and a running one
/// lets the waiting jobs run before each of its messages. A selection read is then never queued
/// behind such a check for longer than one message.
///
/// Every D-Bus connection of the client is dispatched by this thread's own GLib main context and
/// by nothing else. libatspi attaches the direct connection an application hands out to the
/// process's default main context, which Qt's event loop dispatches on the main thread: the main
/// thread would then read the replies that this thread waits for. So libatspi's set-up call is
/// taken over on this thread (`setUpOnThreadContext`) and each connection starts on this thread's
/// context; should the library bind that call inside itself, each application's connection is
/// still moved onto this thread's context before any message goes out on it.
class AtspiConnection {
public:
    using Clock = std::chrono::steady_clock;

    /// Created on first use, with the accessibility bus of the session this process runs in.
    static std::shared_ptr<AtspiConnection> shared();

    AtspiConnection();
    ~AtspiConnection();
    AtspiConnection(const AtspiConnection&) = delete;
    AtspiConnection& operator=(const AtspiConnection&) = delete;

    /// False when the accessibility bus could not be reached.
    bool isAvailable() const { return available_; }

    /// While one lives, the calls this thread makes give way to the calls of other threads.
    class Yielding {
    public:
        Yielding();
        ~Yielding();
        Yielding(const Yielding&) = delete;
        Yielding& operator=(const Yielding&) = delete;

    private:
        bool outer_;
    };

    /// Runs `job` on the connection's thread and answers its result, or nothing when the result
    /// did not come within `timeout` (the job then stops at its next message).
    template <class T>
    std::optional<T> call(double timeout, std::function<T()> job) {
        auto box = std::make_shared<ResultBox<T>>();
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(timeout > 0 ? timeout : 0));
        const bool yields = callerYields();
        if (!post(deadline, [box, job = std::move(job)] { box->set(job()); }, yields)) return std::nullopt;
        // A little grace: the job's last message may end exactly at the deadline.
        return box->waitUntil(deadline + std::chrono::milliseconds(20));
    }

    /// On the connection's thread, inside a job: false when the job's deadline has passed;
    /// otherwise bounds the next message by `messageTimeout` and the deadline.
    static bool beginMessage(double messageTimeout = 0.5);
    /// The same, for a message to `object`: its application's connection is adopted first.
    static bool beginMessage(double messageTimeout, AtspiAccessible* object);
    /// The deadline of the job running now (connection thread only).
    static Clock::time_point jobDeadline();

    /// The object that last gained the focus and has not lost it since (connection thread only);
    /// not referenced for the caller.
    AtspiAccessible* trackedFocus() const { return focused_; }
    /// The object that last reported a change of its text selection (connection thread only);
    /// not referenced for the caller.
    AtspiAccessible* trackedSelectionSource() const { return selectionSource_; }

    /// Drops a reference on the connection's thread, where libatspi's caches live.
    void unrefLater(AtspiAccessible* object);

    /// Moves the connections of the applications seen so far onto this thread's context
    /// (connection thread only).
    void adoptConnections();

    /// libatspi's set-up of a D-Bus connection: on the connection's thread, the default context
    /// is replaced by the thread's own.
    static void setUpOnThreadContext(DBusConnection* bus, GMainContext* context);

    /// Whether libatspi's connections are set up on this thread's context from the start.
    bool keepsConnectionsOnThread() const { return keepsConnectionsOnThread_; }

    /// Whether a job runs on this thread now.
    bool isConnectionThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    template <class T>
    struct ResultBox {
        std::mutex mutex;
        std::condition_variable condition;
        std::optional<T> value;
        void set(T result) {
            {
                const std::scoped_lock lock(mutex);
                value.emplace(std::move(result));
            }
            condition.notify_all();
        }
        std::optional<T> waitUntil(Clock::time_point until) {
            std::unique_lock lock(mutex);
            condition.wait_until(lock, until, [this] { return value.has_value(); });
            return value;
        }
    };

    struct Job {
        Clock::time_point deadline;
        std::function<void()> work;
        bool yields = false;
    };

    /// Whether the calling thread is inside a `Yielding` scope.
    static bool callerYields();
    bool post(Clock::time_point deadline, std::function<void()> job, bool yields = false);
    /// Runs one job with its deadline, restoring the deadline of the job it interrupted.
    void runJob(Job& job);
    /// Runs the jobs that do not yield, in the order they came (connection thread only).
    void runWaitingJobs();
    // The context's sources: the next job that does not yield, and one that yields.
    static int runWaitingSource(void* self);
    static int runYieldingSource(void* job);
    static void deleteJob(void* job);
    void run(std::promise<bool>* started);
    static void onFocusEvent(void* event, void* self);
    static void onSelectionEvent(void* event, void* self);
    /// Remembers the application of `object` and adopts its connection (connection thread only).
    void noteApplication(AtspiAccessible* object);
    /// Whether the application of `object` has left the bus (connection thread only).
    static bool isGone(AtspiAccessible* object);
    /// Drops the tracked objects of `gone` and of every application that has left the bus.
    void forgetTracked(AtspiApplication* gone);

    struct KnownApplication {
        AtspiApplication* application;  // referenced
        DBusConnection* adopted;        // referenced; the connection last moved here
    };

    std::thread thread_;
    // Jobs that do not yield, in their order; each also has a source on the context that runs
    // the next one, unless a yielding job ran it first.
    std::mutex waitingMutex_;
    std::deque<Job> waiting_;
    std::atomic<bool> hasWaiting_{false};
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    bool available_ = false;
    // Written by the thread before `available_` is answered.
    bool keepsConnectionsOnThread_ = false;
    AtspiAccessible* focused_ = nullptr;
    AtspiAccessible* selectionSource_ = nullptr;
    // Connection thread only.
    std::vector<KnownApplication> applications_;
};

}  // namespace app
