#pragma once

// The navigation rail of the wide layouts: the center's brand, the side's pages, the shared
// pages, the width toggle and the user menu. Made again only when its entries change; badges
// and the brand update in place.

#include "cloud/center.h"
#include "domain/shell_destinations.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace shell {

class NavRail final : public QWidget {
    Q_OBJECT
public:
    struct Input {
        bool wide = false;
        bool canToggle = false;
        domain::Destinations destinations;
        domain::Destinations shared;
        std::optional<domain::ShellSide> side;
        domain::ShellDestination selected = domain::ShellDestination::settings;
        std::function<int(domain::ShellDestination)> badgeCount;
        std::function<QColor(domain::ShellDestination)> badgeColour;
        QString userName;
        cloud::Center center;
        QString apiBase;
        std::function<void(domain::ShellDestination)> go;
        std::function<void(bool)> setWide;
        std::function<void()> logout;
        std::function<void()> openShortcuts;
    };
    explicit NavRail(Input input, QWidget* parent = nullptr);
    [[nodiscard]] const Input& input() const { return m_input; }
    /// Reads the items' badges again (`badgeCount`, `badgeColour`) and shows them in place.
    void refreshBadges();
    /// Takes a new center record; the brand row changes in place only when what it shows does
    /// (the center's name, its logo's address, or whether there is a center).
    void setCenter(const cloud::Center& center, const QString& apiBase);
    /// The tooltip of the item at `position`: its label, with "  Ctrl+N" for the first nine.
    [[nodiscard]] static QString itemTooltip(domain::ShellDestination d, int position);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// What the brand row shows of the center.
    struct Brand {
        bool none = true;
        QString name;
        std::optional<QString> logoUrl;
        bool operator==(const Brand&) const = default;
    };
    [[nodiscard]] static Brand brandOf(const cloud::Center& center, const QString& apiBase);
    /// Makes the brand row's names once (wide rails), then shows the brand.
    void makeBrand();
    /// Shows the current brand: a new logo in place of the old, the names' text in place.
    void showBrand();

    Input m_input;
    Brand m_brand;
    QHBoxLayout* m_brandRow = nullptr;
    QPointer<QWidget> m_logo;
    QPointer<QLabel> m_brandName;
};

} // namespace shell
