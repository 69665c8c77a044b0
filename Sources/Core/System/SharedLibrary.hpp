#pragma once

#include <optional>
#include <string>
#include <utility>

#include "Core/System/Error.hpp"

namespace core {

/// A system library opened when a feature first needs it rather than with the process: what the
/// tray needs before its icon shows starts faster without libraries it never calls that early.
/// Only the loading lives here; each user keeps its own table of the functions it calls.
class SharedLibrary {
  public:
    /// Opens `soname`. Failures throw `core::Error` in `errorDomain` (code 1) whose description
    /// is `failurePrefix` followed by the reason, naming the library or the missing symbol.
    SharedLibrary(std::string soname, std::string errorDomain, std::string failurePrefix);
    /// Closes the library unless `keep()` was called: a table that failed halfway is not used.
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    /// Points `target` at the symbol `name` (a function, or a variable through a pointer to it).
    template <class Pointer>
    void lookUp(Pointer& target, const char* name) const {
        target = reinterpret_cast<Pointer>(address(name));
    }

    /// Leaves the library open for the life of the process: handles and callbacks it gave out
    /// may outlive any caller.
    void keep() noexcept { handle_ = nullptr; }

    /// An error of this library's domain and prefix.
    Error failure(const std::string& reason) const;

  private:
    void* address(const char* name) const;

    std::string soname_;
    std::string errorDomain_;
    std::string failurePrefix_;
    void* handle_ = nullptr;
};

/// A table of functions loaded once, by whichever thread asks first (hold it in a function-local
/// static), or the error that loading gave, which every later use meets again.
template <class Table>
class LoadedOnce {
  public:
    template <class Load>
    explicit LoadedOnce(Load&& load) {
        try {
            table_.emplace(std::forward<Load>(load)());
        } catch (const Error& error) {
            error_.emplace(error);
        }
    }

    /// The table; throws the load's error when there is none.
    const Table& get() const {
        if (!table_) throw *error_;
        return *table_;
    }

  private:
    std::optional<Table> table_;
    std::optional<Error> error_;
};

}  // namespace core
