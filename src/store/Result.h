// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace store {

// Outcome of a service call: success, or the message the operator is to see for the
// first step that failed. A success may carry a message too ("修改成功!").
class [[nodiscard]] Result {
public:
    static Result success(QString message = {}) { return Result(true, std::move(message)); }
    static Result failure(QString message) { return Result(false, std::move(message)); }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const QString& message() const { return message_; }

private:
    Result(bool ok, QString message) : ok_(ok), message_(std::move(message)) {}
    bool ok_ = true;
    QString message_;
};

// Outcome of a read: the value, or the message to show when it could not be read. An
// empty list or a count of zero is a value, never a stand-in for a failure.
template <typename T> class [[nodiscard]] Fetched {
public:
    Fetched(T value) : value_(std::move(value)) {} // NOLINT: a value converts implicitly
    static Fetched failure(QString message) {
        Fetched f;
        f.message_ = std::move(message);
        return f;
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const QString& message() const { return message_; }

    // The value; reading the value of a failure is a fault of the caller.
    const T& value() const& { return checked(); }
    T& value() & { return checked(); }
    T&& value() && { return std::move(checked()); }
    const T& operator*() const& { return checked(); }
    T& operator*() & { return checked(); }
    const T* operator->() const { return &checked(); }
    T* operator->() { return &checked(); }

    // The failure as a Result, for passing a failed read on from a save.
    Result result() const { return ok() ? Result::success() : Result::failure(message_); }

private:
    Fetched() = default;
    const T& checked() const {
        Q_ASSERT_X(value_.has_value(), "Fetched", qPrintable(message_));
        return *value_;
    }
    T& checked() {
        Q_ASSERT_X(value_.has_value(), "Fetched", qPrintable(message_));
        return *value_;
    }
    std::optional<T> value_;
    QString message_;
};

} // namespace store
