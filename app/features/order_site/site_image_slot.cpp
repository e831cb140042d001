/*
 * Builds one picture slot and keeps its preview, button texts and button states in line with a
 * single picture address. The constructor lays out the widgets once, and refresh() makes all later
 * changes. Picking and removing are left to the callbacks in the options, so the slot changes no
 * picture itself: its owner acts on the callback and then calls refresh() with the new address.
 */
#include "features/order_site/site_image_slot.h"

#include "features/order_site/order_site_frame.h"
#include "ui/buttons.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace features::order_site {

SiteImageSlot::SiteImageSlot(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    // The slot name keeps the object names of several slots apart: "logo" gives
    // "order-site-slot-logo" here and "order-site-pick-logo" for its button.
    setObjectName(QStringLiteral("order-site-slot-") + m_options.name);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(ui::plainLabel(m_options.caption, ui::appFont(13, QFont::DemiBold), ui::palette::ink, this));
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    m_picture = new widgets::CloudPicture(m_options.preview, 10, ui::Icon::image, this);
    m_picture->setObjectName(QStringLiteral("order-site-preview-") + m_options.name);
    m_picture->setAccessibleName(m_options.caption);
    row->addWidget(m_picture, 0, Qt::AlignTop);
    auto* buttons = new QVBoxLayout();
    buttons->setSpacing(6);
    m_pick = new ui::AppButton(QStringLiteral("Fotoğraf seç"), {}, ui::ButtonTone::secondary, this);
    m_pick->setObjectName(QStringLiteral("order-site-pick-") + m_options.name);
    m_pick->setButtonSize(ui::ButtonSize::small);
    m_remove = new ui::AppButton(QStringLiteral("Kaldır"), {}, ui::ButtonTone::dangerGhost, this);
    m_remove->setObjectName(QStringLiteral("order-site-remove-") + m_options.name);
    m_remove->setButtonSize(ui::ButtonSize::small);
    buttons->addWidget(m_pick, 0, Qt::AlignLeft);
    buttons->addWidget(m_remove, 0, Qt::AlignLeft);
    buttons->addStretch(1);
    row->addLayout(buttons);
    row->addStretch(1);
    column->addLayout(row);
    // The slot starts empty and disabled until its owner calls refresh() with the real address.
    refresh(std::nullopt, false);
}

void SiteImageSlot::refresh(const std::optional<QString>& address, bool enabled)
{
    // An empty text counts as no picture, just like a missing value.
    const bool has = address.has_value() && !address->isEmpty();
    m_picture->setAddress(has ? address : std::nullopt, m_options.apiBase, m_options.source);
    const QString label = has ? QStringLiteral("Değiştir") : QStringLiteral("Fotoğraf seç");
    if (m_pick->label() != label)
        m_pick->setLabel(label);
    setButtonEnabled(m_pick, enabled, m_options.onPick);
    m_remove->setVisible(has);
    // The button is disabled as well as hidden when there is no picture to remove.
    setButtonEnabled(m_remove, enabled && has, m_options.onRemove);
}

} // namespace features::order_site
