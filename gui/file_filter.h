// The program's file filters ("Name (*.ext)|*.ext|Other (*.*)|*.*") in the form Qt's file
// dialogs take ("Name (*.ext);;Other (*.*)").
#pragma once

#include <QString>
#include <QStringList>
#include <string_view>

namespace tarvik::gui {

inline QString QtFileFilter(std::string_view filter) {
    const QStringList parts = QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split('|');
    QStringList entries;
    for (qsizetype i = 0; i < parts.size(); i += 2) entries << parts[i];
    return entries.join(";;");
}

}  // namespace tarvik::gui
