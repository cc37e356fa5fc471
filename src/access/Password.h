// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace auth {

// Stored form of operator passwords (czygl.mm and czygl.qrmm): an Argon2id hash string
// ("$argon2id$…") for a non-empty password, the empty text for an empty one, so that an
// operator without a password stays recognisable. Nothing when hashing could not run (out
// of memory): the caller must then store nothing.
std::optional<QString> hashPassword(const QString& plain);

// A password and its confirmation as entered together, both in the stored form (each with
// its own salt): czygl.mm and czygl.qrmm. Nothing when hashing could not run.
struct StoredPasswords {
    QString mm;
    QString qrmm;
};
std::optional<StoredPasswords> hashPasswords(const QString& password, const QString& confirmation);

// True when `typed` is the password whose stored form is `stored`. Empty stored form: only
// an empty typed password fits. A stored text that is not a hash (an old database kept
// passwords as they were typed) is compared as text, in constant time.
bool verifyPassword(const QString& stored, const QString& typed);

// True when `stored` is a hash made by hashPassword().
bool isPasswordHash(const QString& stored);

} // namespace auth
