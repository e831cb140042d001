#pragma once

// The earlier announcements of the center, page by page ("Arşiv").

#include "base/json.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace cloud {
class Api;
} // namespace cloud

namespace domain {

/// "/broadcast-notifications/archive?limit=30&offset=<offset>".
[[nodiscard]] QString archivePath(int offset);

class BroadcastArchiveModel final : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 30;

    explicit BroadcastArchiveModel(cloud::Api& api, QObject* parent = nullptr);

    [[nodiscard]] const std::vector<Json>& records() const { return m_records; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool hasMore() const { return m_more; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }

    /// The next page from the number of records held; a failure keeps what is held.
    QCoro::Task<void> load();
    void loadMore();

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> run(QPointer<BroadcastArchiveModel> self, QPointer<cloud::Api> api);

    QPointer<cloud::Api> m_api;
    std::vector<Json> m_records;
    bool m_loading = true;
    bool m_more = false;
    bool m_running = false;
    std::optional<QString> m_error;
};
} // namespace domain
