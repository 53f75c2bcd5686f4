/*
 * A Qt item model of the current user's hybrid mail orders, with each order's files as child rows,
 * which also runs the uploads through a THybridFronta. InitFronta loads the orders and their files
 * from the database, ticks every unsent order and registers it with the queue. Spust starts the
 * first ticked unsent order, and OnItemFinished starts the next one until none is left or StopZak
 * is set, then Odemkni releases the busy state. The queue's signals reach the OnItem handlers,
 * which find the row by the item's Hash, copy and store the upload result, and refresh the row.
 * Each row's TZaskrt decides whether it shows a box, can be ticked, is being sent or can be
 * deleted.
 */
#include "hybrid/FrontaZakazek.h"

#include "core/DatModule.h"
#include "db/SqlDataModule.h"
#include "hybrid/HybridApi.h"

#include <QCollator>
#include <QColor>
#include <QTimeZone>

#include <algorithm>

namespace {

// The text form of both dates in the zakazka table, used for reading and for ZapisVysledek. Only
// the first 19 characters of a stored value are parsed.
const QString kDatumDb = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// `datum_zalozeni` comes from datetime('now'), which is UTC.
QDateTime DatumUtc(const QString& text)
{
    QDateTime dt = QDateTime::fromString(text.left(19), kDatumDb);
    if (!dt.isValid())
        return {};
    // The same wall-clock time is reinterpreted as UTC and then converted, so a stored 12:00:00
    // shows as 14:00:00 in a zone two hours ahead of UTC.
    dt.setTimeZone(QTimeZone::utc());
    return dt.toLocalTime();
}

// The sent time is written in local time by ZapisVysledek, so it is taken as it stands. A year of
// 1899 or earlier counts as not sent.
QDateTime DatumMistni(const QString& text)
{
    const QDateTime dt = QDateTime::fromString(text.left(19), kDatumDb);
    return dt.isValid() && dt.date().year() > 1899 ? dt : QDateTime();
}

// Text colour of rows whose error code is not zero.
const QColor kCervena(0xc0, 0x10, 0x10);

} // namespace

TFrontaZakazek::TFrontaZakazek(TDatModule& dm, TSqlDataModule& sql, QObject* parent)
    : QAbstractItemModel(parent), m_dm(dm), m_sql(sql), m_fronta(dm)
{
    // State and error signals share one handler. Every handler looks the row up by the item's Hash
    // and ignores items without a row.
    connect(&m_fronta, &THybridFronta::OnStateChange, this,
            [this](THybridFronta*, THybridApi* i) { OnItemState(i); });
    connect(&m_fronta, &THybridFronta::OnError, this,
            [this](THybridFronta*, THybridApi* i) { OnItemState(i); });
    connect(&m_fronta, &THybridFronta::OnProgress, this,
            [this](THybridFronta*, THybridApi* i) { OnItemProgress(i); });
    connect(&m_fronta, &THybridFronta::OnLabel, this,
            [this](THybridFronta*, THybridApi* i) { OnItemLabel(i); });
    connect(&m_fronta, &THybridFronta::OnFinished, this,
            [this](THybridFronta*, THybridApi* i) { OnItemFinished(i); });
}

TFrontaZakazek::~TFrontaZakazek()
{
    // The queue is emptied first, and then the rows, which the model owns as raw pointers, are
    // freed.
    m_fronta.Clear();
    qDeleteAll(m_radky);
}

// ------------------------------------------------------------------ loading

