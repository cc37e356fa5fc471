// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/IniFile.h"

#include "platform/NativeFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>

namespace platform {

namespace {

QString fullKey(const QString& section, const QString& key) {
    return section + QLatin1Char('/') + key;
}

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

QString hex(char16_t c, int width) {
    return QStringLiteral("%1").arg(uint(c), width, 16, QLatin1Char('0')).toUpper();
}

// A section or key name as the settings reader expects it: letters, digits and "_-."
// as they are, '/' as '\', anything else as %XX or %UXXXX.
QString escapedName(const QString& name) {
    QString out;
    for (const QChar qc : name) {
        const char16_t c = qc.unicode();
        if (c == u'/')
            out += QLatin1Char('\\');
        else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                 c == u'_' || c == u'-' || c == u'.')
            out += qc;
        else if (c <= 0xFF)
            out += QLatin1Char('%') + hex(c, 2);
        else
            out += QStringLiteral("%U") + hex(c, 4);
    }
    return out;
}

bool sameName(const QString& inFile, const QString& name) {
    return inFile == name || inFile == escapedName(name);
}

// Quoted when it holds a comma, semicolon, '=' or '#' or starts or ends with a blank, so
// the reader keeps those. A value that starts with '@' gets a second one: the reader takes
// "@..." for a typed value.
QString escapedValue(const QString& value) {
    QString out;
    if (value.startsWith(QLatin1Char('@')))
        out += QLatin1Char('@');
    bool afterHexEscape = false; // "\x.." reads on while hex digits follow
    for (const QChar qc : value) {
        const char16_t c = qc.unicode();
        if (afterHexEscape && isHexDigit(c)) {
            out += QStringLiteral("\\x") + hex(c, 2);
            continue;
        }
        afterHexEscape = false;
        switch (c) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            // The reader drops a byte-order mark that begins the text it decodes.
            if (c < 0x20 || c == 0x7F || c == 0xFEFF) {
                out += QStringLiteral("\\x") + hex(c, c > 0xFF ? 4 : 2);
                afterHexEscape = true;
            } else {
                out += qc;
            }
        }
    }
    static const QRegularExpression needsQuotes(QStringLiteral("[,;=#]|^ | $"));
    if (value.contains(needsQuotes))
        return QLatin1Char('"') + out + QLatin1Char('"');
    return out;
}

// An odd number of backslashes at the end of a line joins the next line to it.
bool continues(QByteArray line) {
    if (line.endsWith('\r'))
        line.chop(1);
    qsizetype n = 0;
    while (n < line.size() && line.at(line.size() - 1 - n) == '\\')
        ++n;
    return n % 2 == 1;
}

// `text` with the key's line in the section replaced or added; every other byte kept.
QByteArray withValue(const QByteArray& text, const QString& section, const QString& key,
                     const QByteArray& newLine) {
    const QByteArray eol = text.contains("\r\n")                        ? QByteArray("\r\n")
                           : text.contains('\n') || text.contains('\r') ? QByteArray("\n")
                                                                        : QByteArray("\r\n");
    const QByteArray cr = eol == "\r\n" ? QByteArray("\r") : QByteArray();
    if (text.isEmpty())
        return '[' + escapedName(section).toUtf8() + ']' + eol + newLine + eol;

    QList<QByteArray> lines = text.split('\n');
    bool inSection = false;
    qsizetype last = -1; // the section's last line that is not blank
    bool replaced = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray raw = lines.at(i);
        if (i == 0 && raw.startsWith("\xEF\xBB\xBF"))
            raw.remove(0, 3);
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            inSection = sameName(line.mid(1, line.size() - 2).trimmed(), section);
            if (inSection)
                last = i;
            continue;
        }
        if (!inSection || line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        last = i;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || !sameName(line.left(eq).trimmed(), key))
            continue;
        const bool keepCr = lines.at(i).endsWith('\r');
        while (continues(lines.at(i)) && i + 1 < lines.size())
            lines.removeAt(i + 1);
        lines[i] = newLine + (keepCr ? QByteArray("\r") : QByteArray());
        replaced = true;
    }
    if (replaced)
        return lines.join('\n');
    if (last >= 0) {
        lines.insert(last + 1, newLine + cr);
        return lines.join('\n');
    }
    QByteArray out = text;
    if (!out.endsWith('\n'))
        out += eol;
    return out + eol + '[' + escapedName(section).toUtf8() + ']' + eol + newLine + eol;
}

// The settings reader keeps what it read and reads a file again only when its size or
// modification time changed: each new version must be later than the one it replaces.
void keepModificationTimeRising(QSaveFile& file, const QString& path) {
    const QFileInfo old(path);
    if (!old.exists())
        return;
    const QDateTime previous = old.lastModified();
    if (file.fileTime(QFileDevice::FileModificationTime) <= previous)
        file.setFileTime(previous.addMSecs(1), QFileDevice::FileModificationTime);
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

QByteArray IniFile::line(const QString& key, const QString& value) {
    return (escapedName(key) + QLatin1Char('=') + escapedValue(value)).toUtf8();
}

bool IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    QByteArray old;
    const bool existed = QFileInfo::exists(path_);
    if (existed) {
        QFile in(path_);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        old = in.readAll();
        if (in.error() != QFileDevice::NoError)
            return false;
    }
    const QByteArray text = withValue(old, section, key, line(key, value));

    // A new file next to the old one, renamed over it once it is complete and on the disk.
    // It takes the old file's permissions; a first file is its owner's alone.
    QSaveFile out(path_);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (!existed && !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    if (out.write(text) != text.size() || !out.flush()) {
        out.cancelWriting();
        return false;
    }
    keepModificationTimeRising(out, path_);
    if (!flushToDisk(out)) {
        out.cancelWriting();
        return false;
    }
    if (!out.commit())
        return false;
    syncFolder(path_);
    return true;
}

QString IniFile::notSavedMessage() const {
    return QStringLiteral(
               "设置未能保存：无法写入文件 %1 。\r\n请检查该文件及其所在文件夹是否可以写入。")
        .arg(QDir::toNativeSeparators(QFileInfo(path_).absoluteFilePath()));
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
