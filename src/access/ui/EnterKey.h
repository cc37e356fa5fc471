#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace auth {

// Makes Enter in `from` move the focus to `to` instead of pressing the window's default
// button (typing a user name and Enter goes on to the password).
class EnterMovesFocus : public QObject {
    Q_OBJECT
public:
    EnterMovesFocus(QWidget* from, QWidget* to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> to_;
};

} // namespace auth
