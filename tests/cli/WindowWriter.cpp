// Plays the main window of a portable installation for the tests of the
// database beside kresvolin-cli: opens the database as the window does, then
// "dialog": shows the program's file dialog on the program folder until it
// has listed it, or "copy": reads the database's files with ordinary file
// calls, as a copy or a checksum would. It then writes one recipient for each
// line "write <n>" read from standard input and answers "ok <n>" or
// "error <message>".
#include "core/DatModule.h"
#include "db/SqlDataModule.h"
#include "ui/views/FileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

void answer(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// Shows the dialog on `folder` and closes it once its model has listed the
// folder: by then it has found out the type of every file in it.
bool browse(const QString& folder)
{
    std::unique_ptr<QFileDialog> dlg(TFileDialogs::Create(nullptr, QStringLiteral("Přidat PDF soubor"), {},
                                                          QStringLiteral("PDF (*.pdf)")));
    auto* model = dlg->findChild<QFileSystemModel*>();
    if (!model)
        return false;
    const QString target = QDir::cleanPath(folder);
    bool listed = false;
    QObject::connect(model, &QFileSystemModel::directoryLoaded, model, [&](const QString& path) {
        if (QDir::cleanPath(path) == target) {
            listed = true;
            QApplication::exit(0);
        }
    });
    // As a user who walks there: a dialog never starts in this folder.
    dlg->setDirectory(folder);
    dlg->open();
    if (!listed)
        QApplication::exec();
    dlg->reject();
    return listed;
}

void readDatabaseFiles(const QString& db)
{
    for (const QString& f : {db, db + QStringLiteral("-wal"), db + QStringLiteral("-shm")}) {
        QFile file(f);
        if (file.open(QIODevice::ReadOnly))
            file.readAll();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString what = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (what != QLatin1String("dialog") && what != QLatin1String("copy")) {
        std::fputs("usage: kres-test-window-writer <program folder> dialog|copy\n", stderr);
        return 2;
    }
    TPlatformFolders folders = TPlatformFolders::FromSystem();
    folders.appDir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + u'/';
    folders.exeName = QStringLiteral("Kresvolin");
    TDatModule dm(folders);
    TSqlDataModule sql(dm);
    TFileDialogs::SetInstallation(dm);
    if (what == QLatin1String("copy")) {
        readDatabaseFiles(dm.DbPath());
    } else if (!browse(dm.AppDir())) {
        answer(QStringLiteral("error the dialog did not list the folder"));
        return 1;
    }
    answer(QStringLiteral("ready"));

    std::string line;
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line).trimmed();
        if (!command.startsWith(QLatin1String("write ")))
            continue;
        const QString n = command.mid(6);
        QString err;
        const int rc = sql.zapisDoDB(
            QStringList{QStringLiteral("INSERT INTO adresati (firma) VALUES ('okno-%1');").arg(n.toInt())},
            err);
        answer(rc == 0 ? QStringLiteral("ok ") + n : QStringLiteral("error ") + err);
    }
    return 0;
}
