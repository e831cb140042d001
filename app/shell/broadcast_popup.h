#pragma once

// The newest announcement of the restaurant's center that the user has not read yet, floated at
// the top centre of the shell's page area until the user acknowledges it with "Tamam", which
// marks it read at the cloud. It only reads the workspace's list of unread announcements.

#include "base/json.h"
#include "cloud/announcement.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>

class QLabel;
class QVBoxLayout;

namespace cloud {
class Workspace;
}

namespace ui {
class WrappedText;
} // namespace ui

namespace shell {

class DesktopShell;

/// The center's logo, then 8 apart its display name on one line, only as wide as its content.
class CenterBrandRow final : public QWidget {
    Q_OBJECT
public:
    CenterBrandRow(const Json& center, const QString& apiBase, int logoSize, const QFont& font, const QColor& colour, QWidget* parent = nullptr);
    [[nodiscard]] QString name() const { return m_name; }

private:
    QString m_name;
};

class BroadcastPopup final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 560;
    static constexpr int kSideMargin = 16;
    static constexpr int kTopMargin = 12;
    static constexpr int kCompactTopMargin = 8;

    /// Floats over `parent` (the page area) and places itself there; `compact` tells the
    /// compact layout (a smaller top margin).
    explicit BroadcastPopup(cloud::Workspace& workspace, QWidget* parent = nullptr, std::function<bool()> compact = {});
    ~BroadcastPopup() override;

    /// The announcement shown now, if any.
    [[nodiscard]] const std::optional<cloud::Announcement>& shown() const { return m_shown; }
    /// The ids acknowledged here.
    [[nodiscard]] const std::set<QString>& dismissed() const { return m_dismissed; }
    /// "Tamam": hides the shown announcement at once, then marks it read at the cloud.
    void acknowledge();
    /// Places the popup again over its area and above the pages there.
    void reposition();

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildContent();
    /// Shows the first unread announcement not dismissed here, updating the content in place.
    void refresh();
    void place();
    [[nodiscard]] std::optional<cloud::Announcement> pick() const;

    static QCoro::Task<void> markRead(QPointer<cloud::Workspace> workspace, QString id);

    QPointer<cloud::Workspace> m_workspace;
    std::function<bool()> m_compact;
    std::set<QString> m_dismissed;
    std::optional<cloud::Announcement> m_shown;
    std::string m_brandKey;
    QVBoxLayout* m_column = nullptr;
    QPointer<CenterBrandRow> m_brand;
    ui::WrappedText* m_title = nullptr;
    QLabel* m_body = nullptr;
};

/// Puts the popup over the shell's page area; it lives as long as that area.
BroadcastPopup* attachBroadcastPopup(DesktopShell& shell);

} // namespace shell
