#pragma once
// Whether a request may go to the server now: a user who has not logged in is
// offered the login first. The caller says why not, in its own window.
#include "core/DatModule.h"

#include <functional>

enum class TOnlineLogin
{
    Online,
    NotLoggedIn, // the login was declined; nothing more to say
    Offline,     // logged in, but the server cannot be reached
};

inline TOnlineLogin OnlineLogin(TDatModule& dm, const std::function<void()>& prihlas)
{
    if (!dm.dataApl.Prihlasen) {
        if (prihlas)
            prihlas();
        if (!dm.dataApl.Prihlasen && dm.IsOfflineMode())
            return TOnlineLogin::NotLoggedIn;
    }
    return dm.IsOfflineMode() ? TOnlineLogin::Offline : TOnlineLogin::Online;
}
