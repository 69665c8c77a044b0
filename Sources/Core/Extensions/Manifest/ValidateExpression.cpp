/*
 * Turns the text of an expression into a tree of nodes, and compares and destroys such trees. The
 * text is cut into user-perceived characters, the lexer groups these into tokens, and a recursive
 * descent parser builds nodes from the token list. Both stages report bad input by throwing a
 * ParseError, which the parse entry point catches and returns as a value. Operator chains can make
 * a tree far deeper than the parser's own recursion, so comparison and destruction walk it with an
 * explicit list instead of recursing.
 */
#include "Core/Extensions/Manifest/ValidateExpression.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <exception>

#include "Core/System/Numbers.hpp"
#include "Core/System/Overloaded.hpp"
#include "Core/System/IcuString.hpp"
#include "Core/System/Text.hpp"

namespace core {

using Node = ValidateExpression::Node;
using NodePtr = ValidateExpression::NodePtr;
using ParseError = ValidateExpression::ParseError;

namespace {

// Tells the operator nodes apart from the other payloads, so that one branch can handle every
// operator through its `left` and `right`.
template <typename T>
struct IsBinary : std::false_type {};
template <ValidateExpression::BinaryOperator Op>
struct IsBinary<ValidateExpression::Binary<Op>> : std::true_type {};

// Moves the child pointers out and leaves the payload without them. A node treated this way can be
// destroyed without descending into its former children.
void takeChildren(Node::Kind& kind, std::vector<NodePtr>& out) {
    std::visit(
        [&](auto& payload) {
            using P = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<P, ValidateExpression::Call>) {
                for (auto& argument : payload.arguments) out.push_back(std::move(argument));
                payload.arguments.clear();
            } else if constexpr (std::is_same_v<P, ValidateExpression::Not>) {
                out.push_back(std::move(payload.operand));
            } else if constexpr (IsBinary<P>::value) {
                out.push_back(std::move(payload.left));
                out.push_back(std::move(payload.right));
            }
        },
        kind);
}

// ---- Characters -------------------------------------------------------------------------------

/// Walks the extended grapheme clusters of a valid UTF-8 text, with one character of lookahead.
class CharacterCursor {
  public:
    // Two boundaries are read up front to fill the lookahead. For "ab" this gives start 0, end 1
    // and next end 2, so the current character is "a" and the next one "b".
    explicit CharacterCursor(std::string_view text) : text_(text) {
        iterator_ = icustring::characterIterator(text);
        if (iterator_) iterator_->first();
        end_ = nextBoundary();
        nextEnd_ = nextBoundary();
    }

    bool atEnd() const { return start_ >= text_.size(); }
    std::string_view current() const { return text_.substr(start_, end_ - start_); }
    /// The character after the current one; empty at the end.
    std::string_view next() const { return text_.substr(end_, nextEnd_ - end_); }
    // At the end of the text the boundaries stay at its size, so the lookahead becomes empty first
    // and the current character one step later.
    void advance() {
        start_ = end_;
        end_ = nextEnd_;
        nextEnd_ = nextBoundary();
    }

  private:
    std::size_t nextBoundary() {
        if (!iterator_) {
            // Without ICU's rules every scalar is its own character.
            std::size_t at = std::min(lastBoundary_, text_.size());
            if (at < text_.size()) {
                int32_t i = static_cast<int32_t>(at);
                UChar32 c;
                U8_NEXT(reinterpret_cast<const uint8_t*>(text_.data()), i, static_cast<int32_t>(text_.size()),
                        c);
                (void)c;
                at = static_cast<std::size_t>(i);
            }
            lastBoundary_ = at;
            return at;
        }
        const int32_t boundary = iterator_->next();
        lastBoundary_ =
            boundary == icu::BreakIterator::DONE ? text_.size() : static_cast<std::size_t>(boundary);
        return lastBoundary_;
    }

