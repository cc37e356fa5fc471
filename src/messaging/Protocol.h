// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace messaging {

// The datagrams exchanged with the SMS modem app on the phone. Texts travel in the GBK code
// page, one request or answer per datagram, without terminator.
//
//   us    -> phone  "我要发短信&"                      connection request
//   phone -> us     "好的"                             connection accepted
//   us    -> phone  "发短信&" + number + "?u=" + text  send `text` to `number`
//   phone -> us     anything else                      report on a message sent

// Our end: every local IPv4 address, this port.
inline constexpr quint16 kLocalPort = 19730;
// The port the phone app listens on.
inline constexpr quint16 kPhonePort = 19731;

// The texts as they travel, before encoding.
QString connectRequestText(); // "我要发短信&"
QString acceptedText();       // "好的"
QString sendPrefix();         // "发短信&"
QString textMark();           // "?u="
// What our phone stand-in sends back after each message: "发送成功&" + number.
QString reportText(const QString& mobile);

// `text` in GBK; nullopt when it holds a character GBK cannot carry.
std::optional<QByteArray> toGbk(const QString& text);
QString fromGbk(const QByteArray& bytes);
// The first character of `text` that GBK cannot carry; empty when there is none.
QString firstUnsendable(const QString& text);

QByteArray connectRequest();
// The request to send `text` to `mobile`, or the message that says why it cannot go: the
// number holds "?u=" (the phone could not tell number from text) or either holds a
// character GBK cannot carry.
store::Fetched<QByteArray> sendRequest(const QString& mobile, const QString& text);

// A datagram from the phone. Whitespace around "好的" is forgiven; everything else is a
// report.
struct PhoneDatagram {
    enum class Kind { Accepted, Report };
    Kind kind = Kind::Report;
    QString text; // decoded
};
PhoneDatagram readPhoneDatagram(const QByteArray& datagram);

// A datagram from us, as the phone reads it.
struct Request {
    enum class Kind { Connect, Send, Unknown };
    Kind kind = Kind::Unknown;
    QString mobile; // Send: up to the first "?u="
    QString text;   // Send: everything after the first "?u=", unchanged
};
Request readRequest(const QByteArray& datagram);

} // namespace messaging
