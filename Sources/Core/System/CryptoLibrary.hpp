#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace core {

// The libcrypto functions this system calls, in one list: each becomes a member of
// `CryptoLibrary` under its own name.
#define VELLOQ_CRYPTO_FUNCTIONS(X) \
    X(EVP_Digest)                  \
    X(EVP_sha256)                  \
    X(EVP_MD_CTX_new)              \
    X(EVP_MD_CTX_free)             \
    X(EVP_DigestInit_ex)           \
    X(EVP_DigestUpdate)            \
    X(EVP_DigestFinal_ex)          \
    X(EVP_PKEY_new_raw_public_key) \
    X(EVP_PKEY_free)               \
    X(EVP_DigestVerifyInit)        \
    X(EVP_DigestVerify)            \
    X(OPENSSL_thread_stop)

/// libcrypto (digests of extension packages, signatures of the update feed), opened when first
/// needed rather than with the process.
struct CryptoLibrary {
#define VELLOQ_CRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
    VELLOQ_CRYPTO_FUNCTIONS(VELLOQ_CRYPTO_MEMBER)
#undef VELLOQ_CRYPTO_MEMBER

    static constexpr const char* errorDomain = "Velloq.Crypto";

    /// The process's libcrypto ("libcrypto.so.3"), loaded once by whichever thread asks first.
    /// Throws `core::Error` (domain `errorDomain`) naming what is missing when it could not be.
    static const CryptoLibrary& shared();
    /// The library if it is loaded already; never loads it.
    static const CryptoLibrary* ifLoaded() noexcept;
};

}  // namespace core
