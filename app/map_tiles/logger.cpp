#include "map_tiles/logger.h"

#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcMaps, "velmora.maps")

namespace maps {

namespace {

class ConsoleLogger final : public Logger {
public:
    void warn(const QString& message) override { qCWarning(lcMaps).noquote() << QStringLiteral("WARN: ") + message; }
};

} // namespace

Logger& consoleLogger()
{
    return *sharedConsoleLogger();
}

LoggerPtr sharedConsoleLogger()
{
    // Never destroyed: work still running while the process exits may log through it.
    static const auto* const logger = new LoggerPtr(std::make_shared<ConsoleLogger>());
    return *logger;
}

QString redactMapAddress(const QString& address)
{
    // Works on the text itself so that templates with "{z}" and odd addresses are redacted too.
    static const QRegularExpression secret(QStringLiteral("([?&](?:key|api_key|access_token)=)[^&#]*"), QRegularExpression::CaseInsensitiveOption);
    QString redacted = address;
    redacted.replace(secret, QStringLiteral("\\1***"));
    return redacted;
}

} // namespace maps
