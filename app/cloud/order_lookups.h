#pragma once

// What an order's card and dialog read about an order besides the order itself: the
// restaurant's customers, the couriers and their arrivals, loaded together with the orders.

#include "base/json.h"
#include "cloud/courier.h"
#include "cloud/courier_arrival.h"
#include "cloud/customer.h"
#include "cloud/order.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace cloud {

class OrderLookups {
public:
    [[nodiscard]] const std::vector<Customer>& customers() const { return m_customers; }
    [[nodiscard]] const std::vector<Courier>& couriers() const { return m_couriers; }
    [[nodiscard]] const std::vector<CourierArrival>& arrivals() const { return m_arrivals; }
    /// Moves whenever any of the three lists changes.
    [[nodiscard]] quint64 revision() const { return m_revision; }

    /// Each replaces its list; the revision moves only when the records differ.
    void setCustomers(std::vector<Customer> records) { replace(m_customers, std::move(records)); }
    void setCouriers(std::vector<Courier> records) { replace(m_couriers, std::move(records)); }
    void setArrivals(std::vector<CourierArrival> records) { replace(m_arrivals, std::move(records)); }
    /// Takes a customer a write answered with, in place of the loaded one of that id.
    void putCustomer(Customer record);

    /// The order's customer when it belongs to `restaurantId`.
    [[nodiscard]] std::optional<Customer> customer(const Json& order, const QString& restaurantId) const;
    [[nodiscard]] QString customerName(const Json& order, const QString& restaurantId) const;
    [[nodiscard]] QString courierName(const Order& order) const;
    [[nodiscard]] std::optional<CourierArrival> arrival(const Order& order) const;
    [[nodiscard]] std::optional<CourierArrivalCopy> detailArrival(const Order& order) const;
    [[nodiscard]] std::optional<CourierArrivalCopy> cardArrival(const Order& order) const;

private:
    template <typename T>
    void replace(std::vector<T>& slot, std::vector<T> records)
    {
        if (slot != records)
            ++m_revision;
        slot = std::move(records);
    }

    std::vector<Customer> m_customers;
    std::vector<Courier> m_couriers;
    std::vector<CourierArrival> m_arrivals;
    quint64 m_revision = 0;
};

} // namespace cloud
