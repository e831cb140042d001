#pragma once

// Rows kept by key: a list view holds one widget per key, made once, moved when the order
// changes, updated in place and dropped only when its key goes. Focus, typed input, hover and
// the accessible tree of a row survive every update, which a list rebuilt from scratch loses.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <iterator>
#include <optional>
#include <type_traits>
#include <vector>

class QBoxLayout;
class QLayout;

namespace ui {

class FlowLayout;

/// The untyped core of `KeyedRows`.
class KeyedRowsCore final {
public:
    KeyedRowsCore(QBoxLayout* layout, int before);
    KeyedRowsCore(FlowLayout* layout, int before);

    /// Brings the layout's rows to `keys` in this order and answers the row of each key (null for
    /// a key repeated: the first one counts). Rows of keys that went are dropped by the one
    /// lifetime rule (`ui::dropWidget`); `make(index)` builds the row of a new key.
    std::vector<QWidget*> place(const QStringList& keys, const std::function<QWidget*(int)>& make);
    [[nodiscard]] QWidget* row(const QString& key) const;
    [[nodiscard]] const QStringList& keys() const { return m_keys; }
    /// Drops every row.
    void clear();

private:
    void insert(int index, QWidget* row);

    QLayout* m_layout;
    QBoxLayout* m_box = nullptr;
    FlowLayout* m_flow = nullptr;
    int m_before;
    QStringList m_keys;
    QHash<QString, QPointer<QWidget>> m_rows;
};

/// One `Row` per key in a box layout (or a `ui::FlowLayout`), after its first `before` items (a
/// heading) and before whatever follows the rows (a stretch, a total line).
///
/// Example:
///     m_lines.sync(form.lines, [](const Line& l) { return l.id; },
///                  [](const Line& l) { return new LineRow(l.id); },
///                  [](LineRow& row, const Line& l) { row.show(l); });
template <typename Row>
class KeyedRows final {
public:
    explicit KeyedRows(QBoxLayout* layout, int before = 0)
        : m_core(layout, before)
    {
    }
    explicit KeyedRows(FlowLayout* layout, int before = 0)
        : m_core(layout, before)
    {
    }

    /// Brings the rows to `items` in their order: `keyOf(item)` names a row, `make(item)` builds
    /// the row of a new key (once), and `update(row, item)` runs for every row, new or kept.
    template <typename Items, typename KeyOf, typename Make, typename Update>
    void sync(const Items& items, KeyOf keyOf, Make make, Update update)
    {
        // Iterators, not addresses: an item may be a proxy made for the moment (std::vector<bool>).
        std::vector<decltype(std::begin(items))> listed;
        QStringList keys;
        for (auto it = std::begin(items); it != std::end(items); ++it) {
            listed.push_back(it);
            keys << keyOf(*it);
        }
        const std::vector<QWidget*> rows = m_core.place(keys, [&](int index) -> QWidget* { return make(*listed[size_t(index)]); });
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i])
                update(*static_cast<Row*>(rows[i]), *listed[i]);
        }
    }

    /// At most one row, keyed by its text: a message (an error line, a banner) made by
    /// `make(text)` again only when the text changes, and gone when there is none.
    template <typename Make>
    void syncText(const std::optional<QString>& text, Make make)
    {
        std::vector<QString> texts;
        if (text)
            texts.push_back(*text);
        sync(
            texts, [](const QString& t) { return t; }, make, [](Row&, const QString&) {});
    }

    [[nodiscard]] Row* row(const QString& key) const { return static_cast<Row*>(m_core.row(key)); }
    [[nodiscard]] const QStringList& keys() const { return m_core.keys(); }
    [[nodiscard]] int count() const { return int(m_core.keys().size()); }
    void clear() { m_core.clear(); }

private:
    KeyedRowsCore m_core;
};

} // namespace ui
