/*
 * Turns a device's bytes into text and number items through a one-byte lookahead. peek refills the
 * buffer in chunks until the byte budget or the device runs out, and advance steps past the byte
 * peek returned. Both readers skip leading blanks with startItem and leave the delimiter to
 * finishItem, except that a text mismatch stops in the middle of the item.
 */
#include "model/settings/SettingsItems.h"

#include <QIODevice>

#include <algorithm>
#include <limits>

namespace arvel {

namespace {
constexpr qint64 kChunk = 64 * 1024;
// Far beyond every field's range, far below the 64-bit limit.
constexpr std::int64_t kClamp = std::int64_t{1} << 40;

bool isBlank(int c)
{
    return c == ' ' || c == '\t';
}
bool isLineEnd(int c)
{
    return c == '\r' || c == '\n';
}
} // namespace

SettingsItems::SettingsItems(QIODevice &device, std::int64_t byteLimit)
    : device_(device), budget_(byteLimit)
{
}

int SettingsItems::peek()
{
    if (pos_ >= buffer_.size()) {
        if (budget_ <= 0)
            return -1;
        buffer_ = device_.read(std::min<qint64>(kChunk, budget_));
        pos_ = 0;
        if (buffer_.isEmpty()) {
            budget_ = 0; // the end, or a read error: either way nothing follows
            return -1;
        }
        // Charged by the bytes received, as a read may return fewer than asked for.
        budget_ -= buffer_.size();
    }
    return static_cast<unsigned char>(buffer_.at(pos_));
}

void SettingsItems::advance()
{
    ++pos_;
}

bool SettingsItems::startItem()
{
    for (int c = peek(); c != -1; c = peek()) {
        if (!isBlank(c) && !isLineEnd(c))
            return true;
        advance();
    }
    return false;
}

void SettingsItems::finishItem()
{
    // The item's own delimiter goes with it: one comma or one line end.
    int c = peek();
    // Blanks go before the delimiter is looked for, so "5 , 7" reads as 5 and 7, without a 0
    // between them.
    while (isBlank(c)) {
        advance();
        c = peek();
    }
    if (c == ',') {
        advance();
    } else if (c == '\r') {
        advance();
        if (peek() == '\n')
            advance();
    } else if (c == '\n') {
        advance();
    }
}

std::optional<bool> SettingsItems::textIs(QByteArrayView expected)
{
    if (!startItem())
        return std::nullopt;
    qsizetype length = 0;
    bool same = true;
    for (int c = peek(); c != -1 && c != ',' && !isLineEnd(c); c = peek()) {
        // The length test comes before at(), so text longer than expected compares unequal instead
        // of indexing past its end.
        same = same && length < expected.size() && expected.at(length) == static_cast<char>(c);
        ++length;
        advance();
        if (!same)
            break; // the rest of a wrong header does not matter
    }
    same = same && length == expected.size();
    if (same)
        finishItem();
    return same;
}

std::optional<std::int64_t> SettingsItems::number()
{
    if (!startItem())
        return std::nullopt;
    bool negative = false;
    bool digits = false;
    bool isNumber = true;
    std::int64_t value = 0;
    qsizetype length = 0;
    for (int c = peek(); c != -1 && c != ',' && !isBlank(c) && !isLineEnd(c); c = peek()) {
        if (length == 0 && (c == '-' || c == '+')) {
            negative = c == '-';
        } else if (c >= '0' && c <= '9') {
            digits = true;
            // Clamping at each digit keeps value * 10 far inside 64 bits, however many digits
            // follow.
            value = std::min(value * 10 + (c - '0'), kClamp);
        } else {
            isNumber = false;
        }
        ++length;
        advance();
    }
    finishItem();
    // A lone sign, or nothing between two commas, has no digits and also gives 0.
    if (!isNumber || !digits)
        return 0;
    return negative ? -value : value;
}

} // namespace arvel
