// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/ui/HelpKey.h"

#include "help/ui/HelpWindow.h"
#include "help/ui/Pages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace help {

namespace {

// Filters the key presses of the whole application and answers a plain F1 on a widget by opening
// the help page of that widget's window.
class HelpKey : public QObject {
public:
    explicit HelpKey(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        QPointer<QWidget> window = static_cast<QWidget*>(watched)->window();
        // The help window answers F1 itself.
        if (qobject_cast<HelpWindow*>(window) != nullptr)
            return false;
        // A held key sends repeats: they are swallowed by the return below but open no further
        // window.
        if (!key->isAutoRepeat())
            openHelp(window, pageForF1(window));
        return true;
    }
};

} // namespace

void installHelpKey(QApplication& app) {
    // The QPointer empties when the application deletes its child, so a second call is ignored
    // only while the filter lives.
    static QPointer<HelpKey> installed;
    if (installed)
        return;
    installed = new HelpKey(&app);
    app.installEventFilter(installed);
}

} // namespace help
