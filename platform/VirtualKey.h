#pragma once

namespace arvel {

// The virtual-key codes of the keys the station list answers.
enum VirtualKey : int {
    kKeyEnter = 13,
    kKeyPageUp = 33,
    kKeyPageDown = 34,
    kKeyEnd = 35,
    kKeyHome = 36,
    kKeyUp = 38,
    kKeyDown = 40,
};

} // namespace arvel