bool TFrontaZakazek::InitFronta()
{
    beginResetModel();
    // Queue items exist only after a previous load, so the first call has nothing to clear.
    if (m_nacteno)
        m_fronta.Clear();
    qDeleteAll(m_radky);
    m_radky.clear();
    m_chyba.clear();
    fState = pgUnlock;
    try {
        TDbConnection& c = m_sql.FDCon();
        // Ordering by stav puts unsent orders (0) first, and LIMIT caps the rows at kNejvyse.
        TDbStatement st(c, QStringLiteral("SELECT zakazka_id,datum_zalozeni,datum_odeslani,kodobjednavky,"
                                          "standzak,jobzak,poznamka,pocet_souboru,stav,uzivatel,stav_text,"
                                          "kodchyby FROM zakazka WHERE uzivatel = :uzivatel "
                                          "ORDER BY stav ASC, datum_zalozeni ASC LIMIT %1")
                               .arg(kNejvyse));
        st.Bind(QStringLiteral("uzivatel"), m_dm.dataApl.User.str());
        while (st.Step()) {
            auto* r = new TRadek;
            TFrontaData& d = r->d;
            d.pZakazkaId = st.Text(0);
            d.pVlozeno = DatumUtc(st.Text(1));
            d.pOdeslano = DatumMistni(st.Text(2));
            d.pKodObj = st.Text(3);
            d.pStandZak = st.Text(4);
            d.pJob = st.Text(5);
            d.pPoznamka = st.Text(6);
            d.pSouboru = int(st.Int(7));
            d.pStav = int(st.Int(8));
            d.pTextStav = st.Text(10).trimmed();
            d.pCodeError = int(st.Int(11));
            // pNode keeps the load position. Sorting later moves rows but leaves pNode unchanged.
            d.pNode = int(m_radky.size());
            m_radky.append(r);
        }
        // One statement is reused for all orders through Reset and Bind. Ordering by rowid keeps
        // the files in the order they were inserted.
        TDbStatement soubory(c, QStringLiteral("SELECT soubor,cesta FROM zak_soubory WHERE zakazka_id = "
                                               ":zakazka ORDER BY rowid"));
        for (TRadek* r : std::as_const(m_radky)) {
            soubory.Reset();
            soubory.Bind(QStringLiteral("zakazka"), r->d.pZakazkaId.str());
            while (soubory.Step())
                r->d.Soubory.append({soubory.Text(0), soubory.Text(1)});
        }
    } catch (const TDbError& e) {
        TSqlDataModule::ErrLog(&e, QStringLiteral("InitFronta"));
        // After a database error the model is left empty, and the message makes the function
        // return false.
        m_chyba = e.Message();
        qDeleteAll(m_radky);
        m_radky.clear();
    }
    // Unsent orders come first, so an unsent order's position is its place in the queue.
    for (TRadek* r : std::as_const(m_radky))
        if (r->d.pStav == 0) {
            r->zaskrt = zZaskrtnuto;
            m_fronta.Add(r->d.pZakazkaId, r->d);
        }
    m_nacteno = true;
    endResetModel();
    // Recounts the unsent orders after the reset, including after a failed load, which gives a
    // count of 0.
    Prepocitej();
    Q_EMIT CheckChanged();
    return m_chyba.isEmpty();
}

const TFrontaData& TFrontaZakazek::Zakazka(int row) const
{
    return m_radky.at(row)->d;
}

TFrontaZakazek::TZaskrt TFrontaZakazek::Zaskrtnuti(int row) const
{
    return m_radky.at(row)->zaskrt;
}

int TFrontaZakazek::RadekZakazky(const QString& zakazkaId) const
{
    // A linear search that returns -1 for an unknown id.
    for (int i = 0; i < m_radky.size(); ++i)
        if (m_radky.at(i)->d.pZakazkaId.str() == zakazkaId)
            return i;
    return -1;
}

void TFrontaZakazek::Zaskrtni(int row, bool on)
{
    // value() gives nullptr for an out-of-range row. Such a row, a row without a box and a row
    // being sent are all left unchanged.
    TRadek* r = m_radky.value(row);
    if (!r || r->zaskrt == zBezBoxu || r->zaskrt == zProbiha)
        return;
    r->zaskrt = on ? zZaskrtnuto : zNezaskrtnuto;
    ZmenaRadku(r);
    Q_EMIT CheckChanged();
}

void TFrontaZakazek::ZaskrtniVse(bool on)
{
    // Only rows with a box follow, and the whole tick column is refreshed with one dataChanged.
    for (TRadek* r : std::as_const(m_radky))
        if (r->zaskrt == zZaskrtnuto || r->zaskrt == zNezaskrtnuto)
            r->zaskrt = on ? zZaskrtnuto : zNezaskrtnuto;
    if (!m_radky.isEmpty())
        Q_EMIT dataChanged(index(0, sZaskrt), index(int(m_radky.size()) - 1, sZaskrt), {Qt::CheckStateRole});
    Q_EMIT CheckChanged();
}

