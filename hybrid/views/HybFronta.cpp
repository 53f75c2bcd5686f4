/*
 * Shows the queue of orders from a TFrontaZakazek model, with buttons to start, stop and delete
 * orders and a status bar with the order count and connection state. The start button's label and
 * icon follow the uploads started in the model's THybridFronta: Start, Pause or Resume. The stop
 * button is enabled, and both delete buttons disabled, while the model is running. Closing the
 * main window or destroying the widget stops every upload.
 */
#include "hybrid/views/HybFronta.h"

#include "core/DatModule.h"
#include "db/SqlDataModule.h"
#include "hybrid/HybridApi.h"
#include "hybrid/views/StavSpojeni.h"
#include "hybrid/views/ZaskrtavaciHlavicka.h"
#include "server/views/Prihlaseni.h"
#include "ui/views/BusyIndicator.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

THybFronta::THybFronta(TDatModule& dm, TSqlDataModule& sql, QWidget* parent)
    : QWidget(parent), m_dm(dm), m_sql(sql), m_model(dm, sql, this)
{
    setObjectName(QStringLiteral("HybFronta"));
    // Pripojeno calls this login and counts only mrOk as success.
    m_login = [this](QWidget* okno) { return TPrihlaseni::Execute(m_dm, m_sql, okno) == TPrihlaseni::mrOk; };

    auto* hlavni = new QVBoxLayout(this);
    hlavni->setContentsMargins(8, 8, 8, 0);

    auto* nastroje = new QHBoxLayout;
    m_start = new QPushButton(QStringLiteral("Start"), this);
    m_start->setObjectName(QStringLiteral("btnStart"));
    m_start->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    m_stop = new QPushButton(QStringLiteral("Ukončit odesílání"), this);
    m_stop->setObjectName(QStringLiteral("btnStop"));
    m_stop->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    m_smazatOznacene = new QPushButton(QStringLiteral("Smazat označené"), this);
    m_smazatChybne = new QPushButton(QStringLiteral("Smazat chybné"), this);
    m_busy = new TBusyIndicator(24, this);
    nastroje->addWidget(m_start);
    nastroje->addWidget(m_stop);
    nastroje->addSpacing(16);
    nastroje->addWidget(m_smazatOznacene);
    nastroje->addWidget(m_smazatChybne);
    nastroje->addStretch(1);
    nastroje->addWidget(m_busy);
    hlavni->addLayout(nastroje);

    m_seznam = new QTreeView(this);
    m_seznam->setObjectName(QStringLiteral("vstFronta"));
    m_seznam->setUniformRowHeights(true);
    m_seznam->setAlternatingRowColors(true);
    m_seznam->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The header's tick box reads and sets the model's tick-all state.
    auto* hlavicka = new TZaskrtavaciHlavicka([this] { return m_model.StavVse(); },
                                              [this](bool on) { m_model.ZaskrtniVse(on); }, m_seznam);
    m_seznam->setHeader(hlavicka);
    m_seznam->setModel(&m_model);
    hlavicka->setSortIndicatorShown(true);
    // A section of -1 means no column starts out sorted.
    hlavicka->setSortIndicator(-1, Qt::AscendingOrder);
    hlavicka->setStretchLastSection(true);
    hlavicka->setSectionResizeMode(TFrontaZakazek::sZaskrt, QHeaderView::Fixed);
    hlavicka->resizeSection(TFrontaZakazek::sZaskrt, 44);
    hlavicka->resizeSection(TFrontaZakazek::sKodObj, 150);
    hlavicka->resizeSection(TFrontaZakazek::sStandZak, 130);
    hlavicka->resizeSection(TFrontaZakazek::sJob, 150);
    hlavicka->resizeSection(TFrontaZakazek::sSouboru, 95);
    hlavicka->resizeSection(TFrontaZakazek::sVlozeno, 135);
    hlavicka->resizeSection(TFrontaZakazek::sPrijato, 135);
    connect(hlavicka, &QHeaderView::sectionClicked, this, [this, hlavicka](int sloupec) {
        if (sloupec == TFrontaZakazek::sZaskrt)
            return;
        // Clicking the ascending-sorted column sorts it descending. Any other click sorts that
        // column ascending, so a third click on one column goes back to ascending.
        const Qt::SortOrder poradi = hlavicka->sortIndicatorSection() == sloupec &&
                                             hlavicka->sortIndicatorOrder() == Qt::AscendingOrder
                                         ? Qt::DescendingOrder
                                         : Qt::AscendingOrder;
        hlavicka->setSortIndicator(sloupec, poradi);
        m_model.sort(sloupec, poradi);
    });
    connect(&m_model, &TFrontaZakazek::CheckChanged, hlavicka,
            [hlavicka] { hlavicka->viewport()->update(); });
    hlavni->addWidget(m_seznam, 1);

    auto* stav = new QFrame(this);
    stav->setFrameShape(QFrame::StyledPanel);
    auto* stavL = new QHBoxLayout(stav);
    stavL->setContentsMargins(6, 2, 6, 2);
    m_pocet = new QLabel(QStringLiteral("0"), stav);
    m_spojeni = new TStavSpojeni(stav);
    stavL->addWidget(new QLabel(QStringLiteral("K odeslání zásilek:"), stav));
    stavL->addWidget(m_pocet);
    stavL->addStretch(1);
    stavL->addWidget(m_spojeni);
    hlavni->addWidget(stav);

    connect(m_start, &QPushButton::clicked, this, &THybFronta::StartClick);
    connect(m_stop, &QPushButton::clicked, this, &THybFronta::StopClick);
    connect(m_smazatOznacene, &QPushButton::clicked, this, &THybFronta::SmazatOznaceneClick);
    connect(m_smazatChybne, &QPushButton::clicked, this, &THybFronta::SmazatChybneClick);

    connect(&m_model, &TFrontaZakazek::CountChanged, this,
            [this](int n) { m_pocet->setText(QString::number(n)); });
    connect(&m_model, &TFrontaZakazek::BusyChanged, this, [this](bool bezi) {
        if (bezi)
            m_busy->Start();
        else
            m_busy->Stop();
    });
    connect(&m_model, &TFrontaZakazek::StateChange, this, [this] {
        AktualizujTlacitka();
        Q_EMIT OnStateChange();
    });
    connect(&m_model, &TFrontaZakazek::TaskBarMaxProgress, this, &THybFronta::TaskBarMaxProgress);
    connect(&m_model, &TFrontaZakazek::TaskBarProgress, this, &THybFronta::TaskBarProgress);
    connect(&m_model, &TFrontaZakazek::TaskBarState, this, [this](int s) {
        AktualizujTlacitka();
        Q_EMIT TaskBarState(s);
    });
    connect(&m_model, &TFrontaZakazek::WriteError, this,
            [this](const QString& text) { QMessageBox::critical(this, QStringLiteral("Chyba"), text); });
    // Each state of an upload can change what the start button does.
    connect(&m_model.HybridFronta(), &THybridFronta::OnStateChange, this, [this] { AktualizujTlacitka(); });
    // A finished upload stays in the started list until Stop removes it. AktualizujTlacitka skips
    // finished items.
    connect(&m_model.HybridFronta(), &THybridFronta::OnFinished, this, [this] { AktualizujTlacitka(); });

    // Clears any taskbar progress state when the view opens.
    Q_EMIT TaskBarState(tsbNone);
    m_spojeni->Nastav(!m_dm.IsOfflineMode());
    AktualizujTlacitka();
}

