// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Money.h"
#include "wallet/CountCards.h"
#include "wallet/StoredValue.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace counter {

// The paper widths a receipt printer may be set to, in millimetres.
const QList<int>& paperWidths();
// Characters per line on paper of that width (a Chinese character takes two). Widths
// between the known ones get the columns of the next narrower one; 58 mm at the least.
int receiptColumns(int paperWidthMm);

// Columns a text takes on a thermal printer: wide (Chinese, full-width) characters two,
// every other character one.
int displayWidth(const QString& text);

// What every receipt carries besides its own lines.
struct ReceiptHead {
    QString shopName;     // first line
    QString footer;       // closing line(s), xpw
    QString operatorName; // "经手人："
    QDateTime at;         // time of the transaction
    QString document;     // document number, when there is one
    QString card;
    QString memberName;
};

struct ReceiptGoods {
    QString name;
    store::Money amount;
};

// What a purchase paid by stored value took from the balance, or what a return gave back
// to it.
struct ReceiptBalance {
    store::Money paid;      // taken or given back, without sign
    store::Money principal; // of it principal, without sign
    store::Money bonus;     // of it bonus, without sign
    store::Money after;     // the balance (principal and bonus) after saving
};

// A purchase (title "增加积分") or a return (title "退货减积分").
struct GoodsReceipt {
    ReceiptHead head;
    store::Money historyTotal; // of the card panel, before this transaction
    qint64 visits = 0;
    QList<ReceiptGoods> goods;
    store::Money amount;                     // this purchase or return
    store::Money points;                     // added or taken back, without sign
    store::Money total;                      // points after saving
    std::optional<ReceiptBalance> balance{}; // paid by or given back to stored value
};

struct ReceiptGift {
    QString name;
    QString unit;
    store::Money quantity;
};

// A redemption for gifts or for cash.
struct RedemptionReceipt {
    ReceiptHead head;
    bool cash = false;
    QList<ReceiptGift> gifts; // gift redemption
    store::Money cashAmount;  // cash redemption
    store::Money points;      // redeemed, without sign
    store::Money total;       // points after saving
};

// The receipts as lines of at most `columns` columns; amounts stand right-aligned.
QStringList purchaseReceipt(const GoodsReceipt& receipt, int columns);
QStringList returnReceipt(const GoodsReceipt& receipt, int columns);
QStringList redemptionReceipt(const RedemptionReceipt& receipt, int columns);

// The receipts of stored value and count cards, from the ledger row their save wrote:
// a recharge ("会员充值"), a payment by balance ("储值消费"; other kinds of rows print in
// the same layout under their own title) and one use of a count card ("计次卡消费").
QStringList rechargeReceipt(const ReceiptHead& head, const wallet::Posting& posting, int columns);
QStringList balancePaymentReceipt(const ReceiptHead& head, const wallet::Posting& posting,
                                  int columns);
QStringList countUseReceipt(const ReceiptHead& head, const wallet::CountPosting& posting,
                            int columns);
// The head of such a receipt: the posting's time, document, card and member.
ReceiptHead receiptHead(const wallet::Posting& posting, const QString& operatorName);
ReceiptHead receiptHead(const wallet::CountPosting& posting, const QString& operatorName);

enum class ReceiptKind { Purchase, Return, Redemption, Recharge, BalancePayment, CountUse };

// The receipt of one saved transaction, ready to print: its kind and the values of that
// kind's layout.
struct Receipt {
    ReceiptKind kind = ReceiptKind::Purchase;
    GoodsReceipt goods;                  // purchase, return
    RedemptionReceipt redemption;        // redemption
    ReceiptHead walletHead{};            // recharge, balance payment, count-card use
    wallet::Posting posting{};           // recharge, balance payment
    wallet::CountPosting countPosting{}; // count-card use

    ReceiptHead& head();
    const ReceiptHead& head() const;
};

// The receipt of a stored-value posting (a recharge prints as such, every other kind in
// the payment layout) or of a count-card use, ready for printSavedReceipt().
Receipt storedValueReceipt(const wallet::Posting& posting, const QString& operatorName);
Receipt countCardReceipt(const wallet::CountPosting& posting, const QString& operatorName);

// The lines of the receipt in the layout of its kind.
QStringList receiptLines(const Receipt& receipt, int columns);
// The title of its print job: the kind and the document number ("增加积分 0000000012"), so
// that a printer that files its jobs by title (a PDF printer) keeps every receipt.
QString receiptTitle(const Receipt& receipt);
// The four fixed lines of the settings window's test print.
QStringList testReceipt();

} // namespace counter
