/*
 * Reconciles the widgets of a layout with a list of keys. place() first drops rows whose key has
 * gone, then walks the keys in order, making missing rows and moving those that are not at their
 * index. Items before the first row and after the last are left where they are.
 */
#include "ui/keyed_rows.h"

#include "ui/clear_layout.h"
#include "ui/flow_layout.h"

#include <QBoxLayout>
#include <QSet>

namespace ui {

KeyedRowsCore::KeyedRowsCore(QBoxLayout* layout, int before)
    : m_layout(layout)
    , m_box(layout)
    , m_before(std::max(before, 0))
{
}

KeyedRowsCore::KeyedRowsCore(FlowLayout* layout, int before)
    : m_layout(layout)
    , m_flow(layout)
    , m_before(std::max(before, 0))
{
}

std::vector<QWidget*> KeyedRowsCore::place(const QStringList& keys, const std::function<QWidget*(int)>& make)
{
    QSet<QString> wanted;
    for (const QString& key : keys)
        wanted.insert(key);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        // A row deleted elsewhere reads as null through its QPointer; its entry is erased and
        // make() builds it anew.
        if (wanted.contains(it.key()) && it.value()) {
            ++it;
            continue;
        }
        if (QWidget* gone = it.value()) {
            m_layout->removeWidget(gone);
            dropWidget(gone);
        }
        it = m_rows.erase(it);
    }

    std::vector<QWidget*> rows;
    rows.reserve(size_t(keys.size()));
    QSet<QString> placed;
    m_keys.clear();
    for (int i = 0; i < keys.size(); ++i) {
        const QString& key = keys.at(i);
        if (placed.contains(key)) {
            // The null keeps the result parallel to `keys`, which sync() relies on to pair rows
            // with items.
            rows.push_back(nullptr);
            continue;
        }
        placed.insert(key);
        QWidget* row = m_rows.value(key);
        if (!row) {
            row = make(i);
            m_rows.insert(key, row);
        }
        // Counts distinct keys, not `i`: with one heading and keys a, a, b, row b goes to index 2.
        const int index = m_before + int(m_keys.size());
        QLayoutItem* there = m_layout->itemAt(index);
        if (!there || there->widget() != row) {
            // Taken out of the layout only, never out of its parent: focus and input stay put.
            m_layout->removeWidget(row);
            insert(index, row);
        }
        m_keys << key;
        rows.push_back(row);
    }
    return rows;
}

void KeyedRowsCore::insert(int index, QWidget* row)
{
    if (m_box)
        m_box->insertWidget(index, row);
    else
        m_flow->insertWidget(index, row);
}

QWidget* KeyedRowsCore::row(const QString& key) const
{
    return m_rows.value(key);
}

void KeyedRowsCore::clear()
{
    place({}, [](int) -> QWidget* { return nullptr; });
}

} // namespace ui
