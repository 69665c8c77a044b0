/*
 * Evaluates arithmetic text in two steps: tokenize turns it into a flat token list, then Parser
 * computes the value by recursive descent without building a tree. Each level calls the one that
 * binds tighter, from expression through term, unary and power to primary, which goes back to
 * expression for parentheses. The levels share pos_, which only moves forward, and depth_. An
 * empty optional means failure and is passed up through every level to the caller.
 */
#include "Core/Actions/MathEvaluator.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include <unicode/uchar.h>

#include "Core/System/Text.hpp"

namespace core {

namespace {

enum class Kind { number, plus, minus, times, divide, mod, power, percent, leftParen, rightParen };

// The value counts only for Kind::number; operators and parentheses leave it at 0.
struct Token {
    Kind kind;
    double value = 0;
};

bool isDigit(char32_t scalar) { return u_isdigit(static_cast<UChar32>(scalar)) != 0; }

/// Empty when any character cannot be read.
std::vector<Token> tokenize(std::string_view expression) {
    const auto scalars = text::scalars(expression);
    std::vector<Token> tokens;
    const std::size_t count = scalars.size();
    std::size_t i = 0;
    while (i < count) {
        const char32_t c = scalars[i];
        if (c == U' ') {
            ++i;
            continue;
        }
        // A point starts a number only when a digit follows: ".5" reads as 0.5, while a lone "."
        // falls to the default case and makes the whole text unreadable.
        if (isDigit(c) || (c == U'.' && i + 1 < count && isDigit(scalars[i + 1]))) {
            std::string run;
            bool seenPoint = false;
            // A second point ends the run, so "1.2.3" becomes the numbers 1.2 and .3, which the
            // parser then rejects because no operator joins them.
            while (i < count && (isDigit(scalars[i]) || (scalars[i] == U'.' && !seenPoint))) {
                if (scalars[i] == U'.') seenPoint = true;
                // Only ASCII digits convert; other scripts' digits make the text unreadable.
                if (scalars[i] > 0x7F) return {};
                run.push_back(static_cast<char>(scalars[i]));
                ++i;
            }
            double value = 0;
            const auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), value);
            // The whole run must convert, and a number outside the range of double is an error
            // too.
            if (error != std::errc() || end != run.data() + run.size()) return {};
            tokens.push_back({Kind::number, value});
            continue;
        }
        switch (c) {
            case U'+':
                tokens.push_back({Kind::plus});
                break;
            case U'-':
                tokens.push_back({Kind::minus});
                break;
            case U'/':
                tokens.push_back({Kind::divide});
                break;
            case U'^':
                tokens.push_back({Kind::power});
                break;
            case U'(':
                tokens.push_back({Kind::leftParen});
                break;
            case U')':
                tokens.push_back({Kind::rightParen});
                break;
            case U'*':
                // The first star of "**" is skipped here and the second by the shared increment
                // after the switch.
                if (i + 1 < count && scalars[i + 1] == U'*') {
                    tokens.push_back({Kind::power});
                    ++i;
                } else {
                    tokens.push_back({Kind::times});
                }
                break;
            case U'%': {
                // What follows the sign, past spaces, decides its meaning: "10 % 3" is a
                // remainder, "10%" a per cent. A plus or minus does not count as an operand, so
                // "10 % -3" reads as 10 per cent minus 3, which is -2.9.
                std::size_t next = i + 1;
                while (next < count && scalars[next] == U' ') ++next;
                const bool operand =
                    next < count && (isDigit(scalars[next]) || scalars[next] == U'(' || scalars[next] == U'.');
                tokens.push_back({operand ? Kind::mod : Kind::percent});
                break;
            }
            default:
                return {};
        }
        ++i;
    }
    return tokens;
}

class Parser {
  public:
    // Keeps a reference, so the token list must outlive the parser.
    explicit Parser(const std::vector<Token>& tokens) : tokens_(tokens) {}

