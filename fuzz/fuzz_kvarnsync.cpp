// libFuzzer target: the status answer of the synchronisation over arbitrary
// bytes. Parsing must end without a crash, a refusal must say why, and every
// statement of a batch must be exactly one statement that SQLite accepts
// against the tables it writes: whatever the answer holds stays inside the
// literals.
#include "conversion/KvarnParser.h"
#include "db/SqlDataModule.h"

#include <QBuffer>

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

sqlite3* Database()
{
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        if (sqlite3_open(":memory:", &d) != SQLITE_OK)
            std::abort();
        const char* layout =
            "CREATE TABLE kvarn_zasilky (xmlsoubor VARCHAR(50) NOT NULL PRIMARY KEY, dmID VARCHAR(50), "
            "podaci_kod VARCHAR(30), odeslano DATETIME, datum_synchronizace DATETIME, status_code "
            "VARCHAR(10), "
            "status_message VARCHAR(255), cena_postovne DECIMAL(18,4), cena_sluzby DECIMAL(18,4));"
            "CREATE TABLE kvarn_soubory (soubor VARCHAR(255) NOT NULL, xmlsoubor VARCHAR(50) NOT NULL, "
            "datum_konverze VARCHAR(23), poradove_cislo_dolozky VARCHAR(30));"
            "CREATE TABLE kvarn_stav (dmID VARCHAR(50) NOT NULL, podaci_cislo VARCHAR(30), kvarn_stav "
            "VARCHAR(10), "
            "stav_popis VARCHAR(255), stav_detail VARCHAR(1024), stav_datum VARCHAR(23));";
        if (sqlite3_exec(d, layout, nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        return d;
    }();
    return db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QBuffer answer;
    answer.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    answer.open(QIODevice::ReadOnly);
    TSyncTaskData task;
    task.TaskId = 1;
    task.P3 = QStringLiteral("240513080509abcdef.xml");
    QStringList batch;
    QString message;
    if (!kres::kvarn::ParseKvarnToSqlBatch(task, &answer, batch, message)) {
        if (message.isEmpty() || !batch.isEmpty())
            std::abort();
        return 0;
    }
    for (const QString& sql : batch) {
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(Database(), utf8.constData(), int(utf8.size()), &st, &tail) != SQLITE_OK ||
            !st)
            std::abort();
        sqlite3_finalize(st);
        for (; tail && *tail; ++tail)
            if (*tail != ' ' && *tail != '\n')
                std::abort(); // a second statement
    }
    return 0;
}
