// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/Permissions.h"
#include "store/Result.h"

#include <QList>
#include <QString>

#include <optional>

namespace store {
class Database;
}

namespace auth {

// One operator of the list: its row key, user name and state.
struct OperatorItem {
    qint64 id = 0;
    QString name;
    QString state;
};

// What the operators window shows of one operator. The stored password never leaves the
// service: only whether there is one.
struct OperatorDetails {
    qint64 id = 0;
    QString name;
    bool hasPassword = false;
    QString state;
    QString description;
    QList<bool> permissions; // a1 … a29, by rightIndex()

    bool holds(Right right) const {
        return rightIndex(right) < permissions.size() && permissions.at(rightIndex(right));
    }
};

// The fields of the operators window for a save.
struct OperatorForm {
    QString name;
    // The typed password and its confirmation; nothing means "keep the stored password"
    // (a change that left both password fields alone).
    std::optional<QString> password;
    QString confirmation;
    QString state;
    QString description;
    QList<bool> permissions; // a1 … a29, by rightIndex(); missing entries count as not held

    bool holds(Right right) const {
        return rightIndex(right) < permissions.size() && permissions.at(rightIndex(right));
    }
};

inline constexpr auto stateUsable = u"可用";
inline constexpr auto stateStopped = u"停用";
// The administrator marker kept in czygl.qx.
inline constexpr auto administratorMarker = u"操作员管理";

// Adds, changes and deletes operators. Every save runs in one transaction and keeps at
// least one administrator who can log in ("可用") and open this window (Right::Operators).
// A user name stands on one line: control characters are refused.
class OperatorService {
public:
    explicit OperatorService(store::Database& db) : db_(db) {}

    // The operators in the order of their row keys, or the message when they cannot be read.
    store::Fetched<QList<OperatorItem>> list();
    // One operator, or the message when it cannot be read (also when the row is gone).
    store::Fetched<OperatorDetails> details(qint64 id);

    // Adds an operator; `newId` receives its row key.
    store::Result add(const OperatorForm& form, qint64* newId = nullptr);
    // Changes operator `id`. `currentOperator` is the logged-in operator, who may not rename
    // himself (his name is his identity for the rest of the run).
    store::Result change(qint64 id, const OperatorForm& form, const QString& currentOperator);

    // The checks before the delete question: the last administrator and the logged-in
    // operator himself may not be deleted.
    store::Result checkDelete(qint64 id, const QString& currentOperator);
    // Deletes operator `id` after the same checks.
    store::Result remove(qint64 id, const QString& currentOperator);

private:
    store::Result validate(const OperatorForm& form, std::optional<qint64> id);
    int usableAdministrators();

    store::Database& db_;
};

} // namespace auth