    std::optional<double> parseAll() {
        const auto value = expression();
        // Tokens left over mean the text is not one expression, as in "2 3" or "2)".
        if (!value || pos_ != tokens_.size()) return std::nullopt;
        return value;
    }

  private:
    // Moves on only when the kind fits, so callers can try one kind after another without losing
    // their place.
    bool next(Kind kind) {
        if (pos_ < tokens_.size() && tokens_[pos_].kind == kind) {
            ++pos_;
            return true;
        }
        return false;
    }

    std::optional<double> expression() {
        auto value = term();
        // Looping groups from the left: "10-4-3" is (10-4)-3, which is 3.
        while (value) {
            if (next(Kind::plus)) {
                const auto rhs = term();
                if (!rhs) return std::nullopt;
                *value += *rhs;
            } else if (next(Kind::minus)) {
                const auto rhs = term();
                if (!rhs) return std::nullopt;
                *value -= *rhs;
            } else {
                break;
            }
        }
        return value;
    }

    std::optional<double> term() {
        auto value = unary();
        while (value) {
            if (next(Kind::times)) {
                const auto rhs = unary();
                if (!rhs) return std::nullopt;
                *value *= *rhs;
            } else if (next(Kind::divide) || next(Kind::mod)) {
                // The successful next call has already passed the operator, so its kind is read
                // one token back. std::fmod keeps the sign of the left operand: "-7 % 3" gives -1.
                const bool isMod = tokens_[pos_ - 1].kind == Kind::mod;
                const auto rhs = unary();
                if (!rhs || *rhs == 0) return std::nullopt;
                *value = isMod ? std::fmod(*value, *rhs) : *value / *rhs;
            } else {
                break;
            }
        }
        return value;
    }

    std::optional<double> unary() {
        // Nesting is bounded so that a long run of signs or parentheses cannot exhaust the stack.
        if (++depth_ > kMaxDepth) return std::nullopt;
        const auto value = signed_();
        --depth_;
        return value;
    }

    std::optional<double> signed_() {
        // The sign is taken before the power is read, so it applies to the result: "-2^2" is
        // -(2^2), which is -4.
        if (next(Kind::minus)) {
            const auto value = unary();
            if (!value) return std::nullopt;
            return -*value;
        }
        if (next(Kind::plus)) return unary();
        return power();
    }

    std::optional<double> power() {
        const auto base = primary();
        if (!base || !next(Kind::power)) return base;
        // Reading the exponent through unary allows a sign, so "2^-1" is 0.5, and groups from the
        // right: "2^3^2" is 2^9, which is 512.
        const auto exponent = unary();
        if (!exponent) return std::nullopt;
        const double value = std::pow(*base, *exponent);
        // Rejects overflow as well as cases such as "0^-1" and "(-8)^0.5", which give infinity and
        // NaN.
        if (!std::isfinite(value)) return std::nullopt;
        return value;
    }

    std::optional<double> primary() {
        std::optional<double> value;
        if (pos_ < tokens_.size() && tokens_[pos_].kind == Kind::number) {
            value = tokens_[pos_++].value;
        } else if (next(Kind::leftParen)) {
            value = expression();
            if (!value || !next(Kind::rightParen)) return std::nullopt;
        } else {
            return std::nullopt;
        }
        // Binds tighter than a power and takes one sign only, so "50%%" leaves a token over and
        // fails. It divides by 100 without regard to the left operand: "200 + 10%" is 200.1.
        if (next(Kind::percent)) *value /= 100;
        return value;
    }

    static constexpr int kMaxDepth = 500;
    const std::vector<Token>& tokens_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

}  // namespace

std::optional<double> MathEvaluator::evaluate(std::string_view expression) {
    const auto tokens = tokenize(expression);
    // An empty list stands for blank text as well as for text that could not be read.
    if (tokens.empty()) return std::nullopt;
    return Parser(tokens).parseAll();
}

}  // namespace core
