// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Database.h"

#include <QString>

namespace store {

// What a settings-based list shows: the list key (the name of its table), which rows and in
// which order. Windows never write any of it: they show a whole list with all(), or a query a
// feature service built for them with filtered().
class ListQuery {
public:
    // Every row of list `key`, id ascending.
    static ListQuery all(const QString& key);

    // For services only. `condition` is SQL text of the service's own over the table's
    // columns, with `?` for every value and never a piece of what the user typed; `values`
    // are bound to the `?` in order. `order` names the table's own columns, each optionally
    // followed by asc or desc, comma-separated; empty: id ascending.
    static ListQuery filtered(const QString& key, const QString& condition, const Values& values,
                              const QString& order = {});

    const QString& key() const { return key_; }
    const QString& condition() const { return condition_; }
    const Values& values() const { return values_; }
    const QString& order() const { return order_; }

private:
    ListQuery() = default;

    QString key_;
    QString condition_;
    Values values_;
    QString order_;
};

// "x like ?" with its value from containsPattern(): the column holds the text anywhere,
// taken literally (% and _ typed by the operator are no wildcards). `column` must be one of
// the program's own column names.
QString containsCondition(const QString& column);
QString containsPattern(const QString& text);

} // namespace store
