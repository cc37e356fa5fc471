#pragma once

#include <QString>

#include <optional>

namespace platform {

// A sectioned name-and-value settings file (Config.ini, dc.dat). Each call opens the
// file, reads or writes one value and closes it again. A file this class creates is
// readable and writable by its owner only.
class IniFile {
public:
    explicit IniFile(QString path);

    QString value(const QString& section, const QString& key,
                  const QString& fallback = QString()) const;
    bool contains(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    const QString& path() const { return path_; }

    // The value exactly as a person typed it into the file: the text after the first '='
    // of the key's line up to the line end, without surrounding blanks, read as UTF-8.
    // Commas, semicolons, quotes and further '=' are part of it. nullopt when the file,
    // the section or the key is missing. For secrets such as the database password.
    std::optional<QString> rawValue(const QString& section, const QString& key) const;

private:
    QString path_;
};

} // namespace platform
