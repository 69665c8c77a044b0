/*
 * Turns a signed XML update feed into a list of items, or throws a core::Error whose code tells
 * why it was refused. The detached signature is checked over the raw feed bytes before any XML is
 * parsed, so the parser sees only bytes that the key vouches for. The tree is then walked for item
 * elements, each reduced to its version, notes, channel and link. The crypto and XML functions are
 * reached through shared library objects, which the small deleters point to so that each handle is
 * freed by the library that made it.
 */
#include "QuorinAction/Updates/AppcastFeedReader.hpp"

#include <memory>

#include "Core/System/CryptoLibrary.hpp"
#include "Core/System/Error.hpp"
#include "Core/System/Json.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/XmlLibrary.hpp"

namespace app {

namespace {

struct KeyFree {
    const core::CryptoLibrary* crypto;
    void operator()(EVP_PKEY* key) const { crypto->EVP_PKEY_free(key); }
};
struct DigestContextFree {
    const core::CryptoLibrary* crypto;
    void operator()(EVP_MD_CTX* context) const { crypto->EVP_MD_CTX_free(context); }
};
struct DocumentFree {
    const core::XmlLibrary* xml;
    void operator()(xmlDoc* document) const { xml->xmlFreeDoc(document); }
};

[[noreturn]] void refuse(int code, const std::string& description) {
    throw core::Error(AppcastFeedReader::errorDomain, code, description);
}

// Ed25519 hashes internally, so no digest is named at init and the whole message goes in with one
// call. Every setup failure returns false, just like a mismatch.
bool verify(const core::CryptoLibrary& crypto, const std::string& publicKey, std::string_view message,
            const std::string& signature) {
    const auto bytes = [](std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); };
    std::unique_ptr<EVP_PKEY, KeyFree> key(
        crypto.EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), publicKey.size()),
        KeyFree{&crypto});
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(crypto.EVP_MD_CTX_new(),
                                                           DigestContextFree{&crypto});
    if (!context || crypto.EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // Compared with 1 because the library reports errors with other values, negative ones
    // included, which would count as true in a plain test.
    return crypto.EVP_DigestVerify(context.get(), bytes(signature), signature.size(), bytes(message),
                                   message.size()) == 1;
}

std::string nodeText(const core::XmlLibrary& xml, xmlNode* node) {
    // The library returns an allocated string that the caller must free, so it is copied into text
    // first. An element without content gives an empty string.
    xmlChar* content = xml.xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xml.free(content);
    return core::text::trim(text);
}

// The view points into the parsed tree and is valid only while the document lives. For a declared
// namespace the library stores the name without its prefix, so prefixed and plain elements match
// alike.
std::string_view localName(xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

AppcastItem readItem(const core::XmlLibrary& xml, xmlNode* item) {
    AppcastItem result;
    std::string shortVersion;
    std::string version;
    // Looks at direct children only. When an element is repeated the last one wins, except that an
    // empty description, channel or link does not replace an earlier value.
    for (xmlNode* child = item->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        const auto name = localName(child);
        auto text = nodeText(xml, child);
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
    // The short version is preferred for display: "2.1" with version "210" shows 2.1, and 210 is
    // used only when the short one is missing or empty.
    result.displayVersion = shortVersion.empty() ? version : shortVersion;
    return result;
}

// Walks siblings in a loop and children by recursion, so items are found at any depth and kept in
// document order. A null node, as from an empty element, ends the walk.
void collectItems(const core::XmlLibrary& xml, xmlNode* node, std::vector<AppcastItem>& items) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        if (localName(node) == "item") {
            auto item = readItem(xml, node);
            // An item with neither version text is dropped, so each returned item has a
            // displayVersion.
            if (!item.displayVersion.empty()) items.push_back(std::move(item));
            continue;
        }
        collectItems(xml, node->children, items);
    }
}

}  // namespace

// Surrounding whitespace is tolerated, but the decoded key must be exactly 32 bytes, the length of
// a raw Ed25519 public key.
std::optional<std::string> AppcastFeedReader::decodePublicKey(std::string_view base64) {
    auto key = core::json::base64Decode(core::text::trim(base64));
    if (!key || key->size() != 32) return std::nullopt;
    return key;
}

std::vector<AppcastItem> AppcastFeedReader::read(std::string_view feed, std::string_view signature) const {
    const auto decoded = core::json::base64Decode(core::text::trim(signature));
    // An Ed25519 signature is 64 bytes; another length is refused before the libraries are
    // requested.
    if (!decoded || decoded->size() != 64) refuse(1, "The update feed has no valid signature.");
    const core::CryptoLibrary* crypto = nullptr;
    const core::XmlLibrary* xml = nullptr;
    try {
        crypto = &core::CryptoLibrary::shared();
        xml = &core::XmlLibrary::shared();
    } catch (const core::Error& failure) {
        // A library that cannot be obtained gets its own code, 4, so callers can tell it from a
        // bad signature, code 2.
        refuse(4, "The update feed could not be checked: " + failure.description());
    }
    // The length test comes first, so a key of the wrong size ends in the same refusal as a
    // mismatch.
    if (publicKey_.size() != 32 || !verify(*crypto, publicKey_, feed, *decoded)) {
        refuse(2, "The update feed's signature does not match; it was not used.");
    }
    // The parser may not fetch anything over the network and prints no messages; a failed parse
    // shows only as a null document.
    std::unique_ptr<xmlDoc, DocumentFree> document(
        xml->xmlReadMemory(feed.data(), static_cast<int>(feed.size()), "feed.xml", nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        DocumentFree{xml});
    if (!document) refuse(3, "The update feed is not well-formed XML.");
    std::vector<AppcastItem> items;
    collectItems(*xml, xml->xmlDocGetRootElement(document.get()), items);
    return items;
}

}  // namespace app
