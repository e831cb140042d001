/*
 * Centres a child between equal stretches in a new holder without a parent, which the caller must
 * place.
 */
#include "features/messages/messages_layout.h"

#include <QVBoxLayout>
#include <QWidget>

namespace features::messages {

QWidget* messagesCentred(QWidget* child)
{
    auto* holder = new QWidget();
    auto* column = new QVBoxLayout(holder);
    column->addStretch(1);
    column->addWidget(child, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return holder;
}

} // namespace features::messages
