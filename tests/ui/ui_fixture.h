#pragma once

// A window laid out like the application's root: toasts over a navigator with a first page.

#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace uitest {

inline void ensureTheme(bool touch = false)
{
    ui::applyAppTheme(*static_cast<QApplication*>(QCoreApplication::instance()), ui::appTheme(touch));
}

struct Window {
    explicit Window(QSize size = {1200, 800})
        : root(std::make_unique<QWidget>())
    {
        ensureTheme();
        auto* layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new ui::Navigator();
        toasts = new ui::ToastHost(navigator);
        layout->addWidget(toasts);
        page = new QWidget();
        new QVBoxLayout(page);
        navigator->push(page, {ui::RouteKind::page, QStringLiteral("home")});
        root->resize(size);
        root->show();
        QApplication::processEvents();
    }

    template<typename T = QWidget>
    T* find(const QString& key) const
    {
        return root->findChild<T*>(key);
    }

    void settle(int rounds = 3) const
    {
        for (int i = 0; i < rounds; ++i) {
            QApplication::processEvents();
            // Views closed with deleteLater are gone only after their deferred deletion.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    std::unique_ptr<QWidget> root;
    ui::Navigator* navigator;
    ui::ToastHost* toasts;
    QWidget* page;
};

inline void click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

} // namespace uitest
