#pragma once

// The status vocabulary (six tones and their colours) and the fixed building blocks of pages.

#include "base/status_tone.h"
#include "ui/icons.h"

#include <QCoro/QCoroTask>

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <any>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;
class QHBoxLayout;

namespace core {
class Timer;
}

namespace ui {

class AppButton;
class ElidedLabel;
class VelmoraLoadingView;
class WrappedText;

/// The six tones of every status mark, toast and banner (the order logic picks them too).
using StatusTone = core::StatusTone;

struct ToneColours {
    QColor foreground;
    QColor background;
};

[[nodiscard]] ToneColours toneColours(StatusTone tone);
/// The icon that stands for a tone in banners and toasts.
[[nodiscard]] Icon toneIcon(StatusTone tone);

/// A small round mark in one colour (8 px unless resized).
class ColourDot final : public QWidget {
public:
    explicit ColourDot(const QColor& colour = {}, QWidget* parent = nullptr);
    void setColour(const QColor& colour);
    [[nodiscard]] QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
};

/// A small rounded label on the tone's background with a dot (or an icon) and the label.
class StatusPill final : public QWidget {
    Q_OBJECT
public:
    explicit StatusPill(const QString& label, StatusTone tone = StatusTone::neutral, Icon icon = Icon::none, QWidget* parent = nullptr);
    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] StatusTone tone() const { return m_tone; }
    /// Shows another status in place.
    void setStatus(const QString& label, StatusTone tone, Icon icon = Icon::none);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    /// Draws a pill into `box` (left-aligned, vertically centred); used by table cells too.
    static void paintPill(QPainter& painter, const QRectF& box, const QString& label, StatusTone tone, Icon icon = Icon::none);
    [[nodiscard]] static QSizeF pillSize(const QString& label, Icon icon = Icon::none);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    StatusTone m_tone;
    Icon m_icon;
};

/// A count in a pill 18 px high; above 99 it reads "99+".
class CountBadge final : public QWidget {
    Q_OBJECT
public:
    explicit CountBadge(int count, const QColor& colour, QWidget* parent = nullptr);
    void setCount(int count);
    void setColour(const QColor& colour);
    void setTextColour(const QColor& colour);
    void setMuted(bool muted);
    [[nodiscard]] QString text() const;
    [[nodiscard]] QColor shownBackground() const;
    [[nodiscard]] QColor shownTextColour() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count;
    QColor m_colour;
    QColor m_textColour {Qt::white};
    bool m_muted = false;
};

/// A message banner on the tone's background.
class InlineBanner final : public QFrame {
    Q_OBJECT
public:
    explicit InlineBanner(const QString& text, StatusTone tone = StatusTone::info, QWidget* parent = nullptr);
    /// Shows another text in place.
    void setText(const QString& text);
    void setIcon(Icon icon);
    /// Adds an action button after the text (the banner takes ownership).
    void setAction(AppButton* action);
    void setOnClose(std::function<void()> onClose);
    void setFlat(bool flat);
    [[nodiscard]] Icon shownIcon() const;
    [[nodiscard]] QColor textColour() const;
    [[nodiscard]] QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    QString m_text;
    StatusTone m_tone;
    Icon m_icon = Icon::none;
    QPointer<AppButton> m_action;
    std::function<void()> m_onClose;
    bool m_flat = false;
    QHBoxLayout* m_row;
};

/// A failure message in red; with a retry button "Tekrar dene" when `onRetry` is given. The
/// centred form is the one for a page that failed to load.
class ErrorLine final : public QWidget {
    Q_OBJECT
public:
    explicit ErrorLine(const QString& message, std::function<void()> onRetry = {}, bool centered = false, QWidget* parent = nullptr);
    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] AppButton* retryButton() const { return m_retry; }

private:
    QString m_message;
    AppButton* m_retry = nullptr;
};

/// A failure message in red under a field or inside a dialog.
class ErrorText final : public QWidget {
    Q_OBJECT
public:
    explicit ErrorText(const QString& message, QWidget* parent = nullptr);
    [[nodiscard]] QString message() const { return m_message; }

private:
    QString m_message;
};

/// The message of an empty list: a title, an optional description and an optional action.
class EmptyState final : public QWidget {
    Q_OBJECT
public:
    explicit EmptyState(const QString& title, const QString& description = {}, QWidget* action = nullptr, QWidget* parent = nullptr);
    /// With `icon` drawn above the title.
    EmptyState(Icon icon, const QString& title, const QString& description = {}, QWidget* action = nullptr, QWidget* parent = nullptr);
    [[nodiscard]] QString title() const { return m_title; }
    /// Shows another title in place.
    void setTitle(const QString& title);
    [[nodiscard]] bool hasDescription() const { return m_hasDescription; }
    /// The icon above the title; `Icon::none` when it has none.
    [[nodiscard]] Icon icon() const { return m_icon; }

private:
    QString m_title;
    WrappedText* m_titleText = nullptr;
    bool m_hasDescription = false;
    Icon m_icon = Icon::none;
};

