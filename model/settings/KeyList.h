#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace arvel {

// The hidden sorted list box of favourite keys: whole keys in the order of
// the catalogue itself, whatever the machine's locale: blanks and signs,
// then digits, then Latin, then Cyrillic letters, case-insensitive, "ё"
// beside "е", the Ukrainian and Belarusian letters beside their Russian
// neighbours ("і" after "и"). Duplicates are kept; rows are 16-bit.
class KeyList {
public:
    void add(const QString &key);    // sorted insertion; a full list takes no more
    void removeAt(std::int16_t row); // a row outside the list changes nothing
    std::int16_t count() const;
    QString at(std::int16_t row) const; // empty outside the list
    void clear();

    // The list's order: true when a sorts before b.
    static bool less(const QString &a, const QString &b);

    // The most rows a 16-bit row index can address.
    static constexpr std::int16_t kMaxRows = 32767;

private:
    // A key with its place in the order, worked out once when it comes in:
    // the weights of its characters, then their marks, each part ended by 0.
    struct Row {
        QString key;
        std::vector<std::uint32_t> order;
    };
    static Row rowOf(const QString &key);
    static bool before(const Row &x, const Row &y);

    // The rows in order as plain pointers, so that an insertion in the
    // middle moves 8 bytes a row; they are owned, in no order, by owned_.
    std::vector<const Row *> rows_;
    std::vector<std::unique_ptr<const Row>> owned_;
};

} // namespace arvel
