#pragma once

#include <memory>
#include <string>
#include <string_view>

/// The text form of content digests.
namespace core::ContentFingerprint {

/// SHA-256 of the bytes as 64 lower-case hexadecimal digits. Throws `core::Error` only when the
/// cryptography library cannot be loaded; it is loaded on the first digest.
std::string sha256Hex(std::string_view bytes);

/// Frees the calling thread's hashing state now rather than when the thread ends. A worker that
/// hashed calls it before handing its result to the main thread, which may then end the process
/// while the worker is still winding down.
void releaseThreadState();

/// SHA-256 fed in pieces, so large files are hashed in bounded memory.
class Sha256Stream {
  public:
    /// Throws `core::Error` when the cryptography library cannot be loaded.
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void update(std::string_view bytes);
    /// The digest of everything fed so far, in the text form of `sha256Hex`; ends the stream.
    std::string finishHex();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace core::ContentFingerprint
