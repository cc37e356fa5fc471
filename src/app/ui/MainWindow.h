// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/ui/Command.h"
#include "app/ShopSettings.h"
#include "platform/DataHome.h"
#include "store/Session.h"

#include <QMainWindow>
#include <QPixmap>

#include <memory>

class QFrame;
class QLabel;
class QTimer;

namespace store {
class Database;
}

namespace app {

// The background picture: scaled to fill the whole box, centred, cut at the edges that
// stick out. Empty when there is no readable picture.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);
    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

// The program's main window. It owns the database connection for the whole run and
// opens every function from its menu bar and toolbar after the permission check. The
// functions come from the features' command tables; the window only puts them in place.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // With every feature's commands (featureCommands()).
    MainWindow(std::unique_ptr<store::Database> db, const platform::DataHome& home,
               const ShopSettings& settings, QWidget* parent = nullptr);
    // With the given commands only.
    MainWindow(std::unique_ptr<store::Database> db, const platform::DataHome& home,
               const ShopSettings& settings, auth::Commands commands, QWidget* parent = nullptr);
    ~MainWindow() override;

    void setOperator(const QString& name);
    // The database key the sessions carry (read once at start-up).
    void setDatabaseKey(const QByteArray& key) { databaseKey_ = key; }
    store::Session session() const;
    // What a function opened from here is given.
    auth::AppContext context();
    store::Database& database() { return *db_; }
    const ShopSettings& settings() const { return settings_; }

    // The caption of a menu of the menu bar.
    static QString menuTitle(auth::Menu menu);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void loadPicture();
    void tickClock();
    void tickMarquee();

    std::unique_ptr<store::Database> db_;
    auth::Commands commands_;
    platform::DataHome home_;
    ShopSettings settings_;
    QString operator_;
    QByteArray databaseKey_;

    PictureBox* pictureBox_ = nullptr;
    QLabel* operatorPanel_ = nullptr;
    QFrame* marqueeFrame_ = nullptr;
    QLabel* marqueeLabel_ = nullptr;
    QLabel* clockPanel_ = nullptr;
    QTimer* clockTimer_ = nullptr;
    QTimer* marqueeTimer_ = nullptr;
};

} // namespace app
