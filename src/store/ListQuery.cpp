#include "store/ListQuery.h"

namespace store {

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

} // namespace store
