#pragma once
// Where the desktop keeps per-user and machine-wide application data, and
// where the running program lives. Tests build one pointing at temporary folders.
#include <QString>

struct TPlatformFolders
{
    QString appDir;         // folder of the executable, with trailing separator
    QString exeName;        // file name of the executable ("Kresvolin")
    QString roamingAppData; // per-user settings ($XDG_CONFIG_HOME or ~/.config/); empty when unknown
    QString localAppData;   // per-user data ($XDG_DATA_HOME or ~/.local/share/); empty when unknown
    QString commonAppData;  // machine-wide data (/var/lib/); empty when unknown

    // The folders of the running process on this desktop.
    static TPlatformFolders FromSystem();
};
