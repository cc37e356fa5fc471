// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dashboard/DashboardService.h"
#include "store/Background.h"
#include "store/Session.h"

#include <QDialog>
#include <QHash>
#include <QList>

class QChartView;
class QHBoxLayout;
class QLabel;
class QTabWidget;

namespace dashboard {

// "经营看板": the shop's figures at a glance. A row of tiles (members, new and active
// members, the dormant, points and stored value owed, this week's birthdays, the state of
// the audit log), and five charts of the last twelve months on tabs, each with 导出图片
// (PNG). The figures are read when the window opens and on 刷新; the audit log's chain is
// walked in the background and its tile fills in when the walk ends.
class DashboardWindow : public QDialog {
    Q_OBJECT
public:
    explicit DashboardWindow(const store::Session& session, QWidget* parent = nullptr);
    ~DashboardWindow() override;

    // The tile of that caption ("会员总数" …): its value label.
    QLabel* tile(const QString& caption) const { return tiles_.value(caption); }
    QTabWidget* pages() const { return pages_; }

    void refresh();
    // Saves the chart of page `page` as a PNG file the operator names; false when nothing
    // was saved.
    bool exportChart(int page);

    static QString exportFailedMessage(); // "导出图片失败，文件没有保存。"

private:
    void addTile(const QString& caption, int stretch);
    void showFigures(const Figures& figures);
    void showAudit(const store::Fetched<store::AuditChain>& chain);

    store::Session session_;
    QHBoxLayout* tilesLayout_ = nullptr;
    QHash<QString, QLabel*> tiles_;
    QTabWidget* pages_ = nullptr;
    QList<QChartView*> charts_;
    store::Job auditJob_;
};

} // namespace dashboard
