#pragma once
// "Aktualizce databáze": runs the database upgrade and shows its progress;
// it cannot be closed until the upgrade has finished or failed.
#include <QDialog>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QLabel;
class TDatModule;
class TSqlDataModule;
class TUpgradeDB;

class TAktualizaceDB : public QDialog
{
    Q_OBJECT
public:
    TAktualizaceDB(TDatModule& dm, TSqlDataModule& db, QWidget* parent = nullptr);
    ~TAktualizaceDB() override;

    TUpgradeDB& Upgrade() { return *fUpgrade; }
    bool Done() const { return fDone; }
    bool Succeeded() const { return fSucceeded; }
    QString MemoText() const;

    // Runs the dialog when the database is not at the program's version;
    // true when the database is (now) current.
    static bool RunIfNeeded(TDatModule& dm, TSqlDataModule& db, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void onState(int state);
    void appendLine(const QString& text);

    TUpgradeDB* fUpgrade;
    QPlainTextEdit* fMemo;
    QProgressBar* fIndicator;
    QLabel* fHeader;
    QPushButton* fOk;
    bool fStarted = false;
    bool fDone = false;
    bool fSucceeded = false;
};
