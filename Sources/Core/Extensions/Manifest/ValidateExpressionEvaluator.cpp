/*
 * Reduces a parsed visibility expression to one bool, or to an EvalError, by walking its tree
 * against the current selection and match. The public evaluate() builds an Evaluator for the call
 * and starts it at the root with depth 0; the walk recurses through one dispatch on the node kind.
 * Inside the walk a failure is a thrown EvalError, which unwinds to evaluate() and is returned
 * there as a value. The text helpers normalise both sides before comparing, so functions and
 * operators agree on what counts as the same text.
 */
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <array>
#include <exception>
#include <memory>
#include <vector>

#include "Core/Extensions/Manifest/ValidateExpression.hpp"
#include "Core/Log.hpp"
#include "Core/System/Numbers.hpp"
#include "Core/System/Overloaded.hpp"
#include "Core/System/Regex.hpp"
#include "Core/System/IcuString.hpp"
#include "Core/System/Text.hpp"

namespace core {

using Node = ValidateExpression::Node;
using Value = ValidateExpression::Value;
using EvalError = ValidateExpression::EvalError;

namespace {

// The limit is inclusive, with the root at depth 0: 200 nested '!' put their operand at depth 200,
// which is still evaluated, while one more '!' gives TooDeep.
constexpr int kMaxEvaluationDepth = 200;

// Being [[noreturn]] lets call() and compare() end in it without returning a value. EvalError does
// not derive from std::exception, so it needs its own catch clause in evaluate().
[[noreturn]] void typeMismatch(std::string message) {
    throw EvalError{EvalError::TypeMismatch{std::move(message)}};
}

// ---- Text comparisons -------------------------------------------------------------------------
// Texts are compared as canonically equivalent, character (grapheme cluster) by character: both
// sides are composed (NFC) and a byte match counts only where it starts and ends on character
// boundaries, so "e" is not found inside a decomposed "é".

class CharacterBoundaries {
  public:
    // Offsets passed to isBoundary() are byte positions in this same text, so build the object
    // from the normalised string that was searched, not from the original.
    explicit CharacterBoundaries(std::string_view text) : size_(text.size()) {
        iterator_ = icustring::characterIterator(text);
    }

    // Both ends of the text are boundaries without asking ICU. With no iterator each offset is
    // accepted, which reduces the comparisons to plain byte matches. ICU's isBoundary moves the
    // iterator even though this method is const, so an instance must not be shared between
    // threads.
    bool isBoundary(std::size_t offset) const {
        if (offset == 0 || offset >= size_) return true;
        return !iterator_ || iterator_->isBoundary(static_cast<int32_t>(offset));
    }

