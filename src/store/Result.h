#pragma once

#include <QString>

namespace store {

// Outcome of a service call: success, or the message the operator is to see for the
// first step that failed. A success may carry a message too ("修改成功!").
struct Result {
    bool ok = true;
    QString message;

    static Result success(QString message = {}) { return {true, std::move(message)}; }
    static Result failure(QString message) { return {false, std::move(message)}; }
    explicit operator bool() const { return ok; }
};

} // namespace store
