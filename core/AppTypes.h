#pragma once
// Records shared by the whole program: the logged-in user, the settings row
// with the server addresses, and the address-window rectangles.
#include <QString>
#include <QtGlobal>

// Text of fixed capacity: a longer value is cut, never refused.
template <int Capacity> class TFixedText
{
public:
    TFixedText() = default;
    TFixedText(const QString& v) { assign(v); } // NOLINT: implicit by design, like the record fields
    TFixedText& operator=(const QString& v)
    {
        assign(v);
        return *this;
    }
    operator const QString&() const { return m_value; } // NOLINT
    const QString& str() const { return m_value; }
    bool isEmpty() const { return m_value.isEmpty(); }
    static constexpr int capacity() { return Capacity; }
    bool operator==(const TFixedText& o) const { return m_value == o.m_value; }

private:
    void assign(const QString& v) { m_value = v.left(Capacity); }
    QString m_value;
};

enum TOpravneni
{
    oPristup,
    oSuperUser,
    oNovaZakazka,
    oPrehledZak,
    oPrehledMat,
    oVelmora,
    oKVARN
};
enum TOpravneniKvarn
{
    hArchivace
};

// 1-based position of a permission in the permission string.
constexpr int PermissionPosition(TOpravneni o)
{
    switch (o) {
    case oPristup:
        return 1;
    case oSuperUser:
        return 2;
    case oNovaZakazka:
        return 3;
    case oPrehledZak:
        return 4;
    case oPrehledMat:
        return 5;
    case oVelmora:
        return 6;
    case oKVARN:
        return 8; // position 7 is not used
    }
    return 0;
}
constexpr int PermissionPosition(TOpravneniKvarn)
{
    return 1;
}

struct TDataApl
{
    TFixedText<20> User;
    // Kept in memory only, and whole: every later request sends it, so a cut
    // one would fail them all.
    QString Passwd;
    TFixedText<100> JmenoZak;
    TFixedText<20> Opravneni;
    TFixedText<20> KvarnOpravneni;
    TFixedText<6> Kodzak;
    TFixedText<6> Idregistrace;
    TFixedText<20> Spojsipo;
    TFixedText<1> Typzak;
    bool Prihlasen = false;
};

struct TDataNastaveni
{
    quint8 ProxyUse = 0;
    quint8 ProxyIE = 0;
    QString ProxyName;
    quint16 ProxyPort = 0;
    QString ProxyUser;
    QString ProxyPass;
    quint8 Aktualizace = 0;
    QString Url;
    QString Url_web;
    QString Url_api;
    QString Url_prehled;
    QString Url_cisl;
    QString Url_podlistek;
    QString Url_storno;
    QString Url_verze;
    QString Url_cena;
    QString Url_api_hybrid;
    QString Url_cisl_staty;
    QString Url_aktuality;
    QString Url_kvarn;
    QString Url_kvarn_api;
    QString Url_kvarn_prehled;
    QString Url_kvarn_scan;
    QString Url_diagnostika;
    bool Duplicita = false;
    bool PozicePDF_dotaz = false;
};

// Sender (ODS) and recipient (ADR) windows in whole millimetres from the
// top-left corner of the first page.
struct TBrelkPozice
{
    quint16 ODS_x = 0;
    quint16 ODS_y = 0;
    quint16 ODS_width = 0;
    quint16 ODS_height = 0;
    quint16 ADR_x = 0;
    quint16 ADR_y = 0;
    quint16 ADR_width = 0;
    quint16 ADR_height = 0;
};

enum TStateTaskBar
{
    tsbNormal,
    tsbIndeterminate,
    tsbError,
    tsbPaused,
    tsbNone
};
enum TPagesState
{
    pgLock,
    pgUnlock
};

// The program version "1.90" (build setting KRES_PROGRAM_VERSION, core/AppVersion.cpp)
// and the database schema version it requires.
extern const char* const kVersionApl;
inline constexpr const char* kVersionDB = "1_90";
