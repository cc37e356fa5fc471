// SPDX-License-Identifier: GPL-3.0-or-later
// Datagrams from the phone and requests as the phone reads them, from any bytes; and every
// request we would send reads back as its number and text.
#include "messaging/Protocol.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray datagram(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)messaging::readPhoneDatagram(datagram);
    (void)messaging::readRequest(datagram);

    // Number and text, split at the first zero byte.
    const qsizetype zero = datagram.indexOf('\0');
    if (zero < 0)
        return 0;
    const QString mobile = QString::fromUtf8(datagram.left(zero));
    const QString text = QString::fromUtf8(datagram.mid(zero + 1));
    const store::Fetched<QByteArray> request = messaging::sendRequest(mobile, text);
    if (!request)
        return 0;
    const messaging::Request read = messaging::readRequest(*request);
    if (read.kind != messaging::Request::Kind::Send || read.mobile != mobile || read.text != text)
        std::abort();
    return 0;
}
