// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ListQuery.h"

namespace store {

// Packs a list's key, condition, bound values and order into one query, and builds the like
// condition whose pattern matches typed text literally.
ListQuery ListQuery::all(const QString& key) {
    ListQuery q;
    q.key_ = key;
    return q;
}

ListQuery ListQuery::filtered(const QString& key, const QString& condition, const Values& values,
                              const QString& order) {
    ListQuery q;
    q.key_ = key;
    q.condition_ = condition;
    q.values_ = values;
    q.order_ = order;
    return q;
}

QString containsCondition(const QString& column) {
    return column + QStringLiteral(" like ? escape '\\'");
}

QString containsPattern(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += u'%';
    for (const QChar ch : text) {
        if (ch == u'%' || ch == u'_' || ch == u'\\')
            escaped += u'\\';
        escaped += ch;
    }
    escaped += u'%';
    return escaped;
}

} // namespace store
