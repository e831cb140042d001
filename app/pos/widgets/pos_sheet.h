#pragma once

// The frame and controls of every point-of-sale sheet: the modal sheet itself, its header with a
// close button, its scrolling body and fixed footer, the section label, the text field with a
// UTF-16 limit and counter, and the quantity stepper.

#include "ui/fields.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace ui {
class AppIconButton;
class ElidedLabel;
class KeyboardSafeScroll;
class WrappedText;
} // namespace ui

namespace pos::kit {

/// The widest a point-of-sale sheet is (logical pixels).
inline constexpr int kPosSheetMaxWidth = 640;

/// Opens the content that `builder` makes as a modal bottom sheet (at most 640 wide, dismissed by
/// a tap outside); the content reaches the same point-of-sale scopes as `context`. Completes with
/// the value the sheet closes with (`closePosSheet`), or none when it is dismissed.
QCoro::Task<std::optional<QVariant>> showPosSheet(QWidget* context, std::function<QWidget*()> builder);
/// Closes the sheet (or any modal route) that holds `content` with `value`.
void closePosSheet(const QWidget* content, std::optional<QVariant> value = std::nullopt);

/// A sheet laid out as a header (bold title of at most two lines, the subtitle beneath when not
/// empty, a close button "Kapat" keyed "sheet-close" at the right), a keyboard-safe scrolling
/// body, and an optional footer under a thin rule that does not scroll.
class PosSheetFrame final : public QWidget {
    Q_OBJECT
public:
    PosSheetFrame(const QString& title, const QString& subtitle, QWidget* body, QWidget* footer = nullptr, const QString& key = {},
                  QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    [[nodiscard]] ui::KeyboardSafeScroll* scroll() const { return m_scroll; }
    [[nodiscard]] ui::AppIconButton* closeButton() const { return m_close; }

private:
    ui::WrappedText* m_title;
    ui::WrappedText* m_subtitle;
    ui::AppIconButton* m_close;
    ui::KeyboardSafeScroll* m_scroll;
};

/// A small grey, semi-bold section label with more space above than below.
[[nodiscard]] QWidget* sheetLabel(const QString& text, QWidget* parent = nullptr);

/// The text cut to at most `greatest` UTF-16 code units without splitting a surrogate pair
/// (the rule of the point-of-sale text fields' input filter).
[[nodiscard]] QString utf16Cut(const QString& text, int greatest);

/// The kit's labelled text field limited to `greatest` UTF-16 code units (an edit past the limit
/// keeps the first units, the caret at the end), with a "n/N" counter under it at the right.
/// `onChanged` hears every later change of the text, never the initial value while the field
/// is being built (its owner may not be complete yet).
class PosTextField final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        QString hint;
        int greatest = 140;
        int lines = 1;
        bool optional = false;
        bool autofocus = false;
        QString key; // object name of the editor
        QString initialValue;
        std::function<void(const QString&)> onChanged;
    };
    explicit PosTextField(Options options, QWidget* parent = nullptr);
    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] ui::AppTextField* field() const { return m_field; }
    [[nodiscard]] QLabel* counter() const { return m_counter; }

private:
    /// Keeps the text within the limit and draws the counter; answers the text kept. Calls no one.
    QString enforce();
    /// An edit of the editor's text (the user's or `setText`'s): enforced, then handed to `onChanged`.
    void edited();
    Options m_options;
    ui::AppTextField* m_field;
    QLabel* m_counter;
    bool m_enforcing = false;
};

/// A row of a decrease button ("Azalt", key prefix + "-minus"), the value (prefix + "-value")
/// and an increase button ("Artır", prefix + "-plus"). A button is enabled only when the value it
/// would set lies within [least, greatest]; pressing it hands that value to `onChanged`. The
/// owner keeps the value and sets it back with `setValue`.
class QuantityStepper final : public QWidget {
    Q_OBJECT
public:
    using ValueText = std::function<std::optional<QString>(qint64)>;
    QuantityStepper(qint64 value, qint64 least, qint64 greatest, std::function<void(qint64)> onChanged, const QString& keyPrefix,
                    ValueText valueText = {}, QWidget* parent = nullptr);
    void setValue(qint64 value);
    void setRange(qint64 least, qint64 greatest);
    [[nodiscard]] qint64 value() const { return m_value; }
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] ui::AppIconButton* minusButton() const { return m_minus; }
    [[nodiscard]] ui::AppIconButton* plusButton() const { return m_plus; }

private:
    void refresh();
    qint64 m_value;
    qint64 m_least;
    qint64 m_greatest;
    std::function<void(qint64)> m_onChanged;
    ValueText m_valueText;
    ui::AppIconButton* m_minus;
    QLabel* m_label;
    ui::AppIconButton* m_plus;
};

} // namespace pos::kit
