#pragma once

#include <QTimer>

#include <deque>
#include <string>
#include <vector>

namespace app {

class DeepLinkRouter;

/// Links are carried out one at a time: the router refuses a link while its alert is up, and
/// links that arrive together were all asked for. Main thread.
class LinkQueue final {
public:
    explicit LinkQueue(DeepLinkRouter& router);
    LinkQueue(const LinkQueue&) = delete;
    LinkQueue& operator=(const LinkQueue&) = delete;

    void add(const std::vector<std::string>& links);

private:
    void drain();

    DeepLinkRouter& router_;
    std::deque<std::string> pending_;
    QTimer retry_;
};

}  // namespace app
