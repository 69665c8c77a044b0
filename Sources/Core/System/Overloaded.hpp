#pragma once

namespace core {

/// A visitor made of lambdas: `std::visit(Overloaded{[](const A&) {...}, [](const B&) {...}}, v)`.
template <typename... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace core
