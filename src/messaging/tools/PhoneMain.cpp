// SPDX-License-Identifier: GPL-3.0-or-later
// hyjf-phone: a stand-in for the SMS modem app on the phone. It answers the connection
// request with "好的", reports every message and prints each datagram it handles. It sends
// no text message.
//
//   hyjf-phone [--bind ADDRESS] [--port PORT] [--silent]

#include "messaging/PhoneStandIn.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"hyjf-phone"_s);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Stand-in for the SMS modem app: answers and reports, "
                                     "sends no text message."_s);
    parser.addHelpOption();
    const QCommandLineOption bindOption(u"bind"_s, u"Local address to listen on."_s, u"address"_s,
                                        u"0.0.0.0"_s);
    const QCommandLineOption portOption(u"port"_s, u"UDP port to listen on."_s, u"port"_s,
                                        QString::number(messaging::kPhonePort));
    const QCommandLineOption silentOption(u"silent"_s,
                                          u"Record requests without answering or reporting."_s);
    parser.addOptions({bindOption, portOption, silentOption});
    // Ends the program itself after --help or an unknown option, so the code below sees only
    // options that parsed.
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    // Takes a numeric address only; a host name is not resolved and leaves the address null.
    const QHostAddress address(parser.value(bindOption));
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The upper limit keeps the cast to quint16 from wrapping: 65536 would become 0. Port 0, which
    // listen would take as any free port, is refused here.
    if (address.isNull() || !portOk || port == 0 || port > 65535) {
        err << "hyjf-phone: bad address or port\n";
        return 2;
    }
    messaging::PhoneStandIn phone;
    if (parser.isSet(silentOption)) {
        phone.setAnswering(false);
        phone.setReporting(false);
    }
    if (!phone.listen(address, quint16(port))) {
        err << "hyjf-phone: cannot listen on " << address.toString() << ':' << port << '\n';
        return 1;
    }
    // Qt::endl also flushes, so the line appears at once even when the output goes to a pipe.
    out << "hyjf-phone listening on " << address.toString() << ':' << port << Qt::endl;
    // Connecting after the bind loses nothing: datagrams are read only once the event loop runs in
    // exec.
    QObject::connect(&phone, &messaging::PhoneStandIn::handled, &app,
                     [&](const QByteArray& datagram, const QHostAddress& from, quint16 fromPort,
                         const QString& reply) {
                         // The size counts encoded bytes, not characters: "我要发短信&" is 6 characters
                         // but 5 * 2 + 1 = 11 bytes.
                         out << from.toString() << ':' << fromPort << " -> \""
                             << messaging::fromGbk(datagram) << "\" (" << datagram.size()
                             << " bytes GBK: " << datagram.toHex(' ') << ')';
                         if (!reply.isEmpty())
                             out << "\n    <- \"" << reply << '"';
                         out << Qt::endl;
                     });
    return app.exec();
}
