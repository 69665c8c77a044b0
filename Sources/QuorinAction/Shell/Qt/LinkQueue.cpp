/*
 * Hands links to the router in arrival order and stops while it awaits a confirmation; a
 * single-shot 100 ms timer then re-enters drain() until the queue is empty.
 */
#include "QuorinAction/Shell/Qt/LinkQueue.hpp"

#include "QuorinAction/Links/DeepLinkRouter.hpp"

namespace app {

LinkQueue::LinkQueue(DeepLinkRouter& router) : router_(router) {
    retry_.setSingleShot(true);
    retry_.setInterval(100);
    QObject::connect(&retry_, &QTimer::timeout, [this] { drain(); });
}

void LinkQueue::add(const std::vector<std::string>& links) {
    pending_.insert(pending_.end(), links.begin(), links.end());
    drain();
}

void LinkQueue::drain() {
    while (!pending_.empty() && !router_.isAwaitingConfirmation()) {
        // Copied and removed before handling, so a drain() nested inside handle() cannot deliver
        // it twice.
        const auto next = pending_.front();
        pending_.pop_front();
        router_.handle(next);
    }
    // Polls only while a link waits behind an open alert.
    if (!pending_.empty()) retry_.start();
}

}  // namespace app
