// SPDX-License-Identifier: GPL-3.0-or-later
// Amounts as the operator types them, and the sums, quotients and rounding done with
// them: no overflow, and every value prints as text that reads back as itself.
#include "store/Money.h"

#include <cstdlib>

using store::Money;

namespace {

void checkPrints(Money m) {
    const store::Fetched<Money> plain = Money::parse(m.text());
    const store::Fetched<Money> fixed = Money::parse(m.fixedText());
    if (!plain || *plain != m || !fixed || *fixed != m)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Up to two amounts, one a line.
    const QList<QByteArray> lines = bytes.split('\n');
    const store::Fetched<Money> a = Money::parse(QString::fromUtf8(lines.value(0)));
    if (!a)
        return 0;
    checkPrints(*a);
    for (const auto rounding : {Money::Rounding::HalfUpCents, Money::Rounding::TruncateCents,
                                Money::Rounding::HalfUpWhole, Money::Rounding::TruncateWhole})
        checkPrints(a->rounded(rounding));
    (void)Money::fromStored(a->toStored());
    if (lines.size() < 2)
        return 0;
    const store::Fetched<Money> b = Money::parse(QString::fromUtf8(lines.at(1)));
    if (!b)
        return 0;
    for (const std::optional<Money>& r :
         {a->plus(*b), a->minus(*b), a->dividedBy(*b, Money::Rounding::HalfUpCents),
          a->dividedBy(*b, Money::Rounding::TruncateWhole), a->percent(*b),
          a->percent(*b, Money::Rounding::TruncateCents)})
        if (r)
            checkPrints(*r);
    return 0;
}
