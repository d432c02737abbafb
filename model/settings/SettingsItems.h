#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

class QIODevice;

namespace arvel {

// The items of the settings file, read one at a time: leading blanks and
// line ends are skipped, a text runs to its line end or a comma, a number
// ends at a blank, a comma or a line end. Memory stays small whatever the
// file holds.
class SettingsItems {
public:
    // Bytes past byteLimit count as the end of the file.
    SettingsItems(QIODevice &device, std::int64_t byteLimit);

    // Whether the next text item is exactly `expected`; nothing at the end of the file.
    std::optional<bool> textIs(QByteArrayView expected);

    // The next number item; text that is no number reads as 0. Values too
    // large for 64 bits are clamped, so callers still see them out of range.
    // Nothing at the end of the file.
    std::optional<std::int64_t> number();

private:
    int peek(); // the next byte, -1 at the end
    void advance();
    bool startItem(); // false when only blanks and line ends remain
    void finishItem();

    QIODevice &device_;
    std::int64_t budget_; // bytes still allowed from the device
    QByteArray buffer_;
    qsizetype pos_ = 0;
};

} // namespace arvel
