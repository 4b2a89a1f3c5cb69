// Runs a menu item of the frame's menu bar as the user does: the menu is opened (its items are made as it
// shows) and the item is chosen, in a submenu too; what it posted is then handled.
#pragma once
#include "platform/core/Message.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

// the item of that text in the menu, else in its submenus, each menu opened (and filled) as it is looked in
inline QAction* FindMenuItem(QMenu* m, const QString& text)
{
    emit m->aboutToShow();
    for (QAction* a : m->actions())
        if (a->text() == text)
            return a;
    for (QAction* a : m->actions())
        if (a->menu())
            if (QAction* hit = FindMenuItem(a->menu(), text))
                return hit;
    return nullptr;
}

// the item under a menu of the menu bar; null when there is none
inline QAction* MenuBarItem(QWidget* window, const char* menu, const char* item)
{
    auto* mw = qobject_cast<QMainWindow*>(window);
    if (!mw)
        return nullptr;
    for (QAction* a : mw->menuBar()->actions())
        if (a->menu() && a->text() == QString::fromUtf8(menu))
            return FindMenuItem(a->menu(), QString::fromUtf8(item));
    return nullptr;
}

inline void ChooseMenuItem(QWidget* window, const char* menu, const char* item)
{
    QAction* hit = MenuBarItem(window, menu, item);
    ASSERT_NE(hit, nullptr) << menu << " › " << item;
    hit->trigger();
    PumpWaitingMessages();
}

// the same down a path of submenus: {"设置", "光栅", "横光栅"}
inline void ChooseMenuPath(QWidget* window, const std::vector<const char*>& path)
{
    auto* mw = qobject_cast<QMainWindow*>(window);
    ASSERT_NE(mw, nullptr);
    QList<QAction*> actions = mw->menuBar()->actions();
    for (std::size_t i = 0; i < path.size(); ++i) {
        QAction* found = nullptr;
        for (QAction* a : actions)
            if (a->text() == QString::fromUtf8(path[i]))
                found = a;
        ASSERT_NE(found, nullptr) << path[i];
        if (i + 1 == path.size()) {
            found->trigger();
            PumpWaitingMessages();
            return;
        }
        ASSERT_NE(found->menu(), nullptr) << path[i];
        emit found->menu()->aboutToShow();
        actions = found->menu()->actions();
    }
}
