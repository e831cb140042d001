#pragma once

// A picture slot of the order site (logo, cover, product photo): its caption, the preview and
// the pick and remove buttons.

#include "widgets/cloud_picture.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace ui {
class AppButton;
}

namespace features::order_site {

class SiteImageSlot final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString caption;
        QString name; ///< the slot name in the control keys: "logo", "cover", "product"
        QSize preview;
        widgets::PictureSource source;
        QString apiBase;
        std::function<void()> onPick;
        std::function<void()> onRemove;
    };

    explicit SiteImageSlot(Options options, QWidget* parent = nullptr);

    /// The picture's address (none without a picture) and whether the buttons may be used.
    void refresh(const std::optional<QString>& address, bool enabled);
    [[nodiscard]] widgets::CloudPicture* picture() const { return m_picture; }
    [[nodiscard]] ui::AppButton* pickButton() const { return m_pick; }
    [[nodiscard]] ui::AppButton* removeButton() const { return m_remove; }

private:
    Options m_options;
    widgets::CloudPicture* m_picture;
    ui::AppButton* m_pick;
    ui::AppButton* m_remove;
};

} // namespace features::order_site
