#include "messaging/ui/Entry.h"

#include "platform/Prompt.h"

namespace messaging {

// Until the message window exists nothing can be connected.
void openMessageWindow(const auth::AppContext&, const QStringList&) {}

bool sendNotice(const QString&, const QString&) {
    platform::say(QStringLiteral("请连接短信猫!"));
    return false;
}

void extractMobiles(const auth::AppContext&, const QList<qint64>&) {}

} // namespace messaging
