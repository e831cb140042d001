#pragma once

// Inputs and selectors of the kit: the common input decoration, the labelled text field, the
// drop-down, the search box and the two choice rows. Their text and choice live with the caller.

#include "ui/icons.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace ui {

class AppIconButton;
class ElidedLabel;
template <typename Row>
class KeyedRows;
class WrappedText;

/// A field's caption; with `optional` followed by " · isteğe bağlı" in a lighter grey.
class FieldLabel final : public QWidget {
    Q_OBJECT
public:
    explicit FieldLabel(const QString& text, bool optional = false, QWidget* parent = nullptr);
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] bool isOptional() const { return m_optional; }
    /// The caption as read: the text and, when optional, the mark.
    [[nodiscard]] QString shownText() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    bool m_optional;
};

/// The decoration of every text input and drop-down: the bordered box with optional prefix
/// icon and suffix, and the helper or error text below. Its border follows the editor's state:
/// focused brand green at 1.5, error red (1.5 when focused), disabled hairline on light grey.
class InputDecoration final : public QWidget {
    Q_OBJECT
public:
    explicit InputDecoration(QWidget* editor, QWidget* parent = nullptr);

    void setPrefixIcon(Icon icon);
    void setSuffix(QWidget* suffix);
    void setHelper(const QString& helper);
    /// The error text; empty clears it. Shown instead of the helper.
    void setErrorText(const QString& error);
    [[nodiscard]] QString errorText() const { return m_error; }
    [[nodiscard]] QString helperText() const { return m_helper; }
    /// The text shown below the box now (the error, else the helper), or empty.
    [[nodiscard]] QString shownBelow() const;
    [[nodiscard]] QWidget* editor() const { return m_editor; }
    [[nodiscard]] QWidget* box() const { return m_box; }
    /// Border colour and width the box is drawn with now.
    [[nodiscard]] QColor borderColour() const;
    [[nodiscard]] double borderWidth() const;
    [[nodiscard]] QColor fillColour() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshBelow();

    QWidget* m_editor;
    QWidget* m_box;
    QHBoxLayout* m_boxRow;
    QWidget* m_prefix = nullptr;
    QWidget* m_suffixSlot = nullptr;
    WrappedText* m_below;
    QString m_helper;
    QString m_error;
};

/// Checks of fields that run together when a form is saved (never while typing).
class Form final {
public:
    using Check = std::function<bool()>;
    void add(Check check);
    /// Runs every check (not stopping at the first failure); answers whether all passed.
    bool validate() const;

private:
    std::vector<Check> m_checks;
};

/// A field's validation: none when valid, else the message shown under the field.
using Validator = std::function<std::optional<QString>(const QString&)>;

/// A labelled text field.
class AppTextField final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        bool optional = false;
        QString hint;
        QString helper;
        QString errorText;
        QString initialValue;
        Validator validator;
        std::function<void(const QString&)> onChanged;
        std::function<void(const QString&)> onSubmitted;
        bool enabled = true;
        bool obscureText = false;
        bool autofocus = false;
        int maxLength = 0; // 0: unlimited
        int maxLines = 1;
        int minLines = 0; // 0: as many as the text needs up to maxLines
        bool numeric = false;
        Icon prefixIcon = Icon::none;
        QWidget* suffix = nullptr;
        Qt::Alignment textAlign = Qt::AlignLeft;
        QString fieldKey; // object name of the inner editor
    };

    explicit AppTextField(Options options, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    void setErrorText(const QString& error);
    void setFieldEnabled(bool enabled);
    /// Runs the validator and shows its message; answers whether the text is valid.
    bool validate();
    /// Joins the field to `form`.
    void attachTo(Form& form);

    [[nodiscard]] QWidget* editor() const;
    [[nodiscard]] QLineEdit* lineEdit() const { return m_line; }
    [[nodiscard]] QPlainTextEdit* textEdit() const { return m_multi; }
    [[nodiscard]] InputDecoration* decoration() const { return m_decoration; }
    [[nodiscard]] FieldLabel* caption() const { return m_caption; }
    [[nodiscard]] bool isMultiLine() const { return m_multi != nullptr; }

private:
    Options m_options;
    FieldLabel* m_caption = nullptr;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_multi = nullptr;
    InputDecoration* m_decoration;
    QString m_externalError;
    bool m_ownerSetting = false;
};