Qt::CheckState TFrontaZakazek::StavVse() const
{
    int boxu = 0;
    int zaskrtnuto = 0;
    for (const TRadek* r : m_radky)
        if (r->zaskrt != zBezBoxu) {
            ++boxu;
            if (r->zaskrt != zNezaskrtnuto)
                ++zaskrtnuto;
        }
    if (zaskrtnuto == 0)
        return Qt::Unchecked;
    return zaskrtnuto == boxu ? Qt::Checked : Qt::PartiallyChecked;
}

// ------------------------------------------------------------------ sending run

bool TFrontaZakazek::Bezi() const
{
    // The run counts as going while the model is locked or the queue holds any item.
    return fState == pgLock || m_fronta.GetHybridCount() > 0;
}

TFrontaZakazek::TStart TFrontaZakazek::Spust()
{
    // An upload is going (or about to): the button pauses or resumes it.
    for (int i = 0; i < m_fronta.GetHybridCount(); ++i) {
        THybridApi* item = m_fronta.GetHybridItem(i);
        if (item->GetFinished())
            continue;
        if (item->GetPaused()) {
            item->Start();
            Q_EMIT TaskBarState(tsbNormal);
            return stPokracuje;
        }
        m_fronta.Pause(item);
        Q_EMIT TaskBarState(tsbPaused);
        return stPozastaveno;
    }
    StopZak = false;
    // CelkemOds is the divisor for the task-bar progress in OnItemFinished.
    CelkemOds = 0;
    for (const TRadek* r : std::as_const(m_radky))
        if (r->zaskrt == zZaskrtnuto)
            ++CelkemOds;
    TRadek* r = PrvniZaskrtnuty();
    // Nothing ticked: the task bar is left as it is, no run would clear it.
    if (!r)
        return stNic;
    Q_EMIT TaskBarMaxProgress(100);
    Q_EMIT TaskBarState(tsbNormal);
    CelkemAkt = 0;
    SpustRadek(r);
    return stSpusteno;
}

void TFrontaZakazek::SpustRadek(TRadek* r)
{
    // zProbiha takes the box away from Zaskrtni, setData and the check flag until the item
    // finishes.
    r->zaskrt = zProbiha;
    ZmenaRadku(r);
    if (THybridApi* item = m_fronta.Find(r->d.pZakazkaId)) {
        item->SetRetryCount(2);
        m_fronta.Start(item);
    }
    // BusyChanged fires only on the change from idle to busy. Odemkni fires the reverse.
    if (!m_busy) {
        m_busy = true;
        Q_EMIT BusyChanged(true);
    }
}

void TFrontaZakazek::Ukonci()
{
    for (TRadek* r : std::as_const(m_radky)) {
        // Queue items of ticked and running rows are stopped, every boxed row is unticked, and all
        // columns are refreshed because texts may change.
        if (r->zaskrt == zZaskrtnuto || r->zaskrt == zProbiha)
            if (THybridApi* item = m_fronta.Find(r->d.pZakazkaId))
                m_fronta.Stop(item);
        if (r->zaskrt != zBezBoxu)
            r->zaskrt = zNezaskrtnuto;
    }
    if (!m_radky.isEmpty())
        Q_EMIT dataChanged(index(0, sZaskrt), index(int(m_radky.size()) - 1, sPocet - 1));
    // StopZak keeps OnItemFinished from starting another order.
    StopZak = true;
    Odemkni();
    Q_EMIT CheckChanged();
}

void TFrontaZakazek::Odemkni()
{
    if (m_busy) {
        m_busy = false;
        Q_EMIT BusyChanged(false);
    }
    fState = pgUnlock;
    Q_EMIT StateChange();
    Q_EMIT TaskBarState(tsbNone);
}

// Rows are walked in display order, so after a sort the next order sent is the first one on
// screen.
TFrontaZakazek::TRadek* TFrontaZakazek::PrvniZaskrtnuty() const
{
    for (TRadek* r : m_radky)
        if (r->zaskrt == zZaskrtnuto && r->d.pStav == 0)
            return r;
    return nullptr;
}

