/*
 * Holds the program's shared state and the one observer of settings changes. Radio makes a section
 * on first use and owns it here; resetGlobalState destroys them all, so a reference from Radio
 * must not be kept across a reset.
 */
#include "model/state/State.h"

#include <memory>

#include "model/catalogue/clsRadio.h"
#include "model/state/Errors.h"

namespace arvel {

namespace {
std::array<std::unique_ptr<clsRadio>, kSectionCount> sections;
std::function<void()> settingsObserver;
} // namespace

clsRadio &Radio(int s)
{
    if (s < 0 || s >= kSectionCount)
        raiseSubscriptOutOfRange();
    auto &section = sections[static_cast<std::size_t>(s)];
    if (!section)
        section = std::make_unique<clsRadio>();
    return *section;
}

std::int16_t CurStrana = 0;
std::array<std::int32_t, kSectionCount> CurRadio{};
std::int32_t SelRadio = 0;
std::int32_t MaxRadio = 0;
std::vector<IzbrannoeRec> Izbrannoe;
KeyList List1;
QString TitleBase;
QString TitlePlay;
std::int16_t FormShown = kFalse;
std::int32_t PageMode = 0;

void settingsChanged()
{
    if (settingsObserver)
        settingsObserver();
}

void onSettingsChanged(std::function<void()> observer)
{
    settingsObserver = std::move(observer);
}

// The settings observer stays installed and is not called, so a reset by itself does not ask for
// the file to be written.
void resetGlobalState()
{
    for (auto &section : sections)
        section.reset();
    CurStrana = 0;
    CurRadio.fill(0);
    SelRadio = 0;
    MaxRadio = 0;
    Izbrannoe.clear();
    List1.clear();
    TitleBase.clear();
    TitlePlay.clear();
    FormShown = kFalse;
    PageMode = 0;
}

} // namespace arvel
