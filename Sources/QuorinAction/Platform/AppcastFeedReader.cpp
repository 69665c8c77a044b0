/*
 * Turns a signed update feed into a list of items. `read` checks the Ed25519 signature over the
 * raw bytes before the XML parser sees them, so a feed that does not match is refused unparsed.
 * Matching bytes become a libxml2 tree, which `collectItems` walks, handing each item element to
 * `readItem`. Refusals leave `read` as a `core::Error` with code 1, 2 or 3, while
 * `decodePublicKey` reports an unusable key by answering nothing.
 */
#include "QuorinAction/Platform/AppcastFeedReader.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/evp.h>

#include <memory>

#include "Core/System/Error.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/Text.hpp"

namespace app {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct DocumentFree {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

[[noreturn]] void refuse(int code, const char* description) {
    throw core::Error(AppcastFeedReader::errorDomain, code, description);
}

// Ed25519 does its own hashing, so no digest is named and the whole message goes through the
// one-shot call. OpenSSL can answer 0 or a negative number on failure, so only exactly 1 counts as
// a match.
bool verify(const std::string& publicKey, std::string_view message, const std::string& signature) {
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size()));
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::string nodeText(xmlNode* node) {
    // libxml2 allocates this text for the caller, so it is copied and then released with
    // `xmlFree`; null becomes an empty string.
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return core::text::trim(text);
}

// libxml2 keeps a declared namespace prefix apart from the name, so `x:version` compares equal to
// "version" just as a plain `version` does.
std::string_view localName(xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

AppcastItem readItem(xmlNode* item) {
    AppcastItem result;
    std::string shortVersion;
    std::string version;
    for (xmlNode* child = item->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        const auto name = localName(child);
        auto text = nodeText(child);
        if (name == "shortVersionString") {
            shortVersion = std::move(text);
        } else if (name == "version") {
            version = std::move(text);
        } else if (name == "description" && !text.empty()) {
            result.description = std::move(text);
        } else if (name == "channel" && !text.empty()) {
            result.channel = std::move(text);
        } else if (name == "link" && !text.empty()) {
            result.link = std::move(text);
        }
    }
    // A short version "2.1" beside version "210" shows "2.1"; without the short one "210" is
    // shown. With neither the result is empty, and `collectItems` drops the item.
    result.displayVersion = shortVersion.empty() ? version : shortVersion;
    return result;
}

// Siblings are taken by the loop and deeper levels by recursion, so items come out in document
// order. A null start adds nothing, and an item's own children are not searched for further items.
void collectItems(xmlNode* node, std::vector<AppcastItem>& items) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        if (localName(node) == "item") {
            auto item = readItem(node);
            if (!item.displayVersion.empty()) items.push_back(std::move(item));
            continue;
        }
        collectItems(node->children, items);
    }
}

}  // namespace

std::optional<std::string> AppcastFeedReader::decodePublicKey(std::string_view base64) {
    auto key = core::json::base64Decode(core::text::trim(base64));
    if (!key || key->size() != 32) return std::nullopt;
    return key;
}

std::vector<AppcastItem> AppcastFeedReader::read(std::string_view feed, std::string_view signature) const {
    const auto decoded = core::json::base64Decode(core::text::trim(signature));
    // An Ed25519 signature is 64 bytes, so bad base64 and a wrong length are both refused here,
    // before any cryptography.
    if (!decoded || decoded->size() != 64) refuse(1, "The update feed has no valid signature.");
    if (publicKey_.size() != 32 || !verify(publicKey_, feed, *decoded)) {
        refuse(2, "The update feed's signature does not match; it was not used.");
    }
    std::unique_ptr<xmlDoc, DocumentFree> document(
        xmlReadMemory(feed.data(), static_cast<int>(feed.size()), "feed.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!document) refuse(3, "The update feed is not well-formed XML.");
    std::vector<AppcastItem> items;
    collectItems(xmlDocGetRootElement(document.get()), items);
    return items;
}

}  // namespace app
