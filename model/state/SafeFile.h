#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace arvel {

// The small files the program keeps for the user (settings, volume,
// shortcut). A link in their place is never followed: it is not read, and a
// write replaces the link itself, leaving whatever it points at untouched.

// The first maxBytes of the file at path, when it is a plain file (not a
// link, a pipe or a device); nothing otherwise. Never waits for a writer.
std::optional<QByteArray> readPlainFile(const QString &path, std::int64_t maxBytes);

// When the plain file at path was last changed, in nanoseconds since the
// epoch; nothing when there is no plain file there.
std::optional<std::int64_t> plainFileChanged(const QString &path);

// Puts content in place of the file at path only once it is complete on
// disk: written beside it as "<name>.XXXXXX", synced, then renamed over it.
// False, and the old file as it was, when any step fails (no access, a full
// disk). A read-only file is the user's wish to keep it and is not replaced;
// neither is a folder, pipe or device of that name.
bool replaceFile(const QString &path, const QByteArray &content);

// Removes what a write of "<name>" cut short left in folder: this user's
// plain files "<name>.XXXXXX". Run at start, while no write is under way.
void removeWriteLeftovers(const QString &folder, const QString &name);

} // namespace arvel
