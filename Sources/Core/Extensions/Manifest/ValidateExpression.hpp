#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Core/Actions/ActionContext.hpp"
#include "Core/Actions/ActionMatchInfo.hpp"

namespace core {

/// Either a value or the error that took its place.
template <typename T, typename E>
class ExpressionResult {
  public:
    ExpressionResult(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
    ExpressionResult(E error) : storage_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return storage_.index() == 0; }
    /// Only when ok().
    const T& value() const { return std::get<0>(storage_); }
    /// Only when !ok().
    const E& error() const { return std::get<1>(storage_); }

  private:
    std::variant<T, E> storage_;
};

/// A compiled visibility expression: a small boolean formula over the selection, such as
/// `hasSelection && !contains(text, "x")`. Obtained only from `parse`, which never throws.
///
/// Trees of any depth are destroyed and compared without recursion, so hostile input cannot
/// exhaust the stack; parsing and evaluation bound their own recursion by nesting depth.
class ValidateExpression {
  public:
    struct Null {
        bool operator==(const Null&) const = default;
    };

    /// A value of the language. Literals give bool, number, string and null; arrays arise only
    /// during evaluation.
    struct Value {
        std::variant<bool, double, std::string, std::vector<std::string>, Null> storage;

        static Value boolean(bool value) { return Value{value}; }
        static Value number(double value) { return Value{value}; }
        static Value string(std::string value) { return Value{std::move(value)}; }
        static Value array(std::vector<std::string> value) { return Value{std::move(value)}; }
        static Value null() { return Value{Null{}}; }

        bool operator==(const Value&) const = default;
    };

    struct Node;
    using NodePtr = std::shared_ptr<const Node>;

    enum class BinaryOperator {
        logicalAnd,
        logicalOr,
        equal,
        notEqual,
        less,
        lessEqual,
        greater,
        greaterEqual
    };

    struct Literal {
        Value value;
    };
    struct Variable {
        std::string name;
    };
    struct Call {
        std::string name;
        std::vector<NodePtr> arguments;
    };
    struct Not {
        NodePtr operand;
    };
    template <BinaryOperator Op>
    struct Binary {
        NodePtr left;
        NodePtr right;
    };
    using And = Binary<BinaryOperator::logicalAnd>;
    using Or = Binary<BinaryOperator::logicalOr>;
    using Equal = Binary<BinaryOperator::equal>;
    using NotEqual = Binary<BinaryOperator::notEqual>;
    using Less = Binary<BinaryOperator::less>;
    using LessEqual = Binary<BinaryOperator::lessEqual>;
    using Greater = Binary<BinaryOperator::greater>;
    using GreaterEqual = Binary<BinaryOperator::greaterEqual>;

    /// One node of the syntax tree. Equality is structural (kind and every operand).
    struct Node {
        using Kind = std::variant<Literal, Variable, Call, Not, And, Or, Equal, NotEqual, Less, LessEqual,
                                  Greater, GreaterEqual>;

        template <typename Payload>
        requires(!std::is_same_v<std::remove_cvref_t<Payload>, Node>) explicit Node(Payload payload)
            : kind(std::move(payload)) {}
        Node(const Node&) = default;
        Node(Node&&) = default;
        Node& operator=(const Node&) = default;
        Node& operator=(Node&&) = default;
        ~Node();

        /// Mutable only so that the destructor can take the children of nodes it solely owns.
        mutable Kind kind;
    };

    /// A shared node from one payload: `make(And{make(Variable{"a"}), make(Variable{"b"})})`.
    template <typename Payload>
    static NodePtr make(Payload payload) {
        return std::make_shared<Node>(std::move(payload));
    }

    struct ParseError {
        struct UnexpectedToken {
            std::string text;
            bool operator==(const UnexpectedToken&) const = default;
        };
        struct UnterminatedString {
            bool operator==(const UnterminatedString&) const = default;
        };
        struct ExpectedExpression {
            bool operator==(const ExpectedExpression&) const = default;
        };
        struct ExpectedComma {
            bool operator==(const ExpectedComma&) const = default;
        };
        struct ExpectedParen {
            bool operator==(const ExpectedParen&) const = default;
        };
        struct TooDeep {
            bool operator==(const TooDeep&) const = default;
        };

        std::variant<UnexpectedToken, UnterminatedString, ExpectedExpression, ExpectedComma, ExpectedParen,
                     TooDeep>
            kind;

        std::string description() const;
        bool operator==(const ParseError&) const = default;
    };

    struct EvalError {
        struct Arity {
            std::string name;
            std::int64_t expected = 0;
            std::int64_t got = 0;
            bool operator==(const Arity&) const = default;
        };
        struct TypeMismatch {
            std::string message;
            bool operator==(const TypeMismatch&) const = default;
        };
        struct UnknownFunction {
            std::string name;
            bool operator==(const UnknownFunction&) const = default;
        };
        struct UnknownVariable {
            std::string name;
            bool operator==(const UnknownVariable&) const = default;
        };
        struct TooDeep {
            bool operator==(const TooDeep&) const = default;
        };

        std::variant<Arity, TypeMismatch, UnknownFunction, UnknownVariable, TooDeep> kind;

        std::string description() const;
        bool operator==(const EvalError&) const = default;
    };

    using ParseResult = ExpressionResult<ValidateExpression, ParseError>;
    using EvalResult = ExpressionResult<bool, EvalError>;

    /// Compiles `text`; the failure is a value, never thrown, and nothing is logged.
    static ParseResult parse(std::string_view text);

    /// Evaluates against the selection of `context` with `match`, or the context's own match when
    /// none is given. Never throws; changes nothing; safe on any thread.
    EvalResult evaluate(const ActionContext& context,
                        const std::optional<ActionMatchInfo>& match = std::nullopt) const;

    /// The text exactly as given to `parse`, untrimmed.
    const std::string& source() const { return source_; }
    const Node& root() const { return *root_; }

    /// Equal sources and equal trees.
    friend bool operator==(const ValidateExpression& a, const ValidateExpression& b);

  private:
    ValidateExpression(std::string source, NodePtr root)
        : source_(std::move(source)), root_(std::move(root)) {}

    std::string source_;
    NodePtr root_;
};

bool operator==(const ValidateExpression::Node& a, const ValidateExpression::Node& b);

}  // namespace core
