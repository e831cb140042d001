// The test main's check of Qt's fault warnings, against the warnings Qt itself gives: a connection
// by a name that does not exist, a timer started from another thread and a layout set on a widget
// that has one are noted (and taken here, so this test does not fail for them); an ordinary
// warning is not.

#include "support/qt_faults.h"

#include <QObject>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

TEST(QtFaultCheck, NotesQtsOwnWarningsOfBrokenConnectionsWrongThreadsAndLayoutsSetTwice)
{
    ASSERT_TRUE(testing_support::takeQtFaults().isEmpty());

    QObject sender;
    QObject::connect(&sender, "2nothing()", &sender, "1deleteLater()"); // what SIGNAL() and SLOT() make
    QTimer timer;
    std::thread([&timer] { timer.start(1000); }).join();
    QWidget widget;
    new QVBoxLayout(&widget);
    auto second = std::make_unique<QVBoxLayout>();
    widget.setLayout(second.get()); // refused: the widget keeps its first layout

    const QStringList faults = testing_support::takeQtFaults();
    ASSERT_EQ(faults.size(), 3) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(faults[0].startsWith(QStringLiteral("QObject::connect: No such signal QObject::nothing()")));
    EXPECT_TRUE(faults[1].contains(QStringLiteral("Timers cannot be started from another thread")));
    EXPECT_TRUE(faults[2].startsWith(QStringLiteral("QWidget::setLayout: Attempting to set QLayout")));
    EXPECT_TRUE(faults[2].contains(QStringLiteral("(a fault: ")));

    qWarning("an ordinary warning");
    EXPECT_TRUE(testing_support::takeQtFaults().isEmpty());
}
