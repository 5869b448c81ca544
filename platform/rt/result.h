#pragma once
// A thing or why not: what a call made, or the Error that says why it made nothing.
//
//   rt::Result<std::unique_ptr<PartFile>> made = PartFile::Create(target);
//   if (!made.ok()) return tell(made.error().description);
//   use(*made.value());
//
// Result<> (Result<void>) is "done or why not". value() of a failure raises its error.

#include <optional>
#include <type_traits>
#include <utility>

#include "platform/rt/error.h"

namespace rt {

template <class T = void>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<std::remove_cv_t<T>, Error>, "an Error is no thing made");

 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return value_.has_value(); }

  T& value() & { return checked(*this); }
  const T& value() const& { return checked(*this); }
  T&& value() && { return std::move(checked(*this)); }

  // Why nothing was made; an empty Error when something was.
  const Error& error() const { return error_; }

 private:
  template <class Self>
  static auto& checked(Self& self) {
    if (!self.ok()) raise(self.error_);
    return *self.value_;
  }

  std::optional<T> value_;
  Error error_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : done_(false), error_(std::move(error)) {}

  bool ok() const { return done_; }

  // Why it was not done; an empty Error when it was.
  const Error& error() const { return error_; }

 private:
  bool done_ = true;
  Error error_;
};

}  // namespace rt
