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

void MessageSettings::setPhone(const QString& address) {
    platform::IniFile(path_).setValue(kSection, kPhone, address);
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

void MessageSettings::setLast(const MessageState& state) {
    // The file keeps each value on one line: line breaks are written as escapes and read
    // back as line breaks.
    platform::IniFile ini(path_);
    ini.setValue(kSection, kMobiles, state.mobiles);
    ini.setValue(kSection, kText, state.text);
    ini.setValue(kSection, kLog, state.log);
}

QString MessageSettings::appAddress() const {
    return platform::IniFile(path_).value(kSection, kApp).trimmed();
}

} // namespace messaging
