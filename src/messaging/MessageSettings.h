// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace messaging {

// What the message window leaves behind for the next time.
struct MessageState {
    QString mobiles; // the recipients, one per line
    QString text;
    QString log;
};

// The [sms] section of Config.ini: the phone's address of the last successful connection,
// the last recipients, text and log, and where the phone app can be obtained. Line breaks
// are kept: what setLast() stores, last() gives back line for line.
class MessageSettings {
public:
    explicit MessageSettings(QString configPath);

    QString phone() const;
    // The setters answer false when the file could not be written (notSavedMessage()).
    bool setPhone(const QString& address);

    // False when no state was ever stored.
    bool hasLast() const;
    MessageState last() const;
    bool setLast(const MessageState& state);
    QString notSavedMessage() const;

    // Key "app": the web page of the phone app; empty when not set.
    QString appAddress() const;

private:
    QString path_;
};

} // namespace messaging
