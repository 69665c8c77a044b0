#pragma once

#include "Gleaner/GleanerLogging.hpp"

namespace gleaner {

/// The library's entry namespace. Its log hook is GleanerLogging's.
class Gleaner {
public:
    Gleaner() = delete;

    static GleanerLogging::Hook logger() { return GleanerLogging::logger(); }
    static void setLogger(GleanerLogging::Hook hook) { GleanerLogging::setLogger(std::move(hook)); }
};

}  // namespace gleaner
