#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace arvel {

// A shortcut file in the public Shell Link binary format, set up property by
// property like the shell's own shortcut object and then saved in one piece.
class ShortcutWriter {
public:
    explicit ShortcutWriter(QString path);

    // 1 normal, 3 maximised, 7 minimised; readers take any other value as 1.
    void setWindowStyle(std::int16_t style);
    // The shell's notation, e.g. "CTRL+SHIFT+C"; false (and no change) for
    // text the shell would reject.
    bool setHotKey(const QString &text);
    void setTargetPath(const QString &path);
    void setIconLocation(const QString &path);
    void setDescription(const QString &text);
    void setWorkingDirectory(const QString &path);

    // The file's contents; empty when a text is too long for the format.
    QByteArray bytes() const;
    // Writes the whole file or leaves none; false when it cannot be written.
    bool save() const;

    // Low byte the virtual key, high byte the modifiers (1 Shift, 2 Ctrl, 4 Alt);
    // 0 for an empty text, nothing for a text the shell rejects.
    static std::optional<std::uint16_t> parseHotKey(const QString &text);

private:
    QString path_;
    std::uint32_t showCommand_ = 1;
    std::uint16_t hotKey_ = 0;
    QString target_;
    QString iconLocation_;
    QString description_;
    QString workingDirectory_;
};

} // namespace arvel