TFrontaZakazek::TRadek* TFrontaZakazek::RadekPolozky(THybridApi* item) const
{
    for (TRadek* r : m_radky)
        if (r->d.pZakazkaId.str() == item->Hash())
            return r;
    return nullptr;
}

void TFrontaZakazek::OnItemState(THybridApi* item)
{
    TRadek* r = RadekPolozky(item);
    if (!r)
        return;
    switch (item->StateValue()) {
    case dtsFinished:
        // The result text is stored first, and then the row shows the item's label instead, so the
        // database keeps the queue's text. Prepocitej runs because one fewer order is unsent.
        r->d.Prevezmi(item->Data().Vysledek());
        r->d.pStav = 2;
        if (!ZapisVysledek(r->d))
            Q_EMIT WriteError(
                QStringLiteral("Zásilka byla odeslána, ale nepodařilo se přepsat stav v aplikaci."));
        r->d.pTextStav = item->LabelValue();
        Prepocitej();
        break;
    case dtsFailed:
        r->d.Prevezmi(item->Data().Vysledek());
        // Setting stav back to 0 keeps a failed order in the unsent count so it can be sent again.
        r->d.pStav = 0;
        if (!ZapisVysledek(r->d))
            Q_EMIT WriteError(
                QStringLiteral("Zásilka nebyla odeslána. Nepodařilo se přepsat stav v aplikaci."));
        break;
    case dtsAborted:
        // A stop by the user writes nothing; a missing file or a failed
        // packing keeps its code, so the order shows red and can be deleted.
        r->d.Prevezmi(item->Data().Vysledek());
        // When the result carries no text, the item's error message is shown. That text is written
        // only along with a nonzero code.
        if (r->d.pTextStav.isEmpty())
            r->d.pTextStav = item->ErrorMessage();
        if (r->d.pCodeError != 0 && !ZapisVysledek(r->d))
            Q_EMIT WriteError(
                QStringLiteral("Zásilka nebyla odeslána. Nepodařilo se přepsat stav v aplikaci."));
        break;
    case dtsPreparing:
    case dtsProcess:
        // The first preparing or processing state locks the model and announces it once.
        if (fState == pgUnlock) {
            fState = pgLock;
            Q_EMIT StateChange();
        }
        break;
    default:
        break;
    }
    ZmenaRadku(r);
}

void TFrontaZakazek::OnItemProgress(THybridApi* item)
{
    TRadek* r = RadekPolozky(item);
    // Progress arriving after an item finished is ignored, so the final text is not overwritten.
    if (!r || item->GetFinished())
        return;
    r->d.pTextStav =
        TextPrubehu(item->LabelValue(), item->LabelComponent(), item->TotalSize(), item->DownloadedSize());
    ZmenaRadku(r);
}

void TFrontaZakazek::OnItemLabel(THybridApi* item)
{
    TRadek* r = RadekPolozky(item);
    if (!r || item->GetFinished())
        return;
    // Without a component the size form of TextPrubehu is used.
    r->d.pTextStav = TextPrubehu(item->LabelValue(), QString(), item->TotalSize(), item->DownloadedSize());
    ZmenaRadku(r);
}

void TFrontaZakazek::OnItemFinished(THybridApi* item)
{
    // Only the user's stop ends the run; a missing file or a failed packing
    // (aborted with a code) fails the order and the run goes on.
    const bool preruseno = item->StateValue() == dtsAborted && item->Data().pCodeError == 0;
    if (TRadek* r = RadekPolozky(item)) {
        // A stopped or failed order keeps an unticked box for a retry or for deletion. A sent one
        // loses its box.
        if (preruseno || r->d.pCodeError != 0)
            r->zaskrt = zNezaskrtnuto;
        else
            r->zaskrt = zBezBoxu;
        ZmenaRadku(r);
    }
    bool spusteno = false;
    if (!preruseno && fState == pgLock) {
        ++CelkemAkt;
        if (CelkemOds > 0)
            Q_EMIT TaskBarProgress(int(double(CelkemAkt) / (double(CelkemOds) / 100.0)));
        if (TRadek* dalsi = PrvniZaskrtnuty()) {
            if (!StopZak) {
                SpustRadek(dalsi);
                spusteno = true;
            }
        }
    }
    // The model is released only when nothing new started and no ticked unsent row is left.
    if (!spusteno && !PrvniZaskrtnuty())
        Odemkni();
    Q_EMIT CheckChanged();
}

