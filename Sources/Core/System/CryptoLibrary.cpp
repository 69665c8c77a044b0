/*
 * Opens libcrypto on first use and fills a table of function pointers from the list in the header;
 * a function added there is looked up here too.
 */
#include "Core/System/CryptoLibrary.hpp"

#include <atomic>

#include "Core/System/Localization.hpp"
#include "Core/System/SharedLibrary.hpp"

namespace core {

namespace {

std::atomic<const CryptoLibrary*> loadedLibrary{nullptr};

}  // namespace

const CryptoLibrary& CryptoLibrary::shared() {
    static const LoadedOnce<CryptoLibrary> loaded([] {
        SharedLibrary library("libcrypto.so.3", errorDomain,
                              L("The cryptography library could not be loaded: "));
        CryptoLibrary table;
#define VELLOQ_CRYPTO_LOOKUP(name) library.lookUp(table.name, #name);
        VELLOQ_CRYPTO_FUNCTIONS(VELLOQ_CRYPTO_LOOKUP)
#undef VELLOQ_CRYPTO_LOOKUP
        library.keep();
        return table;
    });
    const CryptoLibrary& table = loaded.get();
    // Each call stores the same address. The release pairs with the acquire in `ifLoaded`, so a
    // thread that sees the pointer sees the filled table.
    loadedLibrary.store(&table, std::memory_order_release);
    return table;
}

const CryptoLibrary* CryptoLibrary::ifLoaded() noexcept {
    return loadedLibrary.load(std::memory_order_acquire);
}

}  // namespace core