  private:
    std::unique_ptr<icu::BreakIterator> iterator_;
    std::size_t size_;
};

// An empty needle is never contained, although find() would report it at 0. The boundary iterator
// is built only after a first byte match, which spares that work for texts without one.
bool containsText(const std::string& haystack, const std::string& needle) {
    if (needle.empty()) return false;
    const auto h = text::nfc(haystack);
    const auto n = text::nfc(needle);
    auto at = h.find(n);
    if (at == std::string::npos) return false;
    const CharacterBoundaries boundaries(h);
    // A match inside a character is skipped and the search resumes one byte later. For "x" in
    // "x̂x", where the mark takes two bytes, the match at 0 ends at 1, inside the first character;
    // the next one, at 3, ends at the end of the text and counts.
    for (; at != std::string::npos; at = h.find(n, at + 1)) {
        if (boundaries.isBoundary(at) && boundaries.isBoundary(at + n.size())) return true;
    }
    return false;
}

// The start is a boundary by definition, so only the end of the prefix is checked. An empty prefix
// matches each text, unlike an empty needle in containsText().
bool hasPrefix(const std::string& text, const std::string& prefix) {
    const auto t = text::nfc(text);
    const auto p = text::nfc(prefix);
    if (t.size() < p.size() || t.compare(0, p.size(), p) != 0) return false;
    return CharacterBoundaries(t).isBoundary(p.size());
}

// Mirror of hasPrefix(): the suffix ends where the text ends, so only its start is checked. The
// size test must come first, since the subtraction would wrap around for a suffix longer than the
// text.
bool hasSuffix(const std::string& text, const std::string& suffix) {
    const auto t = text::nfc(text);
    const auto s = text::nfc(suffix);
    if (t.size() < s.size() || t.compare(t.size() - s.size(), s.size(), s) != 0) return false;
    return CharacterBoundaries(t).isBoundary(t.size() - s.size());
}

bool textEqual(const std::string& a, const std::string& b) { return text::canonicallyEqual(a, b); }

// ---- Patterns ---------------------------------------------------------------------------------

bool patternMatches(const Regex& regex, const std::string& text) {
    // The outcome tells a timeout from an ordinary mismatch, which the bool alone cannot. Only the
    // pattern is logged, not the text it ran on.
    Regex::Outcome outcome = Regex::Outcome::noMatch;
    const bool found = regex.matches(text, &outcome);
    if (outcome == Regex::Outcome::timedOut) {
        Log::js().warning("Visibility expression pattern timed out and counts as not matching: {}",
                          regex.pattern());
    }
    return found;
}

const std::optional<Regex>& emailRegex() {
    static const std::optional<Regex> regex =
        Regex::make("^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}$");
    return regex;
}

const std::optional<Regex>& urlRegex() {
    static const std::optional<Regex> regex =
        Regex::make("^(https?|ftp|file)://|^www\\.", RegexOptions{.caseInsensitive = true});
    return regex;
}

// ---- Evaluator --------------------------------------------------------------------------------

enum class Ordering { ascending, same, descending };

// Serves a single evaluation and borrows the context and match by reference and pointer, so it
// must not outlive them. Each method that descends passes a depth one higher to its operands, and
// evaluate() alone enforces the limit.
class Evaluator {
  public:
    // An explicitly given match wins over the one in the context. The pointer is null when neither
    // exists, and variable() has to handle that.
    Evaluator(const ActionContext& context, const std::optional<ActionMatchInfo>& match)
        : context_(context), match_(match ? &*match : (context.match ? &*context.match : nullptr)) {}

    // The depth is tested before the node is visited, so recursion through calls and operators is
    // bounded in this one place.
    Value evaluate(const Node& node, int depth) {
        if (depth > kMaxEvaluationDepth) throw EvalError{EvalError::TooDeep{}};
        return std::visit(
            Overloaded{
                [&](const ValidateExpression::Literal& literal) { return literal.value; },
                [&](const ValidateExpression::Variable& variable) { return this->variable(variable.name); },
                [&](const ValidateExpression::Call& call) { return this->call(call, depth); },
                [&](const ValidateExpression::Not& negation) {
                    return Value::boolean(!boolean(*negation.operand, depth + 1, "'!' requires a boolean"));
                },
                [&](const ValidateExpression::And& op) {
                    return Value::boolean(chain(op, depth, false, "'&&' requires booleans"));
                },
                [&](const ValidateExpression::Or& op) {
                    return Value::boolean(chain(op, depth, true, "'||' requires booleans"));
                },
                [&](const ValidateExpression::Equal& op) {
                    return Value::boolean(equality(*op.left, *op.right, depth));
                },
                [&](const ValidateExpression::NotEqual& op) {
                    return Value::boolean(!equality(*op.left, *op.right, depth));
                },
                [&](const ValidateExpression::Less& op) {
                    // The four orderings share compare() and differ only in which results they
                    // accept. For 3 <= 3 the result is `same`, which is not `descending`, so it
                    // holds; 3 < 3 needs `ascending` and fails.
                    return Value::boolean(compare(*op.left, *op.right, depth) == Ordering::ascending);
                },
                [&](const ValidateExpression::LessEqual& op) {
                    return Value::boolean(compare(*op.left, *op.right, depth) != Ordering::descending);
                },
                [&](const ValidateExpression::Greater& op) {
                    return Value::boolean(compare(*op.left, *op.right, depth) == Ordering::descending);
                },
                [&](const ValidateExpression::GreaterEqual& op) {
                    return Value::boolean(compare(*op.left, *op.right, depth) != Ordering::ascending);
                },
            },
            node.kind);
    }

