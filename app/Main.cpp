#include "app/Main.h"

#include "app/State.h"
#include "catalogue/LoadData.h"
#include "catalogue/clsRadio.h"

#include <QWidget>

namespace arvel {

void Main()
{
    loadSectionsOneToNine();
    LoadData();
    Radio(0).KolRadio = -1;
    CurStrana = 1;
    static QWidget window;
    window.show();
}

} // namespace arvel