bool TFrontaZakazek::ZapisVysledek(const TFrontaData& d)
{
    // A null string is bound for datum_odeslani when the order was not sent.
    const QVariant odeslano = d.pOdeslano.isValid() ? QVariant(d.pOdeslano.toString(kDatumDb))
                                                    : QVariant(QMetaType(QMetaType::QString));
    // zapisDoDB's result 0 is taken as success.
    return m_sql.zapisDoDB(QStringLiteral("UPDATE zakazka SET kodobjednavky = :kod, stav = :stav, "
                                          "datum_odeslani = :odeslano, kodchyby = :chyba, stav_text = :text "
                                          "WHERE zakazka_id = :zakazka"),
                           {{QStringLiteral("kod"), d.pKodObj.str()},
                            {QStringLiteral("stav"), d.pStav},
                            {QStringLiteral("odeslano"), odeslano},
                            {QStringLiteral("chyba"), d.pCodeError},
                            {QStringLiteral("text"), d.pTextStav.str()},
                            {QStringLiteral("zakazka"), d.pZakazkaId.str()}}) == 0;
}

void TFrontaZakazek::Prepocitej()
{
    int n = 0;
    for (const TRadek* r : std::as_const(m_radky))
        if (r->d.pStav == 0)
            ++n;
    fCountItem = n;
    Q_EMIT CountChanged(n);
}

// ------------------------------------------------------------------ deleting

int TFrontaZakazek::SmazOznacene()
{
    return Smaz([](const TRadek& r) { return r.zaskrt == zZaskrtnuto; });
}

int TFrontaZakazek::SmazChybne()
{
    // The row being sent is spared even if its code is not zero.
    return Smaz([](const TRadek& r) { return r.d.pCodeError != 0 && r.zaskrt != zProbiha; });
}

int TFrontaZakazek::Smaz(const std::function<bool(const TRadek&)>& vybrat)
{
    int chyb = 0;
    // The loop runs backwards so removeAt does not shift rows that are still to be visited.
    for (int i = int(m_radky.size()) - 1; i >= 0; --i) {
        TRadek* r = m_radky.at(i);
        if (!vybrat(*r))
            continue;
        try {
            TDbConnection& c = m_sql.FDCon();
            // Both deletes share one transaction. On a database error the row stays, is counted,
            // and the loop goes on.
            TDbTransaction tx(c);
            TDbStatement zakazka(c, QStringLiteral("DELETE FROM zakazka WHERE zakazka_id = :zakazka"));
            zakazka.Bind(QStringLiteral("zakazka"), r->d.pZakazkaId.str()).Execute();
            TDbStatement soubory(c, QStringLiteral("DELETE FROM zak_soubory WHERE zakazka_id = :zakazka"));
            soubory.Bind(QStringLiteral("zakazka"), r->d.pZakazkaId.str()).Execute();
            tx.Commit();
        } catch (const TDbError& e) {
            TSqlDataModule::ErrLog(&e, QStringLiteral("Smazání zakázky"));
            ++chyb;
            continue;
        }
        // The queue item and the row go only after the database commit succeeded, and the row is
        // freed after endRemoveRows.
        if (THybridApi* item = m_fronta.Find(r->d.pZakazkaId))
            m_fronta.Delete(item);
        beginRemoveRows({}, i, i);
        m_radky.removeAt(i);
        endRemoveRows();
        delete r;
    }
    Prepocitej();
    Q_EMIT CheckChanged();
    return chyb;
}

// ------------------------------------------------------------------ texts