/// The heading row of a page: title, optional help, subtitle and actions.
class PageHeading final : public QWidget {
    Q_OBJECT
public:
    explicit PageHeading(const QString& title, const QString& subtitle = {}, QList<QWidget*> actions = {}, QWidget* help = nullptr,
                         QWidget* parent = nullptr);
    [[nodiscard]] ElidedLabel* titleLabel() const { return m_title; }
    [[nodiscard]] ElidedLabel* subtitleLabel() const { return m_subtitle; }

private:
    ElidedLabel* m_title;
    ElidedLabel* m_subtitle;
};

/// A white card with an optional header (icon, title, subtitle, help, actions) and a body.
class SectionCard final : public QFrame {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString subtitle;
        Icon icon = Icon::none;
        QWidget* help = nullptr;
        QList<QWidget*> actions;
        QMargins padding {16, 16, 16, 16};
        bool expand = false;
    };
    explicit SectionCard(QWidget* child, Options options, QWidget* parent = nullptr);
    explicit SectionCard(QWidget* child, QWidget* parent = nullptr);
    [[nodiscard]] QWidget* body() const { return m_child; }
    [[nodiscard]] bool hasHeader() const { return m_header != nullptr; }
    /// Shows another subtitle in place (a card made with one).
    void setSubtitle(const QString& subtitle);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_child;
    QWidget* m_header = nullptr;
    WrappedText* m_subtitle = nullptr;
};

/// A label in a fixed-width column and a selectable value; an empty value shows "—".
class InfoLine final : public QWidget {
    Q_OBJECT
public:
    explicit InfoLine(const QString& label, const QString& value, int labelWidth = 120, QWidget* parent = nullptr);
    [[nodiscard]] QString shownValue() const;
    /// Shows another value in place (a dash when empty), so a selection in it survives nothing
    /// but a change of the value itself.
    void setValue(const QString& value);

private:
    QLabel* m_value;
};

/// A settings line: a bold title taking the free width, then its control (usually a switch).
class SettingRow final : public QWidget {
    Q_OBJECT
public:
    explicit SettingRow(const QString& title, QWidget* control, QWidget* parent = nullptr);
    /// The row with `icon` in the muted colour before its title.
    SettingRow(Icon icon, const QString& title, QWidget* control, QWidget* parent = nullptr);
    [[nodiscard]] Icon icon() const { return m_icon; }

private:
    Icon m_icon = Icon::none;
};

/// Loads one resource and shows a loader, then the built view, or the failure with a retry.
class ResourceView final : public QWidget {
    Q_OBJECT
public:
    using Reload = std::function<void()>;
    using Load = std::function<QCoro::Task<std::any>()>;
    using Builder = std::function<QWidget*(const std::any& result, Reload reload)>;

    ResourceView(Load load, Builder builder, QVariant reloadKey = {}, QWidget* parent = nullptr);
    ~ResourceView() override;

    /// Typed form: `load` yields a T and `builder` receives it.
    template <typename T>
    static ResourceView* create(std::function<QCoro::Task<T>()> load, std::function<QWidget*(const T&, Reload)> builder, QVariant reloadKey = {},
                                QWidget* parent = nullptr)
    {
        Load erased = [load = std::move(load)]() -> QCoro::Task<std::any> { return eraseTask<T>(load()); };
        Builder erasedBuilder = [builder = std::move(builder)](const std::any& value, Reload reload) {
            return builder(std::any_cast<const T&>(value), std::move(reload));
        };
        return new ResourceView(std::move(erased), std::move(erasedBuilder), std::move(reloadKey), parent);
    }

    /// The owner's rebuild: a different key loads again at once with the new `load`; an equal
    /// key keeps the result and takes the new `load` at the next reload.
    void update(Load load, QVariant reloadKey);
    void reload();

    enum class Phase { loading, failed, done };
    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] QWidget* content() const { return m_content; }

private:
    template <typename T>
    static QCoro::Task<std::any> eraseTask(QCoro::Task<T> task)
    {
        co_return std::any(co_await std::move(task));
    }
    static QCoro::Task<> run(QPointer<ResourceView> self, quint64 generation, QCoro::Task<std::any> task);
    void show(QWidget* content, Phase phase);

    Load m_load;
    Builder m_builder;
    QVariant m_reloadKey;
    quint64 m_generation = 0;
    Phase m_phase = Phase::loading;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout;
};

/// Rebuilds its content from `builder` once per `period`, for as long as it is shown.
class Ticking final : public QWidget {
    Q_OBJECT
public:
    Ticking(qint64 periodMs, std::function<QWidget*()> builder, QWidget* parent = nullptr);
    [[nodiscard]] QWidget* content() const { return m_content; }
    [[nodiscard]] int builds() const { return m_builds; }

private:
    void rebuild();

    std::function<QWidget*()> m_builder;
    core::Timer* m_timer;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout;
    int m_builds = 0;
};

} // namespace ui
