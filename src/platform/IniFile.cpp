#include "platform/IniFile.h"

#include <QFile>
#include <QSettings>
#include <QStringList>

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
    // Made owner-only before QSettings writes it; its atomic save keeps the permissions
    // of the file it replaces.
    if (!QFile::exists(path_)) {
        QFile file(path_);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            file.close();
    }
    QSettings s(path_, QSettings::IniFormat);
    s.setValue(fullKey(section, key), value);
    s.sync();
}

std::optional<QString> IniFile::rawValue(const QString& section, const QString& key) const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    bool inSection = false;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed(); // also drops a trailing '\r'
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inSection = line.mid(1, line.size() - 2).trimmed() == section;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return std::nullopt;
}

} // namespace platform
