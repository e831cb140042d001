/*
 * Checks two helpers for failures held as exception pointers: one picks a failure out by type, the
 * other writes one log line for a failure that nobody handles. LogCapture puts its own Qt message
 * handler in place while it lives and gathers the lines through a global pointer, so only one
 * capture may be active at a time.
 */
#include "base/api_exception.h"
#include "base/dropped_failure.h"
#include "base/user_message.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace {

struct LoggedLine {
    QtMsgType type;
    QString category;
    QString text;
};

// A Qt message handler is a plain function and cannot carry an object, so it finds the list
// through this pointer. It is null while no capture lives.
std::vector<LoggedLine>* g_lines = nullptr;

// The category may be null and is then kept as empty text. Lines are not passed on to the previous
// handler, so they do not appear in the test output.
void keepLine(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (g_lines)
        g_lines->push_back({type, QString::fromUtf8(context.category ? context.category : ""), text});
}

/// Collects every log line written while it lives.
class LogCapture {
public:
    LogCapture()
    {
        // Set before the handler is installed, so that the first message already has a list to go
        // to.
        g_lines = &m_lines;
        m_previous = qInstallMessageHandler(keepLine);
    }
    ~LogCapture()
    {
        // The old handler returns first and the pointer is cleared after it, the reverse of the
        // constructor.
        qInstallMessageHandler(m_previous);
        g_lines = nullptr;
    }
    [[nodiscard]] const std::vector<LoggedLine>& lines() const { return m_lines; }

private:
    std::vector<LoggedLine> m_lines;
    QtMessageHandler m_previous = nullptr;
};

// The pointer holds an object of exactly type E, so pass the concrete exception and not a
// reference to its base.
template <typename E>
std::exception_ptr failureOf(E error)
{
    return std::make_exception_ptr(std::move(error));
}

} // namespace

TEST(DroppedFailure, FailureAsPicksOnlyItsOwnKind)
{
    const auto api = failureOf(core::ApiException(QStringLiteral("Sipariş kapandı."), 409, QStringLiteral("ORDER_CLOSED")));
    const auto plain = failureOf(std::runtime_error("disk full"));
    const auto user = failureOf(core::UserFacingError(QStringLiteral("Yazıcı yanıt vermiyor.")));

    const auto asApi = core::failureAs<core::ApiException>(api);
    ASSERT_TRUE(asApi.has_value());
    EXPECT_EQ(asApi->statusCode(), 409);
    EXPECT_EQ(asApi->code(), QStringLiteral("ORDER_CLOSED"));
    EXPECT_EQ(asApi->message(), QStringLiteral("Sipariş kapandı."));

    EXPECT_FALSE(core::failureAs<core::ApiException>(plain).has_value());
    EXPECT_FALSE(core::failureAs<core::ApiException>(user).has_value());
    // A null pointer means no failure and gives an empty result; rethrowing it would be undefined
    // behaviour.
    EXPECT_FALSE(core::failureAs<core::ApiException>(nullptr).has_value());
    // A base class matches its derived failures.
    EXPECT_TRUE(core::failureAs<std::exception>(api).has_value());
    EXPECT_EQ(core::failureAs<core::UserFacingError>(user)->message(), QStringLiteral("Yazıcı yanıt vermiyor."));
    // Not an exception at all.
    EXPECT_FALSE(core::failureAs<std::exception>(std::make_exception_ptr(42)).has_value());
}

TEST(DroppedFailure, LogsOneLineNamingTheWorkAndTheFailure)
{
    LogCapture capture;
    try {
        throw std::runtime_error("connection refused");
    } catch (...) {
        // Without a pointer argument the helper takes the exception being handled, so this form
        // belongs inside a catch block.
        core::logDroppedFailure(u"hub probe");
    }
    core::logDroppedFailure(u"unknown kind", std::make_exception_ptr(7));
    core::logDroppedFailure(u"nothing failed", nullptr);

    // Three calls but two lines, since the null failure writes nothing.
    ASSERT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(capture.lines()[0].category, QStringLiteral("velmora.async"));
    EXPECT_EQ(capture.lines()[0].type, QtInfoMsg);
    EXPECT_EQ(capture.lines()[0].text, QStringLiteral("hub probe failed: connection refused"));
    EXPECT_EQ(capture.lines()[1].text, QStringLiteral("unknown kind failed with an unknown error"));
}

TEST(DroppedFailure, AReadWhoseSessionEndedIsNotLoggedButOtherRefusalsAre)
{
    LogCapture capture;
    // The refusal for a changed session is the one that stays silent; the 403 below, with another
    // text, is logged.
    core::logDroppedFailure(u"unread counts read", failureOf(core::ApiException(core::apiText::sessionChanged, 401)));
    core::logDroppedFailure(u"unread counts read", failureOf(core::ApiException(QStringLiteral("Yetkiniz yok."), 403)));

    ASSERT_EQ(capture.lines().size(), 1u);
    // Only the beginning is checked, as the rest depends on how ApiException words its
    // description.
    EXPECT_TRUE(capture.lines()[0].text.startsWith(QStringLiteral("unread counts read failed:"))) << capture.lines()[0].text.toStdString();
}
