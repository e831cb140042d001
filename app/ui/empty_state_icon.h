#pragma once

// An empty state's icon: drawn above its title, and readable back as its icon id.

#include "ui/icons.h"

#include <QString>

class QWidget;

namespace ui {

class EmptyState;

/// The kit's empty state with `icon` drawn above its title.
[[nodiscard]] EmptyState* iconEmptyState(Icon icon, const QString& title, const QString& description = {}, QWidget* action = nullptr,
                                         QWidget* parent = nullptr);
/// The icon drawn above the state's title; `Icon::none` when it has none.
[[nodiscard]] Icon emptyStateIcon(const EmptyState* state);

} // namespace ui
