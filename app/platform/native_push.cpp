/*
 * Sends one push call through the program's method channel and turns the answer into a Json value
 * or a thrown NativePushError. The channel answers within invoke, so the coroutine awaits nothing.
 */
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
    // Only a flag is passed on; with another kind of argument the channel gets an invalid
    // QVariant.
    if (argument.is_boolean())
        value = argument.get<bool>();
    const engine::MethodResult result = platform::nativeChannels().invoke(kPushChannel, method, value);
    if (result.kind == engine::MethodResult::Kind::NotImplemented)
        throw NativePushError(QStringLiteral("NOT_IMPLEMENTED"), method);
    if (result.kind != engine::MethodResult::Kind::Success)
        throw NativePushError(result.errorCode, result.errorMessage);
    // QJsonDocument takes an object or array at its top level, so a bare true travels as
    // {"v":true} and is unpacked after parsing.
    QJsonObject wrapper;
    wrapper.insert(QStringLiteral("v"), QJsonValue::fromVariant(result.value));
    const Json decoded = Json::parse(QJsonDocument(wrapper).toJson(QJsonDocument::Compact).toStdString(), nullptr, false);
    co_return decoded.is_object() && decoded.contains("v") ? decoded["v"] : Json(nullptr);
}

} // namespace platform
