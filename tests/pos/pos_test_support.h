/*
 * Lets failed checks print Qt texts readably and gives the tests short ways to load a JSON
 * fixture, parse literal JSON and turn UTF-8 into a QString.
 */
#pragma once

#include "base/json.h"
#include "support/test_data.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

// Readable failure output for Qt texts and optional values.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace pos_test {

/// A wire fixture from tests/data/pos.
inline Json fixture(const char* name)
{
    QFile file(testing_support::testDataPath(QStringLiteral("pos/") + QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name;
        return Json();
    }
    const QByteArray bytes = file.readAll();
    // With exceptions switched off, bad content comes back as a discarded value, so the failure
    // can name the fixture and the test goes on with a null Json.
    Json parsed = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (parsed.is_discarded()) {
        ADD_FAILURE() << "malformed fixture " << name;
        return Json();
    }
    return parsed;
}

inline Json parse(const char* text)
{
    return Json::parse(text);
}

inline QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace pos_test
