#pragma once

// The question the cloud forces when the restaurant already has an active hub: it names that
// hub and, when the cloud asks for it, takes the restaurant's name typed as confirmation.

#include "pos/models/hub.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <optional>

class QWidget;

namespace features::hub_admin {

/// Opens the dialog over `context`; the typed name trimmed (empty when none was asked), or none
/// when the user backed out.
QCoro::Task<std::optional<QString>> askReplaceHub(QWidget* context, std::optional<pos::PosHubView> activeHub, bool confirmationRequired,
                                                  QString restaurantName);

} // namespace features::hub_admin
