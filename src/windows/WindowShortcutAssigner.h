#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

/// Gives each item of an ordered list (a window of the front application, or a running
/// application) one keyboard key out of an ordered list of candidates. An item prefers the key
/// of its title's initial; when another item holds that letter, the free key nearest to it on the
/// drawn keyboard; then the key it had last time; then the first free candidate. The Keymap
/// passes back what it got as the previous bindings of the next call, so keys stay put from one
/// opening to the next. Pure; any thread.
namespace quillora::WindowShortcutAssigner {

/// Keys lying within this many board units of each other, across and down, are neighbours: on
/// the drawn keyboard the keys beside a key and those of the rows above and below that overlap it.
inline constexpr double NeighbourDistance = 48;

/// The key for each item that got one, by identifier. Every key is a candidate and no two items
/// share one; items left without a key (the candidates ran out) are absent.
///
/// `windowIDs`: the items in order. `previousBindings`: each item's key from the last call.
/// `candidateKeyCodes`: the keys on offer, most preferred first (a repeated key counts at its
/// first place). `titlesByWindowID`: each item's title, whose initial letter or digit names its
/// key. `activeWindowID`: an item served first. `keyFramesByCode`: the keys' frames on the drawn
/// keyboard for the neighbour search; empty switches that search off.
QHash<QString, quint16> assign(const QStringList& windowIDs, const QHash<QString, quint16>& previousBindings,
                               const QList<quint16>& candidateKeyCodes, const QHash<QString, QString>& titlesByWindowID,
                               const std::optional<QString>& activeWindowID,
                               const QMap<quint16, QRectF>& keyFramesByCode);

/// For each key with a frame, in ascending order, the other keys (ascending) within
/// `NeighbourDistance` across and down.
QMap<quint16, QList<quint16>> adjacentKeyCodes(const QMap<quint16, QRectF>& frames);

/// The free candidate nearest to the key `around`, ring by ring of neighbours outwards: within
/// the first ring that holds a free candidate, the one whose centre is nearest to the centre of
/// `around` (on equal distance, the earlier candidate). Free: not used, and claimed by nobody or
/// by `windowID` itself. None when `around` has no frame or the rings hold no free candidate.
std::optional<quint16> nearestFreeKey(quint16 around, const QList<quint16>& candidateKeyCodes,
                                      const QSet<quint16>& used, const QMap<quint16, QRectF>& frames,
                                      const QMap<quint16, QList<quint16>>& neighbors,
                                      const QHash<quint16, QString>& initialClaimant, const QString& windowID);

/// The key of the title's initial: the first character of the trimmed, lower-cased title when it
/// is one of the letters a to z or the digits 0 to 9.
std::optional<quint16> letterKey(const QString& title);

} // namespace quillora::WindowShortcutAssigner
