// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "counter/CounterService.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QTreeWidget;

namespace counter {

// "选择礼品": the gifts in stock whose name contains the search text, re-read as it is
// typed. A double-click (or Enter) on a gift chooses it and closes the window.
class GiftPickerWindow : public QDialog {
    Q_OBJECT
public:
    explicit GiftPickerWindow(CounterService& service, QWidget* parent = nullptr);

    const std::optional<StockGift>& chosen() const { return chosen_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void search();
    void choose();

    CounterService& service_;
    QTreeWidget* list_ = nullptr;
    QLineEdit* text_ = nullptr;
    QList<StockGift> gifts_;
    std::optional<StockGift> chosen_;
};

} // namespace counter
