// Linked into every unit test. The program sets the numeric locale to C once
// its application object is made (the media library refuses any other); the
// tests run so too, whatever the user's locale.
#include <QCoreApplication>

#include <clocale>

namespace {
void numericLocaleAsTheProgramSetsIt()
{
    std::setlocale(LC_NUMERIC, "C");
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(numericLocaleAsTheProgramSetsIt)
