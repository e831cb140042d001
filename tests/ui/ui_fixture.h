#pragma once

// A window laid out like the application's root: toasts over a navigator with a first page.

#include "support/app_window.h"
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
    testing_support::applyTestTheme(touch);
}

using Window = testing_support::AppWindow;
using testing_support::click;

} // namespace uitest