    // A view only: the text must outlive the cursor and every piece it hands out.
    std::string_view text_;
    std::unique_ptr<icu::BreakIterator> iterator_;
    // The fallback's position in the text; the ICU iterator keeps its own.
    std::size_t lastBoundary_ = 0;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    std::size_t nextEnd_ = 0;
};

// Character classes look at the first scalar of the character, as the platform's do.
UChar32 firstScalar(std::string_view character) {
    // U+0000 is neither white space, letter nor number, so an empty piece belongs to none of the
    // classes below.
    if (character.empty()) return 0;
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(character.data()), i, static_cast<int32_t>(character.size()), c);
    return c < 0 ? 0xFFFD : c;
}
bool isWhitespaceCharacter(std::string_view c) {
    return u_hasBinaryProperty(firstScalar(c), UCHAR_WHITE_SPACE);
}
// Any numeric type counts, not just decimal digits, so "½" also starts a number; whether the run
// is a usable value is left to the parsing of the whole run.
bool isNumberCharacter(std::string_view c) {
    return u_getIntPropertyValue(firstScalar(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}
bool isLetterCharacter(std::string_view c) { return u_hasBinaryProperty(firstScalar(c), UCHAR_ALPHABETIC); }

// ---- Lexer ------------------------------------------------------------------------------------

struct Token {
    enum class Kind {
        identifier,
        string,
        number,
        boolean,
        null,
        notOp,
        andOp,
        orOp,
        equal,
        notEqual,
        less,
        lessEqual,
        greater,
        greaterEqual,
        lparen,
        rparen,
        comma,
    };
    Kind kind;
    std::string text;  // identifier name or string contents
    double number = 0;
    // `number` and `boolean` carry meaning only in tokens of the matching kind; elsewhere they
    // keep these defaults.
    bool boolean = false;
};

ParseError unexpectedToken(std::string text) {
    return ParseError{ParseError::UnexpectedToken{std::move(text)}};
}

class Lexer {
  public:
    explicit Lexer(std::string_view source) : cursor_(source) {}

    std::vector<Token> tokenize() {
        std::vector<Token> tokens;
        while (!cursor_.atEnd()) {
            const auto c = cursor_.current();
            if (isWhitespaceCharacter(c)) {
                cursor_.advance();
                continue;
            }
            // Pairs must be tried before single characters, or `<=` would be read as `<` followed
            // by a stray `=`. A lone `&`, `|` or `=` fits neither table and ends in the throw
            // below.
            if (auto kind = twoCharToken(c, cursor_.next())) {
                tokens.push_back(Token{*kind, {}});
                cursor_.advance();
                cursor_.advance();
                continue;
            }
            if (auto kind = oneCharToken(c)) {
                tokens.push_back(Token{*kind, {}});
                cursor_.advance();
                continue;
            }
            if (c == "\"") {
                tokens.push_back(scanString());
            } else if (isNumberCharacter(c) || c == ".") {
                // There is no token for a sign, so `-1` is refused at the "-" before a number is
                // scanned.
                tokens.push_back(scanNumber());
            } else if (isLetterCharacter(c) || c == "_") {
                tokens.push_back(scanIdentifier());
            } else {
                throw unexpectedToken(std::string(c));
            }
        }
        return tokens;
    }

    static std::optional<Token::Kind> twoCharToken(std::string_view first, std::string_view second) {
        if (first == "&" && second == "&") return Token::Kind::andOp;
        if (first == "|" && second == "|") return Token::Kind::orOp;
        if (first == "=" && second == "=") return Token::Kind::equal;
        if (first == "!" && second == "=") return Token::Kind::notEqual;
        if (first == "<" && second == "=") return Token::Kind::lessEqual;
        if (first == ">" && second == "=") return Token::Kind::greaterEqual;
        return std::nullopt;
    }

  private:
    static std::optional<Token::Kind> oneCharToken(std::string_view c) {
        if (c == "!") return Token::Kind::notOp;
        if (c == "<") return Token::Kind::less;
        if (c == ">") return Token::Kind::greater;
        if (c == "(") return Token::Kind::lparen;
        if (c == ")") return Token::Kind::rparen;
        if (c == ",") return Token::Kind::comma;
        return std::nullopt;
    }

    // Expects the cursor on the opening quote. The loop has two ways out: the closing quote
    // returns the token, and the end of the text throws.
    Token scanString() {
        cursor_.advance();  // opening quote
        std::string value;
        for (;;) {
            if (cursor_.atEnd()) throw ParseError{ParseError::UnterminatedString{}};
            const auto c = cursor_.current();
            if (c == "\"") {
                cursor_.advance();
                return Token{Token::Kind::string, std::move(value)};
            }
            if (c == "\\") {
                cursor_.advance();
                // A backslash as the last character has nothing to escape, and reading on would
                // append an empty piece.
                if (cursor_.atEnd()) throw ParseError{ParseError::UnterminatedString{}};
                const auto escaped = cursor_.current();
                if (escaped == "n") {
                    value += '\n';
                } else if (escaped == "t") {
                    value += '\t';
                } else {
                    value += escaped;  // a quote, a backslash or any other character stands for itself
                }
                cursor_.advance();
                continue;
            }
            value += c;
            cursor_.advance();
        }
    }

    // Takes the longest run of numeric characters and dots, so `1.2.3` is judged as one value
    // rather than split. Exponents are not part of the run: `1e5` becomes the number 1 followed by
    // the identifier `e5`, which the parser then refuses as trailing tokens.
    Token scanNumber() {
        std::string run;
        while (!cursor_.atEnd() && (isNumberCharacter(cursor_.current()) || cursor_.current() == ".")) {
            run += cursor_.current();
            cursor_.advance();
        }
        const auto value = numbers::parseDouble(run);
        if (!value) throw unexpectedToken(std::move(run));
        Token token{Token::Kind::number, {}};
        token.number = *value;
        return token;
    }

    // Digits may follow but not lead, because the caller tries numbers first. The keywords are
    // compared after the full name is read and with exact case, so `nullable` and `True` are plain
    // identifiers.
    Token scanIdentifier() {
        std::string name;
        while (!cursor_.atEnd()) {
            const auto c = cursor_.current();
            if (!isLetterCharacter(c) && !isNumberCharacter(c) && c != "_") break;
            name += c;
            cursor_.advance();
        }
        if (name == "true" || name == "false") {
            Token token{Token::Kind::boolean, {}};
            token.boolean = name == "true";
            return token;
        }
        if (name == "null") return Token{Token::Kind::null, {}};
        return Token{Token::Kind::identifier, std::move(name)};
    }

    CharacterCursor cursor_;
};

// ---- Parser -----------------------------------------------------------------------------------

constexpr int kMaxParseDepth = 200;

/// Recursive descent; every rule that can recurse checks the depth, so any input ends.
class Parser {
  public:
    // The list must not be empty, since the current token is looked up at size minus one. The
    // parse entry point refuses an empty list before it gets here.
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    NodePtr parseExpression() { return orExpr(0); }
    // Compares the index, because the current token cannot show the end: the last one is repeated
    // there.
    bool atEnd() const { return index_ == tokens_.size(); }

  private:
    // At or past the end the last token keeps coming back.
    const Token& current() const { return tokens_[std::min(index_, tokens_.size() - 1)]; }
    void advance() {
        if (index_ < tokens_.size()) ++index_;
    }
    bool currentIs(Token::Kind kind) const { return current().kind == kind; }

    // Each rule passes its depth plus one. The outermost operand is at depth 3 and a pair of
    // parentheses adds 4, so 49 nested pairs reach 199 and pass, while the 50th leads to 201 and
    // throws. A `!` adds only 1.
    static void checkDepth(int depth) {
        if (depth > kMaxParseDepth) throw ParseError{ParseError::TooDeep{}};
    }

    // Loops for further operators instead of recursing, so a long chain uses no extra depth. It
    // groups to the left: `a || b || c` becomes Or{Or{a, b}, c}.
    NodePtr orExpr(int depth) {
        checkDepth(depth);
        auto left = andExpr(depth + 1);
        while (currentIs(Token::Kind::orOp)) {
            advance();
            auto right = andExpr(depth + 1);
            left = ValidateExpression::make(ValidateExpression::Or{std::move(left), std::move(right)});
        }
        return left;
    }

    // Sits below the "or" rule and therefore binds tighter: `a || b && c` becomes Or{a, And{b,
    // c}}.
    NodePtr andExpr(int depth) {
        checkDepth(depth);
        auto left = comparison(depth + 1);
        while (currentIs(Token::Kind::andOp)) {
            advance();
            auto right = comparison(depth + 1);
            left = ValidateExpression::make(ValidateExpression::And{std::move(left), std::move(right)});
        }
        return left;
    }

    // Takes at most one operator, so comparisons do not chain: in `a < b < c` the second `<` is
    // left over and the parse fails. Depth is not checked here because the operand rule checks it
    // at once.
    NodePtr comparison(int depth) {
        auto left = primary(depth + 1);
        const auto kind = current().kind;
        // The argument only carries the node type to build. The operator must be consumed before
        // the right operand is read, and `left` is moved away, so this may run once per call.
        const auto build = [&]<typename Op>(Op) {
            advance();
            auto right = primary(depth + 1);
            return ValidateExpression::make(Op{std::move(left), std::move(right)});
        };
        switch (kind) {
            case Token::Kind::equal:
                return build(ValidateExpression::Equal{});
            case Token::Kind::notEqual:
                return build(ValidateExpression::NotEqual{});
            case Token::Kind::less:
                return build(ValidateExpression::Less{});
            case Token::Kind::lessEqual:
                return build(ValidateExpression::LessEqual{});
            case Token::Kind::greater:
                return build(ValidateExpression::Greater{});
            case Token::Kind::greaterEqual:
                return build(ValidateExpression::GreaterEqual{});
            default:
                return left;
        }
    }

    NodePtr primary(int depth) {
        checkDepth(depth);
        const Token& token = current();
        switch (token.kind) {
            case Token::Kind::string: {
                auto node = ValidateExpression::make(
                    ValidateExpression::Literal{ValidateExpression::Value::string(token.text)});
                advance();
                return node;
            }
            case Token::Kind::number: {
                auto node = ValidateExpression::make(
                    ValidateExpression::Literal{ValidateExpression::Value::number(token.number)});
                advance();
                return node;
            }
            case Token::Kind::boolean: {
                auto node = ValidateExpression::make(
                    ValidateExpression::Literal{ValidateExpression::Value::boolean(token.boolean)});
                advance();
                return node;
            }
            case Token::Kind::null:
                advance();
                return ValidateExpression::make(
                    ValidateExpression::Literal{ValidateExpression::Value::null()});
            // The operand is a primary, not a comparison, so `!a == b` means Equal{Not{a}, b}.
            case Token::Kind::notOp: {
                advance();
                auto operand = primary(depth + 1);
                return ValidateExpression::make(ValidateExpression::Not{std::move(operand)});
            }
            // Parentheses only steer the grouping and leave no node behind: `(a)` yields the same
            // tree as `a`.
            case Token::Kind::lparen: {
                advance();
                auto inner = orExpr(depth + 1);
                if (!currentIs(Token::Kind::rparen)) throw ParseError{ParseError::ExpectedParen{}};
                advance();
                return inner;
            }
            case Token::Kind::identifier: {
                std::string name = token.text;
                advance();
                // White space produces no token, so `f (x)` is a call just like `f(x)`.
                if (!currentIs(Token::Kind::lparen))
                    return ValidateExpression::make(ValidateExpression::Variable{std::move(name)});
                advance();
                std::vector<NodePtr> arguments;
                if (currentIs(Token::Kind::rparen)) {
                    advance();
                } else {
                    for (;;) {
                        // An argument is a primary, so operators need their own parentheses: `f(a
                        // == b)` fails for want of a comma, while `f((a == b))` parses. After a
                        // comma another argument is required, so `f(a,)` is refused.
                        arguments.push_back(primary(depth + 1));
                        if (currentIs(Token::Kind::comma)) {
                            advance();
                        } else if (currentIs(Token::Kind::rparen)) {
                            advance();
                            break;
                        } else {
                            throw ParseError{ParseError::ExpectedComma{}};
                        }
                    }
                }
                return ValidateExpression::make(
                    ValidateExpression::Call{std::move(name), std::move(arguments)});
            }
            default:
                // Reached when an operator, a comma or a closing parenthesis stands where an
                // operand is due, as in `a || && b`.
                throw ParseError{ParseError::ExpectedExpression{}};
        }
    }

    std::vector<Token> tokens_;
    std::size_t index_ = 0;
};

}  // namespace

// ---- Nodes ------------------------------------------------------------------------------------

ValidateExpression::Node::~Node() {
    // Long chains such as a || b || c ... nest as deep as they are long; destroying them
    // recursively could overflow the stack, so children owned by nobody else are dismantled here.
    std::vector<NodePtr> pending;
    takeChildren(kind, pending);
    while (!pending.empty()) {
        NodePtr node = std::move(pending.back());
        pending.pop_back();
        // A count of 1 means this is the last owner, so the children are taken before the node
        // dies and its own destructor finds nothing to descend into. A node that others still
        // share keeps its children and merely loses one owner.
        if (node && node.use_count() == 1) takeChildren(node->kind, pending);
    }
}

// Compares pair by pair from a work list, so the depth of the trees does not use up the call
// stack. The first difference ends the comparison; an empty list means the trees are equal.
bool operator==(const Node& a, const Node& b) {
    std::vector<std::pair<const Node*, const Node*>> pending{{&a, &b}};
    const auto push = [&](const NodePtr& x, const NodePtr& y) {
        // A missing child equals only another missing child. Otherwise true means no difference so
        // far: the pair has been queued, not yet compared.
        if (!x || !y) return x == y;
        pending.emplace_back(x.get(), y.get());
        return true;
    };
    while (!pending.empty()) {
        const Node* x = pending.back().first;
        const Node* y = pending.back().second;
        pending.pop_back();
        // The same node on both sides needs no walk, which spares shared subtrees.
        if (x == y) continue;
        // Must come before the visit, which reads the right side as the payload type found on the
        // left; with different types std::get would throw.
        if (x->kind.index() != y->kind.index()) return false;
        const bool same = std::visit(
            [&](const auto& left) {
                using P = std::decay_t<decltype(left)>;
                const auto& right = std::get<P>(y->kind);
                if constexpr (std::is_same_v<P, ValidateExpression::Literal>) {
                    return left.value == right.value;
                } else if constexpr (std::is_same_v<P, ValidateExpression::Variable>) {
                    return left.name == right.name;
                } else if constexpr (std::is_same_v<P, ValidateExpression::Call>) {
                    // The argument counts must match before the loop, which uses one index for
                    // both lists.
                    if (left.name != right.name || left.arguments.size() != right.arguments.size())
                        return false;
                    for (std::size_t i = 0; i < left.arguments.size(); ++i) {
                        if (!push(left.arguments[i], right.arguments[i])) return false;
                    }
                    return true;
                } else if constexpr (std::is_same_v<P, ValidateExpression::Not>) {
                    return push(left.operand, right.operand);
                } else {
                    return push(left.left, right.left) && push(left.right, right.right);
                }
            },
            x->kind);
        if (!same) return false;
    }
    return true;
}

// The source text counts too, so `a||b` and `a || b` differ although their trees are equal.
bool operator==(const ValidateExpression& a, const ValidateExpression& b) {
    return a.source_ == b.source_ && *a.root_ == *b.root_;
}

// ---- Errors and parsing -----------------------------------------------------------------------

std::string ParseError::description() const {
    // The visitor needs one return type for all alternatives, hence the literals wrapped in
    // std::string.
    return std::visit(
        Overloaded{
            [](const UnexpectedToken& e) { return "unexpected token \"" + e.text + "\""; },
            [](const UnterminatedString&) { return std::string("unterminated string literal"); },
            [](const ExpectedExpression&) { return std::string("expected an expression"); },
            [](const ExpectedComma&) { return std::string("expected ',' between arguments"); },
            [](const ExpectedParen&) { return std::string("expected ')'"); },
            [](const TooDeep&) { return std::string("expression nesting too deep"); },
        },
        kind);
}

// Failures come back as a ParseError value. For `count > 3` the lexer yields an identifier, `>`
// and a number, and the result holds Greater{Variable count, Literal 3}.
ValidateExpression::ParseResult ValidateExpression::parse(std::string_view text) {
    try {
        // Invalid UTF-8 is read as its replacement characters; the source keeps the bytes given.
        const std::string decoded = text::isValidUTF8(text) ? std::string() : text::decodeUTF8Lossy(text);
        // An empty `decoded` means the text was valid and is read in place. Tokens own copies of
        // their text, so they do not depend on either buffer afterwards.
        auto tokens = Lexer(decoded.empty() ? text : std::string_view(decoded)).tokenize();
        // Empty or all-blank input ends here, which also keeps the parser's need for at least one
        // token.
        if (tokens.empty()) return ParseError{ParseError::ExpectedExpression{}};
        Parser parser(std::move(tokens));
        auto root = parser.parseExpression();
        // The grammar stops at the first token it cannot use. In `a b` it stops after `a`, with
        // one of two tokens consumed, and the whole text is refused rather than cut short.
        if (!parser.atEnd()) return unexpectedToken("trailing tokens");
        return ValidateExpression(std::string(text), std::move(root));
    } catch (const ParseError& error) {
        return error;
    } catch (const std::exception& error) {
        // Other standard exceptions become a parse error as well, with their message in the place
        // of the token text.
        return unexpectedToken(error.what());
    }
}

}  // namespace core
