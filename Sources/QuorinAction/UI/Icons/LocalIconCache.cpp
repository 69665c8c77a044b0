#include "QuorinAction/UI/Icons/LocalIconCache.hpp"

#include <QImageReader>
#include <QString>

#include <algorithm>

#include "Core/System/Text.hpp"

namespace app {

LocalIconCache& LocalIconCache::shared() {
    static LocalIconCache cache;
    return cache;
}

std::optional<LocalIconCache::Image> LocalIconCache::image(const std::filesystem::path& file) {
    const auto key = file.string();
    {
        std::lock_guard lock(mutex_);
        if (const auto found = entries_.find(key); found != entries_.end()) return found->second;
    }
    std::optional<Image> loaded;
    QImageReader reader(QString::fromStdString(key));
    // An icon file comes from a user or an extension: a huge or lying header must not make the
    // reader allocate more than an icon could ever need.
    reader.setAllocationLimit(allocationLimitMegabytes);
    QImage image = reader.read();
    if (!image.isNull()) {
        loaded = Image{std::move(image), core::text::lowercasedRoot(file.extension().string()) == ".svg"};
    }
    std::lock_guard lock(mutex_);
    if (!entries_.contains(key)) {
        order_.push_back(key);
        if (order_.size() > countLimit) {
            entries_.erase(order_.front());
            order_.pop_front();
        }
    }
    entries_[key] = loaded;
    return loaded;
}

void LocalIconCache::invalidate(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    const auto key = file.string();
    if (entries_.erase(key)) order_.remove(key);
}

}  // namespace app
