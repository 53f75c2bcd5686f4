#pragma once
// What the address windows need from the application: the main connection,
// the definition a worker opens its own connection on, the logo folder and
// the duplicate check setting.
#include "db/Sqlite.h"

#include <QString>

struct TAddressEnv
{
    TDbConnection* conn = nullptr;
    TConnectionParams workerDb;
    QString logoDir;
    bool duplicita = false;
};