QString TFrontaZakazek::VelikostText(qint64 n)
{
    // Example: 123456 is below 10000000, so the shift is 10 and the letter K, and (1234560 >> 10)
    // = 1205 gives "120.5 KiB".
    if (n < 10000)
        return QStringLiteral("%1 B").arg(n);
    int posun = 40;
    QChar pismeno = u'T';
    if (n < 10000000LL) {
        posun = 10;
        pismeno = u'K';
    } else if (n < 10000000000LL) {
        posun = 20;
        pismeno = u'M';
    } else if (n < 10000000000000LL) {
        posun = 30;
        pismeno = u'G';
    }
    // v is in tenths of the unit, truncated.
    const qint64 v = (n * 10) >> posun;
    return QStringLiteral("%1.%2 %3iB").arg(v / 10).arg(v % 10).arg(pismeno);
}

QString TFrontaZakazek::ProcentaText(qint64 hotovo, qint64 celkem)
{
    if (celkem <= 0)
        return {};
    // Per mille, truncated. Example: 1 of 3 gives 333, shown as "(33.3%)". A total of 0 or less
    // gives no text.
    const qint64 p = hotovo * 1000 / celkem;
    return QStringLiteral("(%1.%2%)").arg(p / 10).arg(p % 10);
}

QString TFrontaZakazek::TextPrubehu(const QString& label, const QString& component, qint64 celkem,
                                    qint64 hotovo)
{
    // Any other component shows only the label, kSProcenty appends the percentage, and no
    // component gives "done (pct) / total". Example: 123456 of 1234567 gives "label 120.5 KiB
    // (9.9%) / 1205.6 KiB".
    if (!component.isEmpty() && component != kres::hybrid::kSProcenty)
        return label;
    const QString pct = ProcentaText(hotovo, celkem);
    if (component == kres::hybrid::kSProcenty)
        return pct.isEmpty() ? label : label + u' ' + pct;
    QString t = label + u' ' + VelikostText(hotovo);
    if (!pct.isEmpty())
        t += u' ' + pct;
    return t + QStringLiteral(" / ") + VelikostText(celkem);
}

QString TFrontaZakazek::DatumText(const QDateTime& dt)
{
    // Invalid dates and dates in the year 1899 show as empty.
    return dt.isValid() && dt.date().year() != 1899 ? dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                                                    : QString();
}

QString TFrontaZakazek::Text(const TRadek& r, int column) const
{
    const TFrontaData& d = r.d;
    switch (column) {
    case sKodObj:
        return d.pKodObj;
    case sStandZak:
        return d.pStandZak;
    case sJob:
        return d.pJob;
    case sSouboru:
        return QString::number(d.pSouboru);
    case sVlozeno:
        return DatumText(d.pVlozeno);
    case sPrijato:
        return DatumText(d.pOdeslano);
    case sStav:
        // An error code keeps its stored text even while stav is 1.
        if (d.pCodeError == 0 && d.pStav == 1)
            return QStringLiteral("Odesílá se");
        return d.pTextStav;
    default:
        return {};
    }
}

// ------------------------------------------------------------------ model

int TFrontaZakazek::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_radky.size());
    // File rows carry their parent row's pointer and have no children. An order's children are its
    // files.
    if (parent.internalPointer() || parent.column() != 0)
        return 0;
    return int(m_radky.value(parent.row()) ? m_radky.at(parent.row())->d.Soubory.size() : 0);
}

int TFrontaZakazek::columnCount(const QModelIndex&) const
{
    return sPocet;
}

QModelIndex TFrontaZakazek::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= sPocet || row < 0)
        return {};
    // Top-level indexes carry a null pointer, which is how the other methods tell order rows from
    // file rows.
    if (!parent.isValid())
        return row < m_radky.size() ? createIndex(row, column) : QModelIndex();
    const TRadek* r = m_radky.value(parent.row());
    if (!r || parent.internalPointer() || row >= r->d.Soubory.size())
        return {};
    return createIndex(row, column, const_cast<TRadek*>(r));
}

QModelIndex TFrontaZakazek::parent(const QModelIndex& child) const
{
    if (!child.isValid() || !child.internalPointer())
        return {};
    // The parent is found by the pointer's current position, so it stays right after a sort.
    const int row = int(m_radky.indexOf(static_cast<TRadek*>(child.internalPointer())));
    return row < 0 ? QModelIndex() : createIndex(row, 0);
}

QModelIndex TFrontaZakazek::IndexRadku(const TRadek* r, int column) const
{
    const int row = int(m_radky.indexOf(const_cast<TRadek*>(r)));
    return row < 0 ? QModelIndex() : createIndex(row, column);
}

