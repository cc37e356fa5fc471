#pragma once

#include <QString>

namespace platform {

// A sectioned name-and-value settings file (Config.ini, dc.dat). Each call opens the
// file, reads or writes one value and closes it again.
class IniFile {
public:
    explicit IniFile(QString path);

    QString value(const QString& section, const QString& key,
                  const QString& fallback = QString()) const;
    bool contains(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    const QString& path() const { return path_; }

private:
    QString path_;
};

} // namespace platform
