#pragma once

#include <QImage>
#include <QString>

// The settings form's five help diagrams, pictures without words (they are not translated), drawn
// with the program's own keycap and symbol drawings. `quillora-snapshot --help-diagrams DIR` writes them as WebP files;
// the copies in resources/Quillora_Quillora.bundle/HelpDiagrams were made that way.
namespace helpdiagrams {

/// "keymap", "window-management", "brightness-volume", "window-switcher", "browser-tabs".
QStringList names();
/// The diagram of that name at 2 pixels per point, 880 by 440 pixels; null for another name.
QImage draw(const QString& name);
/// Writes every diagram as "<name>.webp" into `folder`; false when one could not be written.
bool writeAll(const QString& folder);

} // namespace helpdiagrams
