/*
 * Builds a Shell Link file in memory and saves it in one step. The setters only store values;
 * bytes() derives the flags from the texts that are set, reads the target's attributes from disk,
 * and appends header, link info, counted strings and terminal block in the order the format fixes.
 * save() hands the result to replaceFile.
 */
#include "platform/ShortcutWriter.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

#include <array>
#include <utility>

#include "model/state/SafeFile.h"
#include "model/state/StartUpTrace.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

// Field values of the Shell Link format.
constexpr std::uint32_t kHeaderSize = 0x4C;
constexpr std::array<std::uint8_t, 16> kLinkClsid = {
    0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr std::uint32_t kHasLinkInfo = 0x02;
constexpr std::uint32_t kHasName = 0x04;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kHasIconLocation = 0x40;
constexpr std::uint32_t kIsUnicode = 0x80;
constexpr std::uint32_t kAttributeDirectory = 0x10;
constexpr std::uint32_t kAttributeArchive = 0x20;
constexpr std::uint32_t kDriveFixed = 3;
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x01;
constexpr std::uint32_t kLinkInfoHeaderSize = 0x24; // with the Unicode path offsets
constexpr std::uint16_t kShift = 0x01;
constexpr std::uint16_t kControl = 0x02;
constexpr std::uint16_t kAlt = 0x04;

// Collects the file's bytes, low byte first whatever the machine's own order: u32(0x4C) appends 4C
// 00 00 00.
class LittleEndian {
public:
    void u8(std::uint8_t v) { bytes_.append(static_cast<char>(v)); }
    void u16(std::uint16_t v)
    {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v)
    {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void u64(std::uint64_t v)
    {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    // Writes neither count nor terminator; the caller adds the one its field needs.
    void utf16(const QString &text)
    {
        for (const QChar c : text)
            u16(c.unicode());
    }
    void raw(const QByteArray &data) { bytes_.append(data); }
    std::uint32_t size() const { return static_cast<std::uint32_t>(bytes_.size()); }
    const QByteArray &bytes() const { return bytes_; }

private:
    QByteArray bytes_;
};

// 100-ns intervals since 1601-01-01 UTC; 0 for an unknown time.
std::uint64_t fileTime(const QDateTime &time)
{
    if (!time.isValid())
        return 0;
    // The span from 1601 to 1970 in 100-ns steps, of which a millisecond holds 10000. One second
    // into 1970 gives 116444736010000000.
    constexpr std::int64_t kEpochDifference = 116444736000000000LL;
    const std::int64_t value = time.toMSecsSinceEpoch() * 10000 + kEpochDifference;
    // A time before 1601 would turn into a huge number in the unsigned field, so it counts as
    // unknown.
    return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

// The ANSI copy of a path that the format keeps beside the Unicode one;
// readers that know the Unicode field use that one.
QByteArray ansiPath(const QString &path)
{
    QByteArray ansi;
    // One byte for each UTF-16 unit, so the copy is as long as the path has units; a character
    // outside the basic plane becomes two question marks.
    for (const QChar c : path)
        ansi.append(c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '?');
    return ansi;
}

QByteArray linkInfo(const QString &target)
{
    LittleEndian volume;
    volume.u32(0x11); // its own size: four fields and an empty label
    volume.u32(kDriveFixed);
    volume.u32(0); // serial number
    // Where the label starts, just after the four 4-byte fields; the zero byte below is that empty
    // label.
    volume.u32(0x10);
    volume.u8(0);

    const QByteArray localAnsi = ansiPath(target);
    // Offsets count from the start of the link info and are worked out before anything is written,
    // so they must match the order and sizes of the writes below. For a target of 4 characters:
    // volume at 36, ANSI path at 53, its suffix at 58, Unicode path at 59, its suffix at 69, total
    // 71.
    const std::uint32_t volumeOffset = kLinkInfoHeaderSize;
    const std::uint32_t localOffset = volumeOffset + volume.size();
    const std::uint32_t suffixOffset =
        localOffset + static_cast<std::uint32_t>(localAnsi.size()) + 1;
    const std::uint32_t localUnicodeOffset = suffixOffset + 1;
    const std::uint32_t suffixUnicodeOffset =
        localUnicodeOffset + 2 * static_cast<std::uint32_t>(target.size()) + 2;
    const std::uint32_t total = suffixUnicodeOffset + 2;

    LittleEndian info;
    info.u32(total);
    info.u32(kLinkInfoHeaderSize);
    info.u32(kVolumeIdAndLocalBasePath);
    info.u32(volumeOffset);
    info.u32(localOffset);
    info.u32(0); // no network share
    info.u32(suffixOffset);
    info.u32(localUnicodeOffset);
    info.u32(suffixUnicodeOffset);
    info.raw(volume.bytes());
    info.raw(localAnsi);
    info.u8(0);
    info.u8(0); // empty common path suffix
    info.utf16(target);
    info.u16(0);
    info.u16(0);
    return info.bytes();
}

// Expects upper case, which parseHotKey provides. An empty name, as left by "CTRL+", fails the
// test for F before its second character would be read.
std::optional<std::uint8_t> virtualKey(const QString &name)
{
    if (name.size() == 1) {
        const char16_t c = name.at(0).unicode();
        // For these characters the virtual key equals the character code.
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            return static_cast<std::uint8_t>(c);
        return std::nullopt;
    }
    // F1 to F24, written without leading zeros.
    if (name.size() > 3 || !name.startsWith(u'F') || name.at(1) == u'0')
        return std::nullopt;
    int n = 0;
    for (qsizetype i = 1; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c - u'0');
    }
    if (n < 1 || n > 24)
        return std::nullopt;
    // The function keys are consecutive: F1 is 0x70, F12 is 0x7B, F24 is 0x87.
    return static_cast<std::uint8_t>(0x70 + n - 1);
}

} // namespace

ShortcutWriter::ShortcutWriter(QString path) : path_(std::move(path)) {}

void ShortcutWriter::setWindowStyle(std::int16_t style)
{
    showCommand_ = (style == 3 || style == 7) ? static_cast<std::uint32_t>(style) : 1;
}

bool ShortcutWriter::setHotKey(const QString &text)
{
    const auto key = parseHotKey(text);
    // An empty text is not a failure: it parses to 0 and so removes the hot key.
    if (!key)
        return false;
    hotKey_ = *key;
    return true;
}

void ShortcutWriter::setTargetPath(const QString &path)
{
    target_ = path;
}

void ShortcutWriter::setIconLocation(const QString &path)
{
    iconLocation_ = path;
}

void ShortcutWriter::setDescription(const QString &text)
{
    description_ = text;
}

void ShortcutWriter::setWorkingDirectory(const QString &path)
{
    workingDirectory_ = path;
}

std::optional<std::uint16_t> ShortcutWriter::parseHotKey(const QString &text)
{
    if (text.isEmpty())
        return std::uint16_t{0};
    const QStringList parts = text.toUpper().split(u'+');
    std::uint16_t modifiers = 0;
    // All parts but the last must be modifiers, in any order; a key alone, such as "C", passes
    // without one.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        std::uint16_t bit = 0;
        if (parts[i] == u"SHIFT"_s)
            bit = kShift;
        else if (parts[i] == u"CTRL"_s)
            bit = kControl;
        else if (parts[i] == u"ALT"_s)
            bit = kAlt;
        // An unknown or repeated modifier rejects the entire text, so "CTRL+CTRL+C" gives nothing.
        if (bit == 0 || (modifiers & bit) != 0)
            return std::nullopt;
        modifiers |= bit;
    }
    const auto key = virtualKey(parts.last());
    if (!key)
        return std::nullopt;
    // "CTRL+SHIFT+C" has modifiers 2 and 1, together 3, and key 0x43, which makes 0x0343.
    return static_cast<std::uint16_t>(modifiers << 8 | *key);
}

QByteArray ShortcutWriter::bytes() const
{
    // Each string carries a 16-bit count of its UTF-16 units.
    for (const QString *text : {&target_, &iconLocation_, &description_, &workingDirectory_})
        if (text->size() > 0xFFFF)
            return {};

    // The flags tell a reader which optional parts follow, so each must agree with what is written
    // below: an empty text gets neither a flag nor bytes.
    std::uint32_t flags = kIsUnicode;
    if (!target_.isEmpty())
        flags |= kHasLinkInfo;
    if (!description_.isEmpty())
        flags |= kHasName;
    if (!workingDirectory_.isEmpty())
        flags |= kHasWorkingDir;
    if (!iconLocation_.isEmpty())
        flags |= kHasIconLocation;

    // The header repeats the target's attributes, times and size, as the shell does.
    const QFileInfo target(target_);
    // A missing target is no error: the link is still made, with the archive attribute and zero
    // times and size.
    const bool targetExists = !target_.isEmpty() && target.exists();

    LittleEndian out;
    out.u32(kHeaderSize);
    for (std::uint8_t b : kLinkClsid)
        out.u8(b);
    out.u32(flags);
    out.u32(targetExists && target.isDir() ? kAttributeDirectory : kAttributeArchive);
    out.u64(targetExists ? fileTime(target.birthTime()) : 0);
    out.u64(targetExists ? fileTime(target.lastRead()) : 0);
    out.u64(targetExists ? fileTime(target.lastModified()) : 0);
    // The field takes the low 32 bits of the size, so 5 GiB is stored as 1 GiB.
    out.u32(targetExists ? static_cast<std::uint32_t>(target.size()) : 0);
    out.u32(0); // icon index: the icon location names the file alone
    out.u32(showCommand_);
    out.u16(hotKey_);
    // Reserved fields, 10 bytes in all, that bring the header to the 76 bytes it states.
    out.u16(0);
    out.u32(0);
    out.u32(0);

    if (flags & kHasLinkInfo)
        out.raw(linkInfo(target_));
    // The format fixes this order, and nothing in the file names the strings, so swapping two
    // would swap their meaning.
    for (const QString *text : {&description_, &workingDirectory_, &iconLocation_}) {
        if (text->isEmpty())
            continue;
        // The count is in UTF-16 units, not bytes; the length test at the top ensures that it
        // fits.
        out.u16(static_cast<std::uint16_t>(text->size()));
        out.utf16(*text);
    }
    out.u32(0); // terminal block: no extra data
    return out.bytes();
}

bool ShortcutWriter::save() const
{
    traceStartUp(u"shortcut"_s);
    const QByteArray data = bytes();
    // Proper contents always hold at least the header, so empty means a text was too long; the
    // file at path_ is then left as it was.
    if (data.isEmpty())
        return false;
    // Written beside the target name and renamed over it only when complete;
    // a link of that name is replaced, never written through.
    return replaceFile(path_, data);
}

} // namespace arvel
