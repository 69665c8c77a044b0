#pragma once

#include <glib-object.h>

#include <utility>

#include "QuorinAction/Platform/Linux/Input/AtspiConnection.hpp"

namespace app {

/// One owned reference of an accessible object, dropped at the end of its scope. For use on the
/// connection's thread, inside a job.
struct AtspiObjectRef {
    AtspiAccessible* object = nullptr;
    AtspiObjectRef() = default;
    explicit AtspiObjectRef(AtspiAccessible* owned) : object(owned) {}
    AtspiObjectRef(const AtspiObjectRef&) = delete;
    AtspiObjectRef& operator=(const AtspiObjectRef&) = delete;
    AtspiObjectRef(AtspiObjectRef&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    AtspiObjectRef& operator=(AtspiObjectRef&& other) noexcept {
        std::swap(object, other.object);
        return *this;
    }
    ~AtspiObjectRef() {
        if (object) g_object_unref(object);
    }
    static AtspiObjectRef adding(AtspiAccessible* object) {
        return AtspiObjectRef(object ? static_cast<AtspiAccessible*>(g_object_ref(object)) : nullptr);
    }
    AtspiAccessible* release() { return std::exchange(object, nullptr); }
    explicit operator bool() const { return object != nullptr; }
};

}  // namespace app
