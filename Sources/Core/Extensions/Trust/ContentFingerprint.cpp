/*
 * Turns bytes into SHA-256 digests written as hexadecimal text, either in one call or through a
 * stream that is fed piece by piece. Both routes take their functions from the shared
 * CryptoLibrary object and end in the same hex conversion, so equal bytes give equal text. A
 * failing digest call aborts the process, so no caller ever receives a partial or made-up digest.
 */
#include "Core/Extensions/Trust/ContentFingerprint.hpp"

#include <array>
#include <cstdlib>
#include <memory>

#include "Core/System/CryptoLibrary.hpp"

namespace core::ContentFingerprint {

namespace {

std::string hexOf(const unsigned char* digest, unsigned int length) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::size_t(length) * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xA7 gives 'a' (0xA7 >> 4 is 10), then '7' (0xA7 & 0x0F is 7).
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0F];
    }
    return out;
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    const auto& crypto = CryptoLibrary::shared();
    // One-shot digest; the library only fails on allocation failure, which ends the process anyway.
    const EVP_MD* sha256 = crypto.EVP_sha256();
    if (crypto.EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, sha256, nullptr) != 1) std::abort();
    return hexOf(digest.data(), length);
}

void releaseThreadState() {
    // A process that never hashed has no state to free, and no reason to load the library.
    if (const auto* crypto = CryptoLibrary::ifLoaded()) crypto->OPENSSL_thread_stop();
}

// The library reference is bound before the context is created, and the destructor uses it to free
// that context.
struct Sha256Stream::State {
    const CryptoLibrary& crypto = CryptoLibrary::shared();
    EVP_MD_CTX* context = nullptr;
};

Sha256Stream::Sha256Stream() : state_(std::make_unique<State>()) {
    state_->context = state_->crypto.EVP_MD_CTX_new();
    if (state_->context == nullptr ||
        state_->crypto.EVP_DigestInit_ex(state_->context, state_->crypto.EVP_sha256(), nullptr) != 1)
        std::abort();
}

Sha256Stream::~Sha256Stream() { state_->crypto.EVP_MD_CTX_free(state_->context); }

void Sha256Stream::update(std::string_view bytes) {
    // An empty piece adds nothing to the digest, so it is skipped and a view with a null data
    // pointer never reaches the library.
    if (!bytes.empty() && state_->crypto.EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()) != 1)
        std::abort();
}

std::string Sha256Stream::finishHex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // Finalising closes the context, which is never initialised again here, so the stream takes no
    // further pieces afterwards.
    if (state_->crypto.EVP_DigestFinal_ex(state_->context, digest.data(), &length) != 1)
        std::abort();
    return hexOf(digest.data(), length);
}

}  // namespace core::ContentFingerprint
