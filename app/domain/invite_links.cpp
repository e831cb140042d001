/*
 * Turns a sign-up link into a center code and holds one such code until somebody takes it. Start
 * arguments and forwarded ones both go through `receive`, which stores the code and emits
 * `changed`; `take` then hands the code over and empties the slot.
 */
#include "domain/invite_links.h"

#include "domain/center_code.h"

#include <QUrl>
#include <QUrlQuery>

namespace domain {

namespace {

std::optional<QUrl> parsedLink(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool hasInviteScheme(const QUrl& url)
{
    return url.scheme().compare(kInviteScheme, Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<QString> inviteCenterCode(const QString& link)
{
    const std::optional<QUrl> url = parsedLink(link);
    if (!url)
        return std::nullopt;
    if (!url->scheme().isEmpty() && !hasInviteScheme(*url))
        return std::nullopt;

    QStringList segments;
    const QString host = url->host(QUrl::FullyDecoded).toLower();
    if (!host.isEmpty())
        segments.append(host);
    const QStringList pathParts = url->path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    segments.append(pathParts);
    if (segments.join(QLatin1Char('/')) != QLatin1String("uye-ol"))
        return std::nullopt;

    const QUrlQuery query(*url);
    if (!query.hasQueryItem(QStringLiteral("kod")))
        return std::nullopt;
    // "+" stands for a space in a query as browsers write it; either way only digits count.
    const QString value = query.queryItemValue(QStringLiteral("kod"), QUrl::FullyDecoded);
    const QString code = normalizeCenterCode(value);
    if (!validCenterCode(code))
        return std::nullopt;
    return code;
}

InviteLinks::InviteLinks(QObject* parent)
    : QObject(parent)
{
}

InviteLinks& InviteLinks::instance()
{
    static InviteLinks* links = new InviteLinks();
    return *links;
}

void InviteLinks::install(const QStringList& startArguments)
{
    if (m_installed)
        return;
    m_installed = true;
    for (const QString& argument : startArguments) {
        if (argument == QLatin1String("/"))
            continue;
        if (receive(argument))
            break;
    }
}

bool InviteLinks::receiveForwarded(const QStringList& arguments)
{
    bool taken = false;
    // `receive` stands first so that it runs for every argument, even after one was taken; of
    // several codes the last stays pending.
    for (const QString& argument : arguments)
        taken = receive(argument) || taken;
    return taken;
}

bool InviteLinks::receive(const QString& text)
{
    const std::optional<QUrl> url = parsedLink(text);
    const std::optional<QString> code = inviteCenterCode(text);
    const bool ours = (url && hasInviteScheme(*url)) || code.has_value();
    if (!ours)
        return false;
    // A link of the scheme without a valid code still notifies and counts as taken, but an earlier
    // pending code stays.
    if (code)
        m_pending = code;
    Q_EMIT changed();
    return true;
}

std::optional<QString> InviteLinks::take()
{
    std::optional<QString> code = std::move(m_pending);
    // A moved-from optional still counts as holding a value, so this reset is what empties the
    // slot.
    m_pending.reset();
    return code;
}

} // namespace domain
