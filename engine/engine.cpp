/*
 * Routes named calls to handlers and converts QVariant values to and from a tagged binary form. A
 * plug-in's install function receives the shared MethodChannels and can set handlers there, which
 * invoke() later finds by channel name. The codec is separate from the routing: invoke() passes
 * its arguments on as they are, and encodeValue() and decodeValue() are for callers that need
 * bytes. write() and read() mirror each other, so a change to a tag or its payload has to be made
 * in both.
 */
#include "engine/engine.h"

#include <QDataStream>
#include <QIODevice>

namespace engine {

void MethodChannels::setHandler(const QString& channel, MethodHandler handler)
{
    // An empty handler removes the channel, so a stored entry can be called without a further
    // check; a second handler for a channel replaces the first.
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

bool MethodChannels::hasHandler(const QString& channel) const
{
    return m_handlers.contains(channel);
}

MethodResult MethodChannels::invoke(const QString& channel, const QString& method, const QVariant& arguments) const
{
    auto it = m_handlers.constFind(channel);
    // An unknown channel is an ordinary error result, which the caller can handle like a handler's
    // own error.
    if (it == m_handlers.constEnd())
        return MethodResult::error(QStringLiteral("MISSING_PLUGIN"), QStringLiteral("No handler for channel ") + channel);
    return (*it)(method, arguments);
}

void PluginRegistrar::registerPlugin(const QString& name, const std::function<void(MethodChannels&)>& install)
{
    if (m_plugins.contains(name))
        return;
    // The name is recorded before install runs, so has() already answers true inside it and
    // registering the same name again there does nothing.
    m_plugins.append(name);
    if (install)
        install(m_channels);
}

namespace {

// These numbers are the encoded form itself; renumbering them would make bytes encoded earlier
// decode wrongly.
enum Tag : quint8 { Null = 0, False = 1, True = 2, Int = 3, Real = 4, Text = 5, Bytes = 6, List = 7, Map = 8 };
// The outermost value has depth 0, so read() accepts a value inside 64 nested containers and
// refuses one inside 65.
constexpr int kMaxDepth = 64;

void write(QDataStream& out, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        out << quint8(Null);
        return;
    case QMetaType::Bool:
        out << quint8(value.toBool() ? True : False);
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Integer types share one 64-bit form, so an int 5 takes 9 bytes with its tag and comes
        // back as a qint64.
        out << quint8(Int) << qint64(value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        out << quint8(Real) << value.toDouble();
        return;
    case QMetaType::QByteArray:
        out << quint8(Bytes) << value.toByteArray();
        return;
    case QMetaType::QVariantList: {
        const auto list = value.toList();
        out << quint8(List) << quint32(list.size());
        for (const auto& item : list)
            write(out, item);
        return;
    }
    case QMetaType::QVariantMap: {
        const auto map = value.toMap();
        out << quint8(Map) << quint32(map.size());
        // QVariantMap iterates in key order, so equal maps give equal bytes. {"a": true} takes 11
        // bytes: tag, 4-byte count, 4-byte key length, the key and the tag for true.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            out << it.key().toUtf8();
            write(out, it.value());
        }
        return;
    }
    // Strings arrive here, and so do types without a tag of their own, which come back as plain
    // text.
    default:
        out << quint8(Text) << value.toString().toUtf8();
        return;
    }
}

bool read(QDataStream& in, QVariant& value, int depth)
{
    if (depth > kMaxDepth)
        return false;
    quint8 tag = 0;
    in >> tag;
    // A failed read leaves the tag at 0, which is Null; without this check truncated input would
    // decode as a null value.
    if (in.status() != QDataStream::Ok)
        return false;
    switch (tag) {
    case Null:
        value = QVariant();
        return true;
    case False:
    case True:
        value = tag == True;
        return true;
    case Int: {
        qint64 v = 0;
        in >> v;
        value = v;
        break;
    }
    case Real: {
        double v = 0;
        in >> v;
        value = v;
        break;
    }
    case Text:
    case Bytes: {
        QByteArray bytes;
        in >> bytes;
        value = tag == Text ? QVariant(QString::fromUtf8(bytes)) : QVariant(bytes);
        break;
    }
    case List: {
        quint32 n = 0;
        in >> n;
        QVariantList list;
        // The count comes from the input, so nothing is reserved from it; a count larger than the
        // data ends at the first item that cannot be read.
        for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
            QVariant item;
            if (!read(in, item, depth + 1))
                return false;
            list.append(item);
        }
        value = list;
        break;
    }
    case Map: {
        quint32 n = 0;
        in >> n;
        QVariantMap map;
        for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
            QByteArray key;
            in >> key;
            QVariant item;
            if (in.status() != QDataStream::Ok || !read(in, item, depth + 1))
                return false;
            // If a key occurs twice, the later value replaces the earlier one.
            map.insert(QString::fromUtf8(key), item);
        }
        value = map;
        break;
    }
    default:
        return false;
    }
    return in.status() == QDataStream::Ok;
}

} // namespace

QByteArray encodeValue(const QVariant& value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Writer and reader pin the same stream version, so the layout does not change with the Qt
    // version in use.
    out.setVersion(QDataStream::Qt_6_4);
    write(out, value);
    return bytes;
}

QVariant decodeValue(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    QVariant value;
    // Leftover bytes after a complete value make the input malformed too. An encoded null also
    // decodes to an invalid QVariant, so callers cannot tell it from a failure.
    if (!read(in, value, 0) || !in.atEnd())
        return QVariant(QMetaType(QMetaType::UnknownType));
    return value;
}

} // namespace engine
