/*
 * Reads, writes and deletes text secrets through libsecret, called by way of a function table
 * filled at first use. Each operation takes the mutex, gets a live service from `connect`, and
 * searches by service and account before it acts. Errors from libsecret are mapped to
 * `SecretStatus` values by `statusOf`. Small owner types release GLib objects, so the early
 * returns need no cleanup of their own.
 */
#include "QuorinAction/Platform/Linux/Keyring/LoginKeychainSecretStorage.hpp"

#include <libsecret/secret.h>

#include <memory>

#include "Core/Log.hpp"
#include "Core/System/SharedLibrary.hpp"
#include "Core/System/Text.hpp"

namespace app {

using core::Log;
using core::pub;

namespace {

// libsecret (and GIO under it) is opened at the first secret read or written, not with the
// tray: the headers give the types, this table the functions.
struct SecretFunctions {
    // `decltype` on the header's declarations gives each pointer the exact signature without
    // linking to the function.
    decltype(&::secret_attributes_build) attributesBuild = nullptr;
    decltype(&::secret_service_search_sync) search = nullptr;
    decltype(&::secret_service_store_sync) store = nullptr;
    decltype(&::secret_service_open_sync) open = nullptr;
    decltype(&::secret_service_get_type) serviceType = nullptr;
    decltype(&::secret_item_get_locked) itemLocked = nullptr;
    decltype(&::secret_item_get_secret) itemSecret = nullptr;
    decltype(&::secret_item_delete_sync) deleteItem = nullptr;
    decltype(&::secret_value_get) valueBytes = nullptr;
    decltype(&::secret_value_new) newValue = nullptr;
    decltype(&::secret_value_unref) unrefValue = nullptr;
    decltype(&::secret_collection_for_alias_sync) collectionForAlias = nullptr;
    decltype(&::secret_collection_get_locked) collectionLocked = nullptr;
    decltype(&::secret_error_get_quark) errorDomain = nullptr;
    decltype(&::g_error_free) freeError = nullptr;
    decltype(&::g_hash_table_unref) unrefHashTable = nullptr;
    decltype(&::g_object_unref) unrefObject = nullptr;
    decltype(&::g_list_free_full) freeList = nullptr;
    decltype(&::g_dbus_proxy_get_connection) proxyConnection = nullptr;
    decltype(&::g_dbus_connection_is_closed) isClosed = nullptr;
    decltype(&::g_dbus_connection_set_exit_on_close) setExitOnClose = nullptr;
    decltype(&::g_bus_get_sync) sessionBus = nullptr;
};

/// The loaded table, or null (the failure logged once) when libsecret cannot be opened.
const SecretFunctions* secret() {
    static const core::LoadedOnce<SecretFunctions> table([] {
        core::SharedLibrary library("libsecret-1.so.0", "Velloq.Keyring", "libsecret could not be loaded: ");
        SecretFunctions f;
        // GLib's and GIO's functions through libsecret's handle, which searches its own
        // dependencies: the same copies libsecret calls.
        library.lookUp(f.attributesBuild, "secret_attributes_build");
        library.lookUp(f.search, "secret_service_search_sync");
        library.lookUp(f.store, "secret_service_store_sync");
        library.lookUp(f.open, "secret_service_open_sync");
        library.lookUp(f.serviceType, "secret_service_get_type");
        library.lookUp(f.itemLocked, "secret_item_get_locked");
        library.lookUp(f.itemSecret, "secret_item_get_secret");
        library.lookUp(f.deleteItem, "secret_item_delete_sync");
        library.lookUp(f.valueBytes, "secret_value_get");
        library.lookUp(f.newValue, "secret_value_new");
        library.lookUp(f.unrefValue, "secret_value_unref");
        library.lookUp(f.collectionForAlias, "secret_collection_for_alias_sync");
        library.lookUp(f.collectionLocked, "secret_collection_get_locked");
        library.lookUp(f.errorDomain, "secret_error_get_quark");
        library.lookUp(f.freeError, "g_error_free");
        library.lookUp(f.unrefHashTable, "g_hash_table_unref");
        library.lookUp(f.unrefObject, "g_object_unref");
        library.lookUp(f.freeList, "g_list_free_full");
        library.lookUp(f.proxyConnection, "g_dbus_proxy_get_connection");
        library.lookUp(f.isClosed, "g_dbus_connection_is_closed");
        library.lookUp(f.setExitOnClose, "g_dbus_connection_set_exit_on_close");
        library.lookUp(f.sessionBus, "g_bus_get_sync");
        library.keep();
        return f;
    });
    // A failed load surfaces as an exception from `get`; the flag below keeps repeated calls from
    // logging it again.
    try {
        return &table.get();
    } catch (const core::Error& failure) {
        static std::once_flag logged;
        std::call_once(logged, [&] { Log::settings().error("{}", pub(failure.description())); });
        return nullptr;
    }
}

// The two string attributes are the lookup key, and the entry with a null name ends the list.
// DONT_MATCH_NAME makes a search go by the attributes alone, so an item saved under another schema
// name still matches.
const SecretSchema* schema() {
    static const SecretSchema value = {
        "com.marwenhale.quorin.action.ExtensionSecret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &value;
}

// The deleters use `secret()` without a null check: an object to free can only have come from a
// loaded table, and `unique_ptr` skips the deleter for null.
struct GErrorFree {
    void operator()(GError* error) const { secret()->freeError(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { secret()->unrefHashTable(table); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct ObjectUnref {
    void operator()(gpointer object) const { secret()->unrefObject(object); }
};

/// Owns the items of a search.
struct ItemList {
    GList* items = nullptr;
    ~ItemList() {
        // Frees the list nodes and drops one reference on each item, so item pointers taken from
        // the list must not outlive this object.
        if (items) secret()->freeList(items, secret()->unrefObject);
    }
};

/// The items of one account, loaded with their secrets when `flags` asks; an error in `error`.
GList* searchItems(SecretService* secrets, const std::string& service, const std::string& account,
                   SecretSearchFlags flags, ErrorPtr& error) {
    // The attribute pairs are variadic and end with a null pointer; leaving that out would make
    // libsecret read past the arguments.
    AttributesPtr attributes(
        secret()->attributesBuild(schema(), "service", service.c_str(), "account", account.c_str(), nullptr));
    GError* rawError = nullptr;
    // Never SECRET_SEARCH_UNLOCK: a locked item is reported, not unlocked behind the user's back.
    GList* items = secret()->search(secrets, schema(), attributes.get(),
                                    static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | flags), nullptr, &rawError);
    // An empty GLib list is a null pointer, so a null result may mean no match or a failure.
    // Callers must look at `error` before they treat it as no match.
    error.reset(rawError);
    return items;
}

// Error codes mean something only within their domain: a D-Bus error whose number equals
// SECRET_ERROR_IS_LOCKED must not be taken for a locked keyring. Other domains, other codes and a
// null error all become `notAvailable`.
int statusOf(const GError* error) {
    const bool fromSecrets = error && error->domain == secret()->errorDomain();
    if (fromSecrets && error->code == SECRET_ERROR_IS_LOCKED) return SecretStatus::locked;
    if (fromSecrets && error->code == SECRET_ERROR_NO_SUCH_OBJECT) {
        return SecretStatus::noDefaultKeyring;
    }
    return SecretStatus::notAvailable;
}

}  // namespace

LoginKeychainSecretStorage::LoginKeychainSecretStorage(std::string service) : service_(std::move(service)) {}

LoginKeychainSecretStorage::~LoginKeychainSecretStorage() {
    // A non-null `connection_` implies the table was loaded, so `secret()` cannot be null here.
    if (connection_) secret()->unrefObject(connection_);
}

// Call with `mutex_` held, since this may replace `connection_`. The result is borrowed: the
// object keeps the reference, and callers must not release it. `status` is written only on
// failure.
SecretService* LoginKeychainSecretStorage::connect(int& status) {
    const auto* f = secret();
    if (!f) {
        status = SecretStatus::notAvailable;
        return nullptr;
    }
    if (connection_) {
        // A service is a D-Bus proxy (its first base), so no checked cast is needed.
        GDBusConnection* bus = f->proxyConnection(reinterpret_cast<GDBusProxy*>(connection_));
        // The proxy lends its bus without a new reference, so `bus` is not released here. A closed
        // bus makes the service useless, and it is dropped and opened afresh below.
        if (bus && !f->isClosed(bus)) return connection_;
        f->unrefObject(connection_);
        connection_ = nullptr;
    }
    GError* rawError = nullptr;
    GDBusConnection* bus = f->sessionBus(G_BUS_TYPE_SESSION, nullptr, &rawError);
    ErrorPtr busError(rawError);
    if (!bus || f->isClosed(bus)) {
        // Unlike the proxy's bus above, `sessionBus` returns a reference of our own, which has to
        // be given back on this path too.
        if (bus) f->unrefObject(bus);
        status = SecretStatus::notAvailable;
        return nullptr;
    }
    // The session bus ending must not end the application with it.
    f->setExitOnClose(bus, FALSE);
    f->unrefObject(bus);
    // GLib expects the error slot to be null on entry, so it is cleared before it is used again.
    rawError = nullptr;
    // A service object of our own (libsecret shares one otherwise), replaced when its bus closed.
    connection_ = f->open(f->serviceType(), nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &rawError);
    ErrorPtr error(rawError);
    // A failed open leaves `connection_` null, so the next operation tries again.
    if (!connection_) status = statusOf(error.get());
    return connection_;
}

SecretKeychainRead LoginKeychainSecretStorage::read(const std::string& account) {
    std::lock_guard lock(mutex_);
    int status = 0;
    SecretService* secrets = connect(status);
    if (!secrets) return SecretKeychainRead::failure(status);
    ErrorPtr error;
    ItemList found{searchItems(secrets, service_, account, SECRET_SEARCH_LOAD_SECRETS, error)};
    if (error) return SecretKeychainRead::failure(statusOf(error.get()));
    bool sawLocked = false;
    // The first unlocked item with a value wins. A locked item followed by a readable one gives
    // the value; a locked item alone gives `locked`; no items give `notFound`.
    for (GList* node = found.items; node; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        if (secret()->itemLocked(item)) {
            sawLocked = true;
            continue;
        }
        SecretValue* value = secret()->itemSecret(item);
        // An item whose secret was not loaded is passed over, not treated as an error.
        if (!value) continue;
        gsize length = 0;
        const gchar* bytes = secret()->valueBytes(value, &length);
        // Copied with its explicit length, so embedded zero bytes survive, and copied before the
        // value is released.
        std::string text(bytes ? bytes : "", bytes ? length : 0);
        secret()->unrefValue(value);
        // Undecodable bytes end the read at once; later items are not tried.
        if (!core::text::isValidUTF8(text)) return SecretKeychainRead::failure(SecretStatus::decode);
        return SecretKeychainRead::value(std::move(text));
    }
    if (sawLocked) return SecretKeychainRead::failure(SecretStatus::locked);
    return SecretKeychainRead::notFound();
}

bool LoginKeychainSecretStorage::write(const std::string& value, const std::string& account) {
    std::lock_guard lock(mutex_);
    int status = 0;
    bool existing = false;
    // `existing` is captured by reference, so the wording follows what is known when the failure
    // happens: until the search has found an item, a failure is logged as an add.
    auto fail = [&](int failureStatus) {
        if (existing) {
            Log::settings().error("Keychain update failed for an extension secret (status {})", pub(failureStatus));
        } else {
            Log::settings().error("Keychain add failed for an extension secret (status {})", pub(failureStatus));
        }
        return false;
    };
    SecretService* secrets = connect(status);
    if (!secrets) return fail(status);
    ErrorPtr searchError;
    ItemList found{searchItems(secrets, service_, account, SECRET_SEARCH_NONE, searchError)};
    if (searchError) return fail(statusOf(searchError.get()));
    for (GList* node = found.items; node; node = node->next) {
        existing = true;
        // One locked match refuses the whole write before anything is stored.
        if (secret()->itemLocked(static_cast<SecretItem*>(node->data))) return fail(SecretStatus::locked);
    }
    // Storing into a locked or missing keyring would make the service prompt the user (to
    // unlock it, or to choose a password for a new one): refuse instead.
    GError* rawError = nullptr;
    std::unique_ptr<SecretCollection, ObjectUnref> collection(secret()->collectionForAlias(
        secrets, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &rawError));
    ErrorPtr aliasError(rawError);
    if (aliasError) return fail(statusOf(aliasError.get()));
    // A null collection without an error means that no keyring has the default alias, so the error
    // has to be checked first.
    if (!collection) return fail(SecretStatus::noDefaultKeyring);
    if (secret()->collectionLocked(collection.get())) return fail(SecretStatus::locked);
    // The size is passed explicitly, so a value with embedded zero bytes is stored whole.
    SecretValue* stored = secret()->newValue(value.data(), static_cast<gssize>(value.size()), "text/plain");
    rawError = nullptr;
    AttributesPtr attributes(
        secret()->attributesBuild(schema(), "service", service_.c_str(), "account", account.c_str(), nullptr));
    // An item in the default keyring with the same attributes is updated in place, so writing an
    // account again does not pile up items there.
    const gboolean done = secret()->store(secrets, schema(), attributes.get(), SECRET_COLLECTION_DEFAULT, itemLabel,
                                          stored, nullptr, &rawError);
    // Our reference is released before the result is looked at, which covers success and failure
    // alike.
    secret()->unrefValue(stored);
    ErrorPtr storeError(rawError);
    if (!done) return fail(statusOf(storeError.get()));
    return true;
}

bool LoginKeychainSecretStorage::remove(const std::string& account) {
    std::lock_guard lock(mutex_);
    int status = 0;
    SecretService* secrets = connect(status);
    if (!secrets) return false;
    ErrorPtr searchError;
    ItemList found{searchItems(secrets, service_, account, SECRET_SEARCH_NONE, searchError)};
    if (searchError) return false;
    // No match skips the loop and answers true, so removing an absent account succeeds. Matches go
    // one by one, and the first locked or failing one stops the loop: with an unlocked item ahead
    // of a locked one, the first is deleted and the answer is false.
    for (GList* node = found.items; node; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        if (secret()->itemLocked(item)) return false;
        GError* rawError = nullptr;
        const gboolean deleted = secret()->deleteItem(item, nullptr, &rawError);
        ErrorPtr deleteError(rawError);
        if (!deleted) return false;
    }
    return true;
}

}  // namespace app
