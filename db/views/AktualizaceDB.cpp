/*
 * Modal dialog that creates the upgrade object as its own child, starts it once the window is
 * first shown, and copies every item and error report into a read-only text box. The busy bar
 * follows the aiStart state, and a finished or failed state rewrites the header and enables OK.
 * Until that state arrives, close requests and Escape are swallowed, so RunIfNeeded's exec returns
 * only after the upgrade has ended one way or the other.
 */
#include "db/views/AktualizaceDB.h"

#include "core/AppTypes.h"
#include "db/SqlDataModule.h"
#include "db/Upgrade.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TAktualizaceDB::TAktualizaceDB(TDatModule& dm, TSqlDataModule& db, QWidget* parent)
    : QDialog(parent), fUpgrade(new TUpgradeDB(dm, db, this))
{
    setWindowTitle(QStringLiteral("Aktualizce databáze"));
    setModal(true);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    resize(520, 320);

    fHeader =
        new QLabel(QStringLiteral("Databáze verze %1 se aktualizuje na verzi %2. Nevypínejte prosím program.")
                       .arg(fUpgrade->Version(), QString::fromLatin1(kVersionDB)),
                   this);
    fHeader->setWordWrap(true);
    fMemo = new QPlainTextEdit(this);
    fMemo->setReadOnly(true);
    fIndicator = new QProgressBar(this);
    // A range of 0 to 0 turns the bar into an endless busy indicator, since the upgrade reports no
    // percentage.
    fIndicator->setRange(0, 0);
    fIndicator->setTextVisible(false);
    fIndicator->setVisible(false);
    auto* buttons = new QDialogButtonBox(this);
    fOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    fOk->setEnabled(false);
    connect(fOk, &QPushButton::clicked, this, &QDialog::accept);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(fHeader);
    lay->addWidget(fMemo, 1);
    lay->addWidget(fIndicator);
    lay->addWidget(buttons);

    connect(fUpgrade, &TWorkerOwner::ItemReported, this, &TAktualizaceDB::appendLine);
    connect(fUpgrade, &TWorkerOwner::ErrorReported, this, &TAktualizaceDB::appendLine);
    connect(fUpgrade, &TWorkerOwner::AIStateChanged, this,
            [this](int s) { fIndicator->setVisible(s == aiStart); });
    connect(fUpgrade, &TWorkerOwner::StateChanged, this, &TAktualizaceDB::onState);
}

TAktualizaceDB::~TAktualizaceDB() = default;

QString TAktualizaceDB::MemoText() const
{
    return fMemo->toPlainText();
}

void TAktualizaceDB::appendLine(const QString& text)
{
    fMemo->appendPlainText(text);
}

void TAktualizaceDB::onState(int state)
{
    // Only the two end states matter here; every other state leaves the dialog locked and OK
    // disabled.
    if (state != dtsFinished && state != dtsFailed)
        return;
    fDone = true;
    // fSucceeded is what RunIfNeeded returns, so a failed upgrade reports false even after OK
    // closes the dialog.
    fSucceeded = state == dtsFinished;
    fHeader->setText(
        fSucceeded
            ? QStringLiteral("Databáze byla aktualizována na verzi %1.").arg(QString::fromLatin1(kVersionDB))
            : QStringLiteral("Aktualizace databáze se nezdařila. Podrobnosti jsou uvedeny níže."));
    fIndicator->setVisible(false);
    fOk->setEnabled(true);
    fOk->setFocus();
}

void TAktualizaceDB::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!fStarted) {
        fStarted = true;
        // The zero-delay timer queues Start, so the window is painted before the upgrade begins;
        // fStarted keeps a second show from starting it again.
        QTimer::singleShot(0, fUpgrade, &TUpgradeDB::Start);
    }
}

void TAktualizaceDB::closeEvent(QCloseEvent* e)
{
    if (!fDone) {
        // Ignoring the event keeps the window open while the worker still uses the database.
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TAktualizaceDB::reject()
{
    // Escape and the window manager's close button must not interrupt the upgrade.
    if (fDone)
        QDialog::reject();
}

bool TAktualizaceDB::RunIfNeeded(TDatModule& dm, TSqlDataModule& db, QWidget* parent)
{
    // A database already at the program's version skips the dialog and never creates an upgrade
    // object.
    if (db.GetVersionDB() == QLatin1String(kVersionDB))
        return true;
    TAktualizaceDB dlg(dm, db, parent);
    dlg.exec();
    return dlg.Succeeded();
}
