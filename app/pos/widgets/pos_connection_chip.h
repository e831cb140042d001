#pragma once

// The connection to the hub as a small chip, and the status chip it is built from. Many
// point-of-sale screens and the shell's top bars show these.

#include "pos/client/pos_connection.h"
#include "ui/icons.h"
#include "ui/status.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QHBoxLayout;

namespace pos::kit {

/// A status label: the kit's pill, read out by assistive technology as one node with its label.
class StatusChip final : public QWidget {
    Q_OBJECT
public:
    explicit StatusChip(const QString& label, ui::StatusTone tone = ui::StatusTone::neutral, ui::Icon icon = ui::Icon::none,
                        QWidget* parent = nullptr);
    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] ui::StatusTone tone() const { return m_tone; }
    [[nodiscard]] ui::Icon icon() const { return m_icon; }
    void setStatus(const QString& label, ui::StatusTone tone, ui::Icon icon = ui::Icon::none);

private:
    QString m_label;
    ui::StatusTone m_tone;
    ui::Icon m_icon;
    QHBoxLayout* m_row;
    ui::StatusPill* m_pill = nullptr;
};

/// How a connection state is shown: its short label, tone and icon.
struct PosConnectionLook {
    QString label;
    ui::StatusTone tone = ui::StatusTone::neutral;
    ui::Icon icon = ui::Icon::none;
};
[[nodiscard]] PosConnectionLook posConnectionLook(client::PosConnectionState state);

/// The state of a connection as a chip, redrawn on every change of the view.
class PosConnectionChip final : public QWidget {
    Q_OBJECT
public:
    explicit PosConnectionChip(client::PosConnectionView* view, QWidget* parent = nullptr);
    [[nodiscard]] StatusChip* chip() const { return m_chip; }

private:
    void refresh();

    QPointer<client::PosConnectionView> m_view;
    StatusChip* m_chip;
};

/// Only the icon of the connection state, in the state's tone, with its label as tooltip and
/// accessible name; redrawn on every change of the view.
class PosConnectionIcon final : public QWidget {
    Q_OBJECT
public:
    explicit PosConnectionIcon(client::PosConnectionView* view, int size = 20, QWidget* parent = nullptr);
    [[nodiscard]] ui::Icon icon() const;
    [[nodiscard]] QColor colour() const;

private:
    void refresh();

    QPointer<client::PosConnectionView> m_view;
    ui::IconView* m_icon;
};

} // namespace pos::kit
