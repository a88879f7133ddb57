#pragma once
// Results and errors as values, for every shell operation that can fail.
// The error is an Error (its text) unless the caller must tell failures
// apart, as the HID road's open does (hid/backend.h's OpenError).

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zkv::shell {

struct Error {
    std::string message;
};

template <class T = void, class E = Error>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const E& error() const { return std::get<1>(v_); }

private:
    std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const E& error() const { return *error_; }

private:
    std::optional<E> error_;
};

inline Result<> success() { return {}; }
inline Error failure(std::string message) { return Error{std::move(message)}; }

}  // namespace zkv::shell
