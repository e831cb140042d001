#pragma once

// Pieces shared by the sign-in screen and the forms it hosts: the e-mail rule, the eye toggle
// of password fields, a banner slot and the text-button look.

#include "ui/fields.h"
#include "ui/status.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace ui {
class AppButton;
class InlineBanner;
} // namespace ui

namespace features::signin {

/// The sample address shown as the e-mail hint and in the e-mail check message.
inline const QString kSampleEmail = QStringLiteral("ornek@restoran.com");

/// The sign-in e-mail rule: empty after trimming, or without an at sign, is refused.
[[nodiscard]] std::optional<QString> signInEmailProblem(const QString& email);

/// The eye at the end of a password field: shows or hides the text of the fields it drives.
class PasswordEye final : public QAbstractButton {
    Q_OBJECT
public:
    PasswordEye(QString showTip, QString hideTip, QWidget* parent = nullptr);
    /// Adds a field whose text follows the toggle.
    void drive(ui::AppTextField* field);
    [[nodiscard]] bool shown() const { return m_shown; }
    void setShown(bool shown);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_showTip;
    QString m_hideTip;
    bool m_shown = false;
    std::vector<QPointer<ui::AppTextField>> m_fields;
};

/// A place in a column for one banner whose text comes and goes.
class BannerSlot final : public QWidget {
    Q_OBJECT
public:
    BannerSlot(ui::StatusTone tone, QString key, QWidget* parent = nullptr);
    /// Shows `text` (none hides the banner).
    void showText(const std::optional<QString>& text);
    [[nodiscard]] ui::InlineBanner* banner() const { return m_banner; }

private:
    ui::StatusTone m_tone;
    QString m_key;
    QVBoxLayout* m_column;
    QPointer<ui::InlineBanner> m_banner;
    std::optional<QString> m_text;
};

/// A small text button (links under a form).
[[nodiscard]] ui::AppButton* textButton(const QString& label, std::function<void()> onPressed, const QString& key = {});
/// The large full-width main button of a form.
[[nodiscard]] ui::AppButton* mainButton(const QString& label, std::function<void()> onPressed, const QString& key = {});

} // namespace features::signin
