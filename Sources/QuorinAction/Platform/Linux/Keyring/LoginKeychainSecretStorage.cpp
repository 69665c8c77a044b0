#include "QuorinAction/Platform/Linux/Keyring/LoginKeychainSecretStorage.hpp"

#include <libsecret/secret.h>

#include <memory>

#include "Core/Log.hpp"
#include "Core/System/Text.hpp"

namespace app {

using core::Log;
using core::pub;

namespace {

const SecretSchema* schema() {
    static const SecretSchema value = {
        "com.marwenhale.quorin.action.ExtensionSecret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &value;
}

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

/// Owns the items of a search.
struct ItemList {
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

/// The items of one account, loaded with their secrets when `flags` asks; an error in `error`.
GList* searchItems(SecretService* secrets, const std::string& service, const std::string& account,
                   SecretSearchFlags flags, ErrorPtr& error) {
    AttributesPtr attributes(
        secret_attributes_build(schema(), "service", service.c_str(), "account", account.c_str(), nullptr));
    GError* rawError = nullptr;
    // Never SECRET_SEARCH_UNLOCK: a locked item is reported, not unlocked behind the user's back.
    GList* items = secret_service_search_sync(secrets, schema(), attributes.get(),
                                              static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | flags), nullptr,
                                              &rawError);
    error.reset(rawError);
    return items;
}

int statusOf(const GError* error) {
    if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED) return SecretStatus::locked;
    if (error && error->domain == SECRET_ERROR && error->code == SECRET_ERROR_NO_SUCH_OBJECT) {
        return SecretStatus::noDefaultKeyring;
    }
    return SecretStatus::notAvailable;
}

}  // namespace

LoginKeychainSecretStorage::LoginKeychainSecretStorage(std::string service) : service_(std::move(service)) {}

LoginKeychainSecretStorage::~LoginKeychainSecretStorage() {
    if (connection_) g_object_unref(connection_);
}

SecretService* LoginKeychainSecretStorage::connect(int& status) {
    if (connection_) {
        GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(connection_));
        if (bus && !g_dbus_connection_is_closed(bus)) return connection_;
        g_object_unref(connection_);
        connection_ = nullptr;
    }
    GError* rawError = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &rawError);
    ErrorPtr busError(rawError);
    if (!bus || g_dbus_connection_is_closed(bus)) {
        if (bus) g_object_unref(bus);
        status = SecretStatus::notAvailable;
        return nullptr;
    }
    // The session bus ending must not end the application with it.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    g_object_unref(bus);
    rawError = nullptr;
    // A service object of our own (libsecret shares one otherwise), replaced when its bus closed.
    connection_ = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr,
                                           &rawError);
    ErrorPtr error(rawError);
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
    for (GList* node = found.items; node; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        if (secret_item_get_locked(item)) {
            sawLocked = true;
            continue;
        }
        SecretValue* secret = secret_item_get_secret(item);
        if (!secret) continue;
        gsize length = 0;
        const gchar* bytes = secret_value_get(secret, &length);
        std::string text(bytes ? bytes : "", bytes ? length : 0);
        secret_value_unref(secret);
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
        if (secret_item_get_locked(static_cast<SecretItem*>(node->data))) return fail(SecretStatus::locked);
    }
    // Storing into a locked or missing keyring would make the service prompt the user (to
    // unlock it, or to choose a password for a new one): refuse instead.
    GError* rawError = nullptr;
    std::unique_ptr<SecretCollection, ObjectUnref> collection(secret_collection_for_alias_sync(
        secrets, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &rawError));
    ErrorPtr aliasError(rawError);
    if (aliasError) return fail(statusOf(aliasError.get()));
    if (!collection) return fail(SecretStatus::noDefaultKeyring);
    if (secret_collection_get_locked(collection.get())) return fail(SecretStatus::locked);
    SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
    rawError = nullptr;
    AttributesPtr attributes(
        secret_attributes_build(schema(), "service", service_.c_str(), "account", account.c_str(), nullptr));
    const gboolean stored = secret_service_store_sync(secrets, schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                      itemLabel, secret, nullptr, &rawError);
    secret_value_unref(secret);
    ErrorPtr storeError(rawError);
    if (!stored) return fail(statusOf(storeError.get()));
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
    for (GList* node = found.items; node; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        if (secret_item_get_locked(item)) return false;
        GError* rawError = nullptr;
        const gboolean deleted = secret_item_delete_sync(item, nullptr, &rawError);
        ErrorPtr deleteError(rawError);
        if (!deleted) return false;
    }
    return true;
}

}  // namespace app
