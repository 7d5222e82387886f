#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <utility>

// The settings surfaces: the shortcut row in its states, the whole settings form (with and
// without missing permissions, in English and in Arabic), the settings window and an open
// diagram preview. Each picture comes with its file name.
namespace settingspanels {

QList<std::pair<QString, QImage>> render();

} // namespace settingspanels
