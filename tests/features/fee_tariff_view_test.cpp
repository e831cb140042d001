// The read-only tariff dialog's column follows the restaurant record in place: its lines are kept
// by position, the notes show or hide, and nothing is made again for a change of the record.

#include "features/settings/fee_tariff_dialog.h"

#include "base/json.h"
#include "support/utf8.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString valueOf(const QWidget& view, const QString& key)
{
    auto* row = view.findChild<QWidget*>(key);
    if (!row)
        return {};
    auto* value = row->findChild<QLabel*>(QStringLiteral("value"));
    return value ? value->text() : QString();
}

} // namespace

TEST(FeeTariffView, ARecordChangeShowsItsLinesAndNotesInPlace)
{
    auto record = std::make_shared<Json>(
        core::parseJson(R"({"deliveryFeeDistanceBands":[{"upToMeters":2500,"feeKurus":4000},{"upToMeters":5000,"feeKurus":6000}]})"));
    features::settings::FeeTariffView view([record] { return *record; }, [] { return q("Merkez"); });
    const QPointer<QWidget> first = view.findChild<QWidget*>(q("fee-tariff-delivery-0"));
    const QPointer<QWidget> second = view.findChild<QWidget*>(q("fee-tariff-delivery-1"));
    const QPointer<QWidget> box = view.findChild<QWidget*>(q("fee-tariff-delivery-box"));
    ASSERT_TRUE(first && second && box);
    EXPECT_EQ(valueOf(view, q("fee-tariff-delivery-0")), q("₺40,00"));
    EXPECT_FALSE(view.findChild<QWidget*>(q("fee-tariff-distance-note"))->isHidden());
    EXPECT_EQ(view.findChild<QLabel*>(q("fee-tariff-owner"))->text(), q("Tarifeyi Merkez belirler."));

    // Other fees on the same bands: the same rows with the new values.
    *record = core::parseJson(R"({"deliveryFeeDistanceBands":[{"upToMeters":2500,"feeKurus":4500},{"upToMeters":5000,"feeKurus":6500}]})");
    view.refresh();
    EXPECT_EQ(view.findChild<QWidget*>(q("fee-tariff-delivery-0")), first.data());
    EXPECT_EQ(view.findChild<QWidget*>(q("fee-tariff-delivery-1")), second.data());
    EXPECT_EQ(valueOf(view, q("fee-tariff-delivery-0")), q("₺45,00"));

    // A flat fee: one line, the second row goes, the distance note hides, the box stays.
    *record = core::parseJson(R"({"deliveryFeeKurus":12345})");
    view.refresh();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.findChild<QWidget*>(q("fee-tariff-delivery-box")), box.data());
    EXPECT_EQ(view.findChild<QWidget*>(q("fee-tariff-delivery-0")), first.data());
    EXPECT_EQ(valueOf(view, q("fee-tariff-delivery-0")), q("₺123,45"));
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(view.findChild<QWidget*>(q("fee-tariff-distance-note"))->isHidden());

    // Bands again: the second line comes back after the first.
    *record = core::parseJson(R"({"deliveryFeeDistanceBands":[{"upToMeters":2500,"feeKurus":4000},{"upToMeters":5000,"feeKurus":6000}]})");
    view.refresh();
    EXPECT_EQ(valueOf(view, q("fee-tariff-delivery-1")), q("₺60,00"));
    EXPECT_FALSE(view.findChild<QWidget*>(q("fee-tariff-distance-note"))->isHidden());
}
