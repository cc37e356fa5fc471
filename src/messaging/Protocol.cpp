// SPDX-License-Identifier: GPL-3.0-or-later
#include "messaging/Protocol.h"

#include "platform/Gbk.h"

#include <QList>

using namespace Qt::Literals::StringLiterals;

namespace messaging {

// Builds and reads the datagrams of both ends, with the fixed texts defined once for writer and
// reader alike. Requests are checked character by character before they are encoded, so a refusal
// can name the offending one. The readers decode first and then compare text.
QString connectRequestText() {
    return u"我要发短信&"_s;
}

QString acceptedText() {
    return u"好的"_s;
}

QString sendPrefix() {
    return u"发短信&"_s;
}

QString textMark() {
    return u"?u="_s;
}

QString reportText(const QString& mobile) {
    return u"发送成功&"_s + mobile;
}

std::optional<QByteArray> toGbk(const QString& text) {
    return platform::toGbk(text);
}

QString fromGbk(const QByteArray& bytes) {
    return platform::fromGbk(bytes);
}

// Goes by code points, not QChars, so a character stored as a surrogate pair is tested and
// returned whole.
QString firstUnsendable(const QString& text) {
    const QList<uint> codePoints = text.toUcs4();
    for (const uint codePoint : codePoints) {
        const char32_t c[] = {char32_t(codePoint)};
        const QString one = QString::fromUcs4(c, 1);
        if (!toGbk(one))
            return one;
    }
    return {};
}

QByteArray connectRequest() {
    return *toGbk(connectRequestText());
}

store::Fetched<QByteArray> sendRequest(const QString& mobile, const QString& text) {
    using F = store::Fetched<QByteArray>;
    if (mobile.contains(textMark()))
        return F::failure(u"手机号码“%1”不正确，不能发送!"_s.arg(mobile));
    if (const QString bad = firstUnsendable(mobile); !bad.isEmpty())
        return F::failure(u"手机号码“%1”含有短信猫不能发送的字符“%2”!"_s.arg(mobile, bad));
    if (const QString bad = firstUnsendable(text); !bad.isEmpty())
        return F::failure(
            u"短信内容含有短信猫不能发送的字符“%1”，请删除或改用其他文字后再发送。"_s.arg(bad));
    // Both parts passed the check above and the fixed texts are within GBK, so the optional holds
    // a value.
    return *toGbk(sendPrefix() + mobile + textMark() + text);
}

PhoneDatagram readPhoneDatagram(const QByteArray& datagram) {
    PhoneDatagram read;
    read.text = fromGbk(datagram);
    if (read.text.trimmed() == acceptedText())
        read.kind = PhoneDatagram::Kind::Accepted;
    return read;
}

Request readRequest(const QByteArray& datagram) {
    Request read;
    const QString text = fromGbk(datagram);
    // Must match exactly; unlike the phone's answer, the request is not trimmed.
    if (text == connectRequestText()) {
        read.kind = Request::Kind::Connect;
        return read;
    }
    if (!text.startsWith(sendPrefix()))
        return read;
    // The search starts behind the prefix. In "发短信&138?u=hi" the prefix takes 4 characters and the
    // mark is at 7, so the number is mid(4, 3) = "138" and the text starts at 7 + 3 = 10: "hi".
    const qsizetype mark = text.indexOf(textMark(), sendPrefix().size());
    if (mark < 0)
        return read;
    read.kind = Request::Kind::Send;
    read.mobile = text.mid(sendPrefix().size(), mark - sendPrefix().size());
    read.text = text.mid(mark + textMark().size());
    return read;
}

} // namespace messaging
