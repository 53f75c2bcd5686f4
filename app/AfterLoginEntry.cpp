// The exported entry of the after-login library.
#include "app/AfterLoginEntry.h"
#include "app/AppViews.h"

#include <QtGlobal>

#include <type_traits>

// Declared extern "C" so the symbol keeps the plain name that kAfterLoginEntry holds for the
// program's lookup.
extern "C" Q_DECL_EXPORT QMainWindow* kres_CreateMainWindow(TDatModule& dm, TSqlDataModule& sql)
{
    return CreateMainWindow(dm, sql);
}

// A changed signature fails the build here instead of at the program's call.
static_assert(std::is_same_v<decltype(&kres_CreateMainWindow), TCreateMainWindow>,
              "the entry must keep the type the program calls it with");
