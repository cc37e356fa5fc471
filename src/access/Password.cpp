// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/Password.h"

#include <QByteArray>

#include <sodium.h>

namespace auth {

namespace {

// Turns typed operator passwords into Argon2id strings with libsodium and checks typed text
// against the stored form. hashPasswords() runs hashPassword() once for each of the two fields.
// verifyPassword() chooses its path by the stored text: empty, a hash that isPasswordHash()
// recognises, or plain text that goes to sameText(). Non-empty text needs sodiumReady() first,
// which initialises the library once through a static; if that failed, hashing gives nothing and
// verifying gives false.
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Holds the UTF-8 bytes of a secret and wipes them when done.
class SecretBytes {
public:
    explicit SecretBytes(const QString& text) : bytes_(text.toUtf8()) {}
    ~SecretBytes() {
        if (!bytes_.isEmpty())
            sodium_memzero(bytes_.data(), static_cast<size_t>(bytes_.size()));
    }
    // No copies: a copied QByteArray shares its buffer, and the non-const data() in the destructor
    // would then detach and wipe only a fresh duplicate.
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    const char* data() const { return bytes_.constData(); }
    // Counts bytes, not characters: "密码" gives 6.
    unsigned long long size() const { return static_cast<unsigned long long>(bytes_.size()); }
    const unsigned char* bytes() const {
        return reinterpret_cast<const unsigned char*>(bytes_.constData());
    }

private:
    QByteArray bytes_;
};

// Equal-length digests of both texts compared with sodium_memcmp, so neither the content
// nor the length of the stored text shows in the time taken.
bool sameText(const QString& a, const QString& b) {
    const SecretBytes left(a);
    const SecretBytes right(b);
    unsigned char da[crypto_generichash_BYTES];
    unsigned char db[crypto_generichash_BYTES];
    crypto_generichash(da, sizeof da, left.bytes(), left.size(), nullptr, 0);
    crypto_generichash(db, sizeof db, right.bytes(), right.size(), nullptr, 0);
    const bool same = sodium_memcmp(da, db, sizeof da) == 0;
    sodium_memzero(da, sizeof da);
    sodium_memzero(db, sizeof db);
    return same;
}

} // namespace

bool isPasswordHash(const QString& stored) {
    return stored.startsWith(QLatin1StringView(crypto_pwhash_argon2id_STRPREFIX)) ||
           stored.startsWith(QLatin1StringView(crypto_pwhash_argon2i_STRPREFIX));
}

std::optional<QString> hashPassword(const QString& plain) {
    if (plain.isEmpty())
        return QStringLiteral(""); // an empty, non-null text: binds as '' rather than NULL
    if (!sodiumReady())
        return std::nullopt;
    const SecretBytes secret(plain);
    // Receives a null-terminated ASCII string that also carries the salt and the cost settings, so
    // checking needs nothing else stored. Hashing the same password twice gives two different
    // strings.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::nullopt;
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& stored, const QString& typed) {
    if (stored.isEmpty())
        return typed.isEmpty();
    if (!sodiumReady())
        return false;
    // A hash cannot be matched by comparing texts, so the prefix decides which check runs.
    if (!isPasswordHash(stored))
        return sameText(stored, typed);
    const QByteArray hash = stored.toLatin1();
    const SecretBytes secret(typed);
    return crypto_pwhash_str_verify(hash.constData(), secret.data(), secret.size()) == 0;
}

std::optional<StoredPasswords> hashPasswords(const QString& password, const QString& confirmation) {
    auto mm = hashPassword(password);
    auto qrmm = hashPassword(confirmation);
    // Both or neither: one failed hash discards the other too.
    if (!mm || !qrmm)
        return std::nullopt;
    return StoredPasswords{std::move(*mm), std::move(*qrmm)};
}

} // namespace auth