  private:
    // `a || b || c` parses as a tree that leans left and is as deep as the chain is long; its
    // operands are evaluated here in a loop, left to right, each one level below the chain, so
    // that only real nesting counts against the depth limit. The first operand equal to
    // `decisive` ends the chain and is its value.
    template <typename Op>
    bool chain(const Op& last, int depth, bool decisive, const char* message) {
        // For `a || b || c` the loop pushes c, then b, and the line after it adds a; reading the
        // list backwards restores the written order.
        std::vector<const Node*> operands;  // right to left
        const Op* op = &last;
        for (;;) {
            operands.push_back(op->right.get());
            // Only a left child with the same operator extends the chain. In `a && b || c` the
            // left child of `||` is an And, so it becomes a single operand and starts its own
            // chain one level deeper.
            const Op* inner = std::get_if<Op>(&op->left->kind);
            if (!inner) break;
            op = inner;
        }
        operands.push_back(op->left.get());
        // Operands after the decisive one are not evaluated, so their errors do not surface:
        // `hasSelection && foo` is false without a selection, and reports the unknown variable foo
        // only with one.
        for (auto operand = operands.rbegin(); operand != operands.rend(); ++operand) {
            if (boolean(**operand, depth + 1, message) == decisive) return decisive;
        }
        // No operand was decisive: for '&&' all were true, for '||' all were false.
        return !decisive;
    }

    // There is no conversion to bool: a number, a string or null in this position is a type
    // mismatch. The caller has already added the level to `depth`, unlike with stringArg().
    bool boolean(const Node& node, int depth, const char* message) {
        const auto value = evaluate(node, depth);
        const bool* b = std::get_if<bool>(&value.storage);
        if (!b) typeMismatch(message);
        return *b;
    }

    Value variable(const std::string& name) const {
        const auto& selection = context_.selection;
        if (name == "text") return Value::string(selection.text);
        // Without a match the whole selection stands in for the matched text, whereas `captures`
        // below is then an empty array.
        if (name == "matched") return Value::string(match_ ? match_->matchedText : selection.text);
        // An absent identifier or name becomes an empty string, not null, so `app` and `appName`
        // are strings in each case and can go to the string functions and orderings.
        if (name == "app") return Value::string(selection.sourceApp.bundleIdentifier.value_or(""));
        if (name == "appName") return Value::string(selection.sourceApp.localizedName.value_or(""));
        if (name == "hasSelection") return Value::boolean(!text::isBlank(selection.text));
        if (name == "captures") return Value::array(match_ ? match_->captures : std::vector<std::string>{});
        throw EvalError{EvalError::UnknownVariable{name}};
    }

    // Gatekeeper for call(): a name not listed here is an unknown function, even if call() has a
    // branch for it. A new function needs a row here, a larger array size and a branch in call();
    // without the branch it would run as number().
    static std::optional<std::int64_t> expectedArity(const std::string& name) {
        static constexpr std::array<std::pair<std::string_view, std::int64_t>, 11> kFunctions = {{
            {"length", 1},
            {"isEmail", 1},
            {"isURL", 1},
            {"contains", 2},
            {"startsWith", 2},
            {"endsWith", 2},
            {"trim", 1},
            {"lower", 1},
            {"upper", 1},
            {"matches", 2},
            {"number", 1},
        }};
        for (const auto& [function, arity] : kFunctions) {
            if (function == name) return arity;
        }
        return std::nullopt;
    }

    static void arity(const std::string& name, std::int64_t expected, std::size_t got) {
        if (static_cast<std::int64_t>(got) != expected) {
            throw EvalError{EvalError::Arity{name, expected, static_cast<std::int64_t>(got)}};
        }
    }

    // Takes the depth of the call itself and adds the level for the argument. The string can be
    // moved out because evaluate() returns a value of its own, leaving the tree untouched.
    std::string stringArg(const ValidateExpression::NodePtr& node, const std::string& function, int depth) {
        auto value = evaluate(*node, depth + 1);
        auto* s = std::get_if<std::string>(&value.storage);
        if (!s) typeMismatch(function + "() requires a string argument");
        return std::move(*s);
    }

