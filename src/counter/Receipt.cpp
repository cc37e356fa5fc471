// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter/Receipt.h"

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace counter {

namespace {

using store::Money;

// Lays out receipts as lists of text lines for fixed-pitch printers, measuring in columns, where a
// wide character takes two. receiptLines picks the builder for the receipt's kind; the builder
// raises the width to the minimum, then joins an opening, its own body and a closing. The label
// and item helpers below do the wrapping and aligning, and rely on displayWidth and wrap counting
// characters alike. storedValueReceipt and countCardReceipt fill the fields that their kind's
// builder reads later, so kind and fields must be set together.
constexpr int kMinColumns = 16;
// The title takes two columns and leaves one blank; item numbers up to 99 keep that blank too.
constexpr int kNumberColumns = 3; // "序" column of the item lists

// Takes whole code points, not UTF-16 units, since the last two ranges lie above U+FFFF. Halfwidth
// forms from U+FF61 on are left out and count as one column.
bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

int charWidth(char32_t c) {
    return isWide(c) ? 2 : 1;
}

// A negative count gives an empty string, so callers may subtract widths without checking whether
// the text was too wide.
QString spaces(int n) {
    return QString(std::max(n, 0), u' ');
}

// Breaks one line of text into pieces of at most `columns` columns, never inside a
// character. Control characters (tabs, stray line breaks) print as blanks.
QStringList wrap(const QString& text, int columns) {
    QStringList out;
    QString line;
    int used = 0;
    // Going by code points keeps a surrogate pair together when a line is broken.
    for (char32_t c : text.toUcs4()) {
        if (c < 0x20 || c == 0x7F)
            c = u' ';
        const int w = charWidth(c);
        // The check for an empty line lets a character wider than the whole column stand alone
        // instead of putting an empty piece before it. With 5 columns, three wide characters break
        // after the second: 4 used + 2 is more than 5.
        if (used + w > columns && !line.isEmpty()) {
            out << line;
            line.clear();
            used = 0;
        }
        line += QString::fromUcs4(&c, 1);
        used += w;
    }
    // Empty text still gives one empty piece. itemList depends on this: an item without a name
    // keeps its number and value.
    if (!line.isEmpty() || out.isEmpty())
        out << line;
    return out;
}

// Every line of a text that may hold line breaks (the closing line), each wrapped.
QStringList wrapParagraphs(const QString& text, int columns) {
    QStringList out;
    QString normal = text;
    // The pair must be replaced first; otherwise its two characters would become two line breaks
    // and print a blank line between paragraphs.
    normal.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    for (const QString& part : normal.split(u'\n'))
        out << wrap(part, columns);
    // Blank lines at the end are dropped, so an empty text adds no line at all, although wrap
    // returns one for it.
    while (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();
    return out;
}

QStringList centred(const QString& text, int columns) {
    QStringList out;
    // Each wrapped piece is centred by itself. An odd remainder goes to the right: 9 columns of
    // text on 32 get 11 blanks before and leave 12 after.
    for (const QString& piece : wrap(text, columns))
        out << spaces((columns - displayWidth(piece)) / 2) + piece;
    return out;
}

// A label on the left and its value right-aligned on the same line; when both do not fit,
// the value gets a line of its own.
QStringList labelled(const QString& label, const QString& value, int columns) {
    // At least one blank must stay between label and value. On 32 columns a five-character Chinese
    // label (10) and the value 1250 (4) leave a gap of 18.
    const int gap = columns - displayWidth(label) - displayWidth(value);
    if (gap >= 1)
        return {label + spaces(gap) + value};
    QStringList out = wrap(label, columns);
    for (const QString& piece : wrap(value, columns))
        out << spaces(columns - displayWidth(piece)) + piece;
    return out;
}

// Text padded on the right to exactly `width` columns (it must not be wider).
QString padded(const QString& text, int width) {
    return text + spaces(width - displayWidth(text));
}

// An item list: "序", the name (wrapped in its column) and a right-aligned value column.
QStringList itemList(const QString& nameTitle, const QString& valueTitle,
                     const QList<std::pair<QString, QString>>& items, int columns) {
    // The value column starts at the width of its title and grows to the widest value, but takes
    // at most half the paper so that names keep room.
    int valueWidth = displayWidth(valueTitle);
    for (const auto& item : items)
        valueWidth = std::max(valueWidth, displayWidth(item.second));
    valueWidth = std::min(valueWidth, columns / 2);
    // What remains after the number, the value and one separating blank. On 32 columns with 128.00
    // as the widest value: 32 - 3 - 6 - 1 = 22 for the name.
    const int nameWidth = std::max(columns - kNumberColumns - valueWidth - 1, 1);

    QStringList out;
    out << padded(u"序"_s, kNumberColumns) + padded(nameTitle, nameWidth + 1) +
               spaces(valueWidth - displayWidth(valueTitle)) + valueTitle;
    for (int i = 0; i < items.size(); ++i) {
        const QString number = padded(QString::number(i + 1), kNumberColumns);
        const QStringList names = wrap(items.at(i).first, nameWidth);
        const QString& value = items.at(i).second;
        if (displayWidth(value) > valueWidth) {
            // Too long for its column (a huge amount): name first, value on its own line.
            for (int n = 0; n < names.size(); ++n)
                out << (n == 0 ? number : spaces(kNumberColumns)) + names.at(n);
            out << spaces(columns - displayWidth(value)) + value;
            continue;
        }
        // The value stands beside the first piece of the name; further pieces are indented under
        // the name column and carry no value.
        for (int n = 0; n < names.size(); ++n) {
            const QString lead = (n == 0 ? number : spaces(kNumberColumns)) + names.at(n);
            out << (n == 0 ? padded(lead, kNumberColumns + nameWidth + 1) +
                                 spaces(valueWidth - displayWidth(value)) + value
                           : lead);
        }
    }
    return out;
}

QString rule(int columns) {
    return QString(columns, u'-');
}

QStringList opening(const ReceiptHead& head, const QString& title, int columns) {
    QStringList out;
    out << centred(head.shopName, columns) << centred(title, columns) << rule(columns);
    const QString card = u"卡号："_s + head.card;
    const QString name = u"姓名："_s + head.memberName;
    // Card and name share a line when a blank fits between them. An eight-digit card and a
    // three-character Chinese name need 14 + 1 + 12 = 27 columns, which fits on 32 but not on 16.
    if (displayWidth(card) + 1 + displayWidth(name) <= columns)
        out << card + u' ' + name;
    else
        out << wrap(card, columns) << wrap(name, columns);
    return out;
}

QStringList closing(const ReceiptHead& head, int columns) {
    QStringList out;
    out << labelled(u"经手人："_s, head.operatorName, columns);
    // A receipt without a document number or a valid time leaves out that line rather than
    // printing a bare label.
    if (!head.document.isEmpty())
        out << labelled(u"单号："_s, head.document, columns);
    if (head.at.isValid())
        out << labelled(u"时间："_s, head.at.toString(u"yyyy-MM-dd HH:mm:ss"_s), columns);
    out << rule(columns) << wrapParagraphs(head.footer, columns);
    return out;
}

// The public builders take the width as given, so each path passes through here before laying out
// a line. A width of 0, for example, becomes 16.
int fitColumns(int columns) {
    return std::max(columns, kMinColumns);
}

// The part paid from or given back to stored value, split into principal and bonus.
QStringList balanceChange(const QString& label, const ReceiptBalance& b, int columns) {
    return labelled(label, b.paid.fixedText(), columns) +
           labelled(u"  其中本金："_s, b.principal.fixedText(), columns) +
           labelled(u"  其中赠送："_s, b.bonus.fixedText(), columns);
}

// The common body of purchase and return receipts, which differ only in title and labels. The
// amounts are printed as they come, without a sign; the label tells the direction.
QStringList goodsReceipt(const GoodsReceipt& r, const QString& title, const QString& amountLabel,
                         const QString& pointsLabel, const QString& balanceLabel, int columns) {
    columns = fitColumns(columns);
    QStringList out = opening(r.head, title, columns);
    out << labelled(u"历史总积分："_s, r.historyTotal.text(), columns)
        << labelled(u"消费次数："_s, QString::number(r.visits), columns);
    // Without goods lines the whole block goes, including its rule, so no two rules follow each
    // other.
    if (!r.goods.isEmpty()) {
        QList<std::pair<QString, QString>> items;
        for (const ReceiptGoods& g : r.goods)
            items.append({g.name, g.amount.fixedText()});
        out << rule(columns) << itemList(u"商品名称"_s, u"金额"_s, items, columns);
    }
    out << rule(columns) << labelled(amountLabel, r.amount.fixedText(), columns);
    // The stored-value part appears in two places: what was moved stands here under the amount,
    // and the balance left stands below the points.
    if (r.balance)
        out << balanceChange(balanceLabel, *r.balance, columns);
    out << labelled(pointsLabel, r.points.text(), columns)
        << labelled(u"现有积分："_s, r.total.text(), columns);
    if (r.balance)
        out << labelled(u"储值余额："_s, r.balance->after.fixedText(), columns);
    out << closing(r.head, columns);
    return out;
}

// The balances after a stored-value posting.
QStringList balancesAfter(const wallet::Posting& p, int columns) {
    // The sum may have no value; the total line then prints its label with nothing beside it,
    // while principal and bonus still show.
    const std::optional<Money> total = p.principal.plus(p.bonus);
    return labelled(u"本金余额："_s, p.principal.fixedText(), columns) +
           labelled(u"赠送余额："_s, p.bonus.fixedText(), columns) +
           labelled(u"储值余额："_s, total ? total->fixedText() : QString(), columns);
}

// A negative amount brings its own minus, so only the plus is added here; a zero change prints
// with a plus as well.
QString withSign(Money value) {
    return value.isNegative() ? value.fixedText() : u"+"_s + value.fixedText();
}

} // namespace

// The list is built on the first call and lives until the program ends, so the reference may be
// kept. A width added here needs a matching step in receiptColumns.
const QList<int>& paperWidths() {
    static const QList<int> widths{58, 76, 120, 241};
    return widths;
}

int receiptColumns(int paperWidthMm) {
    // Fonts of thermal and dot-matrix receipt printers: 32 characters on 58 mm, 42 on
    // 76 mm, and the same pitch on the wide rolls.
    if (paperWidthMm >= 241)
        return 132;
    if (paperWidthMm >= 120)
        return 66;
    if (paperWidthMm >= 76)
        return 42;
    return 32;
}

// Control characters count as one column, matching the blank that wrap prints for them. Two Latin
// letters followed by two Chinese characters come to 1 + 1 + 2 + 2 = 6.
int displayWidth(const QString& text) {
    int width = 0;
    for (const char32_t c : text.toUcs4())
        width += charWidth(c);
    return width;
}

QStringList purchaseReceipt(const GoodsReceipt& receipt, int columns) {
    return goodsReceipt(receipt, u"增加积分"_s, u"本次小计："_s, u"增加积分："_s, u"储值支付："_s,
                        columns);
}

QStringList returnReceipt(const GoodsReceipt& receipt, int columns) {
    return goodsReceipt(receipt, u"退货减积分"_s, u"本次退货："_s, u"减少积分："_s, u"退回储值："_s,
                        columns);
}

QStringList redemptionReceipt(const RedemptionReceipt& r, int columns) {
    columns = fitColumns(columns);
    QStringList out = opening(r.head, u"兑换积分"_s, columns);
    out << rule(columns);
    // Cash prints a single line; gifts print a table with its own closing rule. The points lines
    // below are common to both.
    if (r.cash) {
        out << labelled(u"兑换现金："_s, r.cashAmount.fixedText(), columns);
    } else {
        QList<std::pair<QString, QString>> items;
        for (const ReceiptGift& g : r.gifts) {
            // The unit joins the name in brackets and wraps with it, which leaves the value column
            // to the bare quantity.
            const QString name = g.unit.isEmpty() ? g.name : g.name + u'(' + g.unit + u')';
            items.append({name, g.quantity.text()});
        }
        out << u"兑换礼品情况如下："_s << itemList(u"礼品名称"_s, u"数量"_s, items, columns);
        out << rule(columns);
    }
    out << labelled(u"减少积分："_s, r.points.text(), columns)
        << labelled(u"现有积分："_s, r.total.text(), columns);
    out << closing(r.head, columns);
    return out;
}

QStringList rechargeReceipt(const ReceiptHead& head, const wallet::Posting& p, int columns) {
    columns = fitColumns(columns);
    QStringList out = opening(head, u"会员充值"_s, columns);
    out << rule(columns) << labelled(u"充值金额："_s, p.amount.fixedText(), columns)
        << labelled(u"赠送金额："_s, p.bonusChange.fixedText(), columns);
    // A recharge that names no payment way prints no line for it.
    if (!p.payment.isEmpty())
        out << labelled(u"支付方式："_s, p.payment, columns);
    out << rule(columns) << balancesAfter(p, columns);
    out << closing(head, columns);
    return out;
}

QStringList balancePaymentReceipt(const ReceiptHead& head, const wallet::Posting& p, int columns) {
    columns = fitColumns(columns);
    // Serves each stored-value posting that is not a recharge. Only a payment has the fixed
    // wording; the other kinds take their title from kindText and show signed changes.
    const bool payment = p.kind == wallet::Kind::Payment;
    QStringList out =
        opening(head, payment ? u"储值消费"_s : u"储值"_s + wallet::kindText(p.kind), columns);
    out << rule(columns);
    if (payment) {
        // A payment's changes are negative on the posting because they lower the balance, so they
        // are negated for print: -80 principal and -20 bonus show as 80 and 20 paid.
        out << labelled(u"消费金额："_s, p.amount.fixedText(), columns)
            << labelled(u"本金支付："_s, (-p.principalChange).fixedText(), columns)
            << labelled(u"赠送支付："_s, (-p.bonusChange).fixedText(), columns);
    } else {
        // A posting with a zero amount shows only its principal and bonus changes.
        if (!p.amount.isZero())
            out << labelled(u"金额："_s, p.amount.fixedText(), columns);
        out << labelled(u"本金变动："_s, withSign(p.principalChange), columns)
            << labelled(u"赠送变动："_s, withSign(p.bonusChange), columns);
    }
    out << rule(columns) << balancesAfter(p, columns);
    out << closing(head, columns);
    return out;
}

QStringList countUseReceipt(const ReceiptHead& head, const wallet::CountPosting& p, int columns) {
    columns = fitColumns(columns);
    QStringList out = opening(head, u"计次卡消费"_s, columns);
    out << rule(columns) << labelled(u"计次卡："_s, p.plan, columns)
        << labelled(u"项目："_s, p.item, columns)
        << labelled(u"本次使用："_s, QString::number(-p.usesChange) + u"次"_s, columns)
        << labelled(u"剩余次数："_s, QString::number(p.usesLeft) + u"次"_s, columns);
    out << closing(head, columns);
    return out;
}

// Shop name and footer stay empty here, as the posting does not hold them; they can be set
// afterwards through Receipt::head().
ReceiptHead receiptHead(const wallet::Posting& posting, const QString& operatorName) {
    ReceiptHead head;
    head.operatorName = operatorName;
    head.at = posting.at;
    head.document = posting.document;
    head.card = posting.card;
    head.memberName = posting.memberName;
    return head;
}

ReceiptHead receiptHead(const wallet::CountPosting& posting, const QString& operatorName) {
    ReceiptHead head;
    head.operatorName = operatorName;
    head.at = posting.at;
    head.document = posting.document;
    head.card = posting.card;
    head.memberName = posting.memberName;
    return head;
}

ReceiptHead& Receipt::head() {
    // as_const selects the const overload; without it this method would call itself without end.
    // Casting the const away again is valid because this object is not const here.
    return const_cast<ReceiptHead&>(std::as_const(*this).head());
}

const ReceiptHead& Receipt::head() const {
    // Must name the same head that the builder chosen in receiptLines prints, or a shop name set
    // through head() would not reach the paper. With no default, a compiler can warn when a new
    // kind is missing.
    switch (kind) {
    case ReceiptKind::Purchase:
    case ReceiptKind::Return:
        return goods.head;
    case ReceiptKind::Redemption:
        return redemption.head;
    case ReceiptKind::Recharge:
    case ReceiptKind::BalancePayment:
    case ReceiptKind::CountUse:
        break;
    }
    return walletHead;
}

Receipt storedValueReceipt(const wallet::Posting& posting, const QString& operatorName) {
    Receipt receipt;
    // Every kind other than a recharge becomes a BalancePayment; balancePaymentReceipt then tells
    // them apart by posting.kind, so the whole posting is kept.
    receipt.kind = posting.kind == wallet::Kind::Recharge ? ReceiptKind::Recharge
                                                          : ReceiptKind::BalancePayment;
    receipt.walletHead = receiptHead(posting, operatorName);
    receipt.posting = posting;
    return receipt;
}

Receipt countCardReceipt(const wallet::CountPosting& posting, const QString& operatorName) {
    Receipt receipt;
    receipt.kind = ReceiptKind::CountUse;
    receipt.walletHead = receiptHead(posting, operatorName);
    receipt.countPosting = posting;
    return receipt;
}

QStringList receiptLines(const Receipt& receipt, int columns) {
    switch (receipt.kind) {
    case ReceiptKind::Purchase:
        return purchaseReceipt(receipt.goods, columns);
    case ReceiptKind::Return:
        return returnReceipt(receipt.goods, columns);
    case ReceiptKind::Recharge:
        return rechargeReceipt(receipt.walletHead, receipt.posting, columns);
    case ReceiptKind::BalancePayment:
        return balancePaymentReceipt(receipt.walletHead, receipt.posting, columns);
    case ReceiptKind::CountUse:
        return countUseReceipt(receipt.walletHead, receipt.countPosting, columns);
    // Leaves the switch for the return below it, which gives the function a result on every path.
    case ReceiptKind::Redemption:
        break;
    }
    return redemptionReceipt(receipt.redemption, columns);
}

QString receiptTitle(const Receipt& receipt) {
    QString kind;
    // These texts repeat the headings printed by the builders; change both together so that title
    // and paper agree.
    switch (receipt.kind) {
    case ReceiptKind::Purchase:
        kind = u"增加积分"_s;
        break;
    case ReceiptKind::Return:
        kind = u"退货减积分"_s;
        break;
    case ReceiptKind::Redemption:
        kind = u"兑换积分"_s;
        break;
    case ReceiptKind::Recharge:
        kind = u"会员充值"_s;
        break;
    case ReceiptKind::BalancePayment:
        kind = receipt.posting.kind == wallet::Kind::Payment
                   ? u"储值消费"_s
                   : u"储值"_s + wallet::kindText(receipt.posting.kind);
        break;
    case ReceiptKind::CountUse:
        kind = u"计次卡消费"_s;
        break;
    }
    // head() finds the number wherever this kind keeps it. With a document the title reads like
    // 增加积分 0000000123, without one just the kind.
    const QString& document = receipt.head().document;
    return document.isEmpty() ? kind : kind + u' ' + document;
}

QStringList testReceipt() {
    // Fixed lines that do not go through wrap. The third is exactly 32 columns wide, 15 wide
    // characters and two digits, so it fills a 58 mm line and shows whether the full width prints.
    return {u"欢迎光临"_s, u"会员积分管理系统"_s, u"恭喜您，58毫米宽度打印是正常的！"_s,
            u"谢谢惠顾"_s};
}

} // namespace counter
