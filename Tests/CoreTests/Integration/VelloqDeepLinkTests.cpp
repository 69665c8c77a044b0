/*
 * Pins how a quorinaction URL becomes a request to read settings, write settings or run a command,
 * and how the answer is put into a callback URL. Links are bounded in length and parameter count,
 * and callbacks pass a filter on their scheme. A refused callback is dropped while the request
 * itself is kept. The reply tests then check that the JSON added to a callback decodes to the same
 * message and leaves the callback's own items alone.
 */
#include <gtest/gtest.h>

#include "Core/Integration/VelloqDeepLink.hpp"
#include "Core/Integration/VelloqDeepLinkReply.hpp"

namespace core {
namespace {

using Link = VelloqDeepLink;

// Throws on a bad URL, so a typo in a test table stops the test instead of passing as a link that
// was expected to be refused.
URL u(std::string_view text) {
    auto url = URL::parse(text);
    if (!url) throw std::runtime_error("bad test URL " + std::string(text));
    return *url;
}

// These overloads wrap each kind of request in the optional that Link::parse returns, so one table
// can mix them with std::nullopt.
std::optional<Link> link(Link::ReadSettings r) { return Link{std::move(r)}; }
std::optional<Link> link(Link::WriteSettings w) { return Link{std::move(w)}; }
std::optional<Link> link(Link::Command c) { return Link{std::move(c)}; }

TEST(VelloqDeepLinkTest, Parse) {
    // A callback item without "=" falls back to x-success, but "callback=" counts as given, and
    // its empty value is then refused. For repeats, the first callback wins while the last value
    // of a setting wins. In a set link the callback names, in any case, are not settings, and a
    // link left with no setting gives nothing. Decoding handles percent signs only, so a plus
    // stays a plus.
    const struct {
        const char* name;
        const char* url;
        std::optional<Link> expected;
    } cases[] = {
        {"scheme and host ignore case", "QuorinAction://SETTINGS", link(Link::ReadSettings{})},
        {"x-success stands in for callback", "quorinaction://settings?x-success=myapp://done",
         link(Link::ReadSettings{u("myapp://done")})},
        {"callback wins over x-success", "quorinaction://settings?x-success=a://1&CALLBACK=b://2",
         link(Link::ReadSettings{u("b://2")})},
        {"callback without value defers", "quorinaction://settings?callback&x-success=a://1",
         link(Link::ReadSettings{u("a://1")})},
        {"empty callback is taken and refused", "quorinaction://settings?callback=&x-success=a://1",
         link(Link::ReadSettings{})},
        {"refused callback keeps the request", "quorinaction://settings?callback=file:///tmp/x",
         link(Link::ReadSettings{})},
        {"first callback item wins", "quorinaction://settings?callback=a://1&callback=b://2",
         link(Link::ReadSettings{u("a://1")})},
        {"encoded callback", "quorinaction://settings?callback=myapp%3A%2F%2Fcb%3Fid%3D7",
         link(Link::ReadSettings{u("myapp://cb?id=7")})},
        {"set one value", "quorinaction://set?popupScale=4&x-error=myapp://err",
         link(Link::WriteSettings{{{"popupScale", "4"}}, std::nullopt})},
        {"set only a callback", "quorinaction://set?callback=myapp://ok", std::nullopt},
        {"set repeated name: later wins", "quorinaction://set?a=1&a=2",
         link(Link::WriteSettings{{{"a", "2"}}, {}})},
        {"set item without value", "quorinaction://set?a", std::nullopt},
        {"set empty value counts, empty name does not", "quorinaction://set?a=&=3&b",
         link(Link::WriteSettings{{{"a", ""}}, {}})},
        {"set decodes names and values, plus stays", "quorinaction://set?my%20name=a+b%26c&X-CANCEL=x://c",
         link(Link::WriteSettings{{{"my name", "a+b&c"}}, {}})},
        {"set keeps JSON text", "quorinaction://set?list=%5B%22x%22%5D&callback=myapp://ok",
         link(Link::WriteSettings{{{"list", "[\"x\"]"}}, u("myapp://ok")})},
        {"command trimmed and lowercased", "quorinaction://command/Pause/",
         link(Link::Command{IntegrationCommand::pause, {}})},
        {"command with hyphen", "quorinaction://command/reset-appearance?x-success=app://r",
         link(Link::Command{IntegrationCommand::resetAppearance, u("app://r")})},
        {"unknown command", "quorinaction://command/stop", std::nullopt},
        {"command missing", "quorinaction://command", std::nullopt},
        {"command raw value is exact", "quorinaction://command/open_settings", std::nullopt},
        {"unknown host", "quorinaction://other", std::nullopt},
        {"other scheme", "otherscheme://settings", std::nullopt},
        {"no host", "quorinaction:settings", std::nullopt},
        {"relative reference", "//settings", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Link::parse(u(c.url)), c.expected);
    }
}

TEST(VelloqDeepLinkTest, LinksPastTheBoundsAreRefusedWithTheLimitNamed) {
    // One setting and 1000 more items make 1001 parameters; repeating the same name doesn't lower
    // the count.
    std::string many = "quorinaction://set?popupScale=2";
    for (int i = 0; i < 1000; ++i) many += "&u=1";
    std::string atLimit = "quorinaction://set?popupScale=2";
    // Starts at 1 because popupScale is already the first item, which brings the total to exactly
    // maxQueryItems.
    for (std::size_t i = 1; i < Link::maxQueryItems; ++i) atLimit += "&k" + std::to_string(i) + "=1";
    // The value alone is as long as a whole link may be, so the text in front of it pushes the
    // link over the limit.
    const std::string longValue = "quorinaction://set?popupScale=" + std::string(Link::maxLinkLength, '2');
    const struct {
        const char* name;
        std::string link;
        std::optional<std::string> refusal;
    } cases[] = {
        {"ordinary", "quorinaction://set?popupScale=2&callback=myapp://done", std::nullopt},
        {"at the parameter limit", atLimit, std::nullopt},
        {"1000 parameters", many, "The link has more than the limit of 256 parameters."},
        {"ampersands after the fragment do not count", "quorinaction://settings#" + std::string(300, '&'),
         std::nullopt},
        {"too long", longValue, "The link is longer than the limit of 16384 characters."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected messages spell out both limits, so a change to either constant needs a
        // change to these texts.
        EXPECT_EQ(Link::boundsRefusal(c.link), c.refusal);
        if (c.refusal) {
            // Parsing must refuse the same link by itself, without relying on a caller having
            // asked boundsRefusal first.
            EXPECT_EQ(Link::parse(u(c.link)), std::nullopt);
        }
    }
    // Exactly at the limit is still accepted, which guards against a comparison that is off by
    // one.
    EXPECT_TRUE(Link::parse(u(atLimit)).has_value());
}

TEST(VelloqDeepLinkTest, SanitizedCallback) {
    // Schemes are compared without regard to case, as "HTTP" and "Data" show. The application's
    // own scheme is refused, so a reply can't come back as a new request. A plus in the scheme is
    // no reason to refuse: git+ssh fails but my+app passes.
    const struct {
        std::optional<std::string> text;
        bool accepted;
    } cases[] = {
        {std::nullopt, false},
        {"", false},
        {"not a url", false},
        {"/relative/path", false},
        {"HTTP://x", false},
        {"javascript:alert(1)", false},
        {"Data:text/plain,hi", false},
        {"quorinaction://settings", false},
        {"x-apple.systempreferences:x", false},
        {"myapp://x-callback-url/done", true},
        {"shortcuts-like://run?name=a%20b", true},
        // Handlers that fetch a network address or open local content are never callbacks.
        {"webcal://evil.example/feed", false},
        {"IRCS://evil.example:6697/x", false},
        {"git://evil.example/repo", false},
        {"ldap://evil.example/", false},
        {"help:gnome-help", false},
        {"trash:///", false},
        {"rdp://host", false},
        // What a file manager opens: elevated access, archives, devices, shares.
        {"admin:///etc/shadow", false},
        {"archive:///home/user/a.zip", false},
        {"mtp://phone/", false},
        {"smb2://host/share", false},
        {"git+ssh://evil.example/repo", false},
        {"svn+https://evil.example/repo", false},
        {"my+app://done", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("<absent>"));
        const auto url = Link::sanitizedCallback(c.text);
        EXPECT_EQ(url.has_value(), c.accepted);
        if (url) {
            // An accepted callback comes back exactly as written, with "%20" still encoded.
            EXPECT_EQ(url->string(), *c.text);
        }
    }
    // The table above tries only some of the schemes. This count makes any addition or removal
    // show up, and it must be changed along with the list.
    EXPECT_EQ(Link::deniedCallbackSchemes().size(), 90u);
}

TEST(VelloqDeepLinkTest, ErrorAndCancelTargetsIgnoreSchemeAndHost) {
    const auto [error, cancel] = Link::errorAndCancelTargets(
        u("other://nothing?X-Error=myapp://err&x-cancel=https://evil&x-error=b://2"));
    EXPECT_EQ(error, u("myapp://err"));
    EXPECT_EQ(cancel, std::nullopt);
    const auto [noError, noCancel] = Link::errorAndCancelTargets(u("quorinaction://settings"));
    EXPECT_FALSE(noError || noCancel);
}

// The reply value must decode back to the exact JSON whatever the callback already carries.
TEST(VelloqDeepLinkReplyTest, RepliesDecodeBackToTheExactMessage) {
    // The expected items are decoded and in order, with the reply item last, even when the
    // callback already has a "result" of its own. Object keys come out sorted, so b and a are
    // written as a, b, and slashes are escaped. A success payload that isn't an object is replaced
    // by {}.
    const struct {
        const char* name;
        const char* callback;
        std::optional<URL> reply;
        std::vector<URLQueryItem> expectedItems;
        std::optional<std::string> fragment;
    } cases[] = {
        {"success keeps the callback's items",
         "myapp://cb?id=7",
         VelloqDeepLinkReply::success(u("myapp://cb?id=7"), json::Json{{"b", 1}, {"a", true}}),
         {{"id", "7"}, {"result", R"({"a":true,"b":1})"}},
         std::nullopt},
        {"failure message",
         "myapp://cb",
         VelloqDeepLinkReply::failure(u("myapp://cb"), "Denied"),
         {{"error", R"({"message":"Denied"})"}},
         std::nullopt},
        {"message with query delimiters",
         "myapp://cb?",
         VelloqDeepLinkReply::failure(u("myapp://cb?"), "a&b=c+d #5 100% / é?"),
         {{"error", R"({"message":"a&b=c+d #5 100% \/ é?"})"}},
         std::nullopt},
        {"existing reply item stays, encoding kept",
         "myapp://cb?result=old&x=a%2Bb#frag",
         VelloqDeepLinkReply::success(u("myapp://cb?result=old&x=a%2Bb#frag"),
                                      json::Json{{"url", "http://x/y"}}),
         {{"result", "old"}, {"x", "a+b"}, {"result", R"({"url":"http:\/\/x\/y"})"}},
         "frag"},
        {"payload that is not an object",
         "myapp://cb",
         VelloqDeepLinkReply::success(u("myapp://cb"), json::Json(3)),
         {{"result", "{}"}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to stop the test here, because the lines below dereference the reply.
        ASSERT_TRUE(c.reply.has_value());
        EXPECT_EQ(c.reply->scheme(), "myapp");
        EXPECT_EQ(c.reply->host(), "cb");
        EXPECT_EQ(c.reply->queryItems(), c.expectedItems);
        EXPECT_EQ(c.reply->fragment(), c.fragment);
        // Only the callback's own query may carry raw delimiters.
        const auto query = *c.reply->query();
        // The reply item is the last one, so it runs from the final ampersand to the end, or is
        // the whole query when there is no ampersand. This leaves the callback's own items out of
        // the check.
        const auto added = query.substr(query.rfind('&') == std::string::npos ? 0 : query.rfind('&') + 1);
        // A raw plus would be read as a space by form-style decoders, and a raw # would cut the
        // query short, so both must be percent-encoded in the added item.
        EXPECT_EQ(added.find_first_of("+#?"), std::string::npos) << added;
    }
    // Pins the exact text once: id=7 is untouched, while the braces, quotes, colons and comma of
    // the JSON are encoded. The decoded comparisons above wouldn't notice a change in that
    // encoding.
    EXPECT_EQ(VelloqDeepLinkReply::success(u("myapp://cb?id=7"), json::Json{{"b", 1}, {"a", true}})->string(),
              "myapp://cb?id=7&result=%7B%22a%22%3Atrue%2C%22b%22%3A1%7D");
}

}  // namespace
}  // namespace core
