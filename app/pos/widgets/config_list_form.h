#pragma once

// The body of a configuration page that edits the records of one list one at a time (printers,
// option groups): the list — a count line with the add button, lines the page adds, and a card
// per record — and, in the list's place while a record is open, the page's form.
//
// The cards are kept by the record's id: made once, updated in place and dropped when their
// record goes, so focus and scroll position survive every save. Closing the form brings the
// list back with the card of the record just edited holding the focus.

#include "ui/keyed_rows.h"

#include <QStackedWidget>

#include <functional>
#include <optional>

class QFrame;
class QVBoxLayout;

namespace ui {
class AppButton;
class WrappedText;
} // namespace ui

namespace pos::kit {

class ConfigListForm final : public QStackedWidget {
    Q_OBJECT
public:
    struct Options {
        QString countKey;
        QString addText;
        QString addKey;
        std::function<void()> onAdd;
    };
    explicit ConfigListForm(Options options, QWidget* parent = nullptr);

    /// Adds `line` to the list above the count line, or between it and the cards.
    void addLine(QWidget* line, bool aboveCount = false);
    /// The page's form, shown while a record is open.
    void setForm(QWidget* form);
    /// Shows the form of the record `openKey` (a new record has its own id too), or the list with
    /// the card of the record last opened focused. `busy`: a write runs, and nothing can be added.
    void showRecord(const std::optional<QString>& openKey, bool busy);
    void setCount(const QString& text);

    /// Brings the cards to `records` in their order (see `ui::KeyedRows::sync`); the cards are the
    /// page's own `Card` widgets.
    template <typename Card, typename Records, typename KeyOf, typename Make, typename Update>
    void syncCards(const Records& records, KeyOf keyOf, Make make, Update update)
    {
        m_cards->sync(
            records, keyOf, [&](const auto& record) -> QWidget* { return make(record); },
            [&](QWidget& card, const auto& record) { update(static_cast<Card&>(card), record); });
    }
    [[nodiscard]] QWidget* card(const QString& key) const { return m_cards->row(key); }
    [[nodiscard]] QWidget* listView() const { return m_listView; }
    [[nodiscard]] ui::AppButton* addButton() const { return m_add; }

private:
    std::function<void()> m_onAdd;
    QWidget* m_listView;
    QVBoxLayout* m_top;
    QVBoxLayout* m_lines;
    ui::WrappedText* m_count;
    ui::AppButton* m_add;
    std::optional<ui::KeyedRows<QWidget>> m_cards;
    QWidget* m_form = nullptr;
    std::optional<QString> m_openKey;
};

/// Styles `card` as a record's card: the surface with a hairline border and rounded corners. The
/// card carries `key` and reads as `name`.
void styleConfigCard(QFrame* card, const QString& key, const QString& name);

} // namespace pos::kit