void TFrontaZakazek::ZmenaRadku(const TRadek* r)
{
    const QModelIndex a = IndexRadku(r, 0);
    if (a.isValid())
        Q_EMIT dataChanged(a, a.siblingAtColumn(sPocet - 1));
}

QVariant TFrontaZakazek::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (const auto* rodic = static_cast<const TRadek*>(index.internalPointer())) {
        const TFrontaSoubor& s = rodic->d.Soubory.at(index.row());
        // File rows show their name only in the first data column, with the full path as the
        // tooltip.
        if (index.column() == sKodObj && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
            return role == Qt::DisplayRole ? QVariant(s.pSoubor) : QVariant(s.CelaCesta());
        return {};
    }
    const TRadek& r = *m_radky.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return Text(r, index.column());
    case Qt::ToolTipRole:
        return index.column() == sStav ? Text(r, sStav) : QVariant();
    case Qt::CheckStateRole:
        if (index.column() != sZaskrt || r.zaskrt == zBezBoxu)
            return {};
        // A row being sent shows as checked.
        return r.zaskrt == zNezaskrtnuto ? Qt::Unchecked : Qt::Checked;
    case Qt::ForegroundRole:
        return r.d.pCodeError != 0 ? QVariant(kCervena) : QVariant();
    default:
        return {};
    }
}

QVariant TFrontaZakazek::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The first header is empty because that column holds the tick box.
    static const char* const nazvy[sPocet] = {
        "", "Kód objednávky", "Standardní zakázka", "Job", "Počet souborů", "Vloženo", "Přijato", "Stav"};
    return section >= 0 && section < sPocet ? QString::fromUtf8(nazvy[section]) : QString();
}

Qt::ItemFlags TFrontaZakazek::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.internalPointer() || index.column() != sZaskrt)
        return f;
    const TRadek& r = *m_radky.at(index.row());
    // A row being sent is left without ItemIsEnabled, so its box shows disabled.
    if (r.zaskrt == zProbiha)
        return Qt::ItemIsSelectable;
    if (r.zaskrt != zBezBoxu)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TFrontaZakazek::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.internalPointer() ||
        index.column() != sZaskrt)
        return false;
    // Returns true only when the tick actually changed, since Zaskrtni can ignore the request.
    const TZaskrt pred = m_radky.at(index.row())->zaskrt;
    Zaskrtni(index.row(), value.toInt() == Qt::Checked);
    return m_radky.at(index.row())->zaskrt != pred;
}

void TFrontaZakazek::sort(int column, Qt::SortOrder order)
{
    // Neither the tick column nor a column out of range can be sorted.
    if (column <= sZaskrt || column >= sPocet)
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList pred = persistentIndexList();
    // The old order maps each persistent index through its row pointer to the row's new position.
    QList<TRadek*> stare = m_radky;

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    const auto mensi = [&](const TRadek* a, const TRadek* b) {
        // Dates by their value: their text starts with the day.
        if (column == sVlozeno || column == sPrijato) {
            const QDateTime da = column == sVlozeno ? a->d.pVlozeno : a->d.pOdeslano;
            const QDateTime db = column == sVlozeno ? b->d.pVlozeno : b->d.pOdeslano;
            // Ascending, invalid dates come before any valid date.
            return da.isValid() != db.isValid() ? !da.isValid() : da < db;
        }
        return collator.compare(Text(*a, column), Text(*b, column)) < 0;
    };
    std::stable_sort(m_radky.begin(), m_radky.end(), [&](const TRadek* a, const TRadek* b) {
        // Descending swaps the arguments instead of reversing the result, so the stable sort keeps
        // equal rows in their current order both ways.
        return order == Qt::AscendingOrder ? mensi(a, b) : mensi(b, a);
    });

    QModelIndexList po;
    for (const QModelIndex& i : pred) {
        if (i.internalPointer()) {
            po << i; // file rows keep their place under their order
            continue;
        }
        const int row = int(m_radky.indexOf(stare.value(i.row())));
        po << (row < 0 ? QModelIndex() : createIndex(row, i.column()));
    }
    changePersistentIndexList(pred, po);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
