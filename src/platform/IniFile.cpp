#include "platform/IniFile.h"

#include <QSettings>

namespace platform {

namespace {
QString fullKey(const QString& section, const QString& key) {
    return section + QLatin1Char('/') + key;
}
} // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QString IniFile::value(const QString& section, const QString& key, const QString& fallback) const {
    QSettings s(path_, QSettings::IniFormat);
    return s.value(fullKey(section, key), fallback).toString();
}

bool IniFile::contains(const QString& section, const QString& key) const {
    QSettings s(path_, QSettings::IniFormat);
    return s.contains(fullKey(section, key));
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    QSettings s(path_, QSettings::IniFormat);
    s.setValue(fullKey(section, key), value);
    s.sync();
}

} // namespace platform
