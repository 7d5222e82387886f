#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace quillora {

/// The track a music player reports as playing: its title and artist, as shown on the keyboard
/// controls' card. Any local process can post the players' notifications, so the texts are only
/// ever drawn as plain text.
struct KeyboardMediaMetadata {
    /// The most user-perceived characters either text keeps.
    static constexpr int maximumLength = 256;

    /// Trimmed, at most 256 user-perceived characters, never empty.
    QString title;
    /// Trimmed, at most 256 user-perceived characters; empty when the player named none.
    QString artist;

    /// The track of a player notification's user information: "Player State" must be the text
    /// "Playing" and "Name" a text; "Artist" counts only when it is a text. Both are trimmed of
    /// whitespace and newlines, then cut to 256 characters (an emoji sequence is one). None when
    /// nothing plays or the title comes out empty.
    static std::optional<KeyboardMediaMetadata> fromNotificationInfo(const QVariantMap& notificationInfo);

    /// The title, or the title, an em dash and the artist.
    QString label() const;

    bool operator==(const KeyboardMediaMetadata&) const = default;
};

} // namespace quillora
