/*
 * Shared parts for the order site's sections: the card around a section, the row with its error
 * and save button, and the rule for when a form may be overwritten by a newly arrived record. The
 * widgets keep no model state; their owner calls refresh with the model, and they look up their
 * section's error by its key. A form asks shouldTake before copying a record and calls took once
 * it has, which makes that record the base for finding unsaved changes.
 */
#include "features/order_site/order_site_frame.h"

#include "domain/order_site/order_site_model.h"
#include "ui/buttons.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace features::order_site {

ui::SectionCard* orderSiteCard(const QString& key, const QString& title, QWidget* body, QWidget* headerAction)
{
    ui::SectionCard::Options options;
    options.title = title;
    if (headerAction)
        options.actions = {headerAction};
    auto* card = new ui::SectionCard(body, options);
    card->setObjectName(key);
    card->setAccessibleName(title);
    return card;
}

OrderSiteSaveRow::OrderSiteSaveRow(const QString& section, std::function<void()> onSave, QWidget* parent)
    : QWidget(parent)
    , m_section(section)
    , m_onSave(std::move(onSave))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(12);
    m_error = new ui::WrappedText(QString(), 2, this);
    m_error->setColour(ui::palette::danger);
    m_error->setObjectName(QStringLiteral("order-site-error-") + section);
    row->addWidget(m_error, 1);
    // The button starts without an action; refresh attaches m_onSave once there is something to
    // save.
    m_button = new ui::AppButton(QStringLiteral("Kaydet"), {}, ui::ButtonTone::primary, this);
    m_button->setObjectName(QStringLiteral("order-site-save-") + section);
    row->addWidget(m_button, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void OrderSiteSaveRow::refresh(const domain::OrderSiteModel& model, bool hasChanges)
{
    const auto error = model.sectionError(m_section);
    m_error->setText(error.value_or(QString()));
    m_error->setAccessibleName(error.value_or(QString()));
    // Only the section being saved shows the spinner, but a write anywhere blocks each save row.
    // While the discount is saving, the delivery button is disabled without loading.
    setButtonLoading(m_button, model.busySection() == m_section);
    setButtonEnabled(m_button, hasChanges && !model.writing(), m_onSave);
}

QString OrderSiteSaveRow::errorText() const
{
    return m_error->text();
}

OrderSiteErrorLine::OrderSiteErrorLine(const QString& section, QWidget* parent)
    : QWidget(parent)
    , m_section(section)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    m_text = new ui::WrappedText(QString(), 3, this);
    m_text->setColour(ui::palette::danger);
    m_text->setObjectName(QStringLiteral("order-site-error-") + section);
    column->addWidget(m_text);
    hide();
}

void OrderSiteErrorLine::refresh(const domain::OrderSiteModel& model)
{
    const auto error = model.sectionError(m_section);
    m_text->setText(error.value_or(QString()));
    m_text->setAccessibleName(error.value_or(QString()));
    setVisible(error.has_value());
}

QString OrderSiteErrorLine::text() const
{
    return m_text->text();
}

// The first record is always taken. After that, updatedAt must differ, not be later, and the form
// must have no unsaved changes.
bool OrderSiteFormSync::shouldTake(const Json& site, bool hasUnsavedChanges) const
{
    if (!m_updatedAt)
        return true;
    return core::textAt(site, "updatedAt") != *m_updatedAt && !hasUnsavedChanges;
}

void OrderSiteFormSync::took(const Json& site)
{
    m_updatedAt = core::textAt(site, "updatedAt");
    m_held = site;
}

void setEnabledIf(QWidget* widget, bool enabled)
{
    if (widget)
        widget->setEnabled(enabled);
}

void setButtonEnabled(ui::AppButton* button, bool enabled, const std::function<void()>& action)
{
    // Compares only whether an action is present, so passing a different action to an already
    // enabled button does not replace the old one.
    if (!button || button->hasOnPressed() == enabled)
        return;
    button->setOnPressed(enabled ? action : std::function<void()>());
}

void setButtonLoading(ui::AppButton* button, bool loading)
{
    if (button && button->isLoading() != loading)
        button->setLoading(loading);
}

} // namespace features::order_site
