#pragma once

// The small presentation pieces of the service-fee statement: summary tiles, money lines,
// two-line rows and the narrow toolbar's overflow menu. Amounts are written with the order-site
// money text.

#include "ui/icons.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;

namespace features::service_fees::fees {

struct Tile {
    QString key;
    QString title;
    QString value;
    QString caption;
};

/// Tiles side by side with equal widths, or two to a row when compact (a last single tile keeps
/// half the width).
[[nodiscard]] QWidget* tiles(const std::vector<Tile>& items, bool compact, QWidget* parent = nullptr);

/// A labelled money line; `detail`, when not empty, in muted text under the label.
[[nodiscard]] QWidget* amountLine(const QString& key, const QString& label, qint64 amountKurus, const QString& detail = {},
                                  QWidget* parent = nullptr);

/// A two-line row: title and amount, then the subtitle.
[[nodiscard]] QWidget* twoLineRow(const QString& key, const QString& title, const QString& subtitle, qint64 amountKurus, QWidget* parent = nullptr);

struct MenuAction {
    QString id;
    QString label;
    ui::Icon icon = ui::Icon::none;
    std::function<void()> action; ///< none: shown disabled
};

/// The "more" button (tooltip "Diğer işlemler", key `key`); entries keyed "statement-more-" + id.
[[nodiscard]] QWidget* overflowMenu(const QString& key, std::vector<MenuAction> actions, QWidget* parent = nullptr);

/// A white bordered card with a title and a column of rows.
[[nodiscard]] QWidget* card(const QString& key, const QString& title, QWidget* body, QWidget* parent = nullptr);

/// Small muted text.
[[nodiscard]] QLabel* mutedText(const QString& text, const QString& key = {}, QWidget* parent = nullptr);

} // namespace features::service_fees::fees
