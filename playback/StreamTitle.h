#pragma once

#include <QByteArray>
#include <QString>

namespace arvel {

// Longest now-playing title shown, in characters; longer ones end in "…".
inline constexpr int kMaxStreamTitleChars = 300;

// Turns the raw bytes of a stream's now-playing title into display text.
// Russian stations send UTF-8 as often as windows-1251: bytes that are valid
// UTF-8 are taken as such, anything else as windows-1251, run by run of
// non-ASCII bytes where a title joins parts of both. Control characters
// and runs of blanks become single spaces; the result is plain text.
QString decodeStreamTitle(const QByteArray &raw);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates
// or code points past U+10FFFF). A sequence cut off by the end counts as
// well-formed when allowCutEnd is set.
bool isValidUtf8(QByteArrayView bytes, bool allowCutEnd = false);

} // namespace arvel