THybFronta::~THybFronta()
{
    m_model.HybridFronta().StopAll();
}

THybFronta* THybFronta::CreateAsSubform(QWidget*, QWidget* tab, TDatModule& dm, TSqlDataModule& sql)
{
    auto* f = new THybFronta(dm, sql);
    EmbedAsSubform(f, tab);
    return f;
}

void THybFronta::TabActivated()
{
    m_spojeni->Nastav(!m_dm.IsOfflineMode());
    // The queue is reloaded only while nothing is running, so an active upload's rows are not
    // replaced.
    if (!m_model.Bezi())
        InitFronta();
}

void THybFronta::MainWindowClosing()
{
    m_model.HybridFronta().StopAll();
}

void THybFronta::InitFronta()
{
    if (!m_model.InitFronta())
        QMessageBox::critical(this, QStringLiteral("Chyba"),
                              QStringLiteral("Frontu zakázek nelze načíst: ") + m_model.PosledniChyba());
    AktualizujTlacitka();
}

bool THybFronta::Pripojeno()
{
    // Offers a login when not logged in; a successful login marks the connection as up.
    if (!m_dm.dataApl.Prihlasen) {
        if (m_login && m_login(window()))
            m_spojeni->Nastav(true);
        // A declined login while online still falls through and returns true.
        if (!m_dm.dataApl.Prihlasen && m_dm.IsOfflineMode())
            return false;
    }
    // Offline mode refuses, even when logged in.
    if (m_dm.IsOfflineMode()) {
        QMessageBox::warning(this, QStringLiteral("Varování"),
                             QStringLiteral("Nelze se připojit do Internetu."));
        return false;
    }
    return true;
}

