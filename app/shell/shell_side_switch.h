#pragma once

// The switch between the salon and paket sides: one segment per side, the delivery side's count
// and its ringing shown in place. It only tells which side was chosen; the shell decides.

#include "domain/shell_destinations.h"

#include <QWidget>

#include <functional>

namespace shell {

/// The two segments salon and paket.
class SideSwitch final : public QWidget {
    Q_OBJECT
public:
    struct Input {
        domain::ShellSide side = domain::ShellSide::salon;
        std::function<void(domain::ShellSide)> onSelect;
        int paketCount = 0;
        bool ringing = false;
        bool dense = false;
    };
    explicit SideSwitch(Input input, QWidget* parent = nullptr);
    [[nodiscard]] const Input& input() const { return m_input; }
    /// The delivery side's count and ringing, shown in place.
    void setState(int paketCount, bool ringing);
    /// The label read out for a segment: side, "N bekliyor", "yeni sipariş".
    [[nodiscard]] static QString accessibleLabel(domain::ShellSide side, int count, bool ringing);

private:
    Input m_input;
};

} // namespace shell
