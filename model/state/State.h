#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "model/settings/KeyList.h"

namespace arvel {

class clsRadio;

inline constexpr int kSectionCount = 11;  // 0 = favourites, 1 to 10 = the menu's sections
inline constexpr std::int16_t kTrue = -1; // 16-bit booleans hold -1 for true
inline constexpr std::int16_t kFalse = 0;

struct IzbrannoeRec {
    std::int32_t Strana = 0; // source section, 1 to 10
    std::int32_t Nomer = 0;  // stable number in the source section
    std::int32_t Index = 0;  // row in the source section
};

// The section list of section s, created empty on first use; s outside 0..10 raises error 9.
clsRadio &Radio(int s);

extern std::int16_t CurStrana;
extern std::array<std::int32_t, kSectionCount> CurRadio;
extern std::int32_t SelRadio;
extern std::int32_t MaxRadio;
extern std::vector<IzbrannoeRec> Izbrannoe;
extern KeyList List1;
extern QString TitleBase;
extern QString TitlePlay;
extern std::int16_t FormShown;
extern std::int32_t PageMode;

// Called where what the settings file holds changes: the favourites, the
// section on view, a section's current station. The program writes the file
// soon after.
void settingsChanged();
// Who hears of those changes; one at a time, none when empty.
void onSettingsChanged(std::function<void()> observer);

// Back to the state before Main: no sections, all numbers zero, no favourites.
void resetGlobalState();

} // namespace arvel