    Value call(const ValidateExpression::Call& call, int depth) {
        const auto& name = call.name;
        const auto expected = expectedArity(name);
        if (!expected) throw EvalError{EvalError::UnknownFunction{name}};
        // The count is checked before an argument is evaluated, which keeps the args[0] and
        // args[1] accesses below in range. A wrong count is therefore reported ahead of errors
        // inside the arguments.
        arity(name, *expected, call.arguments.size());
        const auto& args = call.arguments;

        if (name == "length") {
            const auto value = evaluate(*args[0], depth + 1);
            if (const auto* s = std::get_if<std::string>(&value.storage)) {
                return Value::number(static_cast<double>(text::graphemeCount(*s)));
            }
            if (const auto* a = std::get_if<std::vector<std::string>>(&value.storage)) {
                return Value::number(static_cast<double>(a->size()));
            }
            typeMismatch("length() requires a string or array");
        }
        if (name == "isEmail") {
            const auto s = stringArg(args[0], name, depth);
            return Value::boolean(emailRegex() && patternMatches(*emailRegex(), s));
        }
        if (name == "isURL") {
            const auto s = stringArg(args[0], name, depth);
            return Value::boolean(urlRegex() && patternMatches(*urlRegex(), s));
        }
        if (name == "contains") {
            // The needle is evaluated before the haystack, so when both are faulty its error is
            // the one reported.
            const auto needle = stringArg(args[1], name, depth);
            const auto haystack = evaluate(*args[0], depth + 1);
            if (const auto* s = std::get_if<std::string>(&haystack.storage)) {
                return Value::boolean(containsText(*s, needle));
            }
            if (const auto* a = std::get_if<std::vector<std::string>>(&haystack.storage)) {
                // In an array the needle must equal a whole element: "ab" is found in captures
                // holding "ab", but not in captures holding only "abc".
                for (const auto& element : *a) {
                    if (textEqual(element, needle)) return Value::boolean(true);
                }
                return Value::boolean(false);
            }
            typeMismatch("contains() requires a string or array");
        }
        if (name == "startsWith" || name == "endsWith") {
            const auto s = stringArg(args[0], name, depth);
            const auto affix = stringArg(args[1], name, depth);
            return Value::boolean(name == "startsWith" ? hasPrefix(s, affix) : hasSuffix(s, affix));
        }
        if (name == "trim") return Value::string(text::trim(stringArg(args[0], name, depth)));
        if (name == "lower") return Value::string(text::lowercasedRoot(stringArg(args[0], name, depth)));
        if (name == "upper") return Value::string(text::uppercasedRoot(stringArg(args[0], name, depth)));
        if (name == "matches") {
            const auto s = stringArg(args[0], name, depth);
            const auto pattern = stringArg(args[1], name, depth);
            // The pattern is itself an expression value known only now, hence the lookup by
            // pattern at each call. If no regex results, the answer is false, not an error. With
            // these options "a.b" also matches "A", a line break and "B".
            const auto regex = Regex::cached(
                pattern, RegexOptions{.caseInsensitive = true, .dotMatchesLineSeparators = true});
            return Value::boolean(regex && patternMatches(*regex, s));
        }
        // number
        const auto value = numbers::parseDouble(text::trim(stringArg(args[0], name, depth)));
        // Text that does not parse gives null, which `==` accepts beside a number, so
        // `number(text) == 3` is then simply false. The orderings reject null with a type
        // mismatch.
        return value ? Value::number(*value) : Value::null();
    }

