#pragma once

#include "windows/AccessibilityWindowDescriptor.h"
#include "windows/DiscoveredWindow.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace quillora::WindowPairing {

/// Windows come from two sources that share no identifier: the window server's list and each
/// application's Accessibility tree. These pure steps pair them by the window number that an
/// element reports (when the system offers that lookup), else by title and frame, else in order.

/// Pairs descriptors (in index order) with candidates (in list order, one per number):
/// by reported number, then by title and frame, then the rest in order. Keyed by descriptor
/// index.
QHash<int, DiscoveredWindow> matchWindowServerCandidates(const QList<AccessibilityWindowDescriptor>& descriptors,
                                                         const QList<DiscoveredWindow>& candidates);

/// The candidate with the lowest title penalty plus frame distance; the earliest on ties.
std::optional<DiscoveredWindow> bestWindowCandidate(const QString& title, const std::optional<QRectF>& frame,
                                                    const QList<DiscoveredWindow>& candidates);

} // namespace quillora::WindowPairing
