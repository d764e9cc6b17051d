// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>

// The Avenir faces by their platform names, with the free fallbacks when Avenir is absent.
QFont fontWithName(const QString &name, qreal sizePt);
QFont avenirMediumWithSize(qreal sizePt);
QFont avenirHeavyWithSize(qreal sizePt);
