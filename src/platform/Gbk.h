// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

// Texts in GBK (code page 936), as the phone's SMS modem app reads and writes them. Qt's
// codecs on Linux; Windows's own code page 936 there, whose Qt has no GBK codec.

// `text` in GBK; nullopt when it holds a character GBK cannot carry (nothing is replaced by
// a look-alike).
std::optional<QByteArray> toGbk(const QString& text);
// `text` in GBK with '?' for each character GBK cannot carry.
QByteArray toGbkReplacing(const QString& text);
// The text of GBK bytes; a byte sequence that is no GBK character reads as U+FFFD.
QString fromGbk(const QByteArray& bytes);

} // namespace platform