    // Both sides are evaluated even if the first is null, so an error on the right surfaces. Null
    // may be compared with a value of another type and equals only null; otherwise differing types
    // are an error, not inequality.
    bool equality(const Node& leftNode, const Node& rightNode, int depth) {
        const auto left = evaluate(leftNode, depth + 1);
        const auto right = evaluate(rightNode, depth + 1);
        const bool leftNull = std::holds_alternative<ValidateExpression::Null>(left.storage);
        const bool rightNull = std::holds_alternative<ValidateExpression::Null>(right.storage);
        if (leftNull) return rightNull;
        if (rightNull) return false;
        if (left.storage.index() != right.storage.index())
            typeMismatch("== requires operands of the same type");
        // The types are known to agree here, so std::get on the right side cannot throw. The Null
        // handler exists because std::visit needs each alternative covered; nulls have already
        // returned above.
        return std::visit(
            Overloaded{
                [&](bool l) { return l == std::get<bool>(right.storage); },
                [&](double l) { return l == std::get<double>(right.storage); },
                [&](const std::string& l) { return textEqual(l, std::get<std::string>(right.storage)); },
                [&](const std::vector<std::string>& l) {
                    const auto& r = std::get<std::vector<std::string>>(right.storage);
                    // Arrays are equal only with the same length and equal elements in the same
                    // order.
                    if (l.size() != r.size()) return false;
                    for (std::size_t i = 0; i < l.size(); ++i) {
                        if (!textEqual(l[i], r[i])) return false;
                    }
                    return true;
                },
                [&](ValidateExpression::Null) { return true; },
            },
            left.storage);
    }

    Ordering compare(const Node& leftNode, const Node& rightNode, int depth) {
        const auto left = evaluate(leftNode, depth + 1);
        const auto right = evaluate(rightNode, depth + 1);
        const auto* ls = std::get_if<std::string>(&left.storage);
        const auto* rs = std::get_if<std::string>(&right.storage);
        if (ls && rs) {
            // Composed forms compared byte by byte order the texts by their scalars.
            const int order = text::nfc(*ls).compare(text::nfc(*rs));
            // Strings of digits are ordered as text: "10" comes before "9" because '1' precedes
            // '9'. Case counts too, so "Z" comes before "a".
            return order < 0 ? Ordering::ascending : order == 0 ? Ordering::same : Ordering::descending;
        }
        const auto* ln = std::get_if<double>(&left.storage);
        const auto* rn = std::get_if<double>(&right.storage);
        if (ln && rn) {
            // A comparison with not-a-number falls through to descending.
            return *ln < *rn ? Ordering::ascending : *ln == *rn ? Ordering::same : Ordering::descending;
        }
        typeMismatch("ordering comparison requires two numbers or two strings");
    }

    const ActionContext& context_;
    const ActionMatchInfo* match_;
};

}  // namespace

// The handlers must share one return type for std::visit, hence the explicit std::string around
// the literal for TooDeep.
std::string EvalError::description() const {
    return std::visit(Overloaded{
                          [](const Arity& e) {
                              return e.name + "() expects " + numbers::formatInt(e.expected) +
                                     " argument(s), got " + numbers::formatInt(e.got);
                          },
                          [](const TypeMismatch& e) { return "type mismatch: " + e.message; },
                          [](const UnknownFunction& e) { return "unknown function \"" + e.name + "\""; },
                          [](const UnknownVariable& e) { return "unknown variable \"" + e.name + "\""; },
                          [](const TooDeep&) { return std::string("evaluation nesting too deep"); },
                      },
                      kind);
}

ValidateExpression::EvalResult ValidateExpression::evaluate(
    const ActionContext& context, const std::optional<ActionMatchInfo>& match) const {
    try {
        Evaluator evaluator(context, match);
        const auto value = evaluator.evaluate(*root_, 0);
        // The root must itself yield a bool. An expression such as `text` evaluates without error
        // but ends in the type mismatch below.
        if (const bool* b = std::get_if<bool>(&value.storage)) return *b;
        return EvalError{EvalError::TypeMismatch{"expression must resolve to a boolean"}};
    } catch (const EvalError& error) {
        return error;
    } catch (const std::exception&) {
        // Standard exceptions from the walk are reported as a type mismatch with a fixed message;
        // their own text is dropped.
        return EvalError{EvalError::TypeMismatch{"unexpected evaluation error"}};
    }
}

}  // namespace core