void THybFronta::StartClick()
{
    // A running upload is paused or resumed without asking anything.
    if (m_model.HybridFronta().GetHybridCount() == 0 && !Pripojeno())
        return;
    m_model.Spust();
    AktualizujTlacitka();
}

void THybFronta::StopClick()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Dotaz"),
                    QStringLiteral("Opravdu chcete ukončit odesílání dat?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    // Only Yes goes on. No is the default, and Cancel also keeps the uploads running.
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return;
    m_model.Ukonci();
    AktualizujTlacitka();
}

void THybFronta::SmazatOznaceneClick()
{
    if (QMessageBox::question(this, QStringLiteral("Dotaz"),
                              QStringLiteral("Chcete opravdu vymazat vybrané zakázky?")) != QMessageBox::Yes)
        return;
    // A positive result from SmazOznacene shows the error.
    if (m_model.SmazOznacene() > 0)
        QMessageBox::critical(this, QStringLiteral("Chyba"),
                              QStringLiteral("Nepodařilo se vymazat označenou zakázku."));
}

void THybFronta::SmazatChybneClick()
{
    if (QMessageBox::question(this, QStringLiteral("Dotaz"),
                              QStringLiteral("Chcete opravdu vymazat chybné zakázky?")) != QMessageBox::Yes)
        return;
    // A positive result from SmazChybne shows the same error text.
    if (m_model.SmazChybne() > 0)
        QMessageBox::critical(this, QStringLiteral("Chyba"),
                              QStringLiteral("Nepodařilo se vymazat označenou zakázku."));
}

void THybFronta::AktualizujTlacitka()
{
    bool bezi = false;
    bool pozastaveno = false;
    THybridFronta& f = m_model.HybridFronta();
    for (int i = 0; i < f.GetHybridCount(); ++i) {
        THybridApi* item = f.GetHybridItem(i);
        // Finished items still in the started list do not count as running.
        if (item->GetFinished())
            continue;
        bezi = true;
        pozastaveno = pozastaveno || item->GetPaused();
    }
    // Nothing running shows Start. Any running item that is paused shows Resume ("Pokračovat");
    // otherwise the label is Pause ("Pauza").
    m_start->setText(!bezi         ? QStringLiteral("Start")
                     : pozastaveno ? QStringLiteral("Pokračovat")
                                   : QStringLiteral("Pauza"));
    m_start->setIcon(
        style()->standardIcon(bezi && !pozastaveno ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    // Deleting is blocked while the model runs, and only then can it be stopped.
    const bool zamceno = m_model.Bezi();
    m_stop->setEnabled(zamceno);
    m_smazatOznacene->setEnabled(!zamceno);
    m_smazatChybne->setEnabled(!zamceno);
}
