#include "platform/native_push.h"

#include "platform/native_channels.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

namespace platform {

NativePushError::NativePushError(QString code, QString message)
    : std::runtime_error(code.toStdString())
    , m_code(std::move(code))
    , m_message(std::move(message))
{
}

QCoro::Task<Json> ChannelNativePush::call(QString method, Json argument)
{
    QVariant value;
    if (argument.is_boolean())
        value = argument.get<bool>();
    const engine::MethodResult result = core::nativeChannels().invoke(kPushChannel, method, value);
    if (result.kind == engine::MethodResult::Kind::NotImplemented)
        throw NativePushError(QStringLiteral("NOT_IMPLEMENTED"), method);
    if (result.kind != engine::MethodResult::Kind::Success)
        throw NativePushError(result.errorCode, result.errorMessage);
    QJsonObject wrapper;
    wrapper.insert(QStringLiteral("v"), QJsonValue::fromVariant(result.value));
    const Json decoded = Json::parse(QJsonDocument(wrapper).toJson(QJsonDocument::Compact).toStdString(), nullptr, false);
    co_return decoded.is_object() && decoded.contains("v") ? decoded["v"] : Json(nullptr);
}

QCoro::Task<Json> RecordingNativePush::call(QString method, Json argument)
{
    m_calls.push_back({method, argument});
    if (const auto failing = m_failures.find(method); failing != m_failures.end())
        throw NativePushError(failing->second, QStringLiteral("Kayıtlı hata"));
    if (auto once = m_once.find(method); once != m_once.end() && !once->second.empty()) {
        Json value = std::move(once->second.front());
        once->second.pop_front();
        co_return value;
    }
    const auto it = m_answers.find(method);
    co_return it == m_answers.end() ? Json(nullptr) : it->second;
}

int RecordingNativePush::count(const QString& method) const
{
    int n = 0;
    for (const Call& call : m_calls)
        n += call.method == method ? 1 : 0;
    return n;
}

} // namespace platform
