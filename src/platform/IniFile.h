// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace platform {

// A sectioned name-and-value settings file (Config.ini, dc.dat). Each call opens the
// file, reads or writes one value and closes it again.
//
// A write changes only the line of its own key (or adds it) and keeps every other byte:
// comments, the order of the lines, the line ends and hand-typed values such as the
// database password stay exactly as they were. It goes to a new file in the same folder,
// flushed to the disk and renamed over the old one, so a crash or a full disk leaves
// either the old or the new file, never a broken or empty one. A file this class creates
// is readable and writable by its owner only; an existing file keeps its permissions.
class IniFile {
public:
    explicit IniFile(QString path);

    QString value(const QString& section, const QString& key,
                  const QString& fallback = QString()) const;
    bool contains(const QString& section, const QString& key) const;
    // False when the file could not be written; it is then unchanged.
    bool setValue(const QString& section, const QString& key, const QString& value);
    // What the operator is told when setValue() failed: the setting is lost, and where.
    QString notSavedMessage() const;
    const QString& path() const { return path_; }

    // The value exactly as a person typed it into the file: the text after the first '='
    // of the key's line up to the line end, without surrounding blanks, read as UTF-8.
    // Commas, semicolons, quotes and further '=' are part of it. nullopt when the file,
    // the section or the key is missing. For secrets such as the database password.
    std::optional<QString> rawValue(const QString& section, const QString& key) const;

    // The text of one "key=value" line that value() reads back as `value`, with backslash
    // escapes for quotes, backslashes and control characters.
    static QByteArray line(const QString& key, const QString& value);

private:
    QString path_;
};

} // namespace platform