/// A drop-down of text-keyed options. Without `onChanged` it is disabled.
class AppSelect final : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString value;
        QString label;
    };
    struct Options {
        QString label;
        QString hint;
        QString helper;
        std::optional<QString> value;
        std::vector<Option> options;
        std::function<void(const std::optional<QString>&)> onChanged;
        Validator validator; // receives the chosen value, empty when none
        QString key; // object name of the drop-down
    };

    explicit AppSelect(Options options, QWidget* parent = nullptr);

    /// The owner's new value replaces the remembered choice.
    void setValue(std::optional<QString> value);
    /// Other options shown in place (the widget and its focus stay), then `value` chosen; the
    /// items are touched only when they differ. Reports no change.
    void setOptions(std::vector<Option> options, std::optional<QString> value);
    [[nodiscard]] std::optional<QString> value() const;
    /// The label shown as chosen, or empty when nothing is chosen (the hint shows).
    [[nodiscard]] QString shownLabel() const;
    [[nodiscard]] QString hint() const { return m_options.hint; }
    void setOnChanged(std::function<void(const std::optional<QString>&)> onChanged);
    bool validate();
    void attachTo(Form& form);
    /// Chooses the option at `index` as the user would.
    void choose(int index);

    [[nodiscard]] QComboBox* comboBox() const { return m_combo; }
    [[nodiscard]] InputDecoration* decoration() const { return m_decoration; }

private:
    Options m_options;
    QComboBox* m_combo;
    InputDecoration* m_decoration;
    bool m_settingValue = false;
};

/// A single-line search box with a search icon and, while not empty, a clear button.
class AppSearchField final : public QWidget {
    Q_OBJECT
public:
    explicit AppSearchField(const QString& hint = {}, std::function<void(const QString&)> onChanged = {}, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] QLineEdit* lineEdit() const { return m_line; }
    /// The clear button, shown only while the text is not empty.
    [[nodiscard]] AppIconButton* clearButton() const { return m_clear; }

private:
    void refreshClear();

    QLineEdit* m_line;
    AppIconButton* m_clear;
    std::function<void(const QString&)> m_onChanged;
    bool m_ownerSetting = false;
};

/// One segment or tab of the choice rows; painted by its row.
class ChoiceChip final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { segment, tab };
    ChoiceChip(Look look, const QString& label, bool selected, QWidget* parent = nullptr);
    void setIcon(Icon icon) { m_icon = icon; }
    void setLabel(const QString& label);
    void setCount(std::optional<QString> count, bool zero);
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] QString label() const { return m_label; }
    [[nodiscard]] std::optional<QString> countText() const { return m_count; }
    [[nodiscard]] QColor labelColour() const;
    [[nodiscard]] QColor countColour() const;
    [[nodiscard]] QColor fillColour() const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QFont labelFont() const;
    [[nodiscard]] QFont countFont() const;

    Look m_look;
    QString m_label;
    bool m_selected;
    Icon m_icon = Icon::none;
    std::optional<QString> m_count;
    bool m_countZero = false;
};

/// A rounded row of segments, one per option; the segment whose value equals `value` is
/// drawn selected. Segments are keyed `keyPrefix` + value.
class SegmentedToggle final : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        QString value;
        QString label;
        Icon icon = Icon::none;
    };
    SegmentedToggle(std::vector<Segment> segments, QString value, std::function<void(const QString&)> onChanged, QString keyPrefix,
                    bool expand = false, QWidget* parent = nullptr);

    [[nodiscard]] ChoiceChip* segment(const QString& value) const;
    /// Draws the segment of `value` selected (and no other), as a change of the owner's model.
    void setValue(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_row;
    QString m_keyPrefix;
};

/// A sideways-scrolling row of tabs with optional counts; tabs are keyed `keyPrefix` + id.
class FilterTabs final : public QWidget {
    Q_OBJECT
public:
    struct Tab {
        QString id;
        QString label;
        /// A text shown unchanged, or a number shown as its decimal text; invalid: no count.
        QVariant count;
    };
    FilterTabs(std::vector<Tab> tabs, QString selected, std::function<void(const QString&)> onSelected, QString keyPrefix, QWidget* parent = nullptr);
    ~FilterTabs() override;

    [[nodiscard]] ChoiceChip* tab(const QString& id) const;
    /// Draws the tab `id` selected (and no other), as a change of the owner's model.
    void setSelected(const QString& id);
    /// The tab's count, as `Tab::count` gives it.
    void setCount(const QString& id, const QVariant& count);
    /// Another set of tabs, then `selected` chosen: the tab of an id that stays is kept (with its
    /// focus), one that goes is dropped and a new one is added in its place in the row.
    void setTabs(const std::vector<Tab>& tabs, const QString& selected);

private:
    QScrollArea* m_scroll;
    QString m_keyPrefix;
    std::function<void(const QString&)> m_onSelected;
    std::unique_ptr<KeyedRows<ChoiceChip>> m_chips;
};

} // namespace ui
