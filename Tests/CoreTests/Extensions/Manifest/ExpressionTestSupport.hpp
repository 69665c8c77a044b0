/*
 * Builds expression trees for tests from short nested calls and turns trees and values back into
 * text for failure messages. A builder wraps its arguments in a payload and passes it to VE::make,
 * so the nesting of the calls mirrors the tree. The describe overloads walk a finished tree
 * recursively, and the node version hands literals to the value version. GoogleTest reaches both
 * through the PrintTo overloads in namespace core.
 */
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Core/Extensions/Manifest/ValidateExpression.hpp"
#include "Core/System/Numbers.hpp"

// Builders and a printer for expression trees in tests.
namespace exprtest {

using VE = core::ValidateExpression;
using core::ValidateExpression;

inline VE::NodePtr var(std::string name) { return VE::make(VE::Variable{std::move(name)}); }
inline VE::NodePtr str(std::string value) {
    return VE::make(VE::Literal{VE::Value::string(std::move(value))});
}
inline VE::NodePtr num(double value) { return VE::make(VE::Literal{VE::Value::number(value)}); }
inline VE::NodePtr boolean(bool value) { return VE::make(VE::Literal{VE::Value::boolean(value)}); }
inline VE::NodePtr null() { return VE::make(VE::Literal{VE::Value::null()}); }
inline VE::NodePtr call(std::string name, std::vector<VE::NodePtr> arguments = {}) {
    return VE::make(VE::Call{std::move(name), std::move(arguments)});
}
inline VE::NodePtr negate(VE::NodePtr operand) { return VE::make(VE::Not{std::move(operand)}); }
template <typename Op>
VE::NodePtr binary(VE::NodePtr left, VE::NodePtr right) {
    return VE::make(Op{std::move(left), std::move(right)});
}

inline std::string describe(const VE::Value& value) {
    struct {
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(double d) const { return core::numbers::formatDouble(d); }
        std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
        std::string operator()(const std::vector<std::string>& a) const {
            std::string out = "[";
            // The comma follows each element, so a and b print as ["a","b",] and an empty list as
            // []. Quotes inside a string are not escaped.
            for (const auto& s : a) out += "\"" + s + "\",";
            return out + "]";
        }
        std::string operator()(VE::Null) const { return "null"; }
    } visitor;
    return std::visit(visitor, value.storage);
}

inline std::string describe(const VE::Node& node) {
    // Indexed by variant position, so the order must match the binary alternatives of Node::Kind.
    static const char* const kOperators[] = {"&&", "||", "==", "!=", "<", "<=", ">", ">="};
    return std::visit(
        [](const auto& payload) -> std::string {
            using P = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<P, VE::Literal>) {
                return describe(payload.value);
            } else if constexpr (std::is_same_v<P, VE::Variable>) {
                return payload.name;
            } else if constexpr (std::is_same_v<P, VE::Call>) {
                std::string out = payload.name + "(";
                for (std::size_t i = 0; i < payload.arguments.size(); ++i) {
                    out += (i ? ", " : "") + describe(*payload.arguments[i]);
                }
                return out + ")";
            } else if constexpr (std::is_same_v<P, VE::Not>) {
                return "!" + describe(*payload.operand);
            } else {
                // Wrapping the payload in the variant again yields its index. Four non-binary
                // kinds must come before the binary ones: index 4 then picks "&&" and index 11
                // picks ">=". Reordering Kind would print wrong operators or read outside the
                // table.
                const auto index = static_cast<std::size_t>(VE::Node::Kind(payload).index()) - 4;
                return "(" + describe(*payload.left) + " " + kOperators[index] + " " +
                       describe(*payload.right) + ")";
            }
        },
        node.kind);
}

}  // namespace exprtest

namespace core {
// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must live in core, the
// namespace of the printed types.
inline void PrintTo(const ValidateExpression::Node& node, std::ostream* out) {
    *out << exprtest::describe(node);
}
inline void PrintTo(const ValidateExpression::Value& value, std::ostream* out) {
    *out << exprtest::describe(value);
}
}  // namespace core
