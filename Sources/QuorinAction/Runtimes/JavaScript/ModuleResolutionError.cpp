/*
 * Turns the reason a module could not be resolved, with its specifier and the paths tried, into
 * one sentence for the extension's author. The text is built once at construction and stored, so
 * that `what()` can return a pointer without allocating, while `message()` builds a new string at
 * each call.
 */
#include "QuorinAction/Runtimes/JavaScript/ModuleResolutionError.hpp"

namespace app {

// The text is made in the body because `message()` reads the other three members, which must be
// set by then.
ModuleResolutionError::ModuleResolutionError(Kind kind, std::string specifier, std::vector<std::filesystem::path> tried)
    : kind_(kind), specifier_(std::move(specifier)), tried_(std::move(tried)) {
    message_ = message();
}

const std::set<std::string, std::less<>>& ModuleResolutionError::nodeBuiltins() {
    static const std::set<std::string, std::less<>> names{
        "assert", "buffer",   "child_process", "cluster",        "console",      "constants", "crypto", "dgram",
        "dns",    "domain",   "events",        "fs",             "http",         "https",     "module", "net",
        "os",     "path",     "perf_hooks",    "process",        "punycode",     "querystring", "readline",
        "repl",   "stream",   "string_decoder", "sys",           "timers",       "tls",       "trace_events",
        "tty",    "url",      "util",          "v8",             "vm",           "worker_threads", "zlib"};
    return names;
}

std::string ModuleResolutionError::message() const {
    const auto& s = specifier_;
    switch (kind_) {
    case Kind::outsidePackage:
        return "require(\"" + s +
               "\") resolves outside the extension package; modules cannot read outside the package directory";
    case Kind::absolutePath:
        return "require(\"" + s + "\") must be a relative path (./ or ../); absolute paths are not supported";
    case Kind::bareSpecifier:
        // The lookup is an exact match on the first component: `require("fs/promises")` carries
        // "fs" and gets the Node text, while an unknown name gets the advice to bundle.
        if (nodeBuiltins().contains(s)) {
            return "Node builtin \"" + s +
                   "\" is not available to Velloq extensions; it cannot run in the sandboxed runtime";
        }
        return "Bare specifier \"" + s +
               "\" is not supported; bundle npm libraries with esbuild (see "
               "docs/developer-guide/extensions-modules.md)";
    case Kind::notFound: {
        std::string text = "Cannot find module \"" + s + "\"";
        if (!tried_.empty()) {
            text += " (tried: ";
            // The separator goes before each path but the first, so two paths read " (tried: a.js,
            // a/index.js)".
            for (std::size_t i = 0; i < tried_.size(); ++i) text += (i ? ", " : "") + tried_[i].string();
            text += ")";
        }
        return text;
    }
    case Kind::notAPackageFile:
        return "require(\"" + s +
               "\") is a symbolic link or not a regular file of the extension package; modules must be plain "
               "files inside the package";
    case Kind::filesChanged:
        return "require(\"" + s + "\") changed after the extension was turned on; the extension was turned off";
    }
    // Each kind returns above; this is reached only by a value outside the enumeration. Without a
    // `default`, compilers can warn when a new kind has no case.
    return {};
}

}  // namespace app
