// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Gbk.h"

#ifdef _WIN32
#include "platform/WindowsApi.h"
#else
#include <QStringDecoder>
#include <QStringEncoder>
#endif

namespace platform {

#ifdef _WIN32

namespace {

constexpr UINT kGbk = 936;

const wchar_t* wide(const QString& text) {
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

// `text` in code page 936; `usedDefault` (when given) tells whether a character had no
// place there and became '?'.
QByteArray encode(const QString& text, BOOL* usedDefault) {
    if (text.isEmpty())
        return {};
    const int size = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide(text), int(text.size()),
                                         nullptr, 0, "?", usedDefault);
    if (size <= 0)
        return {};
    QByteArray bytes(size, Qt::Uninitialized);
    WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide(text), int(text.size()), bytes.data(),
                        size, "?", usedDefault);
    return bytes;
}

// The text of `size` bytes at `bytes`; nullopt when they are no GBK text.
std::optional<QString> decode(const char* bytes, int size) {
    const int length = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, bytes, size, nullptr, 0);
    if (length <= 0)
        return std::nullopt;
    QString text(length, Qt::Uninitialized);
    MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, bytes, size,
                        reinterpret_cast<wchar_t*>(text.data()), length);
    return text;
}

} // namespace

std::optional<QByteArray> toGbk(const QString& text) {
    BOOL usedDefault = FALSE;
    QByteArray bytes = encode(text, &usedDefault);
    if (usedDefault || (bytes.isEmpty() && !text.isEmpty()))
        return std::nullopt;
    return bytes;
}

QByteArray toGbkReplacing(const QString& text) {
    // Code page 936 has no character outside the basic plane: one '?' for each such
    // character, as for any other, not one for each half of its surrogate pair.
    QString single;
    single.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() &&
            text.at(i + 1).isLowSurrogate()) {
            single += QLatin1Char('?');
            ++i;
        } else {
            single += text.at(i);
        }
    }
    return encode(single, nullptr);
}

QString fromGbk(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return {};
    if (const std::optional<QString> whole = decode(bytes.constData(), int(bytes.size())))
        return *whole;
    // Character by character: a pair when the lead byte starts one, else the byte alone.
    QString text;
    for (qsizetype at = 0; at < bytes.size();) {
        const auto lead = uchar(bytes.at(at));
        if (lead < 0x80) {
            text += QChar(char16_t(lead));
            ++at;
            continue;
        }
        if (at + 1 < bytes.size()) {
            if (const std::optional<QString> pair = decode(bytes.constData() + at, 2)) {
                text += *pair;
                at += 2;
                continue;
            }
        }
        const std::optional<QString> one = decode(bytes.constData() + at, 1);
        text += one ? *one : QString(QChar(QChar::ReplacementCharacter));
        ++at;
    }
    return text;
}

#else

std::optional<QByteArray> toGbk(const QString& text) {
    QStringEncoder encoder("GBK");
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return bytes;
}

QByteArray toGbkReplacing(const QString& text) {
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

QString fromGbk(const QByteArray& bytes) {
    QStringDecoder decoder("GBK");
    return decoder.decode(bytes);
}

#endif

} // namespace platform
