#include "Gleaner/HtmlTextExtractor.hpp"

#include <array>
#include <cstring>
#include <memory>

#include "Core/System/Error.hpp"
#include "Core/System/Text.hpp"
#include "Core/System/XmlLibrary.hpp"

namespace gleaner {

namespace {

bool nameIs(const xmlNode* node, const char* name) {
    return node->name && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

template <std::size_t N>
bool nameIn(const xmlNode* node, const std::array<const char*, N>& names) {
    for (const char* name : names) {
        if (nameIs(node, name)) return true;
    }
    return false;
}

// Elements whose content is never shown.
constexpr std::array<const char*, 7> kHidden{"script", "style", "head", "title", "template", "iframe", "object"};
// Elements that stand on lines of their own (libxml2 lower-cases HTML element names).
constexpr std::array<const char*, 37> kBlocks{
    "address", "article", "aside",  "blockquote", "caption", "center",  "dd",       "details", "dialog", "dir",
    "div",     "dl",      "dt",     "fieldset",   "figcaption", "figure", "footer", "form",    "h1",     "h2",
    "h3",      "h4",      "h5",     "h6",         "header",  "hr",      "li",       "main",    "menu",   "nav",
    "ol",      "p",       "pre",    "section",    "summary", "table",   "ul"};
constexpr std::array<const char*, 2> kCells{"td", "th"};

class TextWriter {
public:
    explicit TextWriter(std::string& out) : out_(out) {}

    void text(std::string_view content, bool preformatted) {
        if (preformatted) {
            out_ += content;
            return;
        }
        for (char c : content) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                if (!out_.empty() && out_.back() != ' ' && out_.back() != '\n' && out_.back() != '\t') out_ += ' ';
            } else {
                out_ += c;
            }
        }
    }

    // A hard line break.
    void lineBreak() {
        dropTrailingSpace();
        out_ += '\n';
    }

    // Starts a new line unless the text already stands at the start of one.
    void blockBoundary() {
        dropTrailingSpace();
        if (!out_.empty() && out_.back() != '\n') out_ += '\n';
    }

    void cellBoundary() {
        dropTrailingSpace();
        if (!out_.empty() && out_.back() != '\n') out_ += '\t';
    }

private:
    void dropTrailingSpace() {
        if (!out_.empty() && out_.back() == ' ') out_.pop_back();
    }
    std::string& out_;
};

struct DocFree {
    const core::XmlLibrary* xml;
    void operator()(xmlDoc* doc) const { xml->xmlFreeDoc(doc); }
};

}  // namespace

std::optional<std::string> HtmlTextExtractor::plainText(std::string_view html) {
    if (html.size() > maxDocumentBytes || !core::text::isValidUTF8(html)) return std::nullopt;
    const core::XmlLibrary* xml = nullptr;
    try {
        xml = &core::XmlLibrary::shared();
    } catch (const core::Error&) {
        return std::nullopt;  // without the parser, like HTML it cannot read
    }

    // RECOVER reads what browsers would; NONET forbids the network; IGNORE_ENC keeps UTF-8 over
    // a meta charset; HUGE lifts the 10 MB text-node limit, which a document under the cap may reach.
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                        HTML_PARSE_IGNORE_ENC | HTML_PARSE_COMPACT | XML_PARSE_HUGE;
    std::unique_ptr<xmlDoc, DocFree> doc(
        xml->htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", options),
        DocFree{xml});
    if (!doc) return std::nullopt;
    const xmlNode* root = xml->xmlDocGetRootElement(doc.get());
    std::string out;
    if (!root) return out;

    TextWriter writer(out);
    int preDepth = 0;
    auto isPre = [](const xmlNode* n) { return nameIs(n, "pre") || nameIs(n, "textarea"); };
    auto isBlock = [](const xmlNode* n) { return nameIs(n, "tr") || nameIn(n, kBlocks); };
    auto isShownElement = [](const xmlNode* n) { return n->type == XML_ELEMENT_NODE && !nameIn(n, kHidden); };
    // Writes what a node contributes before its children; answers whether to walk them.
    auto enter = [&](const xmlNode* n) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            if (n->content) writer.text(reinterpret_cast<const char*>(n->content), preDepth > 0);
            return false;
        }
        if (!isShownElement(n)) return false;
        if (nameIs(n, "br")) {
            writer.lineBreak();
        } else if (isBlock(n)) {
            writer.blockBoundary();
        } else if (nameIn(n, kCells)) {
            writer.cellBoundary();
        }
        if (isPre(n)) ++preDepth;
        return true;
    };
    auto leave = [&](const xmlNode* n) {
        if (!isShownElement(n)) return;
        if (isPre(n)) --preDepth;
        if (isBlock(n)) writer.blockBoundary();
    };

    // Iterative walk over the parent links: a deeply nested document must not exhaust the stack.
    const xmlNode* node = root;
    while (node) {
        if (enter(node) && node->children) {
            node = node->children;
            continue;
        }
        while (node) {
            leave(node);
            if (node == root) {
                node = nullptr;
            } else if (node->next) {
                node = node->next;
                break;
            } else {
                node = node->parent;
            }
        }
    }
    return out;
}

}  // namespace gleaner
