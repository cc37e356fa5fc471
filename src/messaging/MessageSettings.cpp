// SPDX-License-Identifier: GPL-3.0-or-later
#include "messaging/MessageSettings.h"

#include "platform/IniFile.h"

using namespace Qt::Literals::StringLiterals;

namespace messaging {

namespace {
const QString kSection = u"sms"_s;
const QString kPhone = u"ip"_s;
const QString kMobiles = u"hm"_s;
const QString kText = u"nr"_s;
const QString kLog = u"ts"_s;
const QString kApp = u"app"_s;
} // namespace

MessageSettings::MessageSettings(QString configPath) : path_(std::move(configPath)) {}

QString MessageSettings::phone() const {
    return platform::IniFile(path_).value(kSection, kPhone).trimmed();
}

bool MessageSettings::setPhone(const QString& address) {
    return platform::IniFile(path_).setValue(kSection, kPhone, address);
}

QString MessageSettings::notSavedMessage() const {
    return platform::IniFile(path_).notSavedMessage();
}

bool MessageSettings::hasLast() const {
    const platform::IniFile ini(path_);
    return ini.contains(kSection, kMobiles) || ini.contains(kSection, kText) ||
           ini.contains(kSection, kLog);
}

MessageState MessageSettings::last() const {
    const platform::IniFile ini(path_);
    return {ini.value(kSection, kMobiles), ini.value(kSection, kText), ini.value(kSection, kLog)};
}

bool MessageSettings::setLast(const MessageState& state) {
    // The file keeps each value on one line: line breaks are written as escapes and read
    // back as line breaks.
    platform::IniFile ini(path_);
    // Each value is tried even after a failure: what can be kept is kept.
    bool saved = ini.setValue(kSection, kMobiles, state.mobiles);
    saved = ini.setValue(kSection, kText, state.text) && saved;
    saved = ini.setValue(kSection, kLog, state.log) && saved;
    return saved;
}

QString MessageSettings::appAddress() const {
    return platform::IniFile(path_).value(kSection, kApp).trimmed();
}

} // namespace messaging
