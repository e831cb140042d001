#pragma once

// A widget that shows a model it finds up its parent chain (a store, a connection) finds another
// one when it moves under another scope. It follows the one it finds now: the old model's
// connections to the widget go, and the widget listens to the new model's `changed()`.

#include <QObject>
#include <QPointer>

namespace ui {

/// Points `held` at `found`. When that moves it, every connection of the old model to `owner`
/// is dropped and `onChanged` follows the new model's `changed()`. Answers whether it moved, so
/// the caller can drop what it made for the old model.
template <typename Source, typename Owner, typename Slot>
bool followSource(Owner* owner, QPointer<Source>& held, Source* found, Slot onChanged)
{
    if (found == held.data())
        return false;
    if (held)
        QObject::disconnect(held, nullptr, owner, nullptr);
    held = found;
    if (found)
        QObject::connect(found, &Source::changed, owner, std::move(onChanged));
    return true;
}

} // namespace ui
